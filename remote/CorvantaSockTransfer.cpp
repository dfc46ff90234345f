// The firmware and settings-file transfers: a file arrives in 500-byte packets, is
// collected in chunk files of 1,000,000 bytes under "\Temp" and joined at the end. A
// firmware package becomes "\NAND FLASH\UPDATE.bin" and the instrument reboots so that
// the launcher installs it; a settings file is loaded at once. Besides: the settings
// file saved and sent back (SVST, SVDN) and the settings-file format version (RDVR).
//
// A transfer is open from its start command on; data, end and cancel commands that find
// no open transfer are refused with the failure acknowledgement and change nothing. A
// start whose size field is not 1 to 8 digits, followed by nothing or by the field's or
// the line's end (';', ',', CR, LF), is refused. Each data packet carries exactly the
// data still due, at most 500 bytes (the received length tells; the connection completes
// a short packet from the bytes that follow); a transfer of 0 bytes takes one packet
// without data, which writes the empty chunk 0. A packet with fewer bytes, or one past
// the announced total, fails the transfer: it is refused with the failure
// acknowledgement, its chunk files are removed, the screen says so, and its later
// packets and its end are refused until the next start. The package is joined and the
// reboot asked for only when every announced byte has come and each chunk reads back as
// it was written; the join writes a temporary file that replaces the joined file whole.
// The end is acknowledged at once; the reboot follows the notice on the screen a few
// seconds later while the screen and the keys go on working. From an accepted firmware
// end on, the reboot is pending and every transfer command is refused: the package the
// launcher installs is the one announced, and no settings file is loaded on the way out.
// The chunk files stay after a transfer until the next start removes them: a transfer cut
// by a power-off never leaves its megabytes in "\Temp" for good.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <utility>

#include "display/HardwareOverlay.h"
#include "hardware/Hardware.h"
#include "measure/FFTSourceDlg.h"
#include "measure/MathSourceDlg.h"
#include "measure/MeasurementDlg.h"
#include "menu/PopupManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Device.h"
#include "platform/Digest.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "remote/CorvantaSock.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

constexpr int32_t kChunkBytes = 1000000;
constexpr int32_t kPacketBytes = 500;
constexpr size_t kDataAt = 11;  // packet data follow the keyword directly
constexpr size_t kSizeAt = 12;
constexpr size_t kSizeDigits = 8;
constexpr size_t kEnvPacketBytes = 10000;
constexpr size_t kEnvPacketHeader = 12;
constexpr uint32_t kEnvFileVersion = 1606;
constexpr size_t kEnvFileBytes = 8 + kSettingsImageSize;
constexpr const char* kTempFolder = "\\Temp";
constexpr UINT kTimerProgress = 4;
constexpr UINT kProgressMs = 500;
constexpr DWORD kRebootNoticeMs = 3000;
constexpr DWORD kSaveSettleMs = 50;

// The 12-byte answer to a refused transfer command, in place of its acknowledgement.
constexpr char kFailureAck[] = "$XQVRR,FAIL;";
static_assert(sizeof kFailureAck - 1 == 12);

// What tells the two transfers apart.
struct TransferKind {
  const char* name;          // keyword of the start command, for the log lines
  const char* endName;       // keyword of the end command
  const char* chunkPattern;  // chunk file of an index
  const char* joinedPath;
  UINT failedText;  // the message and its title when the transfer fails
  UINT failedTitle;
  bool progress;  // the busy animation runs while the transfer is open
};
constexpr TransferKind kFirmware{"FWST", "FWND", "\\Temp\\Update%d.bin", "\\NAND FLASH\\UPDATE.bin", 3102, 3206, true};
constexpr TransferKind kSettings{"LSST", "LSND", "\\Temp\\Env%d.dat", "\\Temp\\QuorlinEnv.dat", 3075, 3208, false};

using Transfer = CCorvantaSock::Transfer;

std::string ChunkPath(const TransferKind& kind, int index) {
  char path[64];
  std::snprintf(path, sizeof path, kind.chunkPattern, index);
  return path;
}

std::string HexDigest(const platform::Sha256Digest& digest) {
  std::string text;
  char pair[3];
  for (uint8_t byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

void ShowTransferBusy(bool busy) {
  CScopeView& view = GetScopeView();
  view.m_bRemoteBusy = busy ? 1 : 0;
  if (!busy) return;
  view.DrawProgressFrame();
  view.SetTimer(kTimerProgress, kProgressMs);
}

// Ends a size field: the field's separator or the line's end.
bool EndsField(char c) { return c == ';' || c == ',' || c == '\r' || c == '\n'; }

// The total: 1 to 8 decimal digits from offset 12, then nothing up to the request's end
// but the field's or the line's end.
std::optional<int32_t> ReadTotal(const char* req, size_t length) {
  const char* const first = req + kSizeAt;
  const char* const last = req + std::max(length, kSizeAt);
  const char* const digitsEnd = std::find_if(first, std::min(last, first + kSizeDigits + 1),
                                             [](char c) { return c < '0' || c > '9'; });
  const auto digits = static_cast<size_t>(digitsEnd - first);
  if (digits == 0 || digits > kSizeDigits || !std::all_of(digitsEnd, last, EndsField)) return std::nullopt;
  return std::accumulate(first, digitsEnd, int32_t{0}, [](int32_t total, char c) { return total * 10 + (c - '0'); });
}

// The data bytes the next packet must carry: at most a packet's, never past the total.
int32_t DataDue(const Transfer& t) { return std::min(kPacketBytes, t.m_nTotal - t.m_nReceived); }

// Every announced byte has come and the last chunk is written (for a transfer of 0
// bytes, by its one packet without data).
bool Complete(const Transfer& t) {
  return t.m_nReceived == t.m_nTotal && t.m_Digests.size() == static_cast<size_t>(t.m_nChunk) + 1;
}

// The most chunk files a transfer writes: its total has at most kSizeDigits digits.
constexpr int32_t kMaxTotal = [] {
  int32_t total = 0;
  for (size_t i = 0; i < kSizeDigits; ++i) total = total * 10 + 9;
  return total;
}();
constexpr int kMaxChunks = (kMaxTotal + kChunkBytes - 1) / kChunkBytes;

// Whether a name of "\Temp" is one the transfer of the kind writes there: a chunk file
// of an index it can reach, spelt as it spells it (whatever the case, as the medium
// matches names), or the temporary of a chunk's save. Another name that looks alike
// (Update2024.bin, Update01.bin) is not the transfer's.
bool IsChunkName(const TransferKind& kind, std::string_view name) {
  if (name.ends_with(platform::kSaveTemporarySuffix)) name.remove_suffix(platform::kSaveTemporarySuffix.size());
  for (int index = 0; index < kMaxChunks; ++index) {
    const std::string path = ChunkPath(kind, index);
    if (platform::EqualsNoCase(name, std::string_view(path).substr(path.rfind('\\') + 1))) return true;
  }
  return false;
}

// Writes one chunk file and keeps the digest of its bytes; false when it cannot be
// created or written whole.
bool SaveChunk(const TransferKind& kind, Transfer& t, int index, int32_t size) {
  const std::string path = ChunkPath(kind, index);
  platform::DebugPrintf("[SavingTotmpFile] : %s\r\n", path.c_str());
  platform::DebugPrintf("[WRITE TO TEMP FILE] size:%d...\r\n", size);
  const std::string_view bytes(reinterpret_cast<const char*>(t.m_pBuffer.get()), static_cast<size_t>(size));
  if (t.m_Digests.size() <= static_cast<size_t>(index)) t.m_Digests.resize(static_cast<size_t>(index) + 1);
  t.m_Digests[static_cast<size_t>(index)] = platform::Sha256(bytes);
  if (!platform::DirectoryExists(kTempFolder)) platform::CreateDirectory(kTempFolder);
  return platform::ReplaceFileBytes(path, bytes) == platform::FileResult::Ok;
}

// Fails the transfer: the buffer goes, its chunk files are removed, the screen says so,
// and its packets and end are refused until the next start.
void Fail(const TransferKind& kind, Transfer& t, const char* why) {
  platform::DebugPrintf("[TRANSFER FAILED] %s : %s, %d of %d bytes\r\n", kind.name, why, t.m_nReceived, t.m_nTotal);
  if (t.m_pBuffer || t.m_nReceived > 0)
    for (int i = 0; i <= t.m_nChunk; ++i) platform::DeleteFile(ChunkPath(kind, i));
  t.m_pBuffer.reset();
  t.m_Digests.clear();
  t.m_nReceived = 0;
  t.m_bFailed = true;
  if (kind.progress) ShowTransferBusy(false);
  GetScopeView().ShowMessage(kind.failedText, kind.failedTitle);
}

// Opens a transfer; false (the transfer failed) for a size field that is no number.
bool Open(const TransferKind& kind, Transfer& t, const char* req, size_t length) {
  const std::optional<int32_t> total = ReadTotal(req, length);
  if (!total) {
    Fail(kind, t, "size field");
    return false;
  }
  // A second start frees the first transfer's buffer.
  t.m_pBuffer = std::make_unique<uint8_t[]>(kChunkBytes);
  t.m_Digests.clear();
  t.m_nTotal = *total;
  t.m_nReceived = 0;
  t.m_nChunk = 0;
  t.m_bFailed = false;
  platform::DebugPrintf("[RECEIVE] %s => Size: %d\r\n", kind.name, t.m_nTotal);
  if (kind.progress) ShowTransferBusy(true);
  return true;
}

// Stores one packet, the data due from offset 11 (a last packet's further bytes are not
// data). False when it is refused: no transfer is open, the transfer failed before, or it
// fails now because the packet is short, comes past the total or its chunk cannot be
// written.
bool Store(const TransferKind& kind, Transfer& t, const char* req, size_t length, const char* where) {
  if (t.m_bFailed) return false;
  if (!t.m_pBuffer) {
    LOG_EXCEPTION(where);
    return false;
  }
  const int32_t due = DataDue(t);
  const auto data = static_cast<int32_t>(length > kDataAt ? length - kDataAt : 0);
  const char* why = Complete(t) ? "packet past the total" : data < due ? "short packet" : nullptr;
  if (why) {
    Fail(kind, t, why);
    return false;
  }
  std::memcpy(t.m_pBuffer.get() + (t.m_nReceived - t.m_nChunk * kChunkBytes), req + kDataAt, static_cast<size_t>(due));
  t.m_nReceived += due;
  if (t.m_nReceived != t.m_nTotal && t.m_nReceived % kChunkBytes != 0) return true;
  if (!SaveChunk(kind, t, t.m_nChunk, t.m_nReceived - t.m_nChunk * kChunkBytes)) {
    Fail(kind, t, "chunk not written");
    return false;
  }
  if (t.m_nReceived != t.m_nTotal) ++t.m_nChunk;
  return true;
}

// Joins the chunk files into the joined file, each chunk checked against the digest it
// was written with; the whole file goes to a temporary beside the joined file, whose size
// is checked before it takes the joined file's place. A failed join leaves the joined
// file as it was.
bool Join(const TransferKind& kind, const Transfer& t) {
  platform::DebugPrintf("[COMBINE FILES FROM TEMP TO NAND] => size:%d...\r\n", t.m_nTotal);
  const auto fail = [&](const char* what) {
    platform::DebugPrintf("[COMBINE FAILED] %s : %s\r\n", what, kind.joinedPath);
    return false;
  };
  if (t.m_Digests.size() != static_cast<size_t>(t.m_nChunk) + 1) return fail("chunks missing");
  auto buffer = std::make_unique<char[]>(kChunkBytes);
  platform::ReplacingFile joined;
  if (joined.Open(kind.joinedPath) != platform::FileResult::Ok) return fail("create");
  platform::DebugPrintf("[OUTPUT PATH SET] : %s\r\n", kind.joinedPath);
  for (int i = 0; i <= t.m_nChunk; ++i) {
    const std::string path = ChunkPath(kind, i);
    platform::DebugPrintf("[INPUT PATH] : %s\r\n", path.c_str());
    platform::File chunk;
    if (chunk.Open(path, platform::kOpenRead) != platform::FileResult::Ok) return fail("chunk missing");
    const size_t size = static_cast<size_t>(i == t.m_nChunk ? t.m_nTotal - t.m_nChunk * kChunkBytes : kChunkBytes);
    if (chunk.Read(buffer.get(), size) != size || chunk.Size() != static_cast<int64_t>(size) ||
        platform::Sha256({buffer.get(), size}) != t.m_Digests[static_cast<size_t>(i)])
      return fail("chunk changed");
    chunk.Close();
    platform::DebugPrintf("[READ COMPLETED] : %s\r\n", path.c_str());
    if (joined->Write(buffer.get(), size) != size) return fail("write");
    platform::DebugPrintf("[WRITE COMPLETED] : %s\r\n", kind.joinedPath);
  }
  if (!joined->Flush() || joined->Size() != t.m_nTotal) return fail("size");
  if (!joined.Commit()) return fail("replace");
  const auto digest = platform::FileSha256(kind.joinedPath);
  if (!digest) return fail("read back");
  platform::DebugPrintf("[COMBINED] %s : %d bytes, SHA-256 %s\r\n", kind.joinedPath, t.m_nTotal,
                        HexDigest(*digest).c_str());
  return true;
}

// What the end of a transfer came to.
enum class Ending { NotOpen, Failed, Joined };

// Ends a transfer: the buffer goes, the chunks are joined when every byte has come; a
// transfer that is not complete or whose join fails has failed.
Ending End(const TransferKind& kind, Transfer& t, const char* where) {
  if (t.m_bFailed) return Ending::Failed;
  if (!t.m_pBuffer) {
    LOG_EXCEPTION(where);
    return Ending::NotOpen;
  }
  t.m_pBuffer.reset();
  const bool complete = Complete(t);
  if (!complete)
    platform::DebugPrintf("[INCOMPLETE] %s : %d of %d bytes\r\n", kind.endName, t.m_nReceived, t.m_nTotal);
  if (!complete || !Join(kind, t)) {
    Fail(kind, t, complete ? "join" : "incomplete");
    return Ending::Failed;
  }
  platform::DebugPrintf("[RECEIVE] %s => Size: %d\r\n", kind.endName, t.m_nTotal);
  t.m_nReceived = 0;
  t.m_Digests.clear();
  if (kind.progress) ShowTransferBusy(false);
  return Ending::Joined;
}

// The reboot, once the notice has been on the screen for its time.
void RebootAfterNotice(platform::HWND, UINT, platform::UINT_PTR timer, DWORD) {
  platform::KillTimer(nullptr, timer);
  GetScopeView().m_bFirmwareUpdate = 0;
  platform::KernelIoControl(platform::IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
}

// Announces the reboot after a firmware transfer and asks the platform for it after the
// notice's time. Requests run on the GUI thread: a timer, not a wait, keeps the notice
// drawn, the clock going and the keys taken until then.
int RebootDevice() {
  GetScopeView().ShowMessage(3109, 3206);
  platform::SetTimer(nullptr, 0, kRebootNoticeMs, RebootAfterNotice);
  return 1;
}

// A received settings file is loaded only when it has the settings file's size, its
// header and no field out of range; else it is refused and the settings stay.
bool SettingsFileAcceptable(std::string_view path) {
  std::string bytes;
  if (platform::ReadFileBytes(path, bytes, kEnvFileBytes) != platform::FileResult::Ok || bytes.size() != kEnvFileBytes) {
    platform::DebugPrintf("[REFUSED] %.*s : %zu bytes\r\n", static_cast<int>(path.size()), path.data(), bytes.size());
    return false;
  }
  uint32_t header[2];
  std::memcpy(header, bytes.data(), sizeof header);
  std::array<uint8_t, kSettingsImageSize> image;
  std::memcpy(image.data(), bytes.data() + 8, kSettingsImageSize);
  const WORD modelFlag = static_cast<WORD>(GetSettingArchive().GetModelFlag());
  const bool headerOk = header[0] == kEnvFileVersion && header[1] == modelFlag;
  const int outOfRange = CSettingArchive::CountBadFields(image, modelFlag);
  if (headerOk && outOfRange == 0) return true;
  platform::DebugPrintf("[REFUSED] %.*s : version %u model %u, %d fields out of range\r\n",
                        static_cast<int>(path.size()), path.data(), header[0], header[1], outOfRange);
  return false;
}

// The analysis choices follow the channels that the loaded settings show.
void AlignAnalysisWithChannels() {
  CSettingArchive& s = GetSettingArchive();
  CScopeView& view = GetScopeView();
  CPopupManager& popups = GetPopupManager();
  const bool ch1 = s.m_Channel1.m_bShow != 0, ch2 = s.m_Channel2.m_bShow != 0;
  if (ch1 != ch2) {
    const int op = s.m_nMathFunction;
    const bool usesOther = (op >= 1080 && op <= 1085) || op == (ch1 ? 1175 : 1174) || op == (ch1 ? 1183 : 1182);
    const UINT otherOff = ch1 ? 3041 : 3040;
    s.SetCursorSource(ch1 ? 1 : 2, 0);
    s.SetMeasureSource(ch1 ? 0 : 1);
    if (usesOther) {
      if (s.m_nMathMode == 1) view.ShowMessage(otherOff, 3200);
      s.m_nMathFunction = ch1 ? 1182 : 1183;
    }
    popups.m_pMathSource->SelectSource(s.m_nMathFunction);
    popups.m_pMathSource->UpdateControls();
    const int own = ch1 ? 1090 : 1091;
    if (s.m_nFFTSource != own) {
      if (s.m_nMathMode == 2) view.ShowMessage(otherOff, 3200);
      s.m_nFFTSource = own;
    }
    popups.m_pFFTSource->SelectSource(s.m_nFFTSource);
    popups.m_pFFTSource->UpdateControls();
  } else if (!ch1) {
    if (s.m_nMathMode != 0) {
      s.SetCursorSource(3, 0);
    } else {
      s.SetCursorSource(4, 0);
      s.m_nCursorMode = 0;
      s.m_bCursorReadout = 0;
    }
    s.SetMeasureSource(s.m_nMathMode != 0 ? 2 : 3);
  }
  if (s.m_nMathMode == 2 && !(ch1 != ch2)) popups.m_pMeasurement->SelectMeasure(1037);
  if (s.m_nRecallWhat == 2214) view.ShowMessage(3076, 3208);
}

// Loads the received settings file into the running instrument when it is acceptable,
// else says on the screen that the file was refused; the horizontal mode is set again,
// the readouts rebuilt and the display cleared in every case. True when it was loaded.
bool ApplyEnvFile() {
  CSettingArchive& s = GetSettingArchive();
  CScopeView& view = GetScopeView();
  const bool loaded = SettingsFileAcceptable(kSettings.joinedPath) && s.Load(kSettings.joinedPath, 0);
  if (!loaded) view.ShowMessage(kSettings.failedText, kSettings.failedTitle);
  s.SetAcquisitionMode(s.GetAcquisitionMode());
  if (loaded) AlignAnalysisWithChannels();
  view.DeleteMeasureReadouts();
  view.RebuildMeasureReadouts();
  GetHardware().m_Overlay.ClearDisplay();
  return loaded;
}

// True (and the command refused) once a firmware transfer has asked for the reboot.
bool RefusedForReboot(CCorvantaSock::RemoteTransferState& state) {
  if (state.m_bRebootPending) state.m_bRefused = true;
  return state.m_bRebootPending;
}

uint32_t GetEnvFileSize() {
  platform::File file;
  if (file.Open(kSettingsFilePath, platform::kOpenRead) != platform::FileResult::Ok) return 0;
  const auto size = static_cast<uint32_t>(std::max<int64_t>(0, file.Size()));
  platform::DebugPrintf("[READ BYTE] : %d\r\n", static_cast<int>(size));
  return size;
}

}  // namespace

// ===== Chunk files of earlier runs

void CCorvantaSock::RemoveStaleTransferChunks() {
  for (const platform::FileInfo& entry : platform::FindFiles(std::string(kTempFolder) + "\\*")) {
    if (entry.isDirectory || !(IsChunkName(kFirmware, entry.name) || IsChunkName(kSettings, entry.name))) continue;
    const std::string path = std::string(kTempFolder) + "\\" + entry.name;
    const platform::FileResult result = platform::DeleteName(path);
    platform::DebugPrintf("[STALE CHUNK] %s : %s\r\n", path.c_str(),
                          result == platform::FileResult::Ok ? "removed" : platform::FileResultText(result));
  }
}

// ===== Firmware transfer

void CCorvantaSock::SetFwst(const char* req) {
  if (RefusedForReboot(m_transfer)) return;
  m_transfer.m_bRefused = !Open(kFirmware, m_transfer.m_Fw, req, m_nRequestLength);
}

void CCorvantaSock::SetFwup(const char* req) {
  if (RefusedForReboot(m_transfer)) return;
  m_transfer.m_bRefused = !Store(kFirmware, m_transfer.m_Fw, req, m_nRequestLength, "CCorvantaSock::SetFwup");
}

void CCorvantaSock::SetFwnd(const char*) {
  if (RefusedForReboot(m_transfer)) return;
  const Ending ending = End(kFirmware, m_transfer.m_Fw, "CCorvantaSock::SetFwnd");
  m_transfer.m_bRefused = ending != Ending::Joined;
  m_transfer.m_bRebootPending = ending == Ending::Joined;
  if (ending == Ending::Joined) RebootDevice();
}

void CCorvantaSock::SetFwcc(const char*) {
  if (RefusedForReboot(m_transfer)) return;
  Transfer& t = m_transfer.m_Fw;
  if (!t.m_pBuffer && !t.m_bFailed) {
    LOG_EXCEPTION("CCorvantaSock::SetFwcc");
    m_transfer.m_bRefused = true;
    return;
  }
  t.m_pBuffer.reset();
  t.m_Digests.clear();
  t.m_bFailed = false;
  platform::DebugPrintf("[RECEIVE] FWCC => Size: %d\r\n", t.m_nTotal);
  t.m_nReceived = 0;
  ShowTransferBusy(false);
}

// ===== Settings-file transfer

void CCorvantaSock::SetLsst(const char* req) {
  if (RefusedForReboot(m_transfer)) return;
  m_transfer.m_bRefused = !Open(kSettings, m_transfer.m_Env, req, m_nRequestLength);
}

void CCorvantaSock::SetLsup(const char* req) {
  if (RefusedForReboot(m_transfer)) return;
  m_transfer.m_bRefused = !Store(kSettings, m_transfer.m_Env, req, m_nRequestLength, "CCorvantaSock::SetLsup");
}

void CCorvantaSock::SetLsnd(const char*) {
  if (RefusedForReboot(m_transfer)) return;
  // A failed transfer has said so and changes nothing more.
  const Ending ending = End(kSettings, m_transfer.m_Env, "CCorvantaSock::SetLsnd");
  m_transfer.m_bRefused = ending != Ending::Joined || !ApplyEnvFile();
}

// ===== Data packets

size_t CCorvantaSock::TransferPacketBytes(const char* req, size_t length) const {
  if (length < kDataAt || std::memcmp(req, "$XQVRS", 6) != 0) return 0;
  const Transfer* t = std::memcmp(req + 7, "FWUP", 4) == 0   ? &m_transfer.m_Fw
                      : std::memcmp(req + 7, "LSUP", 4) == 0 ? &m_transfer.m_Env
                                                             : nullptr;
  if (!t || !t->m_pBuffer || t->m_bFailed || Complete(*t)) return 0;
  return kDataAt + static_cast<size_t>(DataDue(*t));
}

void CCorvantaSock::SetSvst(const char*) {
  GetSettingArchive().SaveEnv(kSettingsFilePath);
  platform::Sleep(kSaveSettleMs);
}

// ===== Replies

namespace {

// "$XQVRR," with the request's keyword and ";".
std::string Acknowledgment(const char* req) { return "$XQVRR," + std::string(req + 7, 4) + ";"; }

}  // namespace

void CCorvantaSock::ReplyFwst(const char* req) {
  const std::string reply = std::exchange(m_transfer.m_bRefused, false) ? kFailureAck : Acknowledgment(req);
  SendAll(reply.data(), static_cast<int32_t>(reply.size()));
}
void CCorvantaSock::ReplyFwup(const char* req) { ReplyFwst(req); }
void CCorvantaSock::ReplyFwnd(const char* req) { ReplyFwst(req); }
void CCorvantaSock::ReplyFwcc(const char* req) { ReplyFwst(req); }
void CCorvantaSock::ReplyLsst(const char* req) { ReplyFwst(req); }
void CCorvantaSock::ReplyLsup(const char* req) { ReplyFwst(req); }
void CCorvantaSock::ReplyLsnd(const char* req) { ReplyFwst(req); }

void CCorvantaSock::ReplyRdvr(const char* req) {
  char reply[] = "$XQVRR,RDVR,?,??????????;";
  static_assert(sizeof reply - 1 == 25);
  reply[12] = req[12];
  PutDec10(kEnvFileVersion, reply + 14);
  SendAll(reply, 25);
}

void CCorvantaSock::ReplySvst(const char*) {
  m_transfer.m_nEnvFileSize = GetEnvFileSize();
  char reply[] = "$XQVRR,SVST,??????????;";
  static_assert(sizeof reply - 1 == 23);
  PutDec10(m_transfer.m_nEnvFileSize, reply + 12);
  SendAll(reply, 23);
}

void CCorvantaSock::ReplySvdn(const char*) {
  platform::DebugPrintf("[INPUT PATH] : %s\r\n", kSettingsFilePath);
  platform::File file;
  if (file.Open(kSettingsFilePath, platform::kOpenRead) != platform::FileResult::Ok) return;
  // Never more than the packet holds, nor more than the file has now.
  const size_t room = kEnvPacketBytes - kEnvPacketHeader - 1;
  std::string packet(kEnvPacketBytes, ';');
  std::memcpy(packet.data(), "$XQVRR,SVDN,", kEnvPacketHeader);
  const size_t wanted = std::min<size_t>(m_transfer.m_nEnvFileSize, room);
  const size_t n = file.Read(packet.data() + kEnvPacketHeader, wanted);
  file.Close();
  std::fill(packet.begin() + static_cast<std::ptrdiff_t>(kEnvPacketHeader + n),
            packet.begin() + static_cast<std::ptrdiff_t>(kEnvPacketHeader + wanted), ';');
  platform::DebugPrintf("[READ COMPLETED:%d bytes] : %s\r\n", static_cast<int>(n), kSettingsFilePath);
  SendAll(packet.data(), static_cast<int32_t>(packet.size()));
}
