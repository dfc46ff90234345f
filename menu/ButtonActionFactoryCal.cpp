// The keys of the hidden factory calibration menu ("Debug"): each one prepares the
// acquisition and sets a mode on the per-channel calibration engines, which the sampling
// thread then runs after every acquisition. Also the start and end of a calibration run
// with its backup files and the small service request page.
#include "menu/ButtonActionFactoryCal.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "hardware/Hardware.h"
#include "menu/CalibrationSetup.h"
#include "menu/MenuManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Keyboard.h"
#include "platform/Registry.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

using namespace cal_setup;

// Does not disturb a sequence in progress, unless the configured sequence itself contains this
// key.
constexpr int kTrackerOwnKey = 55;  // F3, the soft key a tracker stands on
constexpr int kModeMain = 110;
constexpr UINT kTimerProgress = 4;  // the scope view's busy-animation timer
// The menu keys pulse the relays whether or not a latch changed.
constexpr Latch kLatch = Latch::Always;

CSettingArchive& Settings() { return GetSettingArchive(); }

// These three wrappers bind kLatch, so the key code below cannot leave it out or pass another one.
void Relays() { cal_setup::Relays(kLatch); }
void DcCoupling(int channel) { cal_setup::DcCoupling(channel, kLatch); }
void EdgeCoupling(int coupling) { cal_setup::EdgeCoupling(coupling, kLatch); }

// Averaged acquisition of 1200 points over count acquisitions, restarted.
void PrepareAverage(int count) {
  CSettingArchive& s = Settings();
  s.m_nAcquireType = 4;
  s.m_nRecordLength = 1200;
  // Narrowed to 16 bits; the callers here pass 4 to 32.
  s.m_nAverageCount = static_cast<int16_t>(count);
  s.m_bRedrawRequest = 1;
  s.m_bSettingChanged = 1;
}

// The selector is stored before the relays are switched, so that the relay update can take it into
// account.
void CalInput(int channel, int selector) {
  GetHardware().m_nCalInput[channel] = selector;
  Relays();
}

// The channel field of the interleaved keys: 0 or 1, else logged.
bool IsChannelField(int channel, const char* where) {
  if (channel == 0 || channel == 1) return true;
  LOG_EXCEPTION(where);
  return false;
}

// The delay is set for the time base in force, so a caller that changes the time base must do that
// first.
void ZeroDelay() {
  Settings().SetHorizontalDelay(Settings().m_nTimeBaseIndex, 0.0);
}

// Zero calibration of one channel without interleaving; selector 1 for the 10k variant.
void NonInterZero(int channel, int selector) {
  // With no channel shown the key changes nothing at all.
  if (!AnyShown()) return;
  SetTimeBase(17);
  PrepareAverage(16);
  CalInput(channel, selector);
  ShowOnly(channel);
  WakeUp();
  DcCoupling(channel);
  SweepAuto();
  Settings().SetEdgeTriggerSource(kSourceExternal);
  StatusBar();
  // ShowOnly has left just this channel shown, so the mode reaches its engine alone. It is set
  // last because the sampling thread acts on it after the next acquisition, when the setup must be
  // complete.
  ModeOnShownChannels(1);
}

// Unlike NonInterZero, this switches the inputs of both channels and does not ask whether a
// channel is shown.
void InterZero(int channel, int selector, const char* where) {
  CalInput(0, selector);
  CalInput(1, selector);
  SetTimeBase(7);
  PrepareAverage(16);
  platform::Sleep(100);
  // Any other channel field is logged and leaves the shown channels and the coupling as they are;
  // the remaining setup still runs.
  if (IsChannelField(channel, where)) {
    ShowOnly(channel);
    DcCoupling(channel);
  }
  SweepAuto();
  Settings().SetEdgeTriggerSource(kSourceExternal);
  StatusBar();
  WakeUp();
  ModeOnShownChannels(1);
}

// Only the chosen channel is shown and calibrated, but both are put on DC coupling.
void Offset(int channel) {
  if (!AnyShown()) return;
  SetTimeBase(17);
  PrepareAverage(8);
  CalInput(channel, 1);
  ShowOnly(channel);
  platform::DebugPrintf("CDebugCalOffset ch1 %d ch2 %d\r\n\n\n\n", Range(0), Range(1));
  DcCoupling(0);
  DcCoupling(1);
  SweepAuto();
  StatusBar();
  ModeOnShownChannels(2);
}

// Shows both channels but calibrates one. The range decides two things with different limits:
// range 9 averages 4 acquisitions with edge coupling 3, range 12 averages 32 with coupling 3,
// range 7 averages 4 with coupling 1.
void NonInterAcGain(int channel) {
  CSettingArchive& s = Settings();
  s.SetChannelShow(0, 1);
  s.SetChannelShow(1, 1);
  // 1 - channel is the other channel; it gets the same range as the one being calibrated.
  s.SetVoltDivisionHw(1 - channel, Range(channel), 0);
  PrepareAverage(Range(channel) < 12 ? 4 : 32);
  SetTimeBase(10);
  WakeUp();
  if (Record(channel).m_bShow) {
    DcCoupling(channel);
    EdgeCoupling(Range(channel) < 8 ? 1 : 3);
    TriggerOn(channel);
  }
  CalInput(channel, 2);
  SweepAuto();
  StatusBar();
  CopyGainWorkingWords(channel);
  s.SetChannelGainFineHw(channel, 120);
  // Both channels are shown, so the mode has to be addressed to one; ModeOnShownChannels would
  // start both.
  ModeOnChannel(channel, 4);
}

// Triggers on the channel's own signal. Range 7 gives 8 averages and edge coupling 1; range 8
// gives 16 averages and edge coupling 3.
void NonInterDcGain(int channel) {
  CSettingArchive& s = Settings();
  WakeUp();
  ShowOnly(channel);
  s.SetVoltDivisionHw(1 - channel, Range(channel), 0);
  SetTimeBase(19);
  PrepareAverage(Range(channel) < 8 ? 8 : 16);
  for (int c = 0; c < 2; ++c) {
    if (Record(c).m_bShow) DcCoupling(c);
  }
  SweepAuto();
  s.SetEdgeTriggerSource(EdgeSourceOf(channel));
  s.SetTriggerLevelHw(0, 0);  // channel 1's level for both keys
  EdgeCoupling(Range(channel) < 8 ? 1 : 3);
  CalInput(channel, 1);
  s.SetEdgeSlope(kSlopeRising);
  StatusBar();
  // false marks a run without interleaving; the interleaved key passes true.
  StartDcGain(channel, false);
}

// The three comparator calibrations of one channel.
enum class TrigKind { Zero, Positive, Negative };

// Common setup first, then the part that depends on kind. The zero run has to come before the
// other two for a channel, since they start from the zero word it leaves in the settings.
void TriggerComparator(int channel, bool interleaved, TrigKind kind) {
  CSettingArchive& s = Settings();
  ShowOnly(channel);
  s.m_nAcquireType = 4;
  s.m_nAverageCount = 8;
  s.m_bRedrawRequest = 1;
  if (kind == TrigKind::Zero) s.m_nRecordLength = 1200;
  s.SetVoltDivisionHw(channel, 7, 0);
  SetTimeBase(interleaved ? 11 : 14);
  DcCoupling(channel);
  s.SetChannelPosition(channel, 0, 0);
  CalInput(channel, 0);
  s.SetEdgeTriggerSource(EdgeSourceOf(channel));
  EdgeCoupling(1);
  SweepAuto();
  s.SetEdgeSlope(kSlopeRising);
  // Only the positive and negative runs use this value; the zero run overwrites the stored word
  // below.
  const WORD zero = channel == 0 ? s.GetCh1TrigZeroRise() : s.GetCh2TrigZeroRise();
  int mode = 0;
  switch (kind) {
    case TrigKind::Zero:
      s.SetTriggerLevelHw(channel, 0);
      s.m_nTrigZeroCalWord = 0;
      // Replaces an earlier zero result with the start word, so each zero run begins at the same
      // place.
      channel == 0 ? s.SetCh1TrigZeroRise(0x8800) : s.SetCh2TrigZeroRise(0x8800);
      mode = 6;
      break;
    case TrigKind::Positive:
    case TrigKind::Negative:
      s.SetTriggerSetting(0);
      s.m_nTriggerType = kTypeEdge;
      if (kind == TrigKind::Positive) {
        channel == 0 ? s.SetCh1TrigPosRise(zero) : s.SetCh2TrigPosRise(zero);
      } else {
        channel == 0 ? s.SetCh1TrigNegRise(zero) : s.SetCh2TrigNegRise(zero);
      }
      // The converter starts at the zero word, the same value just stored as the starting result.
      s.SetTriggerLevelDac(zero);
      mode = kind == TrigKind::Positive ? 7 : 8;
      break;
  }
  WakeUp();
  StatusBar();
  // Channel 1 uses modes 6, 7 and 8 and channel 2 the same plus 6: a negative run on channel 2 is
  // 8 + 6 = 14.
  ModeOnChannel(channel, channel == 0 ? mode : mode + 6);
}

// Selects the faster time base and the start values and limits that go with it in the horizontal
// calibration.
bool Is2GSModel() { return Settings().GetModelFlag() == 1; }

// The horizontal trigger-position calibration, with one channel (interleaved) or both.
void StartHorizontalCalibration(bool interleaved) {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  ShowForHorizontalCalibration(interleaved);
  SetTimeBase(Is2GSModel() ? 0 : 1);
  DcCoupling(0);
  s.SetChannelPosition(0, 0, 0);
  RisingEdgeOnChannel1(kLatch);
  ZeroDelay();
  // Only an interleaved run on the other model averages 32 acquisitions; the remaining three cases
  // use 8.
  PrepareAverage(interleaved && !Is2GSModel() ? 32 : 8);
  WakeUp();
  StatusBar();
  // Drops what an earlier search left behind; must come before the running flag is set.
  ResetHorizontalSearch();
  // Only the compensation word of the chosen mode gets a start value; the other mode keeps its
  // result.
  if (interleaved) {
    s.m_nHorizCompInter = Is2GSModel() ? -200 : -50;
  } else {
    s.m_nHorizCompNonInter = Is2GSModel() ? -200 : -50;
  }
  // Set once everything above is in place, since it marks the calibration as running.
  hw.m_bHorizCalRunning = 1;
  platform::Sleep(100);
}

}  // namespace

// ===== Hidden key trackers

std::array<int, 4> ReadHiddenMenuKeys() {
  // Accepts exactly four different key names separated by commas and returns nothing for any other
  // text. Spaces are not stripped here.
  const auto parse = [](const std::string& text) -> std::optional<std::array<int, 4>> {
    std::array<int, 4> codes{};
    size_t count = 0, start = 0;
    while (start <= text.size()) {
      // With no comma left, find returns npos and min turns it into the text length. For "A,B" the
      // names end at 1 and 3; start then becomes 4, past the length, and the loop ends. Empty text
      // or a trailing comma still gives one empty name to look up.
      const size_t comma = std::min(text.find(',', start), text.size());
      const auto code = platform::KeyCodeByName(text.substr(start, comma - start));
      // The count is checked before the store, so a fifth name ends the parse instead of writing
      // past the array.
      if (!code || count == codes.size()) return std::nullopt;
      codes[count++] = static_cast<int>(*code);
      start = comma + 1;
    }
    for (size_t i = 0; i < count; ++i) {
      // A repeated key could never complete the sequence, because KeyDown finds only its first
      // position.
      if (std::count(codes.begin(), codes.end(), codes[i]) != 1) return std::nullopt;
    }
    if (count != codes.size()) return std::nullopt;
    return codes;
  };
  std::string text;
  platform::HKEY key = nullptr;
  if (platform::RegOpenKey(kServiceRegistryKey, &key) == platform::ERROR_SUCCESS) {
    // A failed read counts as no value, so the default applies without a log entry.
    if (platform::RegQueryString(key, kHiddenMenuKeysValue, text) != platform::ERROR_SUCCESS) text.clear();
    platform::RegCloseKey(key);
  }
  // Only text that is present but invalid is logged; it then falls back to the default as well.
  if (!text.empty()) {
    if (auto codes = parse(text)) return *codes;
    LOG_EXCEPTION("ReadHiddenMenuKeys");
  }
  // Dereferenced without a check, so the default text must itself pass parse: four different,
  // known key names.
  return *parse(kDefaultHiddenMenuKeys);
}

// One state per class, shared by all its objects, so progress does not depend on which object gets
// the key. The two trackers do not affect each other.
HiddenKeyState CChannelHiddenKey::s_State{};
HiddenKeyState CAnalyzerHiddenKey::s_State{};

// Keeps a reference to the state and the bare name pointer, so both must outlive the tracker. The
// sequence is read once here; a later registry change reaches only trackers created afterwards.
CHiddenKeyTracker::CHiddenKeyTracker(HiddenKeyState& state, MenuPage opens, const char* name)
    : m_State(state), m_nOpens(opens), m_pszName(name), m_nSequence(ReadHiddenMenuKeys()) {}

CChannelHiddenKey::CChannelHiddenKey() : CHiddenKeyTracker(s_State, MenuPage::FactoryCalibration, "CChannelHiddenKey") {}
CAnalyzerHiddenKey::CAnalyzerHiddenKey() : CHiddenKeyTracker(s_State, MenuPage::FrontEndTuning, "CAnalyzerHiddenKey") {}

// Advances the shared state by one key. Position p is marked with p + 1, so the right keys in
// order build 1, 2, 3, 4. A key out of order or from outside the sequence clears the marks and
// leaves a reject, which lasts until Update.
void CHiddenKeyTracker::KeyDown(int key) {
  platform::DebugPrintf("%s::KeyDown %d\r\n", m_pszName, key);
  const auto marked = [this](size_t position) { return m_State[position] == position + 1; };
  const auto rejectOnly = [this](size_t position) {
    m_State = {};
    m_State[position] = kHiddenKeyReject;
  };
  const auto at = std::find(m_nSequence.begin(), m_nSequence.end(), key);
  if (at == m_nSequence.end()) {
    // The reject goes to position 1, not 0, because the first key rewrites position 0 and looks
    // for rejects only behind it.
    if (key != kTrackerOwnKey) rejectOnly(1);
    return;
  }
  const auto position = static_cast<size_t>(at - m_nSequence.begin());
  if (position == 0) {
    // Starting over does not lift a reject: the first key takes it over, so the later keys fail
    // too. Without a reject, pressing the first key again keeps the progress: 1, 2, 0, 0 stays as
    // it is.
    const bool rejected = std::count(m_State.begin() + 1, m_State.end(), kHiddenKeyReject) != 0;
    m_State[0] = rejected ? kHiddenKeyReject : 1;
    return;
  }
  // Ready means that this key is not yet marked and all earlier ones are, so a later key pressed
  // twice is also rejected.
  bool ready = !marked(position);
  for (size_t earlier = 0; earlier < position; ++earlier) ready = ready && marked(earlier);
  if (ready) {
    m_State[position] = static_cast<uint8_t>(position + 1);
  } else {
    rejectOnly(position);
  }
}

// Acts on the finished sequence by pressing button 0 of the target page. The state is cleared
// either way, so all four keys must come between two calls of Update, and this is also what lifts
// a reject.
void CHiddenKeyTracker::Update() {
  bool complete = true;
  for (size_t position = 0; position < m_State.size(); ++position) complete = complete && m_State[position] == position + 1;
  if (complete) GetMenuManager().PressButton(GetMenuManager().GetPage(m_nOpens), 0);
  m_State = {};
}

// ===== Calibration keys

void CDebugCal2GS::Action() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  // Saved before ShowOnly and SetTimeBase overwrite them.
  m_bShow[0] = Record(0).m_bShow;
  m_bShow[1] = Record(1).m_bShow;
  m_nTimeBase = s.m_nTimeBaseIndex;
  platform::DebugPrintf(">>> MANUAL TIME 2GS CAL \r\n");
  ShowOnly(0);
  SetTimeBase(0);
  s.SetVoltDivisionHw(0, 7, 0);
  s.SetVoltDivisionHw(1, 7, 0);
  for (int channel = 0; channel < 2; ++channel) {
    // Read after the switch to range 7, so this is the fine gain of that range, which is still in
    // force when it is written back below.
    m_byFineGain[channel] = Record(channel).GetActiveFineGain(Range(channel));
    s.SetChannelGainFineHw(channel, 130);
  }
  WakeUp();
  hw.m_SelfCalCheck.Calibrate2GS();
  platform::Sleep(50);
  for (int channel = 0; channel < 2; ++channel) {
    s.SetChannelGainFineHw(channel, m_byFineGain[channel]);
    s.SetChannelShow(channel, m_bShow[channel]);
  }
  SetTimeBase(m_nTimeBase);
  StatusBar();
}

// Only prepares and requests the run; nothing here waits for a result. The old time check is
// cleared before the request is raised, and the timer keeps the busy animation going every 500 ms.
void CDebugCalTdc::Action() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  WakeUp();
  ClearTimeCheck();
  hw.m_nTdcRequest = 1;
  s.SetAcquisitionMode(kModeMain);
  SetTimeBase(Is2GSModel() ? 0 : 1);
  s.SetTriggerLevelHw(0, 1000);
  s.SetTriggerLevelHw(1, 1000);
  ZeroDelay();
  s.SetTriggerMode(kSweepAuto);
  s.m_bTdcCalDone = 1;
  WakeUp();
  GetScopeView().SetTimer(kTimerProgress, 500);
}

void CDebugHorizPosNonInter::Action() { StartHorizontalCalibration(false); }

void CDebugHorizPosInter::Action() { StartHorizontalCalibration(true); }

void CDebugHorizPosCancel::Action() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  ResetHorizontalSearch();
  // Works out from the present setup which word the run was changing: interleaved means only
  // channel 1 shown and a fast enough time base. Index 12 still counts on the 2GS model, but not
  // on the other one.
  const bool interleaved = Record(0).m_bShow && !Record(1).m_bShow && s.m_nTimeBaseIndex < (Is2GSModel() ? 14 : 12);
  (interleaved ? s.m_nHorizCompInter : s.m_nHorizCompNonInter) = 0;
  hw.m_bHorizCalRunning = 0;
}

void CDebugCalNonInterZeroCh1::Action() { NonInterZero(0, 0); }
void CDebugCalNonInterZero10kCh1::Action() { NonInterZero(0, 1); }
void CDebugCalNonInterZeroCh2::Action() { NonInterZero(1, 0); }
void CDebugCalNonInterZero10kCh2::Action() { NonInterZero(1, 1); }
// The interleaved keys take their channel from m_nChannel, so one class serves both channels.
void CDebugCalInterZero::Action() { InterZero(m_nChannel, 0, "CDebugCalInterZero::Action"); }
void CDebugCalInterZero10k::Action() { InterZero(m_nChannel, 1, "CDebugCalInterZero10k::Action"); }

// Mode 0 goes only to the engines of channels shown at this moment.
void CDebugCalCancel::Action() {
  CSettingArchive& s = Settings();
  ModeOnShownChannels(0);
  // The gain runs may have left edge coupling 3; this takes it back to 1.
  if (s.m_nEdgeCoupling == 3) EdgeCoupling(1);
  // The range value stays the same; the call is made to set the channel up with it again.
  s.SetVoltDivisionHw(0, Range(0), 0);
  s.SetVoltDivisionHw(1, Range(1), 0);
  ZeroDelay();
  WakeUp();
  ClearInterleaveEngine();
}

void CDebugCalOffsetCh1::Action() { Offset(0); }
void CDebugCalOffsetCh2::Action() { Offset(1); }

void CDebugCalNonInterAcGainCh1::Action() { NonInterAcGain(0); }
void CDebugCalNonInterAcGainCh2::Action() { NonInterAcGain(1); }

void CDebugCalInterGain::Action() {
  // A bad channel field ends the key here, before any setting has changed.
  if (!IsChannelField(m_nChannel, "CDebugCalInterGain::Action")) return;
  CSettingArchive& s = Settings();
  const int channel = m_nChannel;
  WakeUp();
  s.m_nAcquireType = 4;
  s.m_nRecordLength = 1200;
  SetTimeBase(10);
  s.m_nAverageCount = static_cast<int16_t>(Range(channel) < 12 ? 4 : 32);
  s.m_bRedrawRequest = 1;
  ShowOnly(channel);
  s.SetChannelGainFineHw(channel, 132);
  DcCoupling(channel);
  // Both keys choose the edge coupling from channel 1's range.
  EdgeCoupling(channel == 0 ? (Range(0) < 8 ? 1 : 3) : (Range(0) < 11 ? 1 : 3));
  CalInput(channel, 2);
  TriggerOn(channel);
  SetTimeBase(10);
  s.m_bRedrawRequest = 1;
  s.m_bSettingChanged = 1;
  WakeUp();
  SweepAuto();
  StatusBar();
  // Both channels' words are copied although only one is shown and receives the mode.
  CopyGainWorkingWords(0);
  CopyGainWorkingWords(1);
  ModeOnShownChannels(4);
}

void CDebugCalNonInterDcGainCh1::Action() { NonInterDcGain(0); }
void CDebugCalNonInterDcGainCh2::Action() { NonInterDcGain(1); }

// Differs from NonInterDcGain in its time base, the falling slope and the delay set below.
void CDebugDP2_2CalInterDCGain::Action() {
  if (!IsChannelField(m_nChannel, "CDebugDP2_2CalInterDCGain::Action")) return;
  CSettingArchive& s = Settings();
  const int channel = m_nChannel;
  WakeUp();
  SetTimeBase(11);
  PrepareAverage(Range(channel) < 8 ? 8 : 16);
  ShowOnly(channel);
  TriggerOn(channel);
  DcCoupling(channel);
  CalInput(channel, 1);
  EdgeCoupling(Range(channel) < 8 ? 1 : 3);
  SweepAuto();
  s.SetEdgeSlope(kSlopeFalling);
  // Through the keys' delay setter, so that the delay notice shows the value taken.
  s.SetDelayTouched(-100000.0);
  // Reads the delay back instead of repeating the constant, so the time base gets the value that
  // was actually taken.
  s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.GetDelay());
  WakeUp();
  StatusBar();
  StartDcGain(channel, true);
}

void CDebugCalExtTrig::Action() {
  PrepareExternalTrigger(kLatch);
  // The sweep's start word lies below the channel comparators' range, which the level
  // setter would clamp it to: it goes to the converter as it is.
  GetHardware().Spi().WriteTriggerDac(kExtTriggerStartWord, 1);
  // Started after the start word has been written, so the search begins from it.
  StartExternalTriggerSearch();
}

void CDebugCalCh1TrigInterZero::Action() { TriggerComparator(0, true, TrigKind::Zero); }
void CDebugCalCh1TrigInterPositive::Action() { TriggerComparator(0, true, TrigKind::Positive); }
void CDebugCalCh1TrigInterNegative::Action() { TriggerComparator(0, true, TrigKind::Negative); }
void CDebugCalCh1TrigNonInterZero::Action() { TriggerComparator(0, false, TrigKind::Zero); }
void CDebugCalCh1TrigNonInterPositive::Action() { TriggerComparator(0, false, TrigKind::Positive); }
void CDebugCalCh1TrigNonInterNegative::Action() { TriggerComparator(0, false, TrigKind::Negative); }
void CDebugCalCh2TrigInterZero::Action() { TriggerComparator(1, true, TrigKind::Zero); }
void CDebugCalCh2TrigInterPositive::Action() { TriggerComparator(1, true, TrigKind::Positive); }
void CDebugCalCh2TrigInterNegative::Action() { TriggerComparator(1, true, TrigKind::Negative); }
void CDebugCalCh2TrigNonInterZero::Action() { TriggerComparator(1, false, TrigKind::Zero); }
void CDebugCalCh2TrigNonInterPositive::Action() { TriggerComparator(1, false, TrigKind::Positive); }
void CDebugCalCh2TrigNonInterNegative::Action() { TriggerComparator(1, false, TrigKind::Negative); }

// Counterpart of CDebugCalStart: ends the run, returns inputs and ranges to normal, saves the
// settings, then backs up the calibration files and locks them.
void CDebugCalEnd::Action() {
  CSettingArchive& s = Settings();
  GetHardware().EndCal();
  SetTimeBase(s.m_nTimeBaseIndex);
  CalInput(0, 0);
  CalInput(1, 0);
  s.SetVoltDivisionHw(0, 5, 0);
  s.SetVoltDivisionHw(1, 5, 0);
  // Saved after the inputs and ranges are reset, so the file does not hold the calibration setup.
  s.SaveEnv(kSettingsFilePath);
  StatusBar();
  WakeUp();
  SetProbes(10, 1504, 1510);
  for (const auto& [file, backup] : kCalFiles) {
    // CopyFile cannot replace a read-only file, so the old backup is made writable first; false
    // lets the copy overwrite it. The result is ignored, so a backup that does not exist yet does
    // no harm.
    platform::SetFileAttributes(backup, platform::FILE_ATTRIBUTE_NORMAL);
    platform::CopyFile(file, backup, false);
  }
  // Locks the files again until the next CDebugCalStart.
  SetCalFileAttributes(platform::FILE_ATTRIBUTE_READONLY);
}

void CDebugShowAdcSetting::Action() {
  CSettingArchive& s = Settings();
  s.m_bShowAdcSetting = s.m_bShowAdcSetting ? 0 : 1;
}

// Makes the calibration files writable for the run and sets the probes to 1; CDebugCalEnd sets
// them to 10 and makes the files read-only again.
void CDebugCalStart::Action() {
  GetHardware().StartCal();
  SetProbes(1, 1503, 1509);
  SetCalFileAttributes(platform::FILE_ATTRIBUTE_NORMAL);
}

// ===== Request page

void CRequestCh1Gain::Action() {
  Record(0).LoadChannelGain(0);
  Settings().RefreshHardware();
}

void CRequestCh2Gain::Action() {
  Record(1).LoadChannelGain(1);
  Settings().RefreshHardware();
}

// The table is requested before the relays are switched, and the hardware refresh comes last.
void CRequestCh1Gpio::Action() {
  Settings().RequestRelayTableFile(0);
  Relays();
  Settings().RefreshHardware();
}

void CRequestCh2Gpio::Action() {
  Settings().RequestRelayTableFile(1);
  Relays();
  Settings().RefreshHardware();
}
