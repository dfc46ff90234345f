// The trace files of a trace slot: the display traces and the persistence map.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "hardware/Hardware.h"
#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "storage/TraceFile.h"

namespace {

constexpr int kLocationInternal = 1539;
constexpr const char* kFileOpenFailed = "file open Failed";
// "Opening the file failed", as the recall has always reported it.
constexpr const char* kRecallOpenFailed = "파일열기에 실패 했습니다.";
constexpr const char* kSuffixes[] = {"_CH1.dat", "_CH2.dat", "_MATH.dat", "_PERSIST.dat"};

constexpr int kModeXY = 114, kFormatXY = 116;

// The display trace (save) or the recalled trace (recall) of kinds 0..2.
uint16_t* DisplayTrace(CScopeGraph& store, int kind) {
  uint16_t* traces[] = {store.m_pTraceCh1.get(), store.m_pTraceCh2.get(), store.m_pTraceMath.get()};
  return traces[kind];
}
uint16_t* RecalledTrace(CScopeGraph& store, int kind) {
  uint16_t* traces[] = {store.m_pRecallTraceCh1.get(), store.m_pRecallTraceCh2.get(), store.m_pRecallTraceMath.get()};
  return traces[kind];
}

void LogFailure(int line, const char* where, const char* text) {
  platform::LogException(QUORLIN_DEBUG_SOURCE, line, where);
  if (text) platform::DebugPrintf("%s \r\n", text);
}

// The popup goes before its frame is stored (from the draw thread the close is posted
// to the GUI thread, so the frame of this pass may still show the popup's hole).
void ClosePopupForSave() {
  CPopupManager& popups = GetPopupManager();
  const platform::CDialog* current = popups.m_pCurrent;
  if (!current || !current->IsWindowVisible()) return;
  popups.Close();
  platform::DebugWrite("Wave =*=* 2ms =*=* 4ms =*=* 6ms =*=* 8ms =*=* 10ms \r\n");
  for (int i = 0; i < 9; ++i) platform::DebugWrite("=*=* 2ms =*=* 4ms =*=* 6ms =*=* 8ms =*=* 10ms \r\n");
}

bool WriteAll(const std::string& path, const void* data, size_t size, const void* tail, size_t tailSize, int line) {
  platform::ReplacingFile file;
  if (file.Open(path) != platform::FileResult::Ok) {
    LogFailure(line, "CSettingArchive::SaveWave", kFileOpenFailed);
    return false;
  }
  if (file->Write(data, size) != size || file->Write(tail, tailSize) != tailSize || !file.Commit()) {
    LogFailure(line, "CSettingArchive::SaveWave", nullptr);
    return false;
  }
  return true;
}

}  // namespace

std::string CSettingArchive::TraceFilePath(int kind, int slot) const {
  if (kind < storage::kTraceCh1 || kind > storage::kTracePersist) return {};
  const char* base = m_nSaveLocation == kLocationInternal ? "\\NAND Flash" : "\\Hard Disk\\Marvick20x0";
  return platform::Format("%s\\TRACE\\Slot_%d\\WAVENo%.2d%s", base, slot, slot, kSuffixes[kind]);
}

BOOL CSettingArchive::SaveWave(int kind) {
  ClosePopupForSave();
  const std::string path = TraceFilePath(kind, m_nSaveSlot);
  platform::DebugPrintf(">>>>>SaveWave %s \r\n", path.c_str());
  CHardwareOverlay& overlay = GetHardware().m_Overlay;
  if (kind >= storage::kTraceCh1 && kind < storage::kTracePersist) {
    const int32_t length = overlay.m_nRecordLength;
    return WriteAll(path, DisplayTrace(overlay, kind), storage::kTraceCodes * sizeof(uint16_t), &length,
                    sizeof length, __LINE__)
               ? TRUE
               : FALSE;
  }
  const int mode = GetAcquisitionMode();
  const std::vector<uint16_t> map = storage::BuildPersistenceMap(
      CHardwareOverlay::GetFrameBuffer(), CHardwareOverlay::GetImageLayerBuffer(), storage::CurrentMapColors(),
      storage::PersistenceModeWord(mode, m_nXYMode), mode == kModeXY && m_nXYMode == kFormatXY);
  if (path.empty()) {
    LogFailure(__LINE__, "CSettingArchive::SaveWave", kFileOpenFailed);
    return FALSE;
  }
  return WriteAll(path, map.data(), storage::kPersistenceMapBytes, nullptr, 0, __LINE__) ? TRUE : FALSE;
}

BOOL CSettingArchive::RecallWave(int kind, int force) {
  const std::string path = TraceFilePath(kind, m_nRecallSlot);
  if (path.empty() || !platform::FileExists(path)) return TRUE;
  platform::File file;
  // A file longer than its kind can be is not one: it counts as one that does not open.
  const int64_t longest = static_cast<int64_t>(kind < storage::kTracePersist ? storage::kTraceFileBytes
                                                                             : storage::kPersistenceMapBytes);
  const bool open = file.Open(path, platform::kOpenRead) == platform::FileResult::Ok && file.Size() <= longest;
  CHardwareOverlay& overlay = GetHardware().m_Overlay;
  if (kind < storage::kTracePersist) {
    if (!open) {
      LogFailure(__LINE__, "CSettingArchive::RecallWave", kRecallOpenFailed);
      return FALSE;
    }
    uint16_t* recalled = RecalledTrace(overlay, kind);
    // A short file replaces only the codes it holds; the rest keep what they were.
    std::vector<uint16_t> codes(recalled, recalled + storage::kTraceCodes);
    file.Read(codes.data(), storage::kTraceCodes * sizeof(uint16_t));
    int32_t recordLength = 0;  // not used: recalled traces are drawn with the length in force
    file.Read(&recordLength, sizeof recordLength);
    if (const size_t cleared = storage::ClearInvalidTraceCodes(codes))
      platform::DebugPrintf(">>>>RecallWave %s: %zu codes above 512 taken as 0\r\n", path.c_str(), cleared);
    std::lock_guard lock(g_csHardware);
    std::memcpy(recalled, codes.data(), storage::kTraceCodes * sizeof(uint16_t));
    return TRUE;
  }
  if (!open) return TRUE;
  // A map cut short keeps zeros (no trace) where it ends.
  std::vector<uint16_t> map(storage::kPersistenceMapWords, 0);
  file.Read(map.data(), storage::kPersistenceMapBytes);
  file.Close();
  if (const size_t cleared = storage::ClearInvalidPixelCodes(map))
    platform::DebugPrintf(">>>>RecallWave %s: %zu pixel codes above 6 taken as 0\r\n", path.c_str(), cleared);
  std::lock_guard lock(g_csHardware);
  overlay.PlotRecalledTrace(map, force);
  return TRUE;
}
