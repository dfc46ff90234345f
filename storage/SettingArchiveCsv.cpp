// The CSV waveform export of the settings archive: the traces on screen as one text file
// with a time column, in an internal CSV slot or as a date-named file on the USB stick.
//
// Threading: GUI thread only. The display traces are copied under the trace lock
// (g_csHardware) once the sampling thread has finished its rebuild, so the rows all come
// from one record.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "display/ScopeStatusBar.h"
#include "hardware/Hardware.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"
#include "storage/SlotDate.h"
#include "storage/StoragePaths.h"

namespace {

constexpr const char* kWhere = "CSettingArchive::SaveWaveToCsvAll";
constexpr int kInternal = 1539;
constexpr UINT kSaved = 3088, kSaveFailed = 1395, kCaption = 3208;
constexpr UINT kTimerClosePopup = 6, kCloseMs = 5000;
constexpr DWORD kDataValidWaitMs = 1000;
constexpr int kRowSize = 100;
constexpr int kFramesPerCycle = 20, kRowsPerFrame = 1000;

// Seconds per division of time-base index 0..31.
constexpr double kTimePerDivision[] = {2e-9,   5e-9,   10e-9, 20e-9, 50e-9, 100e-9, 200e-9, 500e-9,
                                       1e-6,   2e-6,   5e-6,  10e-6, 20e-6, 50e-6,  100e-6, 200e-6,
                                       500e-6, 1e-3,   2e-3,  5e-3,  10e-3, 20e-3,  50e-3,  100e-3,
                                       200e-3, 500e-3, 1.0,   2.0,   5.0,   10.0,  20.0,   50.0};
// Volts per division of range index 0..13.
constexpr double kVoltsPerDivision[] = {50, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002};
constexpr int32_t kProbeFactors[] = {1, 10, 20, 100, 200, 1000};
constexpr double kFftScale[] = {1, 2, 5, 10, 20, 50, 100};
// Languages that keep the decimal point: English, the two Chinese, Japanese, Korean.
constexpr int kPointLanguages[] = {1206, 1212, 1213, 1214, 1215};

// One kind of math function: its ids, the scale and offset getters and the unit.
struct MathKind {
  int first, last;
  double (CSettingArchive::*scale)() const;
  double (CSettingArchive::*offset)() const;
  std::string (CSettingArchive::*unit)() const;
};
constexpr MathKind kMathKinds[] = {
    {1080, 1082, &CSettingArchive::GetMathAddScaleDouble, &CSettingArchive::GetMathAddOffsetDouble,
     &CSettingArchive::GetCsvMathAddUnit},
    {1083, 1083, &CSettingArchive::GetMathMulScaleDouble, &CSettingArchive::GetMathMulOffsetDouble,
     &CSettingArchive::GetCsvMathMulUnit},
    {1084, 1085, &CSettingArchive::GetMathDivScaleDouble, &CSettingArchive::GetMathDivOffsetDouble,
     &CSettingArchive::GetCsvMathDivUnit},
    {1182, 1183, &CSettingArchive::GetMathDiffScaleDouble, &CSettingArchive::GetMathDiffOffsetDouble,
     &CSettingArchive::GetCsvMathDiffUnit},
    {1174, 1175, &CSettingArchive::GetMathIntegScaleDouble, &CSettingArchive::GetMathIntegOffsetDouble,
     &CSettingArchive::GetCsvMathIntegUnit}};

const MathKind* MathKindOf(int function) {
  for (const MathKind& kind : kMathKinds)
    if (function >= kind.first && function <= kind.last) return &kind;
  return nullptr;
}

void LogCsvException(int line) { platform::LogException(QUORLIN_DEBUG_SOURCE, line, kWhere); }

// value = (code - 256) x gain + offset, for one column.
struct Column {
  const uint16_t* codes;
  double gain;
  double offset;
};

// The channel's column: V x P / 48 a code, position x V x P / 48 added; a probe factor
// outside the list leaves only the position term, position x V / 48.
Column ChannelColumn(const CChannel& channel, const uint16_t* codes, int logLine) {
  const int range = channel.m_nVoltIndex;
  const double volts = range >= 0 && range < static_cast<int>(std::size(kVoltsPerDivision)) ? kVoltsPerDivision[range] : 0.0;
  const bool known = std::find(std::begin(kProbeFactors), std::end(kProbeFactors), channel.m_nProbe) != std::end(kProbeFactors);
  if (!known) LogCsvException(logLine);
  const double scale = known ? volts * channel.m_nProbe : 0.0;
  const double position = static_cast<int16_t>(channel.m_nPosition);
  return {codes, scale / 48.0, position * (known ? scale : volts) / 48.0};
}

std::string ProbeUnit(const CChannel& channel) { return channel.m_nProbeUnit == 0 ? "Volt" : "Ampere"; }
bool IsVolt(const CChannel& channel) { return channel.m_nProbeUnit == 0; }

// The unit of the third column, or nothing for a math function outside the table.
std::optional<std::string> ThirdUnit(const CSettingArchive& s) {
  if (s.m_nMathMode == 2) {
    const bool volt = s.m_nFFTSource == 1090   ? IsVolt(s.m_Channel1)
                      : s.m_nFFTSource == 1091 ? IsVolt(s.m_Channel2)
                                               : IsVolt(s.m_Channel1) && IsVolt(s.m_Channel2);
    return std::string(volt ? "dBV" : "dB");
  }
  const MathKind* kind = MathKindOf(s.m_nMathFunction);
  if (!kind) {
    LogCsvException(3407);
    return std::nullopt;
  }
  return (s.*kind->unit)();
}

Column ThirdColumn(const CSettingArchive& s, const uint16_t* codes) {
  if (s.m_nMathMode == 2) {
    const int step = s.m_nFFTScale;
    const double scale = step >= 0 && step < static_cast<int>(std::size(kFftScale)) ? kFftScale[step] : 0.0;
    return {codes, scale / 48.0, static_cast<double>(s.m_nFFTOffset)};
  }
  const MathKind* kind = MathKindOf(s.m_nMathFunction);
  if (!kind) return {codes, 0.0, 0.0};
  return {codes, (s.*kind->scale)() / 48.0, (s.*kind->offset)()};
}

// The three display traces as they stand after the last rebuild.
struct TraceCopy {
  std::vector<uint16_t> ch1, ch2, math;
};
TraceCopy CopyTraces(int points) {
  CScopeGraph& graph = GetHardware().m_Overlay;
  TraceCopy copy;
  std::lock_guard lock(g_csHardware);
  copy.ch1.assign(graph.m_pTraceCh1.get(), graph.m_pTraceCh1.get() + points);
  copy.ch2.assign(graph.m_pTraceCh2.get(), graph.m_pTraceCh2.get() + points);
  copy.math.assign(graph.m_pTraceMath.get(), graph.m_pTraceMath.get() + points);
  return copy;
}

// Appends one row: the quoted time, then a comma and the quoted value of each column.
void AppendRow(std::string& text, double time, const std::vector<Column>& columns, int i, bool decimalComma) {
  char row[kRowSize];
  int used = std::snprintf(row, sizeof row, "\"%.6E\"", time);
  for (const Column& column : columns) {
    if (used < 0 || used >= kRowSize) break;
    char value[kRowSize];
    const double v = (static_cast<double>(column.codes[i]) - 256.0) * column.gain + column.offset;
    CSettingArchive::FormatEngFloat(value, sizeof value, static_cast<float>(v));
    used += std::snprintf(row + used, sizeof row - static_cast<size_t>(used), ",\"%s\"", value);
  }
  const size_t length = std::strlen(row);
  if (decimalComma) std::replace(row, row + length, '.', ',');
  text.append(row, length);
  text += '\n';
}

// Steps the busy animation one frame and draws it.
void StepBusyAnimation(CScopeView& view) {
  view.m_nProgressFrame = (view.m_nProgressFrame + 1) % kFramesPerCycle;
  view.DrawProgressFrame();
}

// Sets the save-busy word (F5 refused, busy animation) and clears it whichever way the
// export ends.
struct CsvBusy {
  explicit CsvBusy(CScopeView& view) : view(view) {
    view.m_bSaveBusy = 1;
    view.DrawProgressFrame();
  }
  ~CsvBusy() { view.m_bSaveBusy = 0; }
  CsvBusy(const CsvBusy&) = delete;
  CsvBusy& operator=(const CsvBusy&) = delete;
  CScopeView& view;
};

}  // namespace

int CSettingArchive::SaveWaveToCsvAll(const std::string& csvPath, const std::string& datePath) {
  const bool decimalComma = std::find(std::begin(kPointLanguages), std::end(kPointLanguages), m_nLanguage) ==
                            std::end(kPointLanguages);
  CScopeView& view = GetScopeView();
  const CsvBusy busy(view);
  int result = 1;
  const bool ch1 = m_Channel1.m_bShow != 0, ch2 = m_Channel2.m_bShow != 0;
  const bool third = m_nMathMode == 1 || m_nMathMode == 2;

  std::string text = "x-axis";
  if (ch1) text += ",Channel 1";
  if (ch2) text += ",Channel 2";
  if (third) text += ",Math";
  text += "\nsecond";
  if (ch1) text += "," + ProbeUnit(m_Channel1);
  if (ch2) text += "," + ProbeUnit(m_Channel2);
  const std::optional<std::string> thirdUnit = third ? ThirdUnit(*this) : std::nullopt;
  text += thirdUnit ? "," + *thirdUnit + "\n\n" : "\n";

  const int index = m_nTimeBaseIndex;
  double perDivision = 0.0;
  if (index >= 0 && index < static_cast<int>(std::size(kTimePerDivision)))
    perDivision = kTimePerDivision[index];
  else
    LogCsvException(3481);
  const int points = std::clamp<int>(m_nRecordLength, 0, CScopeGraph::kTracePoints);
  const double step = points == 1200 ? perDivision / 100.0 : perDivision / 1000.0;
  const double delay = GetDelay() * perDivision * 0.02;

  const TraceCopy traces = CopyTraces(points);
  std::vector<Column> columns;
  if (ch1) columns.push_back(ChannelColumn(m_Channel1, traces.ch1.data(), 3562));
  if (ch2) columns.push_back(ChannelColumn(m_Channel2, traces.ch2.data(), 3625));
  if (third) columns.push_back(ThirdColumn(*this, traces.math.data()));

  text.reserve(text.size() + static_cast<size_t>(points) * (16 + 14 * columns.size()));
  for (int i = 0; i < points; ++i) {
    AppendRow(text, (i - points / 2) * step - delay, columns, i, decimalComma);
    if (i % kRowsPerFrame == 0) StepBusyAnimation(view);
  }

  platform::ReplacingFile file;
  if (file.Open(csvPath) != platform::FileResult::Ok) {
    LogCsvException(3786);
    result = 0;
  } else if (file->Write(text.c_str(), text.size() + 1) != text.size() + 1 || !file.Commit()) {
    LogCsvException(3793);
    result = 0;
  }

  if (m_nSaveLocation == kInternal && !storage::WriteDateSlotRecord(datePath)) {
    LogCsvException(3800);
    platform::DebugWrite("file open Failed\r\n");
    result = 0;
  }
  return result;
}

void CSettingArchive::SaveCsvFile() {
  CHardware& hardware = GetHardware();
  for (DWORD waited = 0; !hardware.m_bDataValid && waited < kDataValidWaitMs; ++waited) platform::Sleep(1);
  const platform::SystemTime now = platform::GetLocalTime();
  const bool internal = m_nSaveLocation == kInternal;
  const int slot = m_nSaveSlot;
  char path[512];
  std::snprintf(path, sizeof path, "\\NAND Flash\\CSV\\Slot_%d", slot);
  const std::string slotFolder = path;
  std::string csvPath;
  if (internal) {
    platform::CreateDirectory("\\NAND Flash\\CSV");
    platform::CreateDirectory(slotFolder);
    std::snprintf(path, sizeof path, "%s\\Slot_%d.csv", slotFolder.c_str(), slot);
    csvPath = path;
  } else {
    const std::string usb = GetScopeView().GetUsbRoot() + "\\Marvick20x0";
    platform::CreateDirectory(usb);
    platform::CreateDirectory(usb + "\\CSV");
    csvPath = storage::DatedUsbFileName(usb + "\\CSV\\WAVE_", now, ".csv");
  }
  std::snprintf(path, sizeof path, "%s\\DateSlot_%d.dat", slotFolder.c_str(), slot);
  const int result = SaveWaveToCsvAll(csvPath, path);
  CScopeView& view = GetScopeView();
  view.ShowMessage(result ? kSaved : kSaveFailed, kCaption);
  view.SetTimer(kTimerClosePopup, kCloseMs);
}

// The rate of the status line's sample-rate text ("500MSa/s") in the archive's number
// form.
std::string& CSettingArchive::GetStringSampleRate(std::string& text, int form) const {
  const std::string rate = CScopeInfoLine::GetStrSampleRate();
  char* end = nullptr;
  double value = std::strtod(rate.c_str(), &end);
  const char prefix = end && *end ? *end : ' ';
  value *= prefix == 'G' ? 1e9 : prefix == 'M' ? 1e6 : prefix == 'K' || prefix == 'k' ? 1e3 : 1.0;
  struct Unit {
    double size;
    const char* name;
  };
  static constexpr Unit kUnits[] = {{1e9, "Gs"}, {1e6, "Ms"}, {1e3, "Ks"}, {1.0, "us"}};
  const Unit* unit = &kUnits[3];
  for (const Unit& u : kUnits)
    if (value >= u.size) {
      unit = &u;
      break;
    }
  char out[64];
  std::snprintf(out, sizeof out, "%.*f %s", std::clamp(form, 0, 6), value / unit->size, unit->name);
  text = out;
  return text;
}
