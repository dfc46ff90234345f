// The meter view's readout texts and running statistics: main, absolute, reference and
// secondary readings, maximum and minimum with their time stamps, and the average.
#include <cstdio>
#include <cstring>

#include "meter/MeterViewCore.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"

namespace {

constexpr const char* kOverload = "OVERLOAD";
constexpr const char* kNoValue = "----";

// The first n characters of a UTF-8 text.
std::string_view FirstCharacters(std::string_view text, size_t n) {
  size_t at = 0;
  // Each pass steps over one lead byte and its continuation bytes (10xxxxxx), so a character is
  // not cut: the first three of "März" take four bytes.
  for (size_t count = 0; at < text.size() && count < n; ++count)
    do ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  return text.substr(0, at);
}

// "at 11 Dez 2026  08:30:05" with the month name of the settings' clock month.
std::string TimeStamp(const platform::SystemTime& time) {
  const std::string month = GetSettingArchive().GetStringMonth();
  // The view points into month, which must outlive the Format call, and has no terminator of its
  // own, so its size is passed as the precision.
  const std::string_view shortMonth = FirstCharacters(month, 3);
  return platform::Format("at %d %.*s %d  %.2d:%.2d:%.2d", time.wDay, static_cast<int>(shortMonth.size()),
                          shortMonth.data(), time.wYear, time.wHour, time.wMinute, time.wSecond);
}

// The module's reading format: "+%E" or "%E" with the exponent cut to its last two
// digits, then CR LF ("+1.234560E+01\r\n").
std::string ModuleNumber(double value) {
  const std::string text = platform::Format(value >= 0 ? "+%E" : "%E", value);
  const size_t e = text.find('E');
  if (e == std::string::npos || text.size() < e + 4) return text + "\r\n";  // inf, nan
  // Keeps the text through the exponent's sign and adds the last two digits, so E+001 and E+01
  // both end as E+01.
  return text.substr(0, e + 2) + text.substr(text.size() - 2) + "\r\n";
}

}  // namespace

// The value arrives already formatted, so m_csTexts is held just for the move.
void CMeterViewCore::SetText(std::string& text, std::string value) {
  std::lock_guard lock(m_csTexts);
  text = std::move(value);
}

std::string CMeterViewCore::ReadText(const std::string CMeterViewCore::*text) const {
  std::lock_guard lock(m_csTexts);
  return this->*text;
}

void CMeterViewCore::InvalidateUnlessHelp(MeterArea area) {
  if (!GetSettingArchive().m_bHelpMode) InvalidateArea(area);
}

// m_bOverload must already match this reading; EvaluateReading sets it first. The text is stored
// even when help mode or a running update holds back the repaint.
void CMeterViewCore::SetReadingText(double value) {
  SetText(m_strReading, m_bOverload ? kOverload : SubUnitConvert(value));
  if (!GetSettingArchive().m_bHelpMode && !IsUpdateRunning()) InvalidateArea(MeterArea::Reading);
}

void CMeterViewCore::SetAbsoluteText(double value) {
  SetText(m_strAbsolute, m_bOverload ? kOverload : SubUnitConvert(value));
  InvalidateUnlessHelp(MeterArea::Relative);
}

void CMeterViewCore::SetSecondaryText(double value) {
  if (m_bOverload) {
    SetText(m_strSecondary, kNoValue);
    return;
  }
  m_dSecondary = value;
  SetText(m_strSecondary, SubUnitConvert(value));
}

// value must equal m_dReading, as EvaluateReading passes it, since the comparison uses the member.
// ResetMeterStatistics sets the extremes to the over-range limits, so an ordinary reading next
// replaces both; a tie keeps the earlier time. Overload shows dashes but leaves the extreme alone.
// The result tells the caller whether to store the module's reply.
bool CMeterViewCore::UpdateExtreme(double value, double& extreme, bool maximum) {
  const platform::SystemTime now = platform::GetLocalTime();
  // TimeStamp takes the month name from the settings, so the clock month must be set before it
  // runs.
  GetSettingArchive().m_nClockMonth = now.wMonth;
  std::string& text = maximum ? m_strMax : m_strMin;
  std::string& time = maximum ? m_strMaxTime : m_strMinTime;
  bool taken = false;
  if (m_bOverload) {
    SetText(text, kNoValue);
    SetText(time, "");
  } else if (maximum ? extreme < m_dReading : extreme > m_dReading) {
    extreme = value;
    SetText(text, SubUnitConvert(value));
    SetText(time, TimeStamp(now));
    taken = true;
  }
  InvalidateUnlessHelp(MeterArea::Statistics);
  InvalidateUnlessHelp(maximum ? MeterArea::MaxTime : MeterArea::MinTime);
  return taken;
}

bool CMeterViewCore::UpdateMax(double value) { return UpdateExtreme(value, m_dMax, true); }

bool CMeterViewCore::UpdateMin(double value) { return UpdateExtreme(value, m_dMin, false); }

// Overload readings are added too; EvaluateReading resets sum and count when the overload ends,
// which keeps them out of the averages shown after it.
void CMeterViewCore::UpdateAverage(double value) {
  m_dSum += value;
  m_nAvgCount += 1;
  if (m_bOverload) {
    SetText(m_strAvg, kNoValue);
  } else {
    const double average = m_dSum / m_nAvgCount;
    SetText(m_strAvg, SubUnitConvert(average));
    StoreReply(m_DmmReply.szAvg, ModuleNumber(average));
  }
  InvalidateUnlessHelp(MeterArea::Statistics);
}

void CMeterViewCore::CaptureReference() {
  ResetMeterStatistics();
  if (IsOverRange(m_dReading)) {
    SetText(m_strReference, kOverload);
    return;
  }
  m_dReference = m_dReading;
  const int function = GetSettingArchive().GetMeterFunction();
  // SubUnitConvert appends m_strUnit, so the unit has to be set before the text is made.
  if (function == 1172 || function == 1173) m_strUnit = "V";
  SetText(m_strReference, SubUnitConvert(m_dReference));
}
