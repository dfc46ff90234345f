// The sampling tick, the scope and meter records, their statistics, the date texts of
// a recording and the unit of a scope quantity.
#include <algorithm>
#include <cstdio>

#include "meter/LoggerView.h"
#include "platform/Debug.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"

namespace {

// The meter-logger functions whose first seven records after a function change are
// taken again (V AC, V DC, V AC+DC, resistance, capacitance, frequency).
constexpr int kSkippedFunctions[] = {1347, 1348, 1349, 1350, 1351, 1374};
// m_nMeterSkip climbs from 0 to this value and then stays there, which ends the skipping.
constexpr int kMeterSkipDone = 7;
// Records between two notices to the power controller.
constexpr int kPowerNoticeRecords = 7200;
// Readings of this magnitude or more are marks for an overflow, not measurements.
constexpr double kOverflowMark = 9.9e10;

constexpr const char* kEnglishMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The indexes of the local start time in m_stStart.
enum StartField { kYear, kDay, kHour, kMinute, kSecond, kMonth };

// The measurement indexes of amplitude quantities.
bool IsAmplitude(int q) {
  // AutoRangeScope lists the same codes for its 1e-6 start step, so a change here usually belongs
  // there too.
  constexpr int kAmplitude[] = {13, 14, 15, 17, 18, 19, 21, 23, 24, 25, 26};
  return std::find(std::begin(kAmplitude), std::end(kAmplitude), q) != std::end(kAmplitude);
}

bool IsOneOf(int value, std::initializer_list<int> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// The month comes last in the array, so it should be indexed through StartField and not in
// calendar order.
void StoreStartTime(int16_t (&start)[6], const platform::SystemTime& now) {
  start[kYear] = static_cast<int16_t>(now.wYear);
  start[kDay] = static_cast<int16_t>(now.wDay);
  start[kHour] = static_cast<int16_t>(now.wHour);
  start[kMinute] = static_cast<int16_t>(now.wMinute);
  start[kSecond] = static_cast<int16_t>(now.wSecond);
  start[kMonth] = static_cast<int16_t>(now.wMonth);
}

// The first three characters of a text (not bytes: month names may hold umlauts).
std::string FirstCharacters(const std::string& text, size_t count) {
  // Cutting the UTF-8 bytes could split a letter: the first three letters of "März" take four
  // bytes.
  const std::u16string units = platform::Utf8ToUtf16(text);
  return platform::Utf16ToUtf8(std::u16string_view(units).substr(0, count));
}

}  // namespace

int64_t CLoggerView::MonotonicSeconds() {
  return static_cast<int64_t>(platform::Clock::Instance().NowMs() / 1000);
}

int CLoggerView::IsOverflowValue(float value) {
  // Compared as double so that a mark stored as float is still found: 9.9e10 becomes 99000000512
  // in a float, which lies above the limit.
  const double v = value;
  return (v >= kOverflowMark || v <= -kOverflowMark) ? 1 : 0;
}

// ===== Sampling tick

void CLoggerView::OnLoggerTick() {
  CSettingArchive& s = GetSettingArchive();
  const int64_t now = MonotonicSeconds();
  // At most one record is taken per tick, and none while the elapsed seconds equal the record
  // count. After a late tick, with 5 s elapsed and 3 records, the following ticks add one each
  // until the two agree.
  if (now - m_tStart != static_cast<int64_t>(m_nRecordCount)) {
    if (s.m_nLoggerKind == 2) {
      RecordScopeSample();
    } else {
      RecordMeterSample();
    }
    // The sample functions write at index m_nRecordCount, so the count rises only after them. At
    // the maximum it stays put, and the next sample call stops the logging.
    if (m_nRecordCount < LOGGER_MAX_RECORDS) ++m_nRecordCount;
    if (s.m_nLoggerKind == 1 &&
        std::find(std::begin(kSkippedFunctions), std::end(kSkippedFunctions), s.m_nMeterLoggerFunction) !=
            std::end(kSkippedFunctions)) {
      platform::DebugPrintf("LOGGER_METER %d \n\r", m_nMeterSkip);
      // Samples one to six raise the counter to 6. The seventh sets it to 7 and puts count and
      // start time back, so the next sample is record 0 and clears the arrays.
      if (m_nMeterSkip < kMeterSkipDone - 1) {
        ++m_nMeterSkip;
      } else if (m_nMeterSkip == kMeterSkipDone - 1) {
        m_nMeterSkip = kMeterSkipDone;
        m_nRecordCount = 0;
        m_tStart = now;
      }
    }
  }
  // Zero is a multiple too, so a notice also goes out at the start of a recording.
  if (m_nRecordCount % kPowerNoticeRecords == 0) s.m_nLoggerBatteryQueryCount = 0;
  if (s.m_nLoggerBatteryQueryCount < 1) {
    SendPowerNotice();
    ++s.m_nLoggerBatteryQueryCount;
  }
  // With no item left to record, the scope recording ends by itself at this tick.
  if (s.m_nLoggerKind == 2 && s.m_nScopeLoggerItemCount == 0) {
    StopTimer(TIMER_LOGGER_TICK);
    SetScopeLoggerStopped(1);
    if (s.m_nScopeLoggerState == 2169 || m_nRecordCount < 11) {
      m_nScroll = 0;
    } else {
      // Start of the last 11 records, the same window start that ApplyLastTenWindow computes: 30
      // records give 19.
      m_nLastStart = m_nRecordCount - 11;
    }
    RedrawSoftKeyBar();
    InvalidateArea(LoggerArea::Header, true);
  }
}

// ===== Date texts

void CLoggerView::BuildDateTexts(const platform::SystemTime& now) {
  // Kept so that OnLanguageChanged can rebuild the texts with the time of the last sample and not
  // the current time.
  m_stNow = now;
  const auto build = [this](int month, int day, int year, int hour, int minute, int second, std::string& local,
                            std::string& english) {
    // Guards the month table lookups below. In this case only the local text is replaced; the
    // English one keeps its former content.
    if (month < 1 || month > 12) {
      local = platform::Format("%.2d Err %.4d  %.2d:%.2d:%.2d", day, year, hour, minute, second);
      return;
    }
    const std::string name = FirstCharacters(m_astMonth[month - 1], 3);
    local = platform::Format("%.2d %s %.4d  %.2d:%.2d:%.2d", day, name.c_str(), year, hour, minute, second);
    english = platform::Format("%.2d %s %.4d  %.2d:%.2d:%.2d", day, kEnglishMonths[month - 1], year, hour, minute,
                               second);
  };
  build(m_stStart[kMonth], m_stStart[kDay], m_stStart[kYear], m_stStart[kHour], m_stStart[kMinute],
        m_stStart[kSecond], m_strStartDate, m_strStartDateEn);
  build(now.wMonth, now.wDay, now.wYear, now.wHour, now.wMinute, now.wSecond, m_strNowDate, m_strNowDateEn);
}

void CLoggerView::OnLanguageChanged() {
  ReloadLabels();
  // Without records there is no start time to show, so the texts are left alone.
  if (m_nRecordCount > 0) BuildDateTexts(m_stNow);
  InvalidateArea(LoggerArea::View, false);
}

// ===== Scope record

void CLoggerView::ClearScopeRecords() {
  // ComputeColumns may read past the newest record and counts on finding zeros there.
  std::fill_n(m_pfScopeA.get(), LOGGER_MAX_RECORDS, 0.0f);
  std::fill_n(m_pfScopeB.get(), LOGGER_MAX_RECORDS, 0.0f);
  std::fill_n(m_pbScopeStatus.get(), LOGGER_MAX_RECORDS, uint8_t{0});
  std::fill_n(m_psColumnsA.get(), kLoggerColumns, int16_t{0});
  std::fill_n(m_psColumnsB.get(), kLoggerColumns, int16_t{0});
}

void CLoggerView::RecordScopeSample() {
  // Index of the record being written. It equals the number of records so far, because
  // OnLoggerTick raises the count after this returns.
  const int i = m_nRecordCount;
  if (i >= LOGGER_MAX_RECORDS) {
    StopLoggingFull(2);
    return;
  }
  CSettingArchive& s = GetSettingArchive();
  const platform::SystemTime now = platform::GetLocalTime();
  if (i == 0) {
    ClearScopeRecords();
    m_fSumA = 0;
    // The seeds lie far apart the wrong way round, so a first value between them becomes both
    // maximum and minimum.
    m_fMaxA = m_fMaxB = -1.0e9f;
    m_fMinA = m_fMinB = 1.0e9f;
    m_fAvgA = m_fSumB = m_fAvgB = 0;
    m_nScroll = 0;
    s.m_nScopeLoggerState = 2169;
    StoreStartTime(m_stStart, now);
  }
  BuildDateTexts(now);

  // A status word stores 0 (no edges, no signal) or keeps the parsed code (undefined).
  const auto take = [](float value, const std::string& text, const uint8_t bits[3], float& stored, uint8_t& status) {
    stored = value;
    const int word = StatusWordOf(text);
    // The word serves as an index after subtracting one, so StatusWordOf must return 0 to 3.
    if (word == 0) return;
    if (word != 3) stored = 0;
    status |= bits[word - 1];
  };
  static constexpr uint8_t kBitsA[3] = {kStatusNoEdgesA, kStatusNoSignalA, kStatusUndefinedA};
  static constexpr uint8_t kBitsB[3] = {kStatusNoEdgesB, kStatusNoSignalB, kStatusUndefinedB};
  uint8_t status = 0;
  if (s.m_nScopeLoggerItemCount > 0) take(ParseReadoutA(), m_strReadoutA, kBitsA, m_pfScopeA[i], status);
  // With fewer than two items the second trace is kept at zero, so its sum and average stay zero
  // too.
  if (s.m_nScopeLoggerItemCount < 2) {
    m_pfScopeB[i] = 0;
  } else {
    take(ParseReadoutB(), m_strReadoutB, kBitsB, m_pfScopeB[i], status);
  }
  m_pbScopeStatus[i] = status;

  // An overflow mark (an undefined value among them) repeats the previous record; the
  // first record has none and stores 0.
  for (float* values : {m_pfScopeA.get(), m_pfScopeB.get()}) {
    // The previous record has been through the same replacement, so a run of marks repeats the
    // last good value and no mark remains in the scope arrays.
    if (IsOverflowValue(values[i])) values[i] = i > 0 ? values[i - 1] : 0.0f;
  }

  m_fSumA += m_pfScopeA[i];
  m_fSumB += m_pfScopeB[i];
  // Records 2 and 4 give sum 6, factor 0.5 and average 3. Zeros stored for a missing signal are
  // averaged in as well.
  const float r = 1.0f / static_cast<float>(i + 1);
  m_fAvgA = r * m_fSumA;
  m_fAvgB = r * m_fSumB;
  // Must come before the rescaling, which turns values into heights with the axis range set here.
  UpdateScopeMinMax(i);
  RescaleScopeGraph(i);
}

// Returns whether an extreme moved. The two tests are independent because a first value sets both,
// and an equal value does not replace the earlier time.
bool CLoggerView::UpdateExtremes(float value, int i, float& max, float& min, int& maxTime, int& minTime) {
  if (IsOverflowValue(value)) return false;
  bool changed = false;
  if (value > max) {
    max = value;
    maxTime = i;
    changed = true;
  }
  if (value < min) {
    min = value;
    minTime = i;
    changed = true;
  }
  return changed;
}

void CLoggerView::UpdateScopeMinMax(int i) {
  // The axis depends only on the extremes, so it is recomputed just when one of them changes.
  if (UpdateExtremes(m_pfScopeA[i], i, m_fMaxA, m_fMinA, m_nMaxTimeA, m_nMinTimeA)) AutoRangeScope(0);
  if (UpdateExtremes(m_pfScopeB[i], i, m_fMaxB, m_fMinB, m_nMaxTimeB, m_nMinTimeB)) AutoRangeScope(1);
}

// ===== Meter record

void CLoggerView::ClearMeterRecords() {
  std::fill_n(m_pfMeter.get(), LOGGER_MAX_RECORDS, 0.0f);
  std::fill_n(m_pfMeter2.get(), LOGGER_MAX_RECORDS, 0.0f);
  std::fill_n(m_psMeterColumns.get(), kLoggerColumns, int16_t{0});
  std::fill_n(m_psMeterColumns2.get(), kLoggerColumns, int16_t{0});
}

void CLoggerView::RecordMeterSample() {
  const int i = m_nRecordCount;
  if (i >= LOGGER_MAX_RECORDS) {
    StopLoggingFull(1);
    return;
  }
  const platform::SystemTime now = platform::GetLocalTime();
  if (i == 0) {
    ClearMeterRecords();
    // Seeding with the overflow limits lets the first valid reading replace both extremes, however
    // large it is.
    m_fMeterMax = static_cast<float>(-kOverflowMark);
    m_fMeterSum = m_fMeterAvg = m_fMeterSum2 = m_fMeterAvg2 = 0;
    m_nScroll = 0;
    m_fMeterMin = static_cast<float>(kOverflowMark);
    m_fMeterMax2 = -100000.0f;
    m_fMeterMin2 = 100000.0f;
    GetSettingArchive().m_nMeterLoggerState = 2171;
    StoreStartTime(m_stStart, now);
  }
  BuildDateTexts(now);

  // The reading arrives in thousandths: 12500 is stored as 12.5.
  m_pfMeter[i] = static_cast<float>(ReadMeterReading()) * 0.001f;
  // Overflow marks stay in the arrays but enter no sum, extreme or range.
  if (!IsOverflowValue(m_pfMeter[i])) {
    m_fMeterSum += m_pfMeter[i];
    m_fMeterAvg = m_fMeterSum / static_cast<float>(i + 1);
  }
  if (!IsOverflowValue(m_pfMeter2[i])) {
    m_fMeterSum2 += m_pfMeter2[i];
    m_fMeterAvg2 = m_fMeterSum2 / static_cast<float>(i + 1);
  }
  UpdateMeterMinMax(i);
  RescaleMeterGraph(i);
}

void CLoggerView::UpdateMeterMinMax(int i) {
  UpdateExtremes(m_pfMeter[i], i, m_fMeterMax, m_fMeterMin, m_nMeterMaxTime, m_nMeterMinTime);
  UpdateExtremes(m_pfMeter2[i], i, m_fMeterMax2, m_fMeterMin2, m_nMeterMaxTime2, m_nMeterMinTime2);
  // An overflow as first reading leaves the extremes at their reversed seeds, from which no
  // sensible axis can be made, so the range is set only for valid readings.
  if (!IsOverflowValue(m_pfMeter[i])) AutoRangeMeter(0);
  if (!IsOverflowValue(m_pfMeter2[i])) AutoRangeMeter(1);
}

// ===== Unit of a scope quantity

std::string CLoggerView::GetScopeQuantityUnit(int quantity) const {
  const CSettingArchive& s = GetSettingArchive();
  const int q = s.m_nScopeLoggerItems[quantity == 0 ? 0 : 2];
  const int source = s.m_nScopeLoggerItems[quantity == 0 ? 1 : 3];
  const bool fft = s.m_nMathMode == 2;
  const bool math = s.m_nMathMode == 1;
  const int flag1 = s.m_Channel1.m_nProbeUnit;
  const int flag2 = s.m_Channel2.m_nProbeUnit;
  if (q == 5) return "Hz";
  // Must stand before the list below, where the same two codes mean seconds for a source other
  // than the FFT.
  if ((q == 9 || q == 10) && source == 2 && fft) return "Hz";
  if (!IsAmplitude(q)) {
    if (IsOneOf(q, {-1, 1, 4, 6, 8, 9, 10, 11, 12, 31})) return "s";
    if (IsOneOf(q, {-2, 2, 3, 20, 22})) return "%";
    if (q == 7 || q == 32) return "\xC2\xB0";
    if (q == 27) return "W";
    if (q == 28) return "VA";
    if (q == 29) return "var";
    return " ";
  }
  // Both channels' units: "V"-like both volts, "A"-like both amperes, mixed otherwise.
  const auto pair = [&](const char* volts, const char* amperes, const char* mixed) -> std::string {
    // For the product 1083, two voltage channels give "V^2", two current channels "A^2", and one
    // of each "W".
    if (flag1 == 0 && flag2 == 0) return volts;
    if (flag1 == 1 && flag2 == 1) return amperes;
    return mixed;
  };
  if (source == 2 && fft) {
    // The FFT reads one channel, whose probe unit decides: volts give "dBV", otherwise "dB". For
    // another FFT source both channels must be in volts.
    if (s.m_nFFTSource == 1090) return flag1 == 0 ? "dBV" : "dB";
    if (s.m_nFFTSource == 1091) return flag2 == 0 ? "dBV" : "dB";
    return (flag1 == 0 && flag2 == 0) ? "dBV" : "dB";
  }
  if (source == 2 && math) {
    const int op = s.m_nMathFunction;
    if (IsOneOf(op, {1080, 1081, 1082})) return pair("V", "A", "U");
    if (op == 1083) return pair("V^2", "A^2", "W");
    if (op == 1084 || op == 1085) return " ";
    // Each of these functions works on one channel: 1174 and 1182 take the unit of channel 1, 1175
    // and 1183 that of channel 2.
    if (op == 1174 || op == 1175) return (op == 1174 ? flag1 : flag2) == 0 ? "Vs" : "As";
    if (op == 1182 || op == 1183) return (op == 1182 ? flag1 : flag2) == 0 ? "V/s" : "A/s";
    return {};
  }
  // A source that is neither channel, and not covered by FFT or math above, falls back to volts.
  const int flag = source == 0 ? flag1 : source == 1 ? flag2 : 0;
  return flag == 1 ? "A" : "V";
}
