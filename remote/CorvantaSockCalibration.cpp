// The calibration sentences: "CALS" opens and closes a factory calibration run, "CALI"
// prepares one calibration kind and starts the matching mode of the calibration engines
// (set sentence) or reports its completion and calibration words (query sentence). The
// engines do the searching after each acquisition on the sampling thread.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/HardwareOverlay.h"
#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "remote/CorvantaSock.h"
#include "remote/CorvantaSockCalFiles.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

constexpr int16_t kMenuCalibration = 48;
constexpr int kSweepAuto = 1156;
constexpr int kSlopeRising = 1116, kSlopeFalling = 1117;
constexpr int kTypeEdge = 1103;
constexpr int kSourceExternal = 2;
constexpr int kPowerChannels12 = 1500;
constexpr const char* kSelfCalResult = "\\NAND Flash\\SelfCalResult.txt";
constexpr const char* kCalFiles[3] = {"\\NAND Flash\\CalCh1.txt", "\\NAND Flash\\CalCh2.txt", "\\NAND Flash\\CalDual.txt"};
constexpr const char* kCalBackups[3] = {"\\NAND Flash\\CalCh1_bk.txt", "\\NAND Flash\\CalCh2_bk.txt",
                                        "\\NAND Flash\\CalDual_bk.txt"};

// The calibration kinds of "CALI".
enum Kind : int {
  kZero = 0,
  kAcGain = 1,
  kOffset = 2,
  kTdc = 3,
  k2GS = 4,
  kDcGain = 5,
  kTrigZero = 6,
  kTrigPos = 7,
  kTrigNeg = 8,
  kExtTrig = 9,
  kCancel = 10,
  kHorizInter = 11,
  kHorizNonInter = 12,
  kHorizCancel = 13,
  kDrda = 14,
  kZero10k = 15,
};

CSettingArchive& Settings() { return GetSettingArchive(); }
CChannel& Record(int channel) { return *Settings().ChannelRecord(channel); }
int Range(int channel) { return Record(channel).m_nVoltIndex; }
bool AnyShown() { return Record(0).m_bShow || Record(1).m_bShow; }
int EdgeSourceOf(int channel) { return channel == 0 ? 1 : 0; }
bool IsModelFlagSet() { return Settings().GetModelFlag() != 0; }

void Notify() { GetHardware().NotifySettingChanged(); }
void StatusBar() { GetScopeView().UpdateStatusBar(); }
void Relays() { Settings().SetHC595(1, 0); }

void SetTimeBase(int index) {
  Settings().m_nTimeBaseIndex = index;
  Settings().SetTimeBaseHw(index);
}
void SweepAuto() {
  Settings().SetTriggerMode(kSweepAuto);
  Settings().m_nSavedTriggerMode = kSweepAuto;
}
void ShowOnly(int channel) {
  Settings().SetChannelShow(channel, 1);
  Settings().SetChannelShow(1 - channel, 0);
}
void DcCoupling(int channel) {
  Record(channel).m_nCoupling = 1;
  Relays();
}
void Bandwidth(int channel, int limit) {
  Record(channel).m_nBandwidth = limit;
  Relays();
}
void EdgeCoupling(int coupling) {
  Settings().m_nEdgeCoupling = coupling;
  Relays();
}
void Averaging(int count) {
  CSettingArchive& s = Settings();
  s.m_nAcquireType = 4;
  s.m_nAverageCount = static_cast<int16_t>(count);
  s.m_nRecordLength = 1200;
}
void RestartFlags() {
  Settings().m_bAcquireRestart = 1;
  Settings().m_bRedrawRequest = 1;
}
void TriggerOn(int channel) {
  Settings().SetEdgeTriggerSource(EdgeSourceOf(channel));
  Settings().SetTriggerLevelHw(channel, 0);
}
void ModeOnShown(int mode) { GetHardware().SetChannelCalMode(mode, Record(0).m_bShow, Record(1).m_bShow); }
void ModeOnChannel(int channel, int mode) { GetHardware().SetChannelCalMode(mode, channel == 0, channel == 1); }
void WorkGains(int channel) {
  CChannel& record = Record(channel);
  record.m_byCurGainCode = record.GetActiveGainCode(ClampRange(record.m_nVoltIndex));
  record.m_byCurFineGain = record.GetActiveFineGain(ClampRange(record.m_nVoltIndex));
}
void RestoreMenu() {
  CSettingArchive& s = Settings();
  if (s.m_nMenuCurrent == kMenuCalibration) s.m_nMenuCurrent = s.m_nMenuPrevious;
}
void ResetDelay(double delay) {
  CSettingArchive& s = Settings();
  s.SetDelayTouched(delay);
  s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.GetDelay());
}

void SetProbes(int factor, int voltProbe, int sensitivity) {
  CSettingArchive& s = Settings();
  s.SetChannelProbeValue(0, factor);
  s.SetChannelProbeValue(1, factor);
  if (s.m_nPowerVoltAmp == kPowerChannels12) {
    s.m_nPowerVoltProbe = static_cast<int16_t>(voltProbe);
  } else {
    s.m_nPowerSensitivity = static_cast<int16_t>(sensitivity);
  }
}

// ===== Channel codes

struct Selection {
  int channel;    // 0 channel 1, 1 channel 2
  int interleaved;
};

bool IsTriggerKind(int kind) { return kind >= kTrigZero && kind <= kTrigNeg; }

// The channel and interleave flag of a code 0..3 in a kind's own coding.
Selection Decode(int kind, int code) {
  if (IsTriggerKind(kind)) return {code / 2, code % 2 == 0 ? 1 : 0};
  return {code % 2, code / 2};
}

// A set sentence reads a code outside 0..3 as 3.
Selection DecodeForSet(int kind, int code) { return Decode(kind, code >= 0 && code <= 3 ? code : 3); }

// ===== The set-ups of the kinds

void SetUpZero(Selection sel, int bandwidth) {
  if (sel.interleaved) {
    Notify();
    SetTimeBase(7);
    Averaging(16);
    RestartFlags();
    Notify();
    platform::Sleep(100);
  } else {
    if (!AnyShown()) return;
    SetTimeBase(17);
    Averaging(16);
    RestartFlags();
  }
  Bandwidth(sel.channel, bandwidth);
  ShowOnly(sel.channel);
  DcCoupling(sel.channel);
  if (!sel.interleaved) Notify();
  SweepAuto();
  Settings().SetEdgeTriggerSource(kSourceExternal);
  StatusBar();
  ModeOnShown(1);
}

void SetUpAcGain(Selection sel) {
  CSettingArchive& s = Settings();
  const int n = sel.channel;
  if (sel.interleaved) {
    Averaging(Range(n) >= 12 ? 32 : 4);
    SetTimeBase(10);
    ShowOnly(n);
    s.SetChannelGainFineHw(n, 128);
    DcCoupling(n);
    EdgeCoupling(Range(n) >= 8 ? 3 : 1);
    Bandwidth(n, 2);
    TriggerOn(n);
    SweepAuto();
    RestartFlags();
    Notify();
    StatusBar();
    WorkGains(0);
    WorkGains(1);
    ModeOnShown(4);
    return;
  }
  for (int channel = 0; channel < 2; ++channel) {
    if (!Record(channel).m_bShow) s.SetChannelShow(channel, 1);
  }
  s.SetVoltDivisionHw(1, Range(0), 0);
  Averaging(Range(n) >= 12 ? 32 : 4);
  SetTimeBase(10);
  DcCoupling(n);
  EdgeCoupling(Range(n) >= 8 ? 3 : 1);
  TriggerOn(n);
  Bandwidth(n, 2);
  SweepAuto();
  StatusBar();
  WorkGains(n);
  s.SetChannelGainFineHw(n, 128);
  ModeOnChannel(n, 4);
  RestartFlags();
  Notify();
}

void SetUpOffset(Selection sel) {
  CSettingArchive& s = Settings();
  if (sel.interleaved) {
    Notify();
    SetTimeBase(7);
    ShowOnly(sel.channel);
    DcCoupling(sel.channel);
    if (s.m_nRecordLength != 1200) s.m_nRecordLength = 1200;
    if (s.m_nAcquireType != 2) s.m_nAcquireType = 2;
  } else {
    if (!AnyShown()) return;
    SetTimeBase(17);
    Averaging(8);
    RestartFlags();
    Bandwidth(sel.channel, 1);
    ShowOnly(sel.channel);
    DcCoupling(sel.channel);
  }
  SweepAuto();
  if (!sel.interleaved) Notify();
  StatusBar();
  ModeOnShown(2);
}

void SetUpTdc() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  remote_cal::ClearCheck();
  hw.m_nTdcRequest = 1;
  s.m_bTdcCalDone = 1;
  SetTimeBase(IsModelFlagSet() ? 0 : 1);
  s.SetTriggerLevelHw(0, 1000);
  s.SetTriggerLevelHw(1, 1000);
  s.SetDelay(0.0);
  SweepAuto();
  Notify();
}

void Calibrate2GS() {
  CSettingArchive& s = Settings();
  platform::DebugWrite(" >>>>>>>>>>>>>>2GS started>>>>>>>>>>>>>>>>>>>>>>>> \r\n");
  const int shown[2] = {Record(0).m_bShow, Record(1).m_bShow};
  const int timeBase = s.m_nTimeBaseIndex;
  platform::DebugWrite(">>> MANUAL TIME 2GS CAL \r\n");
  ShowOnly(0);
  SetTimeBase(0);
  s.SetVoltDivisionHw(0, 7, 0);
  s.SetVoltDivisionHw(1, 7, 0);
  uint8_t fineGain[2];
  for (int channel = 0; channel < 2; ++channel) fineGain[channel] = Record(channel).GetActiveFineGain(Range(channel));
  s.SetChannelGainFineHw(0, 130);
  s.SetChannelGainFineHw(1, 130);
  Notify();
  GetHardware().m_SelfCalCheck.Calibrate2GS();
  platform::Sleep(50);
  for (int channel = 0; channel < 2; ++channel) s.SetChannelGainFineHw(channel, fineGain[channel]);
  for (int channel = 0; channel < 2; ++channel) s.SetChannelShow(channel, shown[channel]);
  SetTimeBase(timeBase);
  StatusBar();
}

void SetUpDcGain(Selection sel) {
  CSettingArchive& s = Settings();
  const int n = sel.channel;
  const bool fine = Range(n) < 8;
  if (sel.interleaved) {
    Notify();
    SetTimeBase(11);
    s.m_nAcquireType = 4;
    s.m_nRecordLength = 1200;
    s.m_bAcquireRestart = 1;
    ShowOnly(n);
    TriggerOn(n);
    DcCoupling(n);
    EdgeCoupling(fine ? 1 : 3);
    s.m_nAverageCount = static_cast<int16_t>(fine ? 8 : 16);
    Bandwidth(n, 1);
    s.m_bRedrawRequest = 1;
    SweepAuto();
    s.SetEdgeSlope(kSlopeFalling);
    ResetDelay(-100000.0);
    Notify();
    StatusBar();
    s.m_bDcGainCalNonInterleaved = 0;
    GetMenuManager().RedrawSoftKeyBar();
    ModeOnShown(20);
    return;
  }
  if (!AnyShown()) return;
  SetTimeBase(19);
  s.m_nAcquireType = 4;
  s.m_nRecordLength = 1200;
  s.m_bAcquireRestart = 1;
  for (int channel = 0; channel < 2; ++channel) {
    if (Record(channel).m_bShow) DcCoupling(channel);
  }
  Notify();
  ShowOnly(n);
  SweepAuto();
  TriggerOn(n);
  s.SetEdgeSlope(kSlopeRising);
  StatusBar();
  s.m_bDcGainCalNonInterleaved = 1;
  s.m_nAverageCount = static_cast<int16_t>(fine ? 8 : 16);
  EdgeCoupling(fine ? 1 : 3);
  s.m_bRedrawRequest = 1;
  Bandwidth(n, 1);
  for (int channel = 0; channel < 2; ++channel)
    Record(channel).m_byCurFineGain = Record(channel).GetActiveFineGain(ClampRange(Range(channel)));
  ModeOnChannel(n, 20);
}

// The comparator words of a channel: zero, positive and negative, by the acquisition
// state at the moment of the call.
WORD TriggerWord(int channel, int kind) {
  const CSettingArchive& s = Settings();
  switch (kind) {
    case kTrigZero: return channel == 0 ? s.GetCh1TrigZeroRise() : s.GetCh2TrigZeroRise();
    case kTrigPos: return channel == 0 ? s.GetCh1TrigPosRise() : s.GetCh2TrigPosRise();
    default: return channel == 0 ? s.GetCh1TrigNegRise() : s.GetCh2TrigNegRise();
  }
}

void SetUpTriggerComparator(int kind, Selection sel) {
  CSettingArchive& s = Settings();
  const int n = sel.channel;
  if (kind == kTrigZero) s.m_nRecordLength = 1200;
  s.m_nAcquireType = 4;
  s.m_nAverageCount = 8;
  s.m_bRedrawRequest = 1;
  ShowOnly(n);
  s.SetVoltDivisionHw(n, 7, 0);
  SetTimeBase(sel.interleaved ? 11 : 14);
  DcCoupling(n);
  s.SetChannelPosition(n, 0, 0);
  s.SetTriggerSetting(0);
  s.m_nTriggerType = kTypeEdge;
  s.SetEdgeTriggerSource(EdgeSourceOf(n));
  EdgeCoupling(1);
  SweepAuto();
  s.SetEdgeSlope(kSlopeRising);
  const WORD zero = TriggerWord(n, kTrigZero);
  if (kind == kTrigZero) {
    s.SetTriggerLevelHw(n, 0);
    s.m_nTrigZeroCalWord = 0;
    n == 0 ? s.SetCh1TrigZeroRise(0x8800) : s.SetCh2TrigZeroRise(0x8800);
  } else if (kind == kTrigPos) {
    n == 0 ? s.SetCh1TrigPosRise(zero) : s.SetCh2TrigPosRise(zero);
    s.SetTriggerLevelDac(zero);
  } else {
    s.SetTriggerLevelDac(zero);
    n == 0 ? s.SetCh1TrigNegRise(zero) : s.SetCh2TrigNegRise(zero);
  }
  Notify();
  StatusBar();
  ModeOnChannel(n, n == 0 ? kind : kind + 6);
}

void SetUpExternalTrigger() {
  CSettingArchive& s = Settings();
  SetTimeBase(15);
  s.SetEdgeTriggerSource(kSourceExternal);
  EdgeCoupling(1);
  SweepAuto();
  s.SetEdgeSlope(kSlopeRising);
  s.SetTriggerLevelPosition(0);
  s.m_nExtTriggerCalWord = 0;
  s.m_nExtTrigCal[2] = s.m_nExtTrigCal[3] = 0;
  s.m_nExtTrigCal[0] = 18600;
  s.m_nExtTrigCal[1] = 18300;
  GetHardware().Spi().WriteTriggerDac(18600, 1);
  platform::Sleep(100);
  for (int i = 0; i < 2; ++i) platform::DebugWrite(" >>>>>>>>>>>>>>CalStart>>>>>>>>>>>>>>>>>>>>>>>> \r\n");
  Notify();
  StatusBar();
  ModeOnShown(18);
}

void CancelCalibration() {
  CSettingArchive& s = Settings();
  ModeOnShown(0);
  if (s.m_nEdgeCoupling == 3) EdgeCoupling(1);
  RestoreMenu();
  s.SetVoltDivisionHw(0, Range(0), 0);
  s.SetVoltDivisionHw(1, Range(1), 0);
  ResetDelay(0.0);
  Notify();
  CSelfCalibration& check = GetHardware().m_SelfCalCheck;
  check.m_nCalMode = 0;
  check.m_nZeroResult = check.m_nOffsetTopResult = check.m_nOffsetBottomResult = 0;
  check.m_nCoarseRepeat = check.m_nFineRetry = 0;
}

void StartHorizontalCalibration(int kind) {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  const bool interleaved = kind == kHorizInter;
  platform::DebugPrintf(interleaved ? " >>>>>>>>>>>>>>CAL_SOC_MODE_HORIZ_INTER %d started>>>>>>>>>>>>>>>>>>>>>>>> \r\n"
                                    : " >>>>>>>>>>>>>>CAL_SOC_MODE_HORIZ_NON_INTER %d started>>>>>>>>>>>>>>>>>>>>>>>> \r\n",
                        kind);
  if (interleaved) {
    ShowOnly(0);
  } else {
    s.SetChannelShow(0, 1);
    s.SetChannelShow(1, 1);
  }
  s.SetVoltDivisionHw(0, 7, 0);
  SetTimeBase(IsModelFlagSet() ? 0 : 1);
  DcCoupling(0);
  s.SetChannelPosition(0, 0, 1);
  s.SetTriggerSetting(0);
  s.m_nTriggerType = kTypeEdge;
  s.SetEdgeTriggerSource(1);
  EdgeCoupling(1);
  SweepAuto();
  s.SetEdgeSlope(kSlopeRising);
  s.SetTriggerLevelHw(0, 0);
  s.SetTriggerLevelHw(1, 0);
  ResetDelay(0.0);
  Averaging(IsModelFlagSet() ? 2 : (interleaved ? 32 : 8));
  RestartFlags();
  Notify();
  StatusBar();
  s.m_bHorizCalDone = 0;
  s.m_nHorizCalDirection = 1;
  s.m_nHorizCalRetries = 0;
  hw.m_nHorizCalAttempts = 0;
  (interleaved ? s.m_nHorizCompInter : s.m_nHorizCompNonInter) = IsModelFlagSet() ? -200 : -50;
  hw.m_bHorizCalRunning = 1;
  platform::Sleep(100);
}

void CancelHorizontalCalibration() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  s.m_nHorizCalDirection = 1;
  s.m_nHorizCalRetries = 0;
  hw.m_nHorizCalAttempts = 0;
  (s.IsInterleavingMode(0) ? s.m_nHorizCompInter : s.m_nHorizCompNonInter) = 0;
  hw.m_bHorizCalRunning = 0;
  RestoreMenu();
}

void SetUpDrda(int fast) {
  CSettingArchive& s = Settings();
  CScopeView& view = GetScopeView();
  Bandwidth(0, 0);
  Bandwidth(1, 0);
  ShowOnly(1);
  s.SetVoltDivisionHw(1, 7, 0);
  s.m_nFFTSource = 1091;
  s.SetFFTScale(4);
  s.SetFFTOffset(-200);
  s.SetMeasureSource(1);
  s.m_bFFTReset = 1;
  view.SetTimer(6, 3000);
  s.SetMathMode(2);
  SweepAuto();
  s.SetEdgeTriggerSource(0);
  view.m_nVoltIndex[1] = 7;
  s.SetTriggerSetting(0);
  EdgeCoupling(1);
  s.SetEdgeSlope(kSlopeRising);
  s.SetTriggerLevelHw(0, 0);
  SetTimeBase(16);
  s.SetChannelPosition(0, 0, 1);
  s.SetChannelPosition(1, 0, 1);
  s.SetTimeReference(1);
  Record(0).m_bInvert = Record(1).m_bInvert = 0;
  DcCoupling(0);
  DcCoupling(1);
  if (fast) {
    s.m_nDrdaFast = 0;
    ModeOnShown(21);
  } else {
    s.m_nDrdaSlow = 0;
    ModeOnShown(22);
  }
  StatusBar();
  platform::Sleep(100);
}

// ===== The query's fields

int Comp(int kind, Selection sel, int subKind) {
  return Settings().GetCalComp(kind, sel.interleaved, sel.channel, subKind) & 0xFF;
}

uint16_t ChannelZeroValue(Selection sel) {
  const CChannel& record = Record(sel.channel);
  const int range = record.m_nVoltIndex;
  return record.m_nBandwidth == 1 ? record.GetZeroOffset10k(range, sel.interleaved)
                                  : record.GetZeroOffset(range, sel.interleaved);
}

// Writes a flag and its word at the channel's places: A and B for channel 1, C and D for
// channel 2 (pair 0 the first, 1 the second of them).
struct QueryReply {
  char bytes[61];
  void Flag(int place, int value) { bytes[16 + 9 * place] = static_cast<char>(value); }
  void Word(int place, unsigned value) { CCorvantaSock::PutHex4(static_cast<uint16_t>(value), bytes + 18 + 9 * place); }
  void Pair(int place, int flag, unsigned word) {
    Flag(place, flag);
    Word(place, word);
  }
};

void FillQuery(QueryReply& reply, int kind, int code) {
  CSettingArchive& s = Settings();
  const bool channelKind = kind == kZero || kind == kAcGain || kind == kOffset || kind == kDcGain || kind == kZero10k;
  if (channelKind) platform::DebugWrite("Got zero cal req\r\n");
  if (kind == kZero10k) platform::DebugWrite("Got CAL_SOC_MODE_ZERO10K\r\n");
  const bool coded = code >= 0 && code <= 3;
  const Selection sel = Decode(kind, coded ? code : 0);
  const int base = 2 * sel.channel;  // place of flag A or C
  if (channelKind && coded) {
    const CChannel& record = Record(sel.channel);
    const int range = record.m_nVoltIndex;
    switch (kind) {
      case kAcGain:
        if (sel.channel == 0) platform::DebugPrintf("CH1 dInterleaving %d channel %d\r\n", sel.interleaved, sel.channel);
        reply.Pair(base, Comp(1, sel, 1), record.GetGainCode(range, sel.interleaved));
        reply.Pair(base + 1, Comp(1, sel, 0), record.GetFineGain(range, sel.interleaved));
        break;
      case kDcGain: {
        reply.Pair(base, Comp(5, sel, 2), record.GetGainCode(range, sel.interleaved));
        reply.Pair(base + 1, Comp(5, sel, 2), record.GetFineGain(range, sel.interleaved));
        char text[64];
        std::snprintf(text, sizeof text, ",%f", GetHardware().m_SelfCal[sel.channel].m_dDcGainResult);
        std::memcpy(reply.bytes + 53, text, 8);
        break;
      }
      case kOffset:
        reply.Pair(base, Comp(2, sel, 0), record.GetOffsetTop(range));
        reply.Pair(base + 1, Comp(2, sel, 1), record.GetOffsetBottom(range));
        break;
      default: reply.Pair(base, Comp(0, sel, 0), ChannelZeroValue(sel)); break;
    }
  } else if (IsTriggerKind(kind) && coded) {
    for (int place = 0; place < 4; ++place) reply.Pair(place, 0, 0);
    reply.Pair(base, Comp(kind, sel, 0), TriggerWord(sel.channel, kind));
  } else if (kind == kExtTrig) {
    const int comp = s.GetCalComp(9, 0, 0, 0) & 0xFF;
    reply.Pair(0, comp, s.m_nTrigLevelCalPos);
    reply.Pair(1, comp, s.m_nTrigLevelCalZero);
    reply.Pair(2, comp, s.m_nTrigLevelCalNeg);
    reply.Pair(3, 0, 0);
  } else if (kind == kTdc) {
    reply.Pair(0, s.m_bCalCheckStored, static_cast<unsigned>(s.GetCalMax()));
    reply.Pair(1, s.m_bCalCheckStored, static_cast<unsigned>(s.GetCalMin()));
  } else if (kind == k2GS) {
    reply.Flag(0, 1);
  } else if (kind == kHorizInter || kind == kHorizNonInter) {
    reply.Flag(0, s.m_bHorizCalDone);
  } else if (kind == kDrda) {
    reply.Flag(0, '0' + std::abs(s.m_nDrdaSlow % 10));
    reply.Flag(1, '0' + std::abs(s.m_nDrdaFast % 10));
  }
  const bool noStatus = kind == kCancel || kind == kHorizCancel || kind < 0 || kind > kZero10k;
  if (noStatus) {
    platform::DebugWrite("Got zero cal req\r\n");
    return;
  }
  reply.bytes[52] = static_cast<char>(kind == k2GS ? 1 : s.m_bCalibrationChanged & 0xFF);
}

}  // namespace

// ===== Calibration files (shared with the production calibration commands)

namespace remote_cal {

void SetCalFileAttributes(DWORD attributes) {
  for (const char* path : kCalFiles) platform::SetFileAttributes(path, attributes);
  for (const char* path : kCalBackups) platform::SetFileAttributes(path, attributes);
}

void RefreshCalBackups() {
  for (int i : {0, 2, 1}) {
    // A backup left read-only by an earlier run would refuse the copy.
    platform::SetFileAttributes(kCalBackups[i], platform::FILE_ATTRIBUTE_NORMAL);
    CSettingArchive::CopyFileChunked(kCalFiles[i], kCalBackups[i]);
  }
}

void ClearCheck() {
  CHardware& hw = GetHardware();
  Settings().m_nTdcCalWord = 0;
  hw.m_nTdcCheckCount = 0;
  CSelfCalibration::ClearCheckBuffer();
  if (hw.m_Overlay.m_pTdcCalData) std::fill_n(hw.m_Overlay.m_pTdcCalData.get(), CScopeGraph::kAverageSize, uint8_t{0});
}

void DeleteSelfCalResult(const char* where) {
  if (!platform::FileExists(kSelfCalResult)) return;
  const platform::FileResult result = platform::DeleteFile(kSelfCalResult);
  if (result != platform::FileResult::Ok) {
    platform::DebugPrintf("Delete %s failed: %s\r\n", kSelfCalResult, platform::FileResultText(result));
    LOG_EXCEPTION(where);
  }
}

}  // namespace remote_cal

// ===== Handlers

void CCorvantaSock::ClearCalibrationFinished() { Settings().m_bCalibrationChanged = 0; }

void CCorvantaSock::SetCals(const char* req) {
  CSettingArchive& s = Settings();
  if (req[12] == 0) {
    platform::DebugWrite(" Start Cal \r\n");
    SetProbes(1, 1503, 1509);
    remote_cal::SetCalFileAttributes(platform::FILE_ATTRIBUTE_NORMAL);
    GetHardware().StartCal();
    return;
  }
  if (req[12] != 1) return;
  platform::DebugWrite(" End Cal \r\n");
  ModeOnShown(0);
  if (s.m_nEdgeCoupling == 3) EdgeCoupling(1);
  platform::Sleep(50);
  RestoreMenu();
  GetHardware().EndCal();
  s.SetTimeBaseHw(s.m_nTimeBaseIndex);
  Bandwidth(0, 0);
  Bandwidth(1, 0);
  CScopeView& view = GetScopeView();
  for (int channel = 0; channel < 2; ++channel) {
    s.SetVoltDivisionHw(channel, 5, 0);
    view.m_nVoltIndex[channel] = 5;
  }
  s.SaveEnv(kSettingsFilePath);
  StatusBar();
  Notify();
  SetProbes(10, 1504, 1510);
  remote_cal::RefreshCalBackups();
  remote_cal::DeleteSelfCalResult("CCorvantaSock::SetCals");
  remote_cal::SetCalFileAttributes(platform::FILE_ATTRIBUTE_READONLY);
}

void CCorvantaSock::SetCali(const char* req) {
  CSettingArchive& s = Settings();
  const int kind = static_cast<signed char>(req[12]);
  const int code = static_cast<signed char>(req[14]);
  if (kind != k2GS) {
    s.m_nMenuPrevious = s.m_nMenuCurrent;
    s.m_nMenuCurrent = kMenuCalibration;
    GetScopeView().ShowMessage2Timed(4896, 3205, 1);
    platform::DebugPrintf(" Prev %d  Curr %d \r\n", s.m_nMenuPrevious, s.m_nMenuCurrent);
  }
  const Selection sel = DecodeForSet(kind, code);
  const int shownCode = code >= 0 && code <= 3 ? code : 3;
  if (kind == kAcGain || kind == kDcGain) {
    platform::DebugPrintf(" CH %d  Channel %d Int %d\r\n", shownCode, sel.channel, sel.interleaved);
  } else if (kind == kCancel) {
    CancelCalibration();
  } else if (kind == kHorizCancel) {
    CancelHorizontalCalibration();
  } else if (kind != kHorizInter && kind != kHorizNonInter && !IsTriggerKind(kind)) {
    platform::DebugPrintf(" Offset CH %d  Channel %d Int %d\r\n", shownCode, sel.channel, sel.interleaved);
  }
  switch (kind) {
    case kZero: SetUpZero(sel, 0); break;
    case kZero10k: SetUpZero(sel, 1); break;
    case kAcGain: SetUpAcGain(sel); break;
    case kOffset: SetUpOffset(sel); break;
    case kTdc: SetUpTdc(); break;
    case k2GS: Calibrate2GS(); break;
    case kDcGain: SetUpDcGain(sel); break;
    case kTrigZero:
    case kTrigPos:
    case kTrigNeg: SetUpTriggerComparator(kind, sel); break;
    case kExtTrig: SetUpExternalTrigger(); break;
    case kHorizInter:
    case kHorizNonInter: StartHorizontalCalibration(kind); break;
    case kDrda: SetUpDrda(req[14] != 0); break;
    default: LOG_EXCEPTION("RecvPacket"); break;  // cancels (already done) and unknown kinds
  }
}

void CCorvantaSock::QueryCali(const char* req) {
  QueryReply reply{};
  static constexpr char kTemplate[] = "$XQVRR,CALI,?,?,-,------,-,------,-,------,-,------,-";
  static_assert(sizeof kTemplate == 54);
  std::memcpy(reply.bytes, kTemplate, sizeof kTemplate);
  reply.bytes[12] = req[12];
  reply.bytes[14] = req[14];
  FillQuery(reply, static_cast<signed char>(req[12]), static_cast<signed char>(req[14]));
  SendAll(reply.bytes, sizeof reply.bytes);
}

void CCorvantaSock::ReplyCals(const char* req) {
  char reply[] = "$XQVRR,CALS,?;";
  static_assert(sizeof reply - 1 == 14);
  reply[12] = req[12];
  SendAll(reply, 14);
}

void CCorvantaSock::ReplyCali(const char* req) {
  if (std::memcmp(req, "$XQVRS", 6) != 0) return;
  char reply[] = "$XQVRR,CALI,?,?,-,------,-,------,-,------,-,------;";
  static_assert(sizeof reply - 1 == 52);
  reply[12] = req[12];
  reply[14] = req[14];
  SendAll(reply, 52);
}
