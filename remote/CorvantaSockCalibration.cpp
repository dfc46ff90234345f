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
#include "menu/CalibrationSetup.h"
#include "menu/MenuManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "remote/CorvantaSock.h"
#include "remote/CorvantaSockCalFiles.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

using namespace cal_setup;

// Menu number that SetCali puts in m_nMenuCurrent while a calibration runs. RestoreMenu tests for
// this same value before it goes back, so both must use one constant.
constexpr int16_t kMenuCalibration = 48;
constexpr const char* kSelfCalResult = "\\NAND Flash\\SelfCalResult.txt";
// The remote commands latch the relays only when a latch changed.
constexpr Latch kLatch = Latch::OnChange;

// The calibration kinds of "CALI".
enum Kind : int {
  // The values are the raw byte at req[12] of the sentence, not ASCII digits. The three trigger
  // kinds must stay consecutive, because IsTriggerKind tests a range and SetUpTriggerComparator
  // computes engine modes from them. FillQuery takes kZero10k as the highest valid kind.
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
bool IsModelFlagSet() { return Settings().GetModelFlag() != 0; }

void Relays() { cal_setup::Relays(kLatch); }
void DcCoupling(int channel) { cal_setup::DcCoupling(channel, kLatch); }
void EdgeCoupling(int coupling) { cal_setup::EdgeCoupling(coupling, kLatch); }

void Bandwidth(int channel, int limit) {
  Record(channel).m_nBandwidth = limit;
  Relays();
}
// Changes the settings but requests no restart; callers pair it with RestartFlags so that the
// acquisition picks up the new type, count and record length.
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
// Goes back only while the calibration menu is still current, so a menu opened in the meantime is
// left alone.
void RestoreMenu() {
  CSettingArchive& s = Settings();
  if (s.m_nMenuCurrent == kMenuCalibration) s.m_nMenuCurrent = s.m_nMenuPrevious;
}
// The horizontal delay is programmed from what GetDelay returns after the store, not from the
// argument, so any adjustment made while storing also reaches SetHorizontalDelay.
void ResetDelay(double delay) {
  CSettingArchive& s = Settings();
  s.SetDelayTouched(delay);
  s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.GetDelay());
}

// ===== Channel codes

struct Selection {
  int channel;    // 0 channel 1, 1 channel 2
  int interleaved;
};

bool IsTriggerKind(int kind) { return kind >= kTrigZero && kind <= kTrigNeg; }

// The channel and interleave flag of a code 0..3 in a kind's own coding.
Selection Decode(int kind, int code) {
  // Trigger kinds carry the channel in the high bit and interleave, inverted, in the low bit; the
  // other kinds carry the channel low and interleave high. Code 1 is channel 1 non-interleaved for
  // a trigger kind, but channel 2 non-interleaved for the others. Code must be 0..3.
  if (IsTriggerKind(kind)) return {code / 2, code % 2 == 0 ? 1 : 0};
  return {code % 2, code / 2};
}

// A set sentence reads a code outside 0..3 as 3.
Selection DecodeForSet(int kind, int code) { return Decode(kind, code >= 0 && code <= 3 ? code : 3); }

// ===== The set-ups of the kinds

void SetUpZero(Selection sel, int bandwidth) {
  // Both branches average 16 times but use different time bases, index 7 interleaved and 17
  // non-interleaved. The interleaved branch wakes the acquisition and waits 100 ms before the
  // channel is touched; the other wakes it only after the channel is set.
  if (sel.interleaved) {
    WakeUp();
    SetTimeBase(7);
    Averaging(16);
    RestartFlags();
    WakeUp();
    platform::Sleep(100);
  } else {
    // With no channel shown it returns before any setting is changed and before an engine mode is
    // started.
    if (!AnyShown()) return;
    SetTimeBase(17);
    Averaging(16);
    RestartFlags();
  }
  // The limit is 0 for kZero and 1 for kZero10k. ChannelZeroValue later looks at the same field to
  // choose between the normal and the 10k offset.
  Bandwidth(sel.channel, bandwidth);
  ShowOnly(sel.channel);
  DcCoupling(sel.channel);
  if (!sel.interleaved) WakeUp();
  SweepAuto();
  Settings().SetEdgeTriggerSource(kSourceExternal);
  StatusBar();
  // This call takes no channel: the selection comes from ShowOnly, which therefore has to run
  // first.
  ModeOnShownChannels(1);
}

void SetUpAcGain(Selection sel) {
  CSettingArchive& s = Settings();
  const int n = sel.channel;
  if (sel.interleaved) {
    // Range indexes from 12 up take 32 averages instead of 4, and those from 8 up take edge
    // coupling 3 instead of 1. Index 9, for example, gets 4 averages with coupling 3.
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
    WakeUp();
    StatusBar();
    CopyGainWorkingWords(0);
    CopyGainWorkingWords(1);
    ModeOnShownChannels(4);
    return;
  }
  // The non-interleaved run needs both channels shown, so the mode is started below with
  // ModeOnChannel for the selected one; ModeOnShownChannels would not single it out.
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
  // Here just the selected channel's working words are copied, while the interleaved branch copies
  // those of both. In either branch this happens before the engine mode starts.
  CopyGainWorkingWords(n);
  s.SetChannelGainFineHw(n, 128);
  ModeOnChannel(n, 4);
  RestartFlags();
  WakeUp();
}

void SetUpOffset(Selection sel) {
  CSettingArchive& s = Settings();
  // The interleaved run uses acquisition type 2 without averaging and leaves the bandwidth limit
  // as it is. The other run averages 8 times with limit 1, and does nothing at all when no channel
  // is shown.
  if (sel.interleaved) {
    WakeUp();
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
  if (!sel.interleaved) WakeUp();
  StatusBar();
  ModeOnShownChannels(2);
}

void SetUpTdc() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  // The words of the last time check go before the new request is raised, so the new run does not
  // start with old results.
  ClearTimeCheck();
  hw.m_nTdcRequest = 1;
  s.m_bTdcCalDone = 1;
  // The model flag selects time base index 0, otherwise 1, the same choice as in
  // StartHorizontalCalibration.
  SetTimeBase(IsModelFlagSet() ? 0 : 1);
  s.SetTriggerLevelHw(0, 1000);
  s.SetTriggerLevelHw(1, 1000);
  s.SetDelay(0.0);
  SweepAuto();
  WakeUp();
}

// Unlike the kinds that start an engine mode, this one does its work inside the call and then puts
// the shown channels, time base and fine gains back. That is why the query answers it with a
// constant 1.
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
  // The fine gains are read after range 7 is set, because GetActiveFineGain is asked for the range
  // in force. They must also be read before 130 is written over them.
  uint8_t fineGain[2];
  for (int channel = 0; channel < 2; ++channel) fineGain[channel] = Record(channel).GetActiveFineGain(Range(channel));
  s.SetChannelGainFineHw(0, 130);
  s.SetChannelGainFineHw(1, 130);
  WakeUp();
  GetHardware().m_SelfCalCheck.Calibrate2GS();
  platform::Sleep(50);
  // The fine gains go back first, while range, shown channels and time base are still those under
  // which they were read.
  for (int channel = 0; channel < 2; ++channel) s.SetChannelGainFineHw(channel, fineGain[channel]);
  for (int channel = 0; channel < 2; ++channel) s.SetChannelShow(channel, shown[channel]);
  SetTimeBase(timeBase);
  StatusBar();
}

void SetUpDcGain(Selection sel) {
  CSettingArchive& s = Settings();
  const int n = sel.channel;
  // Range indexes below 8 use coupling 1 and 8 averages, the others coupling 3 and 16 averages, in
  // both branches.
  const bool fine = Range(n) < 8;
  if (sel.interleaved) {
    WakeUp();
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
    // Only the interleaved run moves the delay; CancelCalibration sets it back to 0.
    ResetDelay(-100000.0);
    WakeUp();
    StatusBar();
    GetMenuManager().RedrawSoftKeyBar();
    StartDcGain(n, true);
    return;
  }
  if (!AnyShown()) return;
  SetTimeBase(19);
  s.m_nAcquireType = 4;
  s.m_nRecordLength = 1200;
  s.m_bAcquireRestart = 1;
  // This runs before ShowOnly, so it couples each channel that was shown on entry and not just the
  // selected one.
  for (int channel = 0; channel < 2; ++channel) {
    if (Record(channel).m_bShow) DcCoupling(channel);
  }
  WakeUp();
  ShowOnly(n);
  SweepAuto();
  TriggerOn(n);
  s.SetEdgeSlope(kSlopeRising);
  StatusBar();
  s.m_nAverageCount = static_cast<int16_t>(fine ? 8 : 16);
  EdgeCoupling(fine ? 1 : 3);
  s.m_bRedrawRequest = 1;
  Bandwidth(n, 1);
  StartDcGain(n, false);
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
  // Only the zero search sets the record length; the positive and negative searches keep the
  // length in force.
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
  // Read only after the channel and time base are set, because the getters answer for the
  // acquisition state of the moment. Read earlier, it would be the zero word of the previous
  // state.
  const WORD zero = TriggerWord(n, kTrigZero);
  if (kind == kTrigZero) {
    s.SetTriggerLevelHw(n, 0);
    // The zero search starts from the fixed word 0x8800. The positive and negative searches start
    // from the zero word, so their starting point is only as good as the zero calibration for that
    // state.
    s.m_nTrigZeroCalWord = 0;
    n == 0 ? s.SetCh1TrigZeroRise(0x8800) : s.SetCh2TrigZeroRise(0x8800);
  } else if (kind == kTrigPos) {
    n == 0 ? s.SetCh1TrigPosRise(zero) : s.SetCh2TrigPosRise(zero);
    s.SetTriggerLevelDac(zero);
  } else {
    s.SetTriggerLevelDac(zero);
    n == 0 ? s.SetCh1TrigNegRise(zero) : s.SetCh2TrigNegRise(zero);
  }
  WakeUp();
  StatusBar();
  // Channel 1 uses the kind itself as the mode, 6 to 8, and channel 2 adds 6, giving 12 to 14.
  // kTrigPos on channel 2 is 7 + 6 = 13.
  ModeOnChannel(n, n == 0 ? kind : kind + 6);
}

void SetUpExternalTrigger() {
  PrepareExternalTrigger(kLatch);
  // The start word has to be in the trigger DAC before the search begins.
  GetHardware().Spi().WriteTriggerDac(kExtTriggerStartWord, 1);
  StartExternalTriggerSearch();
}

void CancelCalibration() {
  CSettingArchive& s = Settings();
  // The engine mode is cleared first, so the engines are told to stop before the settings they
  // work with are changed back.
  ModeOnShownChannels(0);
  // Coupling 3 is what the gain set-ups choose for range indexes from 8 up; it must not outlast
  // the calibration.
  if (s.m_nEdgeCoupling == 3) EdgeCoupling(1);
  RestoreMenu();
  s.SetVoltDivisionHw(0, Range(0), 0);
  s.SetVoltDivisionHw(1, Range(1), 0);
  // Undoes the -100000 delay of the interleaved DC gain run.
  ResetDelay(0.0);
  WakeUp();
  ClearInterleaveEngine();
}

void StartHorizontalCalibration(int kind) {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  const bool interleaved = kind == kHorizInter;
  platform::DebugPrintf(interleaved ? " >>>>>>>>>>>>>>CAL_SOC_MODE_HORIZ_INTER %d started>>>>>>>>>>>>>>>>>>>>>>>> \r\n"
                                    : " >>>>>>>>>>>>>>CAL_SOC_MODE_HORIZ_NON_INTER %d started>>>>>>>>>>>>>>>>>>>>>>>> \r\n",
                        kind);
  ShowForHorizontalCalibration(interleaved);
  SetTimeBase(IsModelFlagSet() ? 0 : 1);
  DcCoupling(0);
  s.SetChannelPosition(0, 0, 1);
  RisingEdgeOnChannel1(kLatch);
  ResetDelay(0.0);
  // The model flag overrides the form: 2 averages with it, otherwise 32 interleaved and 8
  // non-interleaved.
  Averaging(IsModelFlagSet() ? 2 : (interleaved ? 32 : 8));
  RestartFlags();
  WakeUp();
  StatusBar();
  s.m_bHorizCalDone = 0;
  // The search state is reset before the compensation gets its start value, -200 with the model
  // flag and -50 without. Only the word of the form being calibrated is changed.
  ResetHorizontalSearch();
  (interleaved ? s.m_nHorizCompInter : s.m_nHorizCompNonInter) = IsModelFlagSet() ? -200 : -50;
  // Raised last, so that the done flag, search state and start value are in place once the run
  // counts as started.
  hw.m_bHorizCalRunning = 1;
  platform::Sleep(100);
}

void CancelHorizontalCalibration() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  // The cancel sentence does not say which form was running, so the compensation word to zero is
  // chosen from channel 1's present interleaving mode.
  ResetHorizontalSearch();
  (s.IsInterleavingMode(0) ? s.m_nHorizCompInter : s.m_nHorizCompNonInter) = 0;
  hw.m_bHorizCalRunning = 0;
  RestoreMenu();
}

// Sets up both channels, the FFT and the trigger for one fixed measurement on channel 2, then
// starts mode 21 when fast is set or 22 when not.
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
  // Keeps the view's key index equal to the range just programmed; SetCals does the same with
  // range 5.
  view.KeyVoltDivIndex(1) = 7;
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
  // Only the result of the chosen form is cleared, and before its mode starts. The query reports
  // both results, so the other form's last digit stays readable.
  if (fast) {
    s.m_nDrdaFast = 0;
    ModeOnShownChannels(21);
  } else {
    s.m_nDrdaSlow = 0;
    ModeOnShownChannels(22);
  }
  StatusBar();
  platform::Sleep(100);
}

// ===== The query's fields

int Comp(int kind, Selection sel, int subKind) {
  // Masked to one byte because the reply has a single byte for a flag.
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
  // Bytes 0 to 51 hold the header and four flag and word places of 9 bytes each, byte 52 the
  // status and 53 to 60 the DC gain text. Place 2, for example, has its flag at 34 and its word at
  // 36. Flags are raw bytes, not digits.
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
  // A code outside 0..3 is not read as 3 here, as a set sentence would. For the channel and
  // trigger kinds the places then keep the template's dashes; the 0 passed to Decode just keeps
  // the selection valid.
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
        // The gain code and the fine gain have separate completion flags, sub-kinds 1 and 0. DC
        // gain below reports sub-kind 2 for both.
        reply.Pair(base + 1, Comp(1, sel, 0), record.GetFineGain(range, sel.interleaved));
        break;
      case kDcGain: {
        reply.Pair(base, Comp(5, sel, 2), record.GetGainCode(range, sel.interleaved));
        reply.Pair(base + 1, Comp(5, sel, 2), record.GetFineGain(range, sel.interleaved));
        char text[64];
        std::snprintf(text, sizeof text, ",%f", GetHardware().m_SelfCal[sel.channel].m_dDcGainResult);
        // Only the first 8 characters are sent, filling the buffer exactly to its end: 1.25 prints
        // as ",1.250000" and goes out as ",1.25000".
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
    // All four places are zeroed first, so the channel not asked for reads as zeros instead of
    // dashes. The selected channel's place, 0 or 2, is then overwritten.
    for (int place = 0; place < 4; ++place) reply.Pair(place, 0, 0);
    reply.Pair(base, Comp(kind, sel, 0), TriggerWord(sel.channel, kind));
  } else if (kind == kExtTrig) {
    const int comp = s.GetCalComp(9, 0, 0, 0) & 0xFF;
    // One completion flag covers the whole external trigger search, so it is repeated with all
    // three words.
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
    // Only the last decimal digit is sent, as ASCII: -27 gives -7, then 7, then '7'. Without abs a
    // negative result would fall below '0'.
    reply.Flag(0, '0' + std::abs(s.m_nDrdaSlow % 10));
    reply.Flag(1, '0' + std::abs(s.m_nDrdaFast % 10));
  }
  const bool noStatus = kind == kCancel || kind == kHorizCancel || kind < 0 || kind > kZero10k;
  // Cancels and unknown kinds return before the status is written, so byte 52 keeps its dash.
  if (noStatus) {
    platform::DebugWrite("Got zero cal req\r\n");
    return;
  }
  // Other kinds report m_bCalibrationChanged, which ClearCalibrationFinished sets to 0.
  reply.bytes[52] = static_cast<char>(kind == k2GS ? 1 : s.m_bCalibrationChanged & 0xFF);
}

}  // namespace

// ===== Calibration files (shared with the production calibration commands)

namespace remote_cal {

// Leaves the backups with normal attributes; SetCals applies the read-only attribute afterwards.
void RefreshCalBackups() {
  for (const CalFile& file : kCalFiles) {
    // A backup left read-only by an earlier run would refuse the copy.
    platform::SetFileAttributes(file.backup, platform::FILE_ATTRIBUTE_NORMAL);
    CSettingArchive::CopyFileChunked(file.current, file.backup);
  }
}

void DeleteSelfCalResult(const char* where) {
  // A missing file is a normal case and is not logged.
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

// The byte at req[12] is a raw 0 to open a run or 1 to close it; other values are ignored. Opening
// lifts the read-only attribute before StartCal, so the files can be written during the run.
void CCorvantaSock::SetCals(const char* req) {
  CSettingArchive& s = Settings();
  if (req[12] == 0) {
    platform::DebugWrite(" Start Cal \r\n");
    SetProbes(1, 1503, 1509);
    SetCalFileAttributes(platform::FILE_ATTRIBUTE_NORMAL);
    GetHardware().StartCal();
    return;
  }
  if (req[12] != 1) return;
  platform::DebugWrite(" End Cal \r\n");
  ModeOnShownChannels(0);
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
    view.KeyVoltDivIndex(channel) = 5;
  }
  // Saved after the ranges, bandwidth and menu have been put to their closing state, so that is
  // the state the settings file gets.
  s.SaveEnv(kSettingsFilePath);
  StatusBar();
  WakeUp();
  SetProbes(10, 1504, 1510);
  remote_cal::RefreshCalBackups();
  remote_cal::DeleteSelfCalResult("CCorvantaSock::SetCals");
  // Must stay last: RefreshCalBackups resets the backups' attributes, so protection applied before
  // it would be lost.
  SetCalFileAttributes(platform::FILE_ATTRIBUTE_READONLY);
}

void CCorvantaSock::SetCali(const char* req) {
  CSettingArchive& s = Settings();
  // Read as signed, so a byte of 0xFF becomes -1. As a kind it ends in the default case, and as a
  // code it is taken as 3.
  const int kind = static_cast<signed char>(req[12]);
  const int code = static_cast<signed char>(req[14]);
  // The 2GS calibration finishes within this call, so it neither switches the menu nor shows the
  // message.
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
    // Takes the raw byte instead of the decoded selection: 0 is the slow form and any other value
    // the fast one.
    case kDrda: SetUpDrda(req[14] != 0); break;
    default: LOG_EXCEPTION("RecvPacket"); break;  // cancels (already done) and unknown kinds
  }
}

void CCorvantaSock::QueryCali(const char* req) {
  // Zeroed at the start, so bytes 53 to 60 go out as zeros for kinds other than DC gain. The reply
  // is 61 bytes long for every kind.
  QueryReply reply{};
  static constexpr char kTemplate[] = "$XQVRR,CALI,?,?,-,------,-,------,-,------,-,------,-";
  // 53 characters plus the terminator. The terminator lands on byte 53, where the DC gain text may
  // later overwrite it.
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
  // The length is given outright because the echoed byte can be 0, which would end a string early.
  // The terminator is not sent.
  SendAll(reply, 14);
}

void CCorvantaSock::ReplyCali(const char* req) {
  // Only set sentences are acknowledged here; QueryCali sends its own reply to a query.
  if (std::memcmp(req, "$XQVRS", 6) != 0) return;
  char reply[] = "$XQVRR,CALI,?,?,-,------,-,------,-,------,-,------;";
  // The acknowledgement ends with ';' at byte 51, where the query reply has a comma and goes on to
  // the status. Its places stay dashes because no results exist yet.
  static_assert(sizeof reply - 1 == 52);
  reply[12] = req[12];
  reply[14] = req[14];
  SendAll(reply, 52);
}
