// The channel page keys, the probe-compensation switch and the accelerated stepping.
#include "menu/ButtonActionChannel.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>

#include "hardware/Hardware.h"
#include "measure/MeasurementDlg.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

// Turns soft-key choices for the two scope channels into settings, hardware calls and menu state,
// and shows the stored settings back on the keys. An Action reads the selected option's id, looks
// it up in constant tables and writes through the shared settings archive; an Update goes the
// other way, from stored value to option id. The keys of both channels share one set of methods,
// which pick their ids by channel number 0 or 1. Hiding a channel also moves the cursor,
// measurement, math and FFT sources that relied on it. Probe compensation takes over several of
// the same settings and keeps its state in the atomic below.
std::atomic<int32_t> g_nProbeCompChannel{0};

// Takes 0 for off, 1 for channel 1 and 2 for channel 2, one more than the channel index used
// elsewhere here. The change is announced last, once the trigger path bits and the output flag
// have been set.
void SetProbeCompensation(int channel) {
  g_nProbeCompChannel = channel;
  GetSettingArchive().ApplyTriggerPathBits(channel);
  GetHardware().m_bProbeCompOutput = g_nProbeCompChannel.load();
  GetHardware().NotifySettingChanged();
}

namespace key_step {

// Returns 0 for a negative index or one past the options. No id table here contains 0, so callers
// treat it like an unknown id and end in their error branch.
uint32_t SelectedId(const CScopeButton& key) {
  const auto index = static_cast<size_t>(key.m_nIndex);
  return key.m_nIndex >= 0 && index < key.m_vecOption.size() ? key.m_vecOption[index].first : 0;
}

// The offset key uses the returned count as its step, which is what accelerates it: from a count
// of 0, three events move 1, 2 and 3, six in all.
int CountEvent(CScopeButton& key) { return ++key.m_nRepCnt; }

// Holds a moving value at zero when a step would reach or cross it: 3 with a delta of -5 gives 0,
// not -2. That clears m_bFirstPress, and further calls return nothing until the flag is set again.
// A value already at 0 meets neither condition and moves off freely.
std::optional<int> MoveStoppingAtZero(CScopeButton& key, int value, int delta) {
  if (!key.m_bFirstPress) return std::nullopt;
  const int moved = value + delta;
  if ((value < 0 && delta > 0 && moved >= 0) || (value > 0 && delta < 0 && moved <= 0)) {
    key.m_bFirstPress = 0;
    return 0;
  }
  return moved;
}

}  // namespace key_step

namespace {

using key_step::SelectedId;

constexpr int kSweepAuto = 1156, kSweepNormal = 1157;
constexpr int kModeRoll = 112, kModeXY = 114, kFormatXY = 116;
// Cursor sources number the channels 1 and 2, while measure sources number them 0 and 1, so the
// analyser and none values differ by one between these two lines.
constexpr int kCursorAnalyzer = 3, kCursorNone = 4;
constexpr int kMeasureAnalyzer = 2, kMeasureNone = 3;
// Functions in this inclusive range count as needing both channels: switching a channel on leaves
// them selected, switching one off while running math replaces them if the other channel is shown.
constexpr int kMathTwoChannelFirst = 1080, kMathTwoChannelLast = 1085;
constexpr int kProbeRows = 6;

// The ids of one channel's keys.
struct ChannelIds {
  uint32_t on, off;
  uint32_t ac, dc;
  uint32_t volt, ampere;
  uint32_t invertOn, invertOff;
  // The position in this array is the value stored in m_nBandwidth, so the order must not change.
  std::array<uint32_t, 3> bandwidth;  // off, 10 kHz, 20 MHz
  int16_t onOffMenu, unitMenu;        // MenuCurrentId of the on/off and the unit key
  int32_t integral, derivative;       // the channel's own math functions
  int32_t fftSource;
  std::array<uint32_t, kProbeRows> voltProbe, ampereProbe;  // by kProbeFactor
};

// Probe factors and the power-measurement ids that follow them.
constexpr std::array<int, kProbeRows> kProbeFactor = {1, 10, 20, 100, 200, 1000};
// Both power tables run parallel to kProbeFactor: row 2 is factor 20, with 1272 for the voltage
// probe and 1274 for the sensitivity. A new factor needs a row in each table and in both probe
// lists of kIds.
constexpr std::array<int16_t, kProbeRows> kPowerVoltProbe = {1503, 1504, 1272, 1505, 1273, 1506};
constexpr std::array<int16_t, kProbeRows> kPowerSensitivity = {1509, 1510, 1274, 1511, 1275, 1512};

// Indexed by channel number, 0 for channel 1 and 1 for channel 2.
constexpr ChannelIds kIds[2] = {
    {1002, 1003, 1006, 1007, 1484, 1485, 1014, 1015, {1017, 1018, 1019}, 1, 36, 1174, 1182, 1090,
     {1225, 1226, 1220, 1281, 1222, 1282}, {1489, 1490, 1227, 1491, 1228, 1492}},
    {1285, 1286, 1289, 1290, 1486, 1487, 1303, 1304, {1306, 1307, 1308}, 3, 37, 1175, 1183, 1091,
     {1293, 1294, 1223, 1295, 1224, 1296}, {1493, 1494, 1229, 1495, 1271, 1496}},
};

// The root probe choices 0..2: option, probe factor, range index.
struct RootProbe {
  uint32_t id;
  int factor, range;
};
// The position here is what m_nProbeCalChannel stores, so reordering the rows would change the
// meaning of a stored choice.
constexpr RootProbe kRootProbe[3] = {{1225, 1, 5}, {1226, 10, 8}, {1281, 100, 11}};

CSettingArchive& Settings() { return GetSettingArchive(); }
CChannel& Record(int channel) { return channel == 0 ? Settings().m_Channel1 : Settings().m_Channel2; }
int32_t& RememberedOn(int channel) { return channel == 0 ? Settings().m_bCh1Enabled : Settings().m_bCh2Enabled; }

bool IsXYDisplay() {
  const CSettingArchive& s = Settings();
  return s.GetAcquisitionMode() == kModeXY && s.m_nXYMode == kFormatXY;
}

void ClearTraceBuffers() { GetHardware().m_Overlay.ClearBuffers(); }

// The cursor and the measurements leave a channel no longer shown: for the other channel
// when it is shown, else for the analyser trace, else for none.
void SourcesLeaveHiddenChannel(int channel) {
  // Only the other channel's shown flag is read, so that flag must be final before the call.
  // Hiding channel 2 with channel 1 shown takes the cursor source from 2 to 1 and the measure
  // source from 1 to 0.
  CSettingArchive& s = Settings();
  const int other = 1 - channel;
  const bool otherShown = Record(other).m_bShow != 0;
  if (s.m_nCursorSource == channel + 1) {
    if (otherShown) {
      s.SetCursorSource(other + 1, 0);
    } else if (s.m_nMathMode == 0) {
      // Without a source left, the cursor mode and its readout are cleared too.
      s.SetCursorSource(kCursorNone, 0);
      s.m_nCursorMode = 0;
      s.m_bCursorReadout = 0;
    } else {
      s.SetCursorSource(kCursorAnalyzer, 0);
    }
  }
  if (s.m_nMeasureSource == channel) {
    if (otherShown) {
      // Unlike the cursor, which takes the analyser for any nonzero math mode, the measurements
      // take it in modes 1 and 2 only; mode 2 also selects measurement 1037.
      s.SetMeasureSource(other);
    } else if (s.m_nMathMode == 1 || s.m_nMathMode == 2) {
      s.SetMeasureSource(kMeasureAnalyzer);
      if (s.m_nMathMode == 2) GetPopupManager().m_pMeasurement->SelectMeasure(1037);
    } else {
      s.SetMeasureSource(kMeasureNone);
    }
  }
}

// Enables or disables key slot of a page (nothing before the tree exists).
void EnablePageKey(MenuPage page, int slot, int enable) {
  CScopeButton* menu = GetMenuManager().GetPage(page);
  if (menu && menu->m_pChild[slot]) menu->m_pChild[slot]->m_bEnable = enable;
}

// Writes the setting and the popup's selection together so that the two agree.
void SelectMathFunction(int32_t id) {
  Settings().m_nMathFunction = id;
  GetPopupManager().m_pMathSource->SelectSource(id);
}

void SelectFFTSource(int32_t id) {
  Settings().m_nFFTSource = id;
  GetPopupManager().m_pFFTSource->SelectSource(id);
}

}  // namespace

// ===== Shared

void CChannelKey::LogException(const char* method, int line) const {
  const std::string where = std::string(m_szName) + "::" + method;
  platform::LogException(QUORLIN_DEBUG_SOURCE, line, where.c_str());
}

// ===== On/off

void CChannelOnOffKey::Action() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  s.SetAutoScaleTracking(0);
  hw.m_nAcquisitionsSinceChannelOn = s.GetTriggerMode() == kSweepAuto ? 0 : 2;
  if (s.m_bRunning && s.GetTriggerMode() == kSweepNormal) ClearTraceBuffers();
  s.m_bRedrawRequest = 1;
  const uint32_t id = SelectedId(*this);
  if (id == kIds[m_nChannel].on) {
    SwitchOn();
  } else if (id == kIds[m_nChannel].off) {
    SwitchOff();
  } else {
    LogException("Action", __LINE__);
  }
  s.m_bRedrawRequest = 1;
}

// The cursor and the measurements are claimed only when they had no source. If this channel is now
// the sole one shown in a running scope, math and FFT must not stay on the hidden one.
void CChannelOnOffKey::SwitchOn() {
  CSettingArchive& s = Settings();
  const ChannelIds& own = kIds[m_nChannel];
  const int other = 1 - m_nChannel;
  s.SetChannelShow(m_nChannel, 1);
  RememberedOn(m_nChannel) = 1;
  if (s.m_nCursorSource == kCursorNone) s.SetCursorSource(m_nChannel + 1, 0);
  if (s.m_nMeasureSource == kMeasureNone) s.SetMeasureSource(m_nChannel);
  if (!Record(other).m_bShow && s.m_bRunning) {
    const int32_t f = s.m_nMathFunction;
    // For channel 1 the functions 1080 to 1085, 1174 and 1182 stay; channel 2's 1175 would be
    // replaced by 1182.
    const bool usable = (f >= kMathTwoChannelFirst && f <= kMathTwoChannelLast) || f == own.integral ||
                        f == own.derivative;
    if (!usable) SelectMathFunction(own.derivative);
    if (s.m_nFFTSource == kIds[other].fftSource) SelectFFTSource(own.fftSource);
  }
  GetHardware().NotifySettingChanged();
  // The channel switched on last is drawn on top.
  GetHardware().m_Overlay.m_bCh1OnTop = m_nChannel == 0 ? 1 : 0;
}

void CChannelOnOffKey::SwitchOff() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  const ChannelIds& own = kIds[m_nChannel];
  const ChannelIds& theirs = kIds[1 - m_nChannel];
  const int other = 1 - m_nChannel;
  // An XY display refuses the switch: the user gets a message and the channel stays shown with its
  // sources unchanged.
  if (IsXYDisplay()) {
    GetScopeView().ShowMessage(3043, 3210);
    return;
  }
  s.SetChannelShow(m_nChannel, 0);
  if (s.m_bRunning && s.GetTriggerMode() == kSweepNormal) {
    (m_nChannel == 0 ? s.m_bCh1TraceValid : s.m_bCh2TraceValid) = 0;
    hw.m_Overlay.ClearTracesOnChannelOff();
  }
  RememberedOn(m_nChannel) = 0;
  if (m_nChannel == 0) hw.m_Overlay.ClearTracesOnChannelOff();

  // Runs after the channel is hidden and before the math and FFT checks below, which handle their
  // own sources separately.
  SourcesLeaveHiddenChannel(m_nChannel);
  const bool otherShown = Record(other).m_bShow != 0;

  const bool available = s.m_bRunning ? otherShown : (other == 0 ? s.m_bCh1Running : s.m_bCh2Running) != 0;
  const auto warn = [&] { GetScopeView().ShowMessage(m_nChannel == 0 ? 3040 : 3041, 3200); };
  if (s.m_nMathMode == 1 && s.m_bRunning) {
    const int32_t f = s.m_nMathFunction;
    // The replacement keeps the kind where it can: channel 1's integral 1174 becomes channel 2's
    // 1175, while its derivative or a two-channel function becomes channel 2's derivative 1183.
    // With neither channel shown the user is warned but the function stays.
    if ((f >= kMathTwoChannelFirst && f <= kMathTwoChannelLast) || f == own.derivative) {
      warn();
      if (available) SelectMathFunction(theirs.derivative);
    } else if (f == own.integral) {
      warn();
      if (available) SelectMathFunction(theirs.integral);
    }
  }
  if (s.m_nMathMode == 2 && s.m_bRunning && s.m_nFFTSource != theirs.fftSource) {
    warn();
    if (available) SelectFFTSource(theirs.fftSource);
  }
  hw.NotifySettingChanged();
}

void CChannelOnOffKey::Update() {
  // Besides selecting the option, updating this key records its menu id as the current menu.
  Settings().m_nMenuCurrent = kIds[m_nChannel].onOffMenu;
  SelectById(Record(m_nChannel).m_bShow ? kIds[m_nChannel].on : kIds[m_nChannel].off);
}

// ===== Offset

void CChannelOffsetKey::KeyDown(int key) {
  if (!key_step::IsDirection(key)) return;
  CSettingArchive& s = Settings();
  s.SetAutoScaleTracking(0);
  // The count is taken before the move is tried, so events refused after the stop at zero still
  // raise the step.
  const int n = key_step::CountEvent(*this);
  const int position = Record(m_nChannel).m_nPosition;
  // Code 40 moves the trace up: a smaller position.
  if (const auto moved = key_step::MoveStoppingAtZero(*this, position, key == key_step::kCodeUp ? -n : n)) {
    if (!key_step::StoppedAtZero(*this)) {
      const platform::SystemTime now = platform::GetLocalTime();
      m_nChannel == 0 ? s.SetCh1OffsetNoticeTime(now) : s.SetCh2OffsetNoticeTime(now);
    }
    s.SetChannelPosition(m_nChannel, *moved, 1);
    if (s.GetAcquisitionMode() == kModeRoll) GetHardware().NotifySettingChanged();
  }
  GetMenuManager().RedrawSoftKeyBar();
}

void CChannelOffsetKey::Update() { m_strValue = FormatChannelOffsetText(m_nChannel); }

// ===== Coupling

void CChannelCouplingKey::Action() {
  CSettingArchive& s = Settings();
  const uint32_t id = SelectedId(*this);
  if (id != kIds[m_nChannel].ac && id != kIds[m_nChannel].dc) {
    LogException("Action", __LINE__);
    return;
  }
  CChannel& record = Record(m_nChannel);
  // Stored as 1 for DC and 0 for AC, the values Update accepts.
  record.m_nCoupling = id == kIds[m_nChannel].dc ? 1 : 0;
  s.SetHC595(1, 0);
  CHardware& hw = GetHardware();
  m_nChannel == 0 ? hw.SetSpiDelay1(record.m_nVoltIndex) : hw.SetSpiDelay2(record.m_nVoltIndex);
  if (s.GetAcquisitionMode() == kModeRoll) hw.NotifySettingChanged();
  GetScopeView().UpdateStatusBar();
}

void CChannelCouplingKey::Update() {
  const int32_t coupling = Record(m_nChannel).m_nCoupling;
  if (coupling != 0 && coupling != 1) {
    LogException("Update", __LINE__);
    return;
  }
  SelectById(coupling ? kIds[m_nChannel].dc : kIds[m_nChannel].ac);
}

// ===== Bandwidth

void CChannelBandwidthKey::Action() {
  const auto& ids = kIds[m_nChannel].bandwidth;
  const auto it = std::find(ids.begin(), ids.end(), SelectedId(*this));
  if (it == ids.end()) {
    LogException("Action", __LINE__);
    return;
  }
  CSettingArchive& s = Settings();
  CChannel& record = Record(m_nChannel);
  record.m_nBandwidth = static_cast<int32_t>(it - ids.begin());
  s.SetHC595(1, 0);
  // The position itself is unchanged; it is applied again after the bandwidth switch.
  s.SetChannelPosition(m_nChannel, record.m_nPosition, 1);
  GetScopeView().UpdateStatusBar();
}

void CChannelBandwidthKey::Update() {
  const int32_t limit = Record(m_nChannel).m_nBandwidth;
  if (limit < 0 || limit > 2) {
    LogException("Update", __LINE__);
    return;
  }
  SelectById(kIds[m_nChannel].bandwidth[static_cast<size_t>(limit)]);
}

// ===== Probe unit

void CChannelProbeUnitKey::Action() {
  CSettingArchive& s = Settings();
  const uint32_t id = SelectedId(*this);
  if (id == kIds[m_nChannel].volt) {
    s.SetChannelProbeUnit(m_nChannel, 0);
    // Returning to volts lowers a factor of 1000 to 100; other factors carry over from amperes as
    // they are.
    if (Record(m_nChannel).m_nProbe == 1000) s.SetChannelProbeValue(m_nChannel, 100);
  } else if (id == kIds[m_nChannel].ampere) {
    s.SetChannelProbeUnit(m_nChannel, 1);
  } else {
    LogException("Action", __LINE__);
  }
}

void CChannelProbeUnitKey::Update() {
  Settings().m_nMenuCurrent = kIds[m_nChannel].unitMenu;
  const int32_t unit = Record(m_nChannel).m_nProbeUnit;
  if (unit != 0 && unit != 1) {
    LogException("Update", __LINE__);
    return;
  }
  SelectById(unit ? kIds[m_nChannel].ampere : kIds[m_nChannel].volt);
}

// ===== Probe factor

void CChannelProbeKey::Action() {
  const ChannelIds& ids = kIds[m_nChannel];
  const uint32_t id = SelectedId(*this);
  // The id is sought in both lists, and the list that holds it tells the unit. For channel 1, id
  // 1228 is ampere row 4, so the factor becomes 200; if channel 2 carries the voltage, the power
  // sensitivity becomes 1275.
  const auto inVolt = std::find(ids.voltProbe.begin(), ids.voltProbe.end(), id);
  const auto inAmpere = std::find(ids.ampereProbe.begin(), ids.ampereProbe.end(), id);
  const bool volt = inVolt != ids.voltProbe.end();
  if (!volt && inAmpere == ids.ampereProbe.end()) {
    LogException("Action", __LINE__);
    return;
  }
  const auto row = static_cast<size_t>(volt ? inVolt - ids.voltProbe.begin() : inAmpere - ids.ampereProbe.begin());
  CSettingArchive& s = Settings();
  s.SetChannelProbeValue(m_nChannel, kProbeFactor[row]);
  // The power measurement follows the channel that carries its voltage or its current.
  const bool voltageChannel = s.m_nPowerVoltAmp == (m_nChannel == 0 ? 1500 : 1501);
  // A volt choice on the current channel, or an ampere choice on the voltage channel, leaves the
  // power settings alone.
  if (voltageChannel && volt) s.m_nPowerVoltProbe = kPowerVoltProbe[row];
  if (!voltageChannel && !volt) s.m_nPowerSensitivity = kPowerSensitivity[row];
}

void CChannelProbeKey::Update() {
  const CChannel& record = Record(m_nChannel);
  const auto it = std::find(kProbeFactor.begin(), kProbeFactor.end(), record.m_nProbe);
  if (it == kProbeFactor.end()) {
    LogException("Update", __LINE__);
    return;
  }
  const auto row = static_cast<size_t>(it - kProbeFactor.begin());
  SelectById(record.m_nProbeUnit == 1 ? kIds[m_nChannel].ampereProbe[row] : kIds[m_nChannel].voltProbe[row]);
}

// ===== Invert

void CChannelInvertKey::Action() {
  CSettingArchive& s = Settings();
  CChannel& record = Record(m_nChannel);
  const uint32_t id = SelectedId(*this);
  if (id == kIds[m_nChannel].invertOn || id == kIds[m_nChannel].invertOff) {
    ClearTraceBuffers();
    record.m_bInvert = id == kIds[m_nChannel].invertOn ? 1 : 0;
  } else {
    LogException("Action", __LINE__);
  }
  s.SetEdgeSlope(s.GetEdgeSlope());
  // The trigger source value of this channel: 1 channel 1, 0 channel 2.
  const int source = m_nChannel == 0 ? 1 : 0;
  if (s.GetTriggerSource() == source) {
    // Shifts the level by twice the position, in opposite directions for on and off, so the two
    // undo each other: at position 30 a level of 10 becomes 70 when inverted, and 70 becomes 10
    // when switched back.
    const int twice = 2 * record.m_nPosition;
    s.SetTriggerLevelHw(m_nChannel, record.m_bInvert ? record.m_nTriggerLevel + twice : record.m_nTriggerLevel - twice);
  }
  s.SetChannelPosition(m_nChannel, record.m_nPosition, 1);
  // Inverting swaps the two glitch polarities when this channel is the source, since an upward
  // pulse now points down; the Nth-edge slope below follows the same reasoning.
  if (s.m_nTriggerType == 1104 && s.m_nGlitchTriggerSource == source) {
    s.SetGlitchTriggerPolarity(s.m_nGlitchTriggerPolarity == 1126 ? 1127 : 1126);
  }
  if (s.m_nTriggerType == 2002 && s.m_nNthEdgeTriggerSource == source) {
    s.SetNthEdgeSlope(s.m_nNthEdgeSlope == 2007 ? 2008 : 2007);
  }
}

void CChannelInvertKey::Update() {
  SelectById(Record(m_nChannel).m_bInvert ? kIds[m_nChannel].invertOn : kIds[m_nChannel].invertOff);
}

// ===== Root probe key

void ProbeCalCH::Action() {
  CSettingArchive& s = Settings();
  const uint32_t id = SelectedId(*this);
  const auto it = std::find_if(std::begin(kRootProbe), std::end(kRootProbe), [id](const RootProbe& p) { return p.id == id; });
  if (it == std::end(kRootProbe)) {
    LOG_EXCEPTION("ProbeCalCH::Action");
    return;
  }
  // Channel 1 wins when both are shown. With neither shown, the choice is only stored, for
  // CChProbeCal::SwitchOn to apply later.
  const int channel = s.m_Channel1.m_bShow ? 0 : s.m_Channel2.m_bShow ? 1 : -1;
  if (channel >= 0) {
    s.SetChannelProbeValue(channel, it->factor);
    s.SetVoltDivisionHw(channel, it->range, 0);
    s.SetTriggerLevelHw(channel, 0);
  }
  s.m_nProbeCalChannel = static_cast<int32_t>(it - std::begin(kRootProbe));
}

void ProbeCalCH::Update() {
  const int32_t choice = Settings().m_nProbeCalChannel;
  if (choice >= 0 && choice < 3) SelectById(kRootProbe[choice].id);
}

// ===== Probe compensation

void CChProbeCal::Action() {
  switch (SelectedId(*this)) {
    case 1338:
    case 1011:
      SwitchOn(0);
      break;
    case 1375:
      SwitchOn(1);
      break;
    case 1012:
      SwitchOff();
      break;
    default:
      LOG_EXCEPTION("CChProbeCal::Action");
      // An unknown id changes no choice; the present compensation state is applied again.
      SetProbeCompensation(g_nProbeCompChannel);
      break;
  }
}

// The channel alone at 200 us/div with the root probe choice, triggering on itself.
void CChProbeCal::SwitchOn(int channel) {
  CSettingArchive& s = Settings();
  s.m_nMenuCurrent = 51;
  const int32_t choice = s.m_nProbeCalChannel;
  // A choice outside 0 to 2 leaves the probe factor and range as they were.
  if (choice >= 0 && choice < 3) {
    s.SetChannelProbeValue(channel, kRootProbe[choice].factor);
    s.SetVoltDivisionHw(channel, kRootProbe[choice].range, 0);
  }
  s.SetTimeBaseHw(15);
  for (int c = 0; c < 2; ++c) s.SetChannelPosition(c, 144, 1);
  for (int c = 0; c < 2; ++c) s.SetTriggerLevelHw(c, 0);
  // While compensation is on, slot 3 is enabled and slots 0 and 1 are locked; SwitchOff reverses
  // all three.
  EnablePageKey(MenuPage::Channel, 3, 1);
  EnablePageKey(MenuPage::Channel, 0, 0);
  EnablePageKey(MenuPage::Channel, 1, 0);
  // Both shown flags are set before the sources move, because SourcesLeaveHiddenChannel picks the
  // new source from them.
  s.SetChannelShow(0, channel == 0 ? 1 : 0);
  s.SetChannelShow(1, channel == 1 ? 1 : 0);
  SourcesLeaveHiddenChannel(1 - channel);
  s.SetEdgeTriggerSource(channel == 0 ? 1 : 0);
  g_nProbeCompChannel = channel + 1;
  SetProbeCompensation(channel + 1);
}

// Sets fixed values rather than restoring earlier ones: both channels get factor 10 and range 8,
// the pair of root choice 1, with position and trigger level 0. The time base, trigger source and
// shown channels are not set back here.
void CChProbeCal::SwitchOff() {
  CSettingArchive& s = Settings();
  platform::DebugPrintf(">>>>> Menu Prev %d Curr %d\r\n", s.m_nMenuPrevious, s.m_nMenuCurrent);
  s.m_nMenuCurrent = 0;
  for (int c = 0; c < 2; ++c) {
    s.SetChannelProbeValue(c, 10);
    s.SetVoltDivisionHw(c, 8, 0);
  }
  for (int c = 0; c < 2; ++c) s.SetChannelPosition(c, 0, 1);
  for (int c = 0; c < 2; ++c) s.SetTriggerLevelHw(c, 0);
  EnablePageKey(MenuPage::Channel, 3, 0);
  EnablePageKey(MenuPage::Channel, 0, 1);
  EnablePageKey(MenuPage::Channel, 1, 1);
  g_nProbeCompChannel = 0;
  SetProbeCompensation(0);
}

void CChProbeCal::Update() {
  switch (g_nProbeCompChannel) {
    case 1:
      SelectById(1338);
      break;
    case 2:
      SelectById(1375);
      break;
    default:
      // Menu 51 is the one SwitchOn records, so slot 3 is left alone while that menu is current.
      if (Settings().m_nMenuCurrent != 51) EnablePageKey(MenuPage::Channel, 3, 0);
      SelectById(1012);
      break;
  }
}
