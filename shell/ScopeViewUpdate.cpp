#include "shell/ScopeViewUpdate.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <iterator>

#include "menu/MenuManager.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/Debug.h"
#include "platform/Device.h"
#include "platform/Digest.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

constexpr const char* kSysInfoPath = "\\Nand Flash\\SysInfo.txt";
constexpr size_t kSerialLength = 10;
constexpr size_t kCopyChunk = 4096;
constexpr DWORD kRebootDelayMs = 3000;

constexpr const char* kFirmwareNew = "\\Hard Disk\\updateNewATN.bin";
constexpr const char* kFirmwareOld = "\\Hard Disk\\updateNewATO.bin";
constexpr const char* kKernelSource = "\\Hard Disk\\KERNEL.bin";
constexpr const char* kFirmwareTemp = "\\NAND Flash\\UPDATE.tmp";
constexpr const char* kFirmwareFinal = "\\NAND Flash\\UPDATE.bin";
constexpr const char* kKernelTemp = "\\NAND Flash\\KERNEL.tmp";
constexpr const char* kKernelFinal = "\\NAND Flash\\KERNEL.bin";
constexpr const char* kFpgaTemp = "\\NAND Flash\\daqNew.tmp";

// The FPGA images: the unit's model flag chooses which one it carries.
struct FpgaImage {
  bool modelFlagZero;
  const char* source;
  const char* target;
};
constexpr FpgaImage kFpgaImages[] = {
    {true, "\\Hard Disk\\daqNewC.xsvf", "\\NAND Flash\\daqC.xsvf"},
    {false, "\\Hard Disk\\daqNewA.xsvf", "\\NAND Flash\\daqA.xsvf"},
};

// The units that take the kernel image variant "KERNELB.BIN".
constexpr const char kListedSerials[][kSerialLength + 1] = {
    "QL51200101", "QL51200102", "QL51200103", "QL51200104", "QL51200105", "QL51200106",
    "QL51200107", "QL51200108", "QL51200109", "QL51200110", "QL51200111", "QL51200112",
    "QL51200113", "QL51200114", "QL51200115", "QL51200116", "QL51200117", "QL51200118",
    "QL51200119", "QL51200120", "QL51200121", "QL51200122", "QL51200123", "QL51200124",
    "QL51200201", "QL51200202", "QL51200203", "QL51200204", "QL51200205", "QL51200206",
    "QL51200207", "QL51200208", "QL51200209", "QL51200210", "QL51200211", "QL51200212",
    "QL51200213", "QL51200214", "QL51200215", "QL51200216", "QL51200217", "QL51200218",
    "QL51200219", "QL51200220", "QL51200221", "QL51200222", "QL51200223", "QL51200224",
    "QL51200301", "QL51200302", "QL51200303", "QL51200304", "QL51200305", "QL51200306",
    "QL51200307", "QL51200308", "QL51200309", "QL51200310", "QL51200311", "QL51200312",
    "QL51200313", "QL51200314", "QL51200315", "QL51200316", "QL51200317", "QL51200318",
    "QL51200319", "QL51200320", "QL51200321", "QL51200322", "QL51200323", "QL51200324",
};
static_assert(std::size(kListedSerials) == 72);

std::atomic<int32_t>& UpdateRunning() { return GetScopeView().m_bFirmwareUpdate; }

// Copies source to a temporary file and checks it whole: the same size and SHA-256 as
// the source. 0 copied and checked, 1 cancelled, -1 failed. A stale temporary file is
// removed first; a failed or cancelled copy leaves none.
int CopyChecked(std::string_view source, std::string_view temp) {
  platform::DeleteFile(temp);
  int result = CopyFileWithCFile(source, temp);
  if (result == 0) {
    const auto from = platform::FileSha256(source);
    const auto to = platform::FileSha256(temp);
    if (!from || !to || *from != *to) {
      platform::DebugPrintf("verify copy %.*s failed\r\n", static_cast<int>(source.size()), source.data());
      result = -1;
    }
  }
  if (result != 0) platform::DeleteFile(temp);
  return result;
}

// Puts a checked temporary file in place under its final name; the file it replaces
// stays until then.
bool Promote(std::string_view temp, std::string_view final) {
  const platform::FileResult result = platform::MoveFile(temp, final, true);
  if (result == platform::FileResult::Ok) return true;
  platform::DebugPrintf("File  %ld cause \r\n", static_cast<long>(result));
  return false;
}

// Replaces the unit's FPGA image with the new one of its model family, only when the
// unit has that image; the old image stays unless the new one was copied whole.
void ReplaceFpgaImage() {
  if (!platform::FileExists(kFpgaImages[0].source) || !platform::FileExists(kFpgaImages[1].source)) return;
  platform::DebugWrite("\r\nCopy daq\r\n");
  const bool flagZero = GetSettingArchive().GetModelFlag() == 0;
  for (const FpgaImage& image : kFpgaImages) {
    if (image.modelFlagZero != flagZero || !platform::FileExists(image.target)) continue;
    if (CopyChecked(image.source, kFpgaTemp) == 0) Promote(kFpgaTemp, image.target);
  }
}

void ShowUpdateMessage(unsigned id) { GetScopeView().ShowMessage(id, kUpdateCaption); }

void ReturnToUtilityMenu() {
  CMenuManager& menus = GetMenuManager();
  menus.PressButton(menus.GetPage(MenuPage::Utility), 0);
}

// The meter's or the logger's busy animation while the update runs.
void ShowViewProgress(bool start) {
  switch (GetSettingArchive().m_nDisplayMode) {
    case 3:
      start ? GetMeterView()->StartProgressThread() : GetMeterView()->StopProgressThread();
      break;
    case 4:
      start ? GetLoggerView()->StartProgressThread() : GetLoggerView()->StopProgressThread();
      break;
    default:
      break;
  }
}

// What this run achieved for one file.
struct CopyResult {
  int copied = 0;
  int inPlace = 0;
};

CopyResult CopyAndPromote(std::string_view source, std::string_view temp, std::string_view final) {
  CopyResult result;
  if (CopyChecked(source, temp) != 0) return result;
  result.copied = 1;
  result.inPlace = Promote(temp, final) ? 1 : 0;
  return result;
}

// The end of a failed, cancelled or empty update: no update file stays in NAND flash.
void EndWithoutUpdate() {
  for (const char* path : {kFirmwareFinal, kKernelFinal, kFirmwareTemp, kKernelTemp}) platform::DeleteFile(path);
  ReturnToUtilityMenu();
  GetScopeView().m_bFirmwareUpdate = 0;
}

}  // namespace

std::optional<std::string> ReadUnitSerial() {
  std::string data;
  if (platform::ReadFileBytes(kSysInfoPath, data, platform::kMaxValueFileBytes) != platform::FileResult::Ok || data.size() < kSerialLength)
    return std::nullopt;
  std::string serial = data.substr(0, kSerialLength);
  const auto isLetter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  if (!std::all_of(serial.begin(), serial.begin() + 2, isLetter) || !std::all_of(serial.begin() + 2, serial.end(), isDigit))
    return std::nullopt;
  return serial;
}

int CScopeView::IsListedSerial() {
  std::string data;
  platform::ReadFileBytes(kSysInfoPath, data, platform::kMaxValueFileBytes);
  if (data.size() < kSerialLength) return 0;
  const std::string_view serial(data.data(), kSerialLength);
  return std::any_of(std::begin(kListedSerials), std::end(kListedSerials),
                     [&](const char* entry) { return serial == entry; })
             ? 1
             : 0;
}

int IsOldBoardSerial() {
  const std::optional<std::string> serial = ReadUnitSerial();
  const long digits = serial ? std::stol(serial->substr(2)) : 0;
  const bool old = serial && digits < kNewBoardSerial;
  platform::DebugPrintf(old ? " TRUE ser_num int: %d\r\n" : " FALSE ser_num int: %d\r\n", static_cast<int>(digits));
  return old ? 1 : 0;
}

// The copy goes through a replacing file: the destination gets the whole copy or keeps
// what it held.
int CopyFileWithCFile(std::string_view source, std::string_view destination) {
  platform::File from;
  platform::ReplacingFile to;
  if (from.Open(source, platform::kOpenRead) != platform::FileResult::Ok) {
    platform::DebugPrintf("Couldn't open source file: %.*s\r\n", static_cast<int>(source.size()), source.data());
    return -1;
  }
  if (to.Open(destination) != platform::FileResult::Ok) {
    platform::DebugPrintf("Couldn't open dest file: %.*s\r\n", static_cast<int>(destination.size()), destination.data());
    return -1;
  }
  const int64_t size = from.Size();
  int64_t total = 0;
  char buffer[kCopyChunk];
  for (;;) {
    const size_t read = from.Read(buffer, sizeof buffer);
    if (to->Write(buffer, read) != read) {
      platform::DebugPrintf("file copy CFileException: %.*s\r\n", static_cast<int>(destination.size()),
                            destination.data());
      return -1;
    }
    total += static_cast<int64_t>(read);
    if (!UpdateRunning()) {
      platform::DebugWrite("stop.\r\n");
      return 1;
    }
    if (read == 0) break;
  }
  // A read that ends early (the stick pulled) is a failed copy, not a whole one.
  if (total != size || !to.Commit()) {
    platform::DebugPrintf("file copy CFileException: %.*s\r\n", static_cast<int>(source.size()), source.data());
    return -1;
  }
  platform::DebugPrintf("end copy %.*s -> %.*s\r\n", static_cast<int>(source.size()), source.data(),
                        static_cast<int>(destination.size()), destination.data());
  return 0;
}

int PrepareUpdateThread() {
  CScopeView& view = GetScopeView();
  view.m_bFirmwareUpdate = 1;
  ShowViewProgress(true);

  CopyResult firmware, kernel;
  bool refused = false;
  if (platform::FileExists(kFirmwareNew) && platform::FileExists(kFirmwareOld)) {
    // Without a readable serial number the variant is unknown: no guessing.
    refused = !ReadUnitSerial();
    const bool old = !refused && IsOldBoardSerial() == 1;
    if (!refused) {
      platform::DebugWrite(old ? "\r\nCopy FW ATMEGA Old\r\n" : "\r\nCopy FW ATMEGA New\r\n");
      firmware = CopyAndPromote(old ? kFirmwareOld : kFirmwareNew, kFirmwareTemp, kFirmwareFinal);
    }
  }
  if (!refused) {
    ReplaceFpgaImage();
    kernel = CopyAndPromote(kKernelSource, kKernelTemp, kKernelFinal);
  }
  platform::DebugPrintf("resultCopyFirmware : [%d]\r\n", firmware.copied);
  platform::DebugPrintf("resultRenameFirmware : [%d]\r\n", firmware.inPlace);
  platform::DebugPrintf("resultCopyKernel : [%d]\r\n", kernel.copied);
  platform::DebugPrintf("resultRenameKernel : [%d]\r\n", kernel.inPlace);
  ShowViewProgress(false);

  const bool hasFirmware = platform::FileExists(kFirmwareFinal);
  const bool hasKernel = platform::FileExists(kKernelFinal);
  unsigned failure = kUpdateFirmwareFailed;
  // A cancel, whenever it came, ends the update with its message and no reboot; so does
  // the program's end.
  const bool cancelled = !view.m_bFirmwareUpdate || view.m_workers.Stopping();
  if (!refused && !cancelled) {
    if (!hasFirmware && !hasKernel) {
      ReturnToUtilityMenu();
      LOG_EXCEPTION("PrepareUpdateThread");
      EndWithoutUpdate();
      return 0;
    }
    const bool firmwareOk = firmware.copied && firmware.inPlace;
    const bool kernelOk = kernel.copied && kernel.inPlace;
    struct Outcome {
      bool ok;
      unsigned success, failure;
    };
    const Outcome outcome = hasFirmware && hasKernel ? Outcome{firmwareOk && kernelOk, kUpdateBothCopied, kUpdateCopyFailed}
                            : hasFirmware            ? Outcome{firmwareOk, kUpdateFirmwareCopied, kUpdateFirmwareFailed}
                                                     : Outcome{kernelOk, kUpdateKernelCopied, kUpdateKernelFailed};
    if (outcome.ok) {
      ShowUpdateMessage(outcome.success);
      platform::Sleep(kRebootDelayMs);
      view.m_bFirmwareUpdate = 0;
      platform::KernelIoControl(platform::IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
      return 0;
    }
    failure = outcome.failure;
  }
  ShowUpdateMessage(view.m_bFirmwareUpdate ? failure : kUpdateCancelled);
  EndWithoutUpdate();
  return 0;
}
