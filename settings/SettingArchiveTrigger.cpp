#include "settings/SettingArchive.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string>

#include "hardware/Hardware.h"
#include "menu/ProbeCompensation.h"
#include "platform/Debug.h"
#include "platform/Text.h"
#include "settings/SettingArchiveInternal.h"
#include "shell/ScopeView.h"

using namespace setting_archive;

// ===== TV standards and glitch qualifiers =====

namespace {

// TV standards: the element of the per-standard mode table and the elements of the
// line table for modes 1149 (line in the odd field), 1150 (line in the even field),
// 2123 (vertical count) and 2124 (line); -1 where the standard has no such line.
struct TvStandard {
  int16_t id;
  int modeElement;
  int lineElement[4];
};
constexpr int16_t kTvLineModes[4] = {1149, 1150, 2123, 2124};
constexpr TvStandard kTvStandards[] = {
    {1142, 0, {0, 1, -1, -1}},   // NTSC
    {1144, 1, {2, 3, -1, -1}},   // SECAM
    {1143, 2, {4, 5, -1, -1}},   // PAL
    {2116, 3, {6, 7, -1, -1}},   // PAL-M
    {1145, 4, {12, 13, 14, -1}}, // general
    {2121, 5, {-1, -1, -1, 8}},  // EDTV 480p
    {2117, 6, {-1, -1, -1, 9}},  // HDTV 720p
    {2118, 7, {-1, -1, -1, 10}}, // HDTV 1080p
    {2119, 8, {-1, -1, -1, 11}}, // HDTV 1080i
};

const TvStandard* FindTvStandard(int16_t id) {
  for (const TvStandard& standard : kTvStandards) {
    if (standard.id == id) return &standard;
  }
  return nullptr;
}

// Glitch qualifiers: the ptmsr code and the two width limits, each the field that
// keeps it and the range it is held in (5 ns ticks); a null field is the open side (1).
struct GlitchWidthLimit {
  int32_t CSettingArchive::*field;
  DWORD low, high;
};
struct GlitchQualifier {
  int16_t id;
  int code;
  GlitchWidthLimit min, max;
};
constexpr GlitchQualifier kGlitchQualifiers[] = {
    {1331, 1, {&CSettingArchive::m_nGlitchMin1, 9, 2000000000}, {nullptr, 0, 0}},  // ">"
    {1332, 0, {nullptr, 0, 0}, {&CSettingArchive::m_nGlitchMax1, 9, 2000000000}},  // "<"
    {1333, 2, {&CSettingArchive::m_nGlitchMin2, 9, 1998000000}, {&CSettingArchive::m_nGlitchMax2, 11, 2000000000}},
    {1334, 3, {&CSettingArchive::m_nGlitchMin3, 9, 1998000000}, {&CSettingArchive::m_nGlitchMax3, 11, 2000000000}},
};

const GlitchQualifier* FindGlitchQualifier(int id) {
  for (const GlitchQualifier& qualifier : kGlitchQualifiers) {
    if (qualifier.id == id) return &qualifier;
  }
  return nullptr;
}

}  // namespace

int16_t CSettingArchive::GetTVTriggerMode() const {
  const TvStandard* standard = FindTvStandard(m_nTVTriggerStandard);
  if (!standard) {
    LOG_EXCEPTION("CSettingArchive::GetTVTriggerMode");
    return 1147;
  }
  return m_nTVTriggerModePerStandard[standard->modeElement];
}

int16_t CSettingArchive::GetTVTriggerCustomLine() const {
  const TvStandard* standard = FindTvStandard(m_nTVTriggerStandard);
  if (!standard) {
    LOG_EXCEPTION("CSettingArchive::GetTVTriggerCustomLine");
    return 1;
  }
  const int16_t mode = m_nTVTriggerModePerStandard[standard->modeElement];
  for (int i = 0; i < 4; ++i) {
    if (kTvLineModes[i] == mode && standard->lineElement[i] >= 0) return m_nTVCustomLine[standard->lineElement[i]];
  }
  return 1;
}

int32_t CSettingArchive::GetGlitchTriggerQualifierMin() const {
  const GlitchQualifier* qualifier = FindGlitchQualifier(m_nGlitchTriggerQualifier);
  if (!qualifier) {
    LOG_EXCEPTION("CSettingArchive::GetGlitchTriggerQualifierMin");
    return 1;
  }
  return qualifier->min.field ? this->*qualifier->min.field : 1;
}

int32_t CSettingArchive::GetGlitchTriggerQualifierMax() const {
  const GlitchQualifier* qualifier = FindGlitchQualifier(m_nGlitchTriggerQualifier);
  if (!qualifier) {
    LOG_EXCEPTION("CSettingArchive::GetGlitchTriggerQualifierMax");
    return 1;
  }
  return qualifier->max.field ? this->*qualifier->max.field : 1;
}

// ===== Trigger mode register and trigger sources =====

namespace {

// Trigger register words of FPGA window A (byte offset = 4 x word).
constexpr int kTmsr = 36, kTvTmsr = 40, kTvTlsr = 41, kPtmsr = 44, kPwtlsr = 45, kPwtgsr = 46, kNctmsr = 48,
              kNctdr = 49, kLtmsr = 52, kCtmsr = 56, kRegister57 = 57;

// tmsr: external trigger path (bits 5-6) and the source bits of ptmsr, ctmsr, ltmsr (14-15).
constexpr WORD kTmsrExternal = 0x0060, kSourceBits = 0xC000;

// Options numbered from base: id base has code 0, and so on.
std::optional<int> CodeFrom(int id, int base, int count) {
  if (id < base || id >= base + count) return std::nullopt;
  return id - base;
}

// A double that can be negative as a 16-bit DAC word: through a signed integer first.
DWORD ToWord16(double value) { return static_cast<DWORD>(static_cast<int64_t>(value)) & 0xFFFF; }

constexpr OptionCode kSweepCodes[] = {{1155, 1}, {1156, 0}, {1157, 1}};
// Trigger type index 0..5 (edge, glitch, TV, Nth edge, CAN, LIN) and the tmsr type code.
constexpr OptionCode kTriggerTypeCodes[] = {{0, 0}, {1, 3}, {2, 1}, {3, 4}, {4, 6}, {5, 5}};

}  // namespace

void CSettingArchive::WriteTriggerRegister(int word, DWORD value) const {
  GetHardware().Daq().WriteWindowA(static_cast<DWORD>(word) * 4, value);
}

// Every trigger register line follows the tmsr line.
void CSettingArchive::LogTriggerRegister(const char* line, unsigned value) const {
  platform::DebugPrintf("tmsr : 0x%X - TriggerSetting-----------------------------\r\n", m_TriggerModeRegister);
  platform::DebugPrintf(line, value);
}

// The common pattern of an enumerated field: all bits of the field set, then the bits
// that the option's code has 0 cleared; an unlisted option is logged and leaves the
// field (or only unlistedMask of it) all ones. The whole register is written, then
// logged with line, or the status bar refreshed when there is no line.
void CSettingArchive::ApplyOption(WORD& shadow, int word, WORD mask, std::optional<int> code, const char* where,
                                  const char* line, WORD unlistedMask) {
  if (code) {
    shadow = static_cast<WORD>((shadow & ~mask) | ((*code << std::countr_zero(mask)) & mask));
  } else {
    LOG_EXCEPTION(where);
    shadow = static_cast<WORD>(shadow | (unlistedMask ? unlistedMask : mask));
  }
  WriteTriggerRegister(word, shadow);
  if (line) {
    LogTriggerRegister(line, shadow);
  } else {
    GetScopeView().UpdateStatusBar();
  }
}

bool CSettingArchive::IsUpright(int source, bool externalUpright) const {
  switch (source) {
    case kSourceCh1: return m_Channel1.m_bInvert == 0;
    case kSourceCh2: return m_Channel2.m_bInvert == 0;
    case kSourceExternal: return externalUpright;
    default: return false;
  }
}

void CSettingArchive::SetTriggerMode(int sweep) {
  m_nTriggerMode = sweep;
  ApplyOption(m_TriggerModeRegister, kTmsr, 0x0010, CodeOf(kSweepCodes, sweep), "CSettingArchive::SetTriggerMode",
              nullptr);
  SweepChanged();
}

void CSettingArchive::SetTriggerSetting(int index) {
  const std::optional<int> code = CodeOf(kTriggerTypeCodes, index);
  if (code) m_nTriggerSetting = static_cast<int16_t>(index);
  ApplyOption(m_TriggerModeRegister, kTmsr, 0x000F, code, "CSettingArchive::SetTriggerSetting", nullptr);
}

// The comparator sees an inverted channel upside down, so the slope it must look for
// turns over; the external input counts as upright.
void CSettingArchive::SetEdgeSlope(int slope) {
  const bool upright = IsUpright(m_nEdgeTriggerSource, true);
  std::optional<int> code;
  switch (slope) {
    case kSlopeRising: code = upright ? 0 : 1; break;
    case kSlopeFalling: code = upright ? 1 : 0; break;
    case kSlopeCode2: code = 2; break;
    case kSlopeCode3: code = 3; break;
    default: break;
  }
  ApplyOption(m_TriggerModeRegister, kTmsr, 0x0380, code, "CSettingArchive::SetEdgeSlope", nullptr);
}

int CSettingArchive::GetEdgeSlope() const {
  const bool upright = IsUpright(m_nEdgeTriggerSource, true);
  switch ((m_TriggerModeRegister >> 7) & 7) {
    case 0: return upright ? kSlopeRising : kSlopeFalling;
    case 1: return upright ? kSlopeFalling : kSlopeRising;
    case 2: return kSlopeCode2;
    case 3: return kSlopeCode3;
    default: LOG_EXCEPTION("CSettingArchive::GetEdgeSlope"); return 0;
  }
}

// Stores the source; writes the register as it stands, then with the external path bits
// set or cleared. A channel source goes into the relay words; the external one turns
// the probe-compensation output off and takes its own trigger level.
template <typename Field>
void CSettingArchive::SetTriggerSourcePath(Field& field, int source, WORD& shadow, WORD externalBits, int word) {
  field = static_cast<Field>(source);
  GetScopeView().UpdateStatusBar();
  WriteTriggerRegister(word, shadow);
  if (source != kSourceExternal) {
    shadow = static_cast<WORD>(shadow & ~externalBits);
    WriteTriggerRegister(word, shadow);
    SetHC595(1, 0);
  } else {
    shadow = static_cast<WORD>(shadow | externalBits);
    WriteTriggerRegister(word, shadow);
    SetProbeCompensation(0);
    SetTriggerLevelPosition(m_nTriggerLevelPosition);
  }
}

// The CAN and LIN registers carry the external path too: 2 in bits 14-15.
void CSettingArchive::SetBusTriggerSource(int source, WORD& shadow, int word, const char* line, const char* where) {
  std::optional<int> code;
  if (source == kSourceCh1 || source == kSourceCh2) code = 0;
  if (source == kSourceExternal) code = 2;
  ApplyOption(shadow, word, kSourceBits, code, where, line);
}

void CSettingArchive::SetEdgeTriggerSource(int source) {
  SetTriggerSourcePath(m_nEdgeTriggerSource, source, m_TriggerModeRegister, kTmsrExternal, kTmsr);
  platform::DebugPrintf("EDGE : m_TriggerModeRegister : 0x%X \r\n", m_TriggerModeRegister);
}

void CSettingArchive::SetGlitchTriggerSource(int source) {
  SetTriggerSourcePath(m_nGlitchTriggerSource, source, m_PulseTriggerModeRegister, kSourceBits, kPtmsr);
}

void CSettingArchive::SetTVTriggerSource(int source) {
  SetTriggerSourcePath(m_nTVTriggerSource, source, m_TriggerModeRegister, kTmsrExternal, kTmsr);
}

void CSettingArchive::SetNthEdgeTriggerSource(int source) {
  SetTriggerSourcePath(m_nNthEdgeTriggerSource, source, m_TriggerModeRegister, kTmsrExternal, kTmsr);
}

void CSettingArchive::SetCANTriggerSource(int source) {
  SetTriggerSourcePath(m_nCANTriggerSource, source, m_TriggerModeRegister, kTmsrExternal, kTmsr);
  SetBusTriggerSource(source, m_CanTriggerModeRegister, kCtmsr,
                      "ctmsr : 0x%X - CANMoreStandard------------------------\r\n",
                      "CSettingArchive::SetCANTriggerSource");
}

void CSettingArchive::SetLINTriggerSource(int source) {
  SetTriggerSourcePath(m_nLINTriggerSource, source, m_TriggerModeRegister, kTmsrExternal, kTmsr);
  SetBusTriggerSource(source, m_LinTriggerModeRegister, kLtmsr,
                      "ltmsr : 0x%X - LINMoreStandard------------------------\r\n",
                      "CSettingArchive::SetLINTriggerSource");
}

int CSettingArchive::GetTriggerSource() const {
  switch (m_nTriggerType) {
    case kTypeGlitch: return m_nGlitchTriggerSource;
    case kTypeTV: return m_nTVTriggerSource;
    case kTypeCAN: return m_nCANTriggerSource;
    case kTypeLIN: return m_nLINTriggerSource;
    case kTypeNthEdge: return m_nNthEdgeTriggerSource;
    default: return m_nEdgeTriggerSource;
  }
}

int CSettingArchive::GetAcquisitionMode() const {
  return GetHardware().m_bBootComplete ? m_nAcquisitionMode : kModeMain;
}

void CSettingArchive::ApplyTriggerPathBits(int flag) { SetHC595(0, flag ? 2 : 1); }

bool CSettingArchive::IsCounterUnstable(int32_t reading) {
  int32_t* history = GetHardware().m_nCountHistory;  // ten readings, then maximum and minimum
  std::copy_backward(history, history + 9, history + 10);
  history[0] = reading;
  int32_t maximum = 0, minimum = 20000000;
  for (int i = 0; i < 10; ++i) {
    maximum = std::max(maximum, history[i]);
    minimum = std::min(minimum, history[i]);
  }
  history[10] = maximum;
  history[11] = minimum;
  return int64_t{maximum} - minimum > 150;
}

// ===== Trigger level =====

// A level outside -limit..limit is set to the nearer end and raises the trigger-limit
// notice: only it shows while it lasts.
int CSettingArchive::LimitTriggerLevel(int level, int limit) {
  if (level >= -limit && level <= limit) return level;
  StampNotice(m_nTriggerLimitNoticeTime, platform::GetLocalTime(),
              {&m_nCh1OffsetNoticeTime, &m_nCh2OffsetNoticeTime, &m_nDelayValueNoticeTime, &m_nCursorNoticeTime,
               &m_nHorizontalLimitNoticeTime, &m_nMathNoticeTime, &m_nEventNoticeTime, &m_nDelayNoticeTime,
               &m_nCh1PositionNoticeTime, &m_nCh2PositionNoticeTime});
  return std::clamp(level, -limit, limit);
}

// The stored level has the opposite sign of the voltage: -480 gives the calibration
// word m_nTrigLevelCalPos, +480 m_nTrigLevelCalNeg, with a straight line on each side
// of the zero word.
void CSettingArchive::SetTriggerLevelPosition(int level) {
  level = LimitTriggerLevel(level, 480);
  m_nTriggerLevelPosition = level;
  const int zero = m_nTrigLevelCalZero;
  const double slope = level > 0 ? static_cast<double>(zero - m_nTrigLevelCalNeg) / 480
                                 : static_cast<double>(m_nTrigLevelCalPos - zero) / 480;
  const DWORD word = ToWord16(zero - level * slope);
  GetHardware().Spi().WriteTriggerDac(word, 1);
  m_nTriggerDacValue = static_cast<int32_t>(word);
  GetScopeView().UpdateStatusBar();
}

void CSettingArchive::SetTriggerLevelHw(int channel, int level) {
  platform::DebugPrintf(">> ==SET Trigger level == offset: %d\r\n\r\n", level);
  ApplyTriggerLevel(channel, level, true, "CSettingArchive::SetTriggerLevelHw");
}

void CSettingArchive::SetTriggerLevelOnVoltChange(int channel, int level) {
  platform::DebugPrintf(">> ==SET Trigger level ChangeV== offset: %d\r\n\r\n", level);
  ApplyTriggerLevel(channel, level, false, "CSettingArchive::SetTriggerLevelOnVoltChange");
}

// The comparator word of a channel level from that channel's calibration words of the
// comparator edge in use: an inverted channel is watched on the other edge.
void CSettingArchive::ApplyTriggerLevel(int channel, int level, bool updateView, const char* where) {
  CChannel* record = ChannelRecord(channel);
  if (!record) {
    LOG_EXCEPTION(where);
    return;
  }
  level = LimitTriggerLevel(level, 288);
  record->m_nTriggerLevel = level;
  if (updateView) GetScopeView().m_dTriggerLevel[channel] = level;

  const int source = GetTriggerSource();
  const bool isSource = (channel == 0 && source == kSourceCh1) || (channel == 1 && source == kSourceCh2);
  if (!isSource) return;
  const bool upright = IsUpright(source, false);
  const int slope = GetEdgeSlope();
  // element: 0..2 rising zero, positive, negative; 3..5 the same of the falling edge
  const int riseZero = TrigCalWord(channel, 0), riseSpan = TrigCalWord(channel, 2) - TrigCalWord(channel, 1);
  const int fallZero = TrigCalWord(channel, 3), fallSpan = TrigCalWord(channel, 5) - TrigCalWord(channel, 4);
  double k = 0;
  int base = 0;
  if ((slope == kSlopeFalling && upright) || (slope == kSlopeRising && !upright)) {
    k = fallSpan / 384.0;
    base = fallZero;
  } else if ((slope == kSlopeRising && upright) || (slope == kSlopeFalling && !upright)) {
    k = riseSpan / 384.0;
    base = riseZero;
  } else {
    k = (fallSpan + riseSpan) / 768.0;
    base = (fallZero + riseZero) / 2;
  }
  SetTriggerLevelDac(ToWord16(base - level * k));
}

void CSettingArchive::SetTriggerLevelDac(unsigned word) {
  word = std::clamp(word, 0x8000u, 0x8FFFu);
  GetHardware().Spi().WriteTriggerDac(word, 1);
  if (m_nEdgeTriggerSource == kSourceCh1) m_nTriggerDacCh1 = static_cast<int32_t>(word);
  if (m_nEdgeTriggerSource == kSourceCh2) m_nTriggerDacCh2 = static_cast<int32_t>(word);
  GetScopeView().UpdateStatusBar();
}

// The external level in volts: 48 codes are 500 mV, and the sign is turned over.
std::string CSettingArchive::GetTriggerLevelString(std::string& text) const {
  FormatUnitValue(text, 6, -m_nTriggerLevelPosition, 1, 2);
  return text;
}

std::string CSettingArchive::GetChannelOffsetString(std::string& text, int channel) const {
  const CChannel* record = ChannelRecord(channel);
  if (!record) {
    LOG_EXCEPTION("CSettingArchive::GetChannelOffsetString");
    text.clear();
    return text;
  }
  const int value =
      record->m_bInvert ? record->m_nPosition - record->m_nTriggerLevel : record->m_nTriggerLevel + record->m_nPosition;
  FormatUnitValue(text, CheckedRange(*record, "CSettingArchive::GetChannelOffsetString"), value,
                  static_cast<unsigned>(record->m_nProbe), static_cast<int16_t>(channel));
  return text;
}

// ===== Trigger qualifier registers =====

namespace {

constexpr OptionCode kTvStandardCodes[] = {{1142, 0}, {1144, 1},  {1143, 2},  {2116, 3}, {2121, 4},
                                           {1145, 7}, {2117, 12}, {2118, 13}, {2119, 14}};
constexpr OptionCode kTvModeCodes[] = {{1147, 0}, {1148, 1}, {1151, 2}, {2122, 2}, {1152, 3},
                                       {1149, 4}, {2124, 4}, {1150, 5}, {2123, 6}};
constexpr OptionCode kCanSignalCodes[] = {{2159, 0}, {2160, 1}, {2157, 2}, {2158, 2}, {2161, 3}};
constexpr OptionCode kCanStandardCodes[] = {{1461, 0}, {1470, 1}};
constexpr OptionCode kLinStandardCodes[] = {{1445, 0}, {1446, 1}, {1459, 3}};
constexpr OptionCode kLinSyncCodes[] = {{1449, 0}, {1448, 1}, {1447, 2}};

// Register fields of ctmsr and ltmsr.
constexpr WORD kSamplePointBits = 0x000F, kBaudBits = 0x03C0, kStandardBits = 0x0C00, kSignalBits = 0x3000;

// The lines of a TV standard and mode that the FPGA counts from a fixed line of the
// standard: a line below `wrapBelow` is counted as line + add, any other as
// line - subtract.
struct TvLineRule {
  int16_t standard;
  int16_t mode;
  int first, last;
  int wrapBelow, add, subtract;
};
constexpr int kNoWrap = 0, kAlwaysAdd = 100000;
constexpr TvLineRule kTvLineRules[] = {
    {1142, 1149, 1, 263, 6, 519, 6},     {1142, 1150, 1, 262, kAlwaysAdd, 257, 0},  // NTSC
    {2116, 1149, 1, 263, 6, 519, 6},     {2116, 1150, 264, 525, kNoWrap, 0, 6},     // PAL-M
    {1143, 1149, 1, 313, 3, 622, 3},     {1143, 1150, 314, 625, kNoWrap, 0, 3},     // PAL
    {1144, 1149, 1, 313, 3, 622, 3},     {1144, 1150, 314, 625, kNoWrap, 0, 3},     // SECAM
    {1145, 1149, 2, 1024, kNoWrap, 0, 1}, {1145, 1150, 2, 1024, kNoWrap, 0, 1},     // general
    {1145, 2123, 2, 1024, kNoWrap, 0, 1},                                           //
    {2121, 2124, 1, 525, 9, 516, 9},                                                // EDTV 480p
    {2117, 2124, 1, 750, 3, 747, 3},                                                // HDTV 720p
    {2118, 2124, 1, 1125, 3, 1122, 3},   {2119, 2124, 1, 1125, 3, 1122, 3},         // HDTV 1080p, 1080i
};

// Widths and idle times in 5 ns ticks as a mantissa and a range code: each range counts
// in steps of `divisor` ticks up to `upTo`.
struct TickRange {
  DWORD upTo;
  DWORD divisor;
};
constexpr TickRange kWidthRanges[] = {{200, 1},         {2000, 2},           {20000, 20},
                                      {200000, 200},    {2000000, 2000},     {20000000, 20000},
                                      {200000000, 200000}, {0xFFFFFFFF, 2000000}};
constexpr TickRange kIdleRanges[] = {{2000, 2},         {20000, 20},         {200000, 200},      {2000000, 2000},
                                     {20000000, 20000}, {200000000, 200000}, {0xFFFFFFFF, 2000000}};

// mantissa + (range code << shift), range codes from 1.
template <size_t N>
DWORD EncodeTicks(DWORD ticks, const TickRange (&ranges)[N], int shift) {
  for (size_t i = 0; i < N; ++i) {
    if (ticks <= ranges[i].upTo) return ticks / ranges[i].divisor + (static_cast<DWORD>(i + 1) << shift);
  }
  return 0;  // not reached: the last range takes every value
}

DWORD EncodeWidth(DWORD ticks) { return EncodeTicks(ticks, kWidthRanges, 11); }

}  // namespace

void CSettingArchive::SetTVTriggerStandard(int standard) {
  m_nTVTriggerStandard = static_cast<int16_t>(standard);
  ApplyOption(m_TvTriggerModeRegister, kTvTmsr, 0x00F0, CodeOf(kTvStandardCodes, standard),
              "CSettingArchive::SetTVTriggerStandard", "tv_tmsr : 0x%X - TVStandard------------------------\r\n");
}

void CSettingArchive::SetTVTriggerMode(int mode) {
  if (const TvStandard* standard = FindTvStandard(m_nTVTriggerStandard)) {
    m_nTVTriggerModePerStandard[standard->modeElement] = static_cast<int16_t>(mode);
  }
  ApplyOption(m_TvTriggerModeRegister, kTvTmsr, 0x000F, CodeOf(kTvModeCodes, mode), "CSettingArchive::SetTVTriggerMode",
              "tv_tmsr : 0x%X - TVMode------------------------\r\n");
}

// A mode without a line (or an unknown standard, logged) gives the FPGA line 1.
void CSettingArchive::SetTVTriggerCustomLine(int line) {
  int16_t value = 1;
  const TvStandard* standard = FindTvStandard(m_nTVTriggerStandard);
  if (!standard) {
    LOG_EXCEPTION("CSettingArchive::SetTVTriggerCustomLine");
  } else {
    const int16_t mode = m_nTVTriggerModePerStandard[standard->modeElement];
    for (const TvLineRule& rule : kTvLineRules) {
      if (rule.standard != standard->id || rule.mode != mode) continue;
      line = std::clamp(line, rule.first, rule.last);
      for (int i = 0; i < 4; ++i) {
        if (kTvLineModes[i] == mode) m_nTVCustomLine[standard->lineElement[i]] = static_cast<int16_t>(line);
      }
      value = static_cast<int16_t>(line < rule.wrapBelow ? line + rule.add : line - rule.subtract);
      break;
    }
  }
  WriteTriggerRegister(kTvTlsr, static_cast<DWORD>(int32_t{value}));
  platform::DebugPrintf("tv_tmsr : 0x%X - ------------------------\r\n", m_TvTriggerModeRegister);
  platform::DebugPrintf("tv_tlsr : 0d%d - TV number of lines ------------------------\r\n", line);
}

void CSettingArchive::SetCANSignal(int signal) {
  m_nCANSignal = static_cast<int16_t>(signal);
  ApplyOption(m_CanTriggerModeRegister, kCtmsr, kSignalBits, CodeOf(kCanSignalCodes, signal),
              "CSettingArchive::SetCANSignal", "ctmsr : 0x%X - CANMoreStandard------------------------\r\n");
}

void CSettingArchive::SetCANMoreStandard(int standard) {
  m_nCANStandard = static_cast<int16_t>(standard);
  ApplyOption(m_CanTriggerModeRegister, kCtmsr, kStandardBits, CodeOf(kCanStandardCodes, standard),
              "CSettingArchive::SetCANMoreStandard", "ctmsr : 0x%X - CANMoreStandard------------------------\r\n");
}

void CSettingArchive::SetCANMoreBaud(int baud) {
  m_nCANBaud = static_cast<int16_t>(baud);
  ApplyOption(m_CanTriggerModeRegister, kCtmsr, kBaudBits, CodeFrom(baud, 2136, 12), "CSettingArchive::SetCANMoreBaud",
              "ctmsr : 0x%X - CANMoreBaud------------------------\r\n");
}

// An unlisted sample point sets only bits 0-2 of its field.
void CSettingArchive::SetCANMoreSmplPt(int samplePoint) {
  m_nCANSamplePoint = static_cast<int16_t>(samplePoint);
  ApplyOption(m_CanTriggerModeRegister, kCtmsr, kSamplePointBits, CodeFrom(samplePoint, 2148, 7),
              "CSettingArchive::SetCANMoreSmplPt", "ctmsr : 0x%X - CANMoreSmplPt------------------------\r\n", 0x0007);
}

void CSettingArchive::ClearTriggerRegister57() { WriteTriggerRegister(kRegister57, 0); }

void CSettingArchive::SetLINMoreSmplPt(int samplePoint) {
  m_nLINSamplePoint = static_cast<int16_t>(samplePoint);
  ApplyOption(m_LinTriggerModeRegister, kLtmsr, kSamplePointBits, CodeFrom(samplePoint, 1452, 7),
              "CSettingArchive::SetLINMoreSmplPt", "ltmsr : 0x%X - LINMoreSmplPt------------------------\r\n", 0x0007);
}

void CSettingArchive::SetLINMoreBaud(int baud) {
  m_nLINBaud = static_cast<int16_t>(baud);
  ApplyOption(m_LinTriggerModeRegister, kLtmsr, kBaudBits, CodeFrom(baud, 1438, 6), "CSettingArchive::SetLINMoreBaud",
              "ltmsr : 0x%X - LINMoreBaud------------------------\r\n");
}

void CSettingArchive::SetLINMoreStandard(int standard) {
  m_nLINStandard = static_cast<int16_t>(standard);
  ApplyOption(m_LinTriggerModeRegister, kLtmsr, kStandardBits, CodeOf(kLinStandardCodes, standard),
              "CSettingArchive::SetLINMoreStandard", "ltmsr : 0x%X - LINMoreStandard------------------------\r\n");
}

void CSettingArchive::SetLINSync(int sync) {
  m_nLINSync = static_cast<int16_t>(sync);
  ApplyOption(m_LinTriggerModeRegister, kLtmsr, kSignalBits, CodeOf(kLinSyncCodes, sync), "CSettingArchive::SetLINSync",
              "ltmsr : 0x%X - LINMoreStandard------------------------\r\n");
}

void CSettingArchive::SetGlitchTriggerQualifier(int qualifier) {
  m_nGlitchTriggerQualifier = static_cast<int16_t>(qualifier);
  const GlitchQualifier* listed = FindGlitchQualifier(qualifier);
  ApplyOption(m_PulseTriggerModeRegister, kPtmsr, 0x1800, listed ? std::optional<int>(listed->code) : std::nullopt,
              "CSettingArchive::SetGlitchTriggerQualifier",
              "ptmsr : 0x%X - GlitchQualifier------------------------\r\n");
}

// Bit 13 clear means a positive pulse as the comparator sees it; the external input
// counts as not upright here.
void CSettingArchive::SetGlitchTriggerPolarity(int polarity) {
  m_nGlitchTriggerPolarity = static_cast<int16_t>(polarity);
  const bool upright = IsUpright(m_nGlitchTriggerSource, false);
  m_PulseTriggerModeRegister |= 0x2000;
  if ((polarity == 1126 && upright) || (polarity == 1127 && !upright)) m_PulseTriggerModeRegister &= ~0x2000;
  if (polarity != 1126 && polarity != 1127) LOG_EXCEPTION("CSettingArchive::SetGlitchTriggerPolarity");
  WriteTriggerRegister(kPtmsr, m_PulseTriggerModeRegister);
  GetHardware().NotifySettingChanged();
  LogTriggerRegister("ptmsr : 0x%X - GlitchPolarity------------------------\r\n", m_PulseTriggerModeRegister);
  GetScopeView().UpdateStatusBar();
}

// Clamps and stores a width limit of the current qualifier and returns its register
// value: the encoded width, or 1 for a qualifier without that limit (and for an
// unlisted one, logged at the clamp, store and encode steps).
DWORD CSettingArchive::StoreGlitchWidth(DWORD& width, bool maximum, const char* where) {
  const GlitchQualifier* qualifier = FindGlitchQualifier(m_nGlitchTriggerQualifier);
  if (!qualifier) {
    for (int step = 0; step < 3; ++step) LOG_EXCEPTION(where);
    return 1;
  }
  const GlitchWidthLimit& limit = maximum ? qualifier->max : qualifier->min;
  if (!limit.field) return 1;
  width = std::clamp(width, limit.low, limit.high);
  this->*limit.field = static_cast<int32_t>(width);
  return EncodeWidth(width);
}

// The FPGA triggers on pulses wider than pwtgsr and narrower than pwtlsr; the outside
// qualifier (1334) swaps the two limits.
void CSettingArchive::SetGlitchTriggerQualifierMin(DWORD width) {
  const DWORD value = StoreGlitchWidth(width, false, "CSettingArchive::SetGlitchTriggerQualifierMin");
  WriteTriggerRegister(m_nGlitchTriggerQualifier == 1334 ? kPwtlsr : kPwtgsr, value);
  platform::DebugPrintf("ptmsr : 0x%X - ------------------------\r\n", m_PulseTriggerModeRegister);
  platform::DebugPrintf("pwtgsr : 0d%d - Glitch Min lines ------------------------\r\n", static_cast<int>(width));
  platform::DebugPrintf("pwtgsr : 0x%X - Glitch Min HW lines ------------------------\r\n", value);
}

void CSettingArchive::SetGlitchTriggerQualifierMax(DWORD width) {
  const DWORD value = StoreGlitchWidth(width, true, "CSettingArchive::SetGlitchTriggerQualifierMax");
  // 1334 and unlisted qualifiers go to pwtgsr.
  const bool lessThan = m_nGlitchTriggerQualifier >= 1331 && m_nGlitchTriggerQualifier <= 1333;
  WriteTriggerRegister(lessThan ? kPwtlsr : kPwtgsr, value);
  platform::DebugPrintf("ptmsr : 0x%X - ------------------------\r\n", m_PulseTriggerModeRegister);
  platform::DebugPrintf("pwtlsr : 0d%d - Glitch Max lines ------------------------\r\n", static_cast<int>(width));
  platform::DebugPrintf("pwtlsr : 0x%X - Glitch Max HW lines ------------------------\r\n", value);
}

void CSettingArchive::SetNthEdgeCount(int count) {
  m_nNthEdgeCount = std::clamp(count, 1, 65535);
  WriteTriggerRegister(kNctdr, static_cast<DWORD>(m_nNthEdgeCount));
  platform::DebugPrintf("Nctmsr : 0x%X - Nth Edge idle time - ------------------------\r\n",
                        static_cast<unsigned>(m_nNthEdgeIdleTime));
  platform::DebugPrintf("Nctdr : 0d%d - number of cycles ------------------------\r\n", m_nNthEdgeCount);
}

// The idle time with the slope bit (8192): set for the rising slope of an upright
// source or the falling slope of one that is not (the external input counts as not
// upright).
DWORD CSettingArchive::NthEdgeRegisterValue() const {
  const bool upright = IsUpright(m_nNthEdgeTriggerSource, false);
  const bool slopeBit = (m_nNthEdgeSlope == 2007 && upright) || (m_nNthEdgeSlope == 2008 && !upright);
  return EncodeTicks(static_cast<DWORD>(m_nNthEdgeIdleTime), kIdleRanges, 10) + (slopeBit ? 8192 : 0);
}

void CSettingArchive::SetNthEdgeIdleTime(DWORD ticks) {
  ticks = std::clamp<DWORD>(ticks, 12, 2000000000);
  m_nNthEdgeIdleTime = static_cast<int32_t>(ticks);
  const DWORD value = NthEdgeRegisterValue();
  WriteTriggerRegister(kNctmsr, value);
  platform::DebugPrintf("ptmsr : 0x%X - ------------------------\r\n", m_TriggerModeRegister);
  platform::DebugPrintf("Nctmsr : 0d%d - Nth Edge lines ------------------------\r\n", m_nNthEdgeIdleTime);
  platform::DebugPrintf("Nctmsr : 0x%X - Nth Edge HW lines ------------------------\r\n", value);
}

void CSettingArchive::SetNthEdgeSlope(int slope) {
  m_nNthEdgeSlope = static_cast<int16_t>(slope);
  const DWORD value = NthEdgeRegisterValue();
  WriteTriggerRegister(kNctmsr, value);
  platform::DebugPrintf("ptmsr : %d - ------------------------\r\n", slope);
  platform::DebugPrintf("Nctmsr : 0x%X 0x%X- Nth Edge HW lines ------------------------\r\n", value,
                        static_cast<unsigned>(m_nNthEdgeCount));
}

// ===== Trigger texts =====

namespace {

// A count of 5 ns ticks as a time, in single precision as the readouts show it.
std::string TickTimeText(DWORD ticks) {
  struct Step {
    float below;
    double factor;
    const char* format;
  };
  static constexpr Step kSteps[] = {
      {200.0f, 5.0, "%.0fns"},        {2000.0f, 0.005, "%.2fus"},       {20000.0f, 0.005, "%.1fus"},
      {200000.0f, 0.005, "%.0fus"},   {2000000.0f, 5e-6, "%.2fms"},     {20000000.0f, 5e-6, "%.1fms"},
      {200000000.0f, 5e-6, "%.0fms"}, {2000000000.0f, 5e-9, "%.2fs"},
  };
  const float count = static_cast<float>(ticks);
  for (const Step& step : kSteps) {
    if (count < step.below) {
      return platform::Format(step.format, static_cast<double>(static_cast<float>(count * step.factor)));
    }
  }
  return "10.0s";
}

}  // namespace

std::string CSettingArchive::GetStringTVTriggerCustomLine() const {
  std::string text = platform::Format("%d", GetTVTriggerCustomLine());
  const int mode = GetTVTriggerMode();
  bool hasLine = true;
  switch (m_nTVTriggerStandard) {
    case 1142: case 1143: case 1144: case 2116: hasLine = mode == 1149 || mode == 1150; break;
    case 1145: hasLine = mode == 1149 || mode == 1150 || mode == 2123; break;
    case 2117: case 2118: case 2119: case 2121: hasLine = mode == 2124; break;
    default: LOG_EXCEPTION("CSettingArchive::GetStringTVTriggerCustomLine"); break;
  }
  return hasLine ? text : "N/A";
}

std::string CSettingArchive::GetStringGlitchTriggerQualifierMin() const {
  const GlitchQualifier* qualifier = FindGlitchQualifier(m_nGlitchTriggerQualifier);
  if (qualifier && !qualifier->min.field) return "N/A";
  return TickTimeText(static_cast<DWORD>(GetGlitchTriggerQualifierMin()));
}

std::string CSettingArchive::GetStringGlitchTriggerQualifierMax() const {
  const GlitchQualifier* qualifier = FindGlitchQualifier(m_nGlitchTriggerQualifier);
  if (qualifier && !qualifier->max.field) return "N/A";
  return TickTimeText(static_cast<DWORD>(GetGlitchTriggerQualifierMax()));
}

std::string CSettingArchive::GetStringNthEdgeCount() const { return platform::Format("%d", m_nNthEdgeCount); }

std::string CSettingArchive::GetStringNthEdgeIdleTime() const {
  return TickTimeText(static_cast<DWORD>(m_nNthEdgeIdleTime));
}
