// The logger's CSV pages and the save procedure of both loggers: the folders, the save
// name, the slot date record of an internal slot and the pages of at most 21,601
// records each (LF line ends, the text's terminating NUL written as the last byte).
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "meter/LoggerView.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"

namespace {

constexpr const char* kInternalVolume = "\\NAND Flash";
constexpr const char* kInternalFolder = "\\NAND Flash\\Log Data";
constexpr int kInternalLocation = 1539;
constexpr int kProgressRows = 2000;

static_assert(sizeof(CSettingArchive::m_szSlotDateText) == kLoggerDateRecordSize);

// Value texts keep the decimal point in English and the Asian languages.
bool UsesDecimalComma() {
  const int language = GetSettingArchive().m_nLanguage;
  return !(language == 1206 || (language >= 1212 && language <= 1215));
}

bool IsInternal() { return GetSettingArchive().m_nMeterLoggerSaveLocation == kInternalLocation; }

std::string WithComma(std::string text, bool comma) {
  if (comma) std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

std::string EngText(float value, bool comma) {
  char buffer[50];
  CSettingArchive::FormatEngFloat(buffer, sizeof buffer, value);
  return WithComma(buffer, comma);
}

std::string RowTime(int i) {
  return platform::Format("%.1d:%.2d:%.2d:%.2d", i / 86400, (i / 3600) % 24, (i / 60) % 60, i % 60);
}

int PageCount(int count) { return std::min((count - 1) / kLoggerPageRecords + 1, kLoggerMaxPages); }

// First and last record of a page; last < first for a page without rows.
std::pair<int, int> PageRecords(int page, int count) {
  const int first = page == 1 ? 0 : page * kLoggerPageRecords - (kLoggerPageRecords - 1);
  return {first, std::min(page * kLoggerPageRecords, count - 1)};
}

// Free KiB of the volume that holds a folder (32 bits at most); nothing when the
// folder is not there (a removed stick).
std::optional<uint32_t> FreeKiB(const std::string& folder) {
  if (!platform::DirectoryExists(folder)) return std::nullopt;
  const uint64_t kib = platform::GetFreeDiskSpace(folder) / 1024;
  return static_cast<uint32_t>(std::min<uint64_t>(kib, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

std::string CLoggerView::MakeSaveName(const platform::SystemTime& time) {
  CSettingArchive& s = GetSettingArchive();
  s.m_nClockMonth = time.wMonth;
  return platform::Format("%d_%.3s_%d-%d_%d_%d", time.wDay, s.GetMonthAbbreviation().c_str(), time.wYear, time.wHour,
                          time.wMinute, time.wSecond);
}

// ===== Pages

bool CLoggerView::WritePage(const std::string& prefix, int page, const std::string& text) const {
  // A page is 8-bit text: one byte a character (the degree sign of a phase unit is 0xB0).
  const std::u16string units = platform::Utf8ToUtf16(text);
  std::string bytes(units.size(), '?');
  std::transform(units.begin(), units.end(), bytes.begin(),
                 [](char16_t unit) { return unit <= 0xFF ? static_cast<char>(unit) : '?'; });
  // The text and its terminating NUL in one write.
  return platform::ReplaceFileBytes(prefix + platform::Format("%02d.csv", page),
                                    std::string_view(bytes.c_str(), bytes.size() + 1)) == platform::FileResult::Ok;
}

std::string CLoggerView::BuildMeterPage(int page, bool comma) {
  const CSettingArchive& s = GetSettingArchive();
  std::string text;
  if (page == 1) {
    text += "Started : " + m_strStartDateEn + "\n";
    text += "Stopped : " + m_strNowDateEn + "\n";
    text += FormatTotalTime(0) + "\n";
    text += "Meter Mode : " + GetMeterModeName() + "\n";
    text += s.m_MeterData.IsRelative() ? "Relative : ON\n" : "Relative : OFF\n";
    text += "\nMain\n";
    text += "Max,\"" + FormatMeterValue(m_fMeterMax, 1, comma) + "\"," + FormatElapsed(m_nMeterMaxTime) + "\n";
    text += "Min,\"" + FormatMeterValue(m_fMeterMin, 1, comma) + "\"," + FormatElapsed(m_nMeterMinTime) + "\n";
    text += "Avg,\"" + FormatMeterValue(m_fMeterAvg, 1, comma) + "\"\n";
    text += "\n";
  }
  text += "Time,Main [" + GetMeterUnit() + "]\n";
  const auto [first, last] = PageRecords(page, m_nRecordCount);
  for (int i = first; i <= last; ++i) {
    const float value = m_pfMeter[i];
    const std::string valueText = IsOverflowValue(value) ? std::string("O.L.") : EngText(value * 1000, comma);
    text += RowTime(i) + ",\"" + valueText + "\"\n";
    if (i % kProgressRows == 0) AdvanceMeterProgress();
  }
  return text;
}

std::string CLoggerView::BuildScopePage(int page, bool comma) const {
  const CSettingArchive& s = GetSettingArchive();
  const int quantities = s.m_nScopeLoggerItemCount;
  const bool two = quantities == 2;
  std::string text;
  const auto line = [&text, two](const std::string& left, const std::string& right) {
    text += two ? left + right + "\n" : left + "\n";
  };
  if (page == 1) {
    text += "Started : " + m_strStartDateEn + "\n";
    text += "Stopped : " + m_strNowDateEn + "\n";
    text += FormatTotalTime(0) + "\n";
    text += "\n";
    line("\" " + GetCsvLabelA() + "\"", ",,,\" " + GetCsvLabelB() + "\",,");
    line("Max,\"" + FormatScopeValueA(m_fMaxA, comma) + "\"," + FormatElapsed(m_nMaxTimeA),
         ",Max,\"" + FormatScopeValueB(m_fMaxB, comma) + "\"," + FormatElapsed(m_nMaxTimeB));
    line("Min,\"" + FormatScopeValueA(m_fMinA, comma) + "\"," + FormatElapsed(m_nMinTimeA),
         ",Min,\"" + FormatScopeValueB(m_fMinB, comma) + "\"," + FormatElapsed(m_nMinTimeB));
    line("Avg,\"" + FormatScopeValueA(m_fAvgA, comma) + "\"", ",,Avg,\"" + FormatScopeValueB(m_fAvgB, comma) + "\",");
    text += "\n";
  }
  line("Time," + GetCsvLabelA() + " [" + GetScopeQuantityUnit(0) + "]",
       "," + GetCsvLabelB() + " [" + GetScopeQuantityUnit(1) + "]");
  // A status word of the record replaces its value: no edges, no signal, undefined.
  const auto value = [comma](float stored, uint8_t status, const uint8_t bits[3]) -> std::string {
    if (status & bits[0]) return "No edges";
    if (status & bits[1]) return "No signal";
    if (status & bits[2]) return "Undefined";
    return EngText(stored, comma);
  };
  static constexpr uint8_t kBitsA[3] = {kStatusNoEdgesA, kStatusNoSignalA, kStatusUndefinedA};
  static constexpr uint8_t kBitsB[3] = {kStatusNoEdgesB, kStatusNoSignalB, kStatusUndefinedB};
  const auto [first, last] = PageRecords(page, m_nRecordCount);
  for (int i = first; i <= last; ++i) {
    if (quantities == 0) {
      text += "\n";
      continue;
    }
    const uint8_t status = m_pbScopeStatus[i];
    line("\"" + RowTime(i) + "\",\"" + value(m_pfScopeA[i], status, kBitsA) + "\"",
         ",\"" + value(m_pfScopeB[i], status, kBitsB) + "\"");
  }
  return text;
}

int CLoggerView::SaveLoggerScope(const std::string& prefix, int page) {
  if (!IsInternal() && !platform::DirectoryExists(UsbRootPath())) return 0;
  try {
    return WritePage(prefix, page, BuildScopePage(page, UsesDecimalComma())) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int CLoggerView::SaveLoggerMeter(const std::string& prefix, int page) {
  try {
    return WritePage(prefix, page, BuildMeterPage(page, UsesDecimalComma())) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// ===== Save procedure

void CLoggerView::RunLoggerSave(int meter) {
  CSettingArchive& s = GetSettingArchive();
  if (!meter) StopTimer(TIMER_LOGGER_SAVE);
  const std::string name = MakeSaveName(platform::GetLocalTime());
  const bool internal = IsInternal();
  const std::string volume = internal ? std::string(kInternalVolume) : UsbRootPath();
  bool ok = true;
  std::string folder;
  // An internal slot's new log is written beside the old one and swapped in whole: the
  // slot holds the old log or the new one whatever cuts the save off.
  std::string slotFolder;
  if (internal) {
    slotFolder = platform::Format("%s\\Slot_%d", kInternalFolder, s.m_nLoggerSlot);
    folder = slotFolder + ".tmp";
    platform::RemoveFolderTree(folder);
    platform::CreateDirectory(kInternalFolder);
    // The record holds this save's name and zeros, never the tail of an older name.
    std::memset(s.m_szSlotDateText, 0, sizeof s.m_szSlotDateText);
    s.SetLoggerSaveName(name);
    const std::string record(reinterpret_cast<const char*>(s.m_szSlotDateText), sizeof s.m_szSlotDateText);
    const std::string path = platform::Format("%s\\Slot_%d_date.dat", folder.c_str(), s.m_nLoggerSlot);
    if (platform::CreateDirectory(folder) != platform::FileResult::Ok ||
        platform::ReplaceFileBytes(path, record) != platform::FileResult::Ok) {
      platform::DebugWrite("logger save file open Failed\r\n");
      ok = false;
    }
  } else if (platform::DirectoryExists(volume)) {
    // The stick's root is never made here: a missing root is a removed stick.
    platform::CreateDirectory(volume + "\\Log Data");
    folder = volume + "\\Log Data\\" + name;
    platform::CreateDirectory(folder);
  } else {
    ok = false;
  }

  if (ok) {
    const std::string prefix = platform::Format("%s\\Log_%s_p", folder.c_str(), name.c_str());
    const int pages = PageCount(m_nRecordCount);
    // The scope save stops at the first page that fails; the meter save tries every
    // page. Either succeeds only when every page was written.
    for (int page = 1; page <= pages && (ok || meter); ++page) {
      if (!(meter ? SaveLoggerMeter(prefix, page) : SaveLoggerScope(prefix, page))) ok = false;
    }
  }
  if (internal) {
    ok = ok && platform::SwapInFolder(folder, slotFolder) == platform::FileResult::Ok;
    platform::RemoveFolderTree(folder);  // the old log, or the new one that did not make it
  }

  if (meter) {
    RedrawMeterLoggerGraph();
  } else {
    StopProgressThread();
  }
  if (ok) {
    ShowMessage2(3053, 3207);
    m_bUnsaved = 0;
  } else {
    m_bUnsaved = 1;
    const std::optional<uint32_t> free = FreeKiB(volume);
    ShowMessage(free && *free == 0 ? 1394 : 1395, 3207);
  }
  ArmPopupClose();
  m_bSaveRequest = 0;
  if (meter) {
    StopMeterProgress();
  } else {
    m_bBusy = 0;
    RescaleScopeGraph(m_nRecordCount);
  }
}
