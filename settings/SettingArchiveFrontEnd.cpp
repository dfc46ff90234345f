#include "settings/SettingArchive.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <mutex>
#include <string>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "settings/SettingArchiveInternal.h"
#include "shell/ScopeView.h"

using platform::FileResult;
using namespace setting_archive;

// ===== Front-end relay shift register =====

DWORD BinaryStringToInt(std::string_view bits) {
  DWORD word = 0;
  for (size_t i = 0; i < bits.size() && i < 32 && bits[i] != '\0'; ++i) {
    if (bits[i] == '1') word |= DWORD{1} << (31 - i);
  }
  return word;
}

namespace {

// One range of a channel's relay table: nine characters of the pulse word and of the
// hold word, '1' a set bit, '0' or '?' a clear one. Position 8 of the pulse pattern is
// the range's latch character.
struct RelayRow {
  std::array<char, 9> pulse;
  std::array<char, 9> hold;
};
using RelayTable = std::array<RelayRow, kRangeCount>;

constexpr std::array<char, 9> Pattern(const char (&text)[10]) {
  std::array<char, 9> pattern{};
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = text[i];
  return pattern;
}

constexpr RelayRow Row(const char (&pulse)[10], const char (&hold)[10]) { return {Pattern(pulse), Pattern(hold)}; }

constexpr RelayTable kBuiltInRelayTable = {
    Row("??0101?01", "??0101?00"), Row("??0101?01", "??0101?00"), Row("??0101?01", "??0101?00"),  // 50, 20, 10 V
    Row("??0110?01", "??0110?00"),                                                                 // 5 V
    Row("??0010?01", "??0010?00"), Row("??0010?01", "??0010?00"),                                  // 2, 1 V
    Row("??0101?10", "??0101?00"), Row("??0101?10", "??0101?00"),                                  // 500, 200 mV
    Row("??0110?10", "??0110?00"),                                                                 // 100 mV
    Row("??0010?10", "??0010?00"),                                                                 // 50 mV
    Row("??0000?10", "??0000?00"), Row("??0000?10", "??0000?00"), Row("??0000?10", "??0000?00"),  // 20, 10, 5 mV
    Row("??0000?10", "??0000?00"),                                                                 // 2 mV
};

// The pulse-pattern positions that the columns GPIO0, GPIO1, GPIO3, GPIO4, GPIO5 of a
// table file replace, in that order.
constexpr int kFileColumns[5] = {8, 7, 5, 4, 3};
constexpr const char* kRelayTableFiles[2] = {"\\Nand Flash\\GPIO_CH1.txt", "\\Nand Flash\\GPIO_CH2.txt"};

// The relay tables, the latch characters last sent in a pulse word ('\0' before the
// first) and the one-shot table-file requests, per channel: program-lifetime state
// outside the settings image, shared by every thread that sets a relay.
struct RelayState {
  std::mutex mutex;
  RelayTable tables[2] = {kBuiltInRelayTable, kBuiltInRelayTable};
  char latch[2] = {'\0', '\0'};
  bool fileRequested[2] = {false, false};
};

RelayState& Relays() {
  static RelayState state;
  return state;
}

// Reads a table file: per range one line of five characters, each followed by white
// space. The reading stops at the end of the file or at the first character that is
// not '0', '1' or '?'; a range is replaced only when all five of its characters were
// read, so a short or damaged file keeps the rows it does not complete.
void LoadRelayTableFile(RelayTable& table, const char* path) {
  std::string text;
  if (platform::ReadFileBytes(path, text, platform::kMaxValueFileBytes) != FileResult::Ok) return;
  size_t at = 0;
  const auto nextToken = [&](char& token) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at >= text.size()) return false;
    token = text[at++];
    return token == '0' || token == '1' || token == '?';
  };
  for (RelayRow& row : table) {
    char tokens[5];
    for (char& token : tokens) {
      if (!nextToken(token)) return;
    }
    for (int i = 0; i < 5; ++i) row.pulse[kFileColumns[i]] = tokens[i];
    row.hold[8] = row.hold[7] = '0';
    for (int position : {5, 4, 3}) row.hold[position] = row.pulse[position];
  }
}

void LogRelayTable(const RelayTable& table) {
  platform::DebugPrintf("GPIO0\tGPIO1\tGPIO3\tGPIO4\tGPIO5\r\n");
  for (const RelayRow& row : table) {
    for (const std::array<char, 9>* pattern : {&row.pulse, &row.hold}) {
      const std::array<char, 9>& p = *pattern;
      platform::DebugPrintf("%c\t%c\t%c\t%c\t%c\r\n", p[8], p[7], p[5], p[4], p[3]);
    }
  }
}

// The characters of the relay words that do not come from the tables (bit: character).
struct RelayWordBits {
  char inputCoupling = '0';           // bit 14
  char noiseRejection = '0';          // bit 9
  char pulseCoupling[2] = {0, 0};     // bits 8, 7 of the pulse word (0: keep the pattern's)
  char holdCoupling[2] = {0, 0};      // bits 8, 7 of the hold word
  char triggerSource = 0;             // bit 6 (0: keep the pattern's)
  char probeOn = '0', probeOff = '0'; // bits 5, 4 of the pulse word
  char bandwidth[4] = {'0', '0', '0', '0'};  // bits 3..0 of the hold word
};

// The 32-character text of a relay word: prefix, channel 2's pattern (bits 17..9),
// channel 1's (bits 8..0), then the single characters overwritten.
DWORD ComposeRelayWord(bool pulse, const RelayRow& ch1, const RelayRow& ch2, const RelayWordBits& bits) {
  std::string text = pulse ? "00000000?????0" : "00000000????00";
  const std::array<char, 9>& pattern2 = pulse ? ch2.pulse : ch2.hold;
  const std::array<char, 9>& pattern1 = pulse ? ch1.pulse : ch1.hold;
  text.append(pattern2.begin(), pattern2.end());
  text.append(pattern1.begin(), pattern1.end());
  const auto set = [&text](int bit, char c) {
    if (c) text[31 - bit] = c;
  };
  set(14, bits.inputCoupling);
  set(9, bits.noiseRejection);
  const char* coupling = pulse ? bits.pulseCoupling : bits.holdCoupling;
  set(8, coupling[0]);
  set(7, coupling[1]);
  set(6, bits.triggerSource);
  set(5, pulse ? bits.probeOn : '0');
  set(4, pulse ? bits.probeOff : '0');
  for (int bit = 3; bit >= 0; --bit) set(bit, pulse ? '0' : bits.bandwidth[3 - bit]);
  return BinaryStringToInt(text);
}

}  // namespace

void ResetRelayShiftRegister() {
  RelayState& relays = Relays();
  std::lock_guard lock(relays.mutex);
  relays.tables[0] = relays.tables[1] = kBuiltInRelayTable;
  relays.latch[0] = relays.latch[1] = '\0';
  relays.fileRequested[0] = relays.fileRequested[1] = false;
}

// Outside Single sweep the sampling thread throws the next two acquisitions away: they
// may have been taken with the front end half changed.
void CSettingArchive::DiscardNextAcquisitions() const {
  if (m_nTriggerMode == kSweepSingle) return;
  g_nSkipCount = 2;
  platform::Sleep(1);
}

void CSettingArchive::RequestRelayTableFile(int channel) {
  if (channel != 0 && channel != 1) {
    LOG_EXCEPTION("CSettingArchive::RequestRelayTableFile");
    return;
  }
  RelayState& relays = Relays();
  std::lock_guard lock(relays.mutex);
  relays.fileRequested[channel] = true;
}

// ADC register 1: channel 1's fine-gain byte low, channel 2's high; a channel shown
// alone and sampled by both ADCs gives its byte to both.
DWORD CSettingArchive::ComposeFineGain(BYTE ch1, BYTE ch2, const char* logCh1, const char* logCh2) const {
  if (IsInterleavingMode(0)) {
    if (logCh1) platform::DebugPrintf("%s", logCh1);
    ch2 = ch1;
  } else if (IsInterleavingMode(1)) {
    if (logCh2) platform::DebugPrintf("%s", logCh2);
    ch1 = ch2;
  }
  return ch1 | static_cast<DWORD>(ch2) << 8;
}

void CSettingArchive::SetHC595(int onlyOnLatchChange, int probeCompensation) {
  static constexpr const char* kWhere = "CSettingArchive::SetHC595";
  DiscardNextAcquisitions();
  const int range1 = CheckedRange(m_Channel1, kWhere);
  const int range2 = CheckedRange(m_Channel2, kWhere);
  RelayRow ch1, ch2;
  bool sendPulse = false;
  {
    RelayState& relays = Relays();
    std::lock_guard lock(relays.mutex);
    for (int channel = 0; channel < 2; ++channel) {
      if (!relays.fileRequested[channel]) continue;
      relays.fileRequested[channel] = false;
      LoadRelayTableFile(relays.tables[channel], kRelayTableFiles[channel]);
      LogRelayTable(relays.tables[channel]);
    }
    ch1 = relays.tables[0][range1];
    ch2 = relays.tables[1][range2];
    const bool latchChanged = ch1.pulse[8] != relays.latch[0] || ch2.pulse[8] != relays.latch[1];
    if (latchChanged) {
      relays.latch[0] = ch1.pulse[8];
      relays.latch[1] = ch2.pulse[8];
    }
    sendPulse = latchChanged || !onlyOnLatchChange;
  }

  RelayWordBits bits;
  const int source = GetTriggerSource();
  // Bit 14 is written three times; channel 1's input coupling decides when it is valid.
  bits.inputCoupling = source == kSourceCh1 ? '1' : '0';
  for (int coupling : {m_Channel2.m_nCoupling, m_Channel1.m_nCoupling}) {
    if (coupling == 0 || coupling == 1) {
      bits.inputCoupling = coupling == 0 ? '1' : '0';  // AC sets it
    } else {
      LOG_EXCEPTION(kWhere);
    }
  }
  bits.noiseRejection = m_bNoiseRejection == 1 ? '1' : '0';
  const bool glitch = m_nTriggerType == kTypeGlitch;
  const bool tracking = m_nTimeBaseIndex >= 9 && m_nTimeBaseIndex <= 11 && m_bAutoScaleTracking != 0;
  const char* pulse = nullptr;
  const char* hold = nullptr;
  switch (glitch ? m_nGlitchCoupling : m_nEdgeCoupling) {
    case 0: pulse = hold = "01"; break;  // AC
    case 1:                              // DC
      pulse = m_nAutoTrackStep != 0 ? "11" : "00";
      hold = glitch && !tracking ? pulse : "00";
      break;
    case 2: pulse = "10"; hold = glitch && tracking ? "00" : "10"; break;  // LF reject
    case 3: pulse = "11"; hold = !glitch && tracking ? "00" : "11"; break;  // HF reject
    case 4: pulse = hold = "00"; break;                                     // noise reject
    default: LOG_EXCEPTION(kWhere); break;
  }
  if (pulse) {
    std::copy_n(pulse, 2, bits.pulseCoupling);
    std::copy_n(hold, 2, bits.holdCoupling);
  }
  if (source == kSourceCh1 || source == kSourceCh2) {
    bits.triggerSource = source == kSourceCh1 ? '1' : '0';
  } else if (source != kSourceExternal || m_nTriggerType != kTypeEdge) {
    LOG_EXCEPTION(kWhere);  // the external input reaches only the edge trigger
  }
  bits.probeOn = probeCompensation == 2 ? '1' : '0';
  bits.probeOff = probeCompensation == 1 ? '1' : '0';
  const CChannel* bandwidthOrder[2] = {&m_Channel2, &m_Channel1};  // bits 3, 2 then 1, 0
  for (int i = 0; i < 2; ++i) {
    switch (bandwidthOrder[i]->m_nBandwidth) {
      case 0: break;
      case 1: bits.bandwidth[2 * i + 1] = '1'; break;  // 10 kHz
      case 2: bits.bandwidth[2 * i] = '1'; break;      // 20 MHz
      default: LOG_EXCEPTION(kWhere); break;
    }
  }

  CSpiDevice& spi = GetHardware().Spi();
  if (sendPulse) {
    spi.WriteShiftRegister(ComposeRelayWord(true, ch1, ch2, bits), 1);
    // The latching relays need the pulse for a while before the hold word ends it.
    if (m_bAutoScaleBusy) {
      platform::DebugPrintf("150ms Delay\r\n");
      platform::Sleep(150);
    } else {
      platform::DebugPrintf("500ms Delay\r\n");
      platform::Sleep(500);
    }
  }
  spi.WriteShiftRegister(ComposeRelayWord(false, ch1, ch2, bits), 1);

  const DWORD gain = ComposeFineGain(m_Channel1.GetActiveFineGain(range1), m_Channel2.GetActiveFineGain(range2),
                                     nullptr, nullptr);
  platform::DebugPrintf(">> ==SET ADC GAIN== CH1 : %X\t>> CH2 : %X\r\n\r\n", gain & 0xFF, gain >> 8);
  spi.WriteAdcRegister(1, gain, 1);
  m_nCh1LastFineGain = static_cast<int16_t>(gain & 0xFF);
  m_nCh2LastFineGain = static_cast<int16_t>(gain >> 8);

  if (m_nTriggerMode == kSweepNormal) GetScopeView().SetTimer(11, 50);
  if (IsInterleavingMode(0) || IsInterleavingMode(1)) GetHardware().m_SelfCalCheck.Calibrate2GS();
}

// ===== Channel gain, offset and volts/div =====

float CSettingArchive::GetVoltDivision(int channel) const {
  const CChannel* record = ChannelRecord(channel);
  if (!record) return 0.0f;
  if (ProbeColumn(record->m_nProbe) == kProbeCount) {
    LOG_EXCEPTION("CSettingArchive::GetVoltDivision");
    return 0.0f;
  }
  if (record->m_nVoltIndex < 0 || record->m_nVoltIndex >= kRangeCount) return 0.0f;
  const float volts = static_cast<float>(GetVoltsPerDiv(record->m_nVoltIndex) / 1000.0);
  return volts * static_cast<float>(record->m_nProbe);
}

namespace {

// Offset DAC steps per position code of each range, used while a range has no offset
// calibration.
constexpr double kDefaultOffsetStep[kRangeCount] = {10.31, 4.12, 2.06, 5.03, 2.0,  1.0,  5.16,
                                                    2.06,  5.03, 2.5,  9.75, 4.88, 2.44, 0.98};

// The offset DAC words of a channel carry the channel in their top bits.
constexpr DWORD kOffsetDacLow[2] = {0x4000, 0x8000};
constexpr DWORD kOffsetDacHigh[2] = {0x4FFF, 0x8FFF};

// The zero-offset word of a range, the 10 kHz one with that bandwidth limit.
DWORD ZeroOffsetWord(const CChannel& record, int range) {
  return record.m_nBandwidth == 1 ? record.GetActiveZeroOffset10k(range) : record.GetActiveZeroOffset(range);
}

}  // namespace

// A calibration step failed: the self-calibration stops and the menu it took over
// comes back.
void CSettingArchive::StopFailedCalibration() {
  GetHardware().EnableSelfCalibration(FALSE);
  if (m_nMenuCurrent == 48) m_nMenuCurrent = m_nMenuPrevious;
}

// The message of a failed gain step. The library's texts of these ids take no
// argument, so the channel number is not formatted in.
void CSettingArchive::ShowGainFailure(UINT textId) {
  std::string text;
  GetScopeView().ShowMessageInMode(1, GetMenuManager().LoadStringFormat(text, static_cast<int>(textId)),
                                   "Calibration Message");
}

// Steps 1 and 2 of every volts/div programming: the new range and the relays; then the
// offset for the same position. False (logged) for a channel or range outside 0..13.
bool CSettingArchive::BeginVoltDivision(int channel, int range, int alwaysPulse, const char* where, int& oldRange) {
  CChannel* record = ChannelRecord(channel);
  if (!record || !IsValidRange(range)) {
    LOG_EXCEPTION(where);
    return false;
  }
  oldRange = CheckedRange(*record, where);
  record->m_nVoltIndex = range;
  SetHC595(alwaysPulse == 0 ? 1 : 0, 0);
  SetChannelPosition(channel, record->m_nPosition, 0);
  return true;
}

namespace {
// A trigger level computed in doubles as an int; a damaged stored level cannot push it
// past the int range (the level setters clamp it to -288..288 anyway).
int LevelToInt(double level) { return static_cast<int>(std::clamp(level, -1e6, 1e6)); }
}  // namespace

// Gain, control word and potentiometers of the channel's new range (FPGA window B).
void CSettingArchive::ProgramFrontEnd(int channel, int range) {
  platform::DebugPrintf(">> ==SET Volt =\r\n\r\n");
  CHardware& hardware = GetHardware();
  if (channel == 0) {
    hardware.SetCh1AD8370();
    hardware.SetSpiDelay1(range);
    hardware.SetCh1AD5260A();
    hardware.SetCh1AD5260B();
  } else {
    hardware.SetCh2AD8370();
    hardware.SetSpiDelay2(range);
    hardware.SetCh2AD5260A();
    hardware.SetCh2AD5260B();
  }
}

// The math trace of a channel changes its volts per unit with the channel: its scale is
// limited again.
void CSettingArchive::ReapplyMathScale() {
  if (m_nMathMode == 0) return;
  switch (m_nMathFunction) {
    case kMathAdd: case kMathSub1: case kMathSub2: SetMathAddScale(m_nMathAddScale); break;
    case kMathMul: SetMathMulScale(m_nMathMulScale); break;
    case kMathDiv12: case kMathDiv21: SetMathDivScale(m_nMathDivScale); break;
    case kMathInteg1: case kMathInteg2: SetMathIntegScale(m_nMathIntegScale); break;
    case kMathDiff1: case kMathDiff2: SetMathDiffScale(m_nMathDiffScale); break;
    default: break;
  }
}

void CSettingArchive::SetVoltDivisionHw(int channel, int range, int alwaysPulse) {
  int oldRange = 0;
  if (!BeginVoltDivision(channel, range, alwaysPulse, "CSettingArchive::SetVoltDivisionHw", oldRange)) return;
  // The volts/div keys step from the range set here, whoever set it.
  GetScopeView().KeyVoltDivIndex(channel) = range;
  ProgramFrontEnd(channel, range);
  // The trigger level keeps its voltage: codes scale with the inverse of the volts/div.
  const CChannel& record = *ChannelRecord(channel);
  const double ratio = GetVoltsPerDiv(range) / GetVoltsPerDiv(oldRange);
  const double level = (static_cast<double>(record.m_nPosition) + record.m_nTriggerLevel) / ratio - record.m_nPosition;
  SetTriggerLevelHw(channel, LevelToInt(level));
  ReapplyMathScale();
}

void CSettingArchive::ApplyVoltDivisionHw(int channel, int range, int alwaysPulse) {
  int oldRange = 0;
  if (!BeginVoltDivision(channel, range, alwaysPulse, "CSettingArchive::ApplyVoltDivisionHw", oldRange)) return;
  ProgramFrontEnd(channel, range);
}

// The scope view keeps the level unrounded, so that stepping back and forth does not
// walk it away; each step sends the level rounded half away from zero.
void CSettingArchive::StepVoltDivisionHw(int channel, int range, int alwaysPulse) {
  int oldRange = 0;
  if (!BeginVoltDivision(channel, range, alwaysPulse, "CSettingArchive::StepVoltDivisionHw", oldRange)) return;
  const CChannel& record = *ChannelRecord(channel);
  const double ratio = GetVoltsPerDiv(range) / GetVoltsPerDiv(oldRange);
  std::atomic<double>& unrounded = GetScopeView().m_dTriggerLevel[channel];
  const double level = (record.m_nPosition + unrounded.load()) / ratio - record.m_nPosition;
  unrounded = level;
  SetTriggerLevelOnVoltChange(channel, LevelToInt(level < 0 ? level - 0.5 : level + 0.5));
  ReapplyMathScale();
}

void CSettingArchive::SetChannelPosition(int channel, int position, int moveTriggerLevel) {
  static constexpr const char* kWhere = "CSettingArchive::SetChannelPosition";
  CChannel* record = ChannelRecord(channel);
  if (!record) {
    LOG_EXCEPTION(kWhere);
    return;
  }
  if (position < -192 || position > 192) {
    position = std::clamp(position, -192, 192);
    if (m_bAutoScaleTracking == 0) {
      if (channel == 0) {
        SetCh1PositionNoticeTime(platform::GetLocalTime());
      } else {
        SetCh2PositionNoticeTime(platform::GetLocalTime());
      }
    }
  }
  const int range = CheckedRange(*record, kWhere);
  const int zero = static_cast<int>(ZeroOffsetWord(*record, range));
  const int top = record->GetOffsetTop(range), bottom = record->GetOffsetBottom(range);
  int64_t word = 0;
  if (static_cast<DWORD>(bottom) == kOffsetDacLow[channel] || static_cast<DWORD>(bottom) == kOffsetDacHigh[channel]) {
    // No offset calibration for this range.
    word = static_cast<int64_t>(kDefaultOffsetStep[range] * position + zero);
    platform::DebugPrintf("use a default step size. please run a calibrtaion\r\n");
  } else {
    const int span = record->m_bInvert ? bottom - top : top - bottom;
    word = span * position / 385 + zero;  // 385, not 384: the calibrated span spans 385 codes
  }
  const DWORD dacWord = std::clamp(static_cast<DWORD>(word) & 0xFFFF, kOffsetDacLow[channel], kOffsetDacHigh[channel]);
  GetHardware().Spi().WriteOffsetDac(dacWord, 1);
  const int delta = position - record->m_nPosition;
  record->m_nPosition = position;
  record->m_wCurOffset = static_cast<uint16_t>(dacWord);
  GetMenuManager().RedrawSoftKeyBar();
  if (GetAcquisitionMode() == kModeRoll && m_bRunning) GetHardware().m_Overlay.ClearBuffers();
  if (moveTriggerLevel) {
    SetTriggerLevelHw(channel, record->m_bInvert ? record->m_nTriggerLevel + delta : record->m_nTriggerLevel - delta);
  }
}

void CSettingArchive::SetChannelOffsetHw(int channel, int value, int absolute) {
  CChannel* record = ChannelRecord(channel);
  if (!record) {
    LOG_EXCEPTION("CSettingArchive::SetChannelOffsetHw");
    return;
  }
  DWORD word = static_cast<DWORD>(absolute ? value : record->m_wCurOffset + value) & 0xFFFF;
  if (word < kOffsetDacLow[channel] || word > kOffsetDacHigh[channel]) {
    // The offset calibration ran the DAC off its range.
    platform::Sleep(50);
    if (m_bSelfCalRunning) {
      m_bOffsetCalFailed = 1;
      SaveSelfCalFail(channel);
    }
    StopFailedCalibration();
    const UINT textId = 3030 + 2 * channel + (word > kOffsetDacHigh[channel] ? 1 : 0);
    GetScopeView().ShowMessageIdInMode(1, textId, 3205);
    word = ZeroOffsetWord(*record, CheckedRange(*record, "CSettingArchive::SetChannelOffsetHw"));
    m_bCalibrationChanged = 1;
  }
  GetHardware().Spi().WriteOffsetDac(word, 1);
  record->m_wCurOffset = static_cast<uint16_t>(word);
}

void CSettingArchive::SetChannelGainHw(int channel, unsigned code) {
  static constexpr const char* kWhere = "CSettingArchive::SetChannelGainHw";
  CChannel* record = ChannelRecord(channel);
  if (!record) {
    LOG_EXCEPTION(kWhere);
    return;
  }
  // Code 0 and codes above 127 are no gain the amplifier can take: the calibration failed.
  const auto fail = [&](UINT textId) {
    platform::Sleep(50);
    StopFailedCalibration();
    ShowGainFailure(textId);
    code = record->m_byCurGainCode;
    SetChannelGainFineHw(channel, record->m_byCurFineGain);
    m_bCalibrationChanged = 1;
  };
  if (code == 0) fail(3312);
  if (code > 127) fail(3313);
  if (channel == 0) {
    GetHardware().SetCh1AD8370Cal(static_cast<int>(code));
  } else {
    GetHardware().SetCh2AD8370Cal(static_cast<int>(code));
  }
  record->SetGainCode(CheckedRange(*record, kWhere), static_cast<uint8_t>(code));
}

void CSettingArchive::SetChannelGainFineHw(int channel, unsigned fineGain) {
  static constexpr const char* kWhere = "CSettingArchive::SetChannelGainFineHw";
  CChannel* record = ChannelRecord(channel);
  if (!record) {
    LOG_EXCEPTION(kWhere);
    return;
  }
  const int range = CheckedRange(*record, kWhere);
  CSpiDevice& spi = GetHardware().Spi();
  if (fineGain == 0 || fineGain == 255) {
    // The fine-gain calibration ran off its range: back to the fallback bytes.
    platform::Sleep(50);
    StopFailedCalibration();
    m_bCalibrationChanged = 1;
    ShowGainFailure(fineGain == 0 ? 3314 : 3315);
    spi.WriteAdcRegister(1, ComposeFineGain(m_Channel1.m_byCurFineGain, m_Channel2.m_byCurFineGain, nullptr, nullptr),
                         1);
    record->SetActiveFineGain(range, record->m_byCurFineGain);
    return;
  }
  // The new byte reaches the ADC with the next fine-gain write.
  const DWORD value = ComposeFineGain(m_Channel1.GetActiveFineGain(CheckedRange(m_Channel1, kWhere)),
                                      m_Channel2.GetActiveFineGain(CheckedRange(m_Channel2, kWhere)),
                                      "SetChannelGainFineHw >>>int ch1\r\n", "SetChannelGainFineHw >>>int ch2\r\n");
  spi.WriteAdcRegister(1, value, 1);
  record->SetActiveFineGain(range, static_cast<uint8_t>(fineGain));
}

void CSettingArchive::SetChannelShow(int channel, int show) {
  CChannel* record = ChannelRecord(channel);
  if (!record) {
    LOG_EXCEPTION("CSettingArchive::SetChannelShow");
    return;
  }
  record->m_bShow = show;
  GetPopupManager().m_pFFTSource->UpdateControls();
  GetPopupManager().m_pMathSource->UpdateControls();
  SetChannelPosition(channel, record->m_nPosition, 1);
  // The other channel may now be sampled by both ADCs, or no longer.
  const int other = 1 - channel;
  SetVoltDivisionHw(other, ChannelRecord(other)->m_nVoltIndex, 0);
  if (show) SetVoltDivisionHw(channel, record->m_nVoltIndex, 0);
  GetScopeView().UpdateStatusBar();
  GetScopeView().InvalidateReadoutArea();
}

void CSettingArchive::SetChannelProbeValue(int channel, int probe) {
  CChannel* record = ChannelRecord(channel);
  if (!record) {
    LOG_EXCEPTION("CSettingArchive::SetChannelProbeValue");
    return;
  }
  record->m_nProbe = probe;
  GetScopeView().UpdateStatusBar();
  ReapplyMathScale();
}
