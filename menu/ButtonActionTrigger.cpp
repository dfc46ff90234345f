// The trigger root page, the trigger-type key, the edge page and the key kinds that the
// trigger-type pages share (option, coupling, source and level keys).
#include "menu/ButtonActionTrigger.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "platform/Debug.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

using key_step::SelectedId;

// The option ids double as trigger-mode values: a selected id goes to SetTriggerMode unchanged,
// and GetTriggerMode is compared with the same constants.
constexpr int kSweepSingle = 1155, kSweepAuto = 1156, kSweepNormal = 1157;
constexpr int kModeZoom = 111;
// Source values are not channel indices. Channel 1 is source 1 but index 0 for SetTriggerLevelHw,
// and channel 2 is source 0 but index 1, so a source must be translated before it addresses a
// channel.
constexpr int kSourceCh2 = 0, kSourceCh1 = 1, kSourceExternal = 2;
constexpr int32_t kHoldoffMin = 6, kHoldoffMax = 1000000000;
// The scope view's one-shot timer that ends the Single re-arm window.
constexpr UINT kTimerRunStopSingle = 10;
constexpr UINT kRunStopSingleMs = 80;

CSettingArchive& Settings() { return GetSettingArchive(); }

// A stored source as the type's source setter takes it: channel 1 for a value outside
// the sources the type offers.
int KnownSource(int source, bool external) {
  // With external true a stored 2 stays 2; with external false it becomes 1, as a stray value such
  // as 7 does in either case.
  return source == kSourceCh1 || source == kSourceCh2 || (external && source == kSourceExternal) ? source : kSourceCh1;
}

// ----- The settings of each trigger type, written to the hardware again

void ReapplyEdge(CSettingArchive& s, bool source) {
  // Edge rewrites nothing but its source here, so with source false the call has no effect.
  if (source) s.SetEdgeTriggerSource(KnownSource(s.m_nEdgeTriggerSource, true));
}

void ReapplyGlitch(CSettingArchive& s, bool source) {
  if (source) s.SetGlitchTriggerSource(KnownSource(s.m_nGlitchTriggerSource, true));
  s.SetGlitchTriggerPolarity(s.m_nGlitchTriggerPolarity);
  s.SetGlitchTriggerQualifier(s.m_nGlitchTriggerQualifier);
  s.SetGlitchTriggerQualifierMin(static_cast<DWORD>(s.GetGlitchTriggerQualifierMin()));
  s.SetGlitchTriggerQualifierMax(static_cast<DWORD>(s.GetGlitchTriggerQualifierMax()));
  s.m_nGlitchCoupling = s.m_nGlitchCoupling;
  // Coupling is a plain field without a setter, so SetHC595 is called as CCouplingKey::Action does
  // after storing one.
  s.SetHC595(1, 0);
}

void ReapplyTV(CSettingArchive& s, bool source) {
  // This type takes no external source: every stored value other than channel 2, external
  // included, becomes channel 1.
  if (source) s.SetTVTriggerSource(s.m_nTVTriggerSource == kSourceCh2 ? kSourceCh2 : kSourceCh1);
  s.SetTVTriggerStandard(s.m_nTVTriggerStandard);
  s.SetTVTriggerMode(s.GetTVTriggerMode());
  s.SetTVTriggerCustomLine(s.GetTVTriggerCustomLine());
}

void ReapplyNthEdge(CSettingArchive& s, bool source) {
  if (source) s.SetNthEdgeTriggerSource(s.m_nNthEdgeTriggerSource == kSourceCh2 ? kSourceCh2 : kSourceCh1);
  s.SetNthEdgeCount(s.m_nNthEdgeCount);
  s.SetNthEdgeIdleTime(static_cast<DWORD>(s.m_nNthEdgeIdleTime));
  s.SetNthEdgeSlope(s.m_nNthEdgeSlope);
}

void ReapplyCAN(CSettingArchive& s, bool source) {
  if (source) s.SetCANTriggerSource(KnownSource(s.m_nCANTriggerSource, true));
  s.SetCANSignal(s.m_nCANSignal);
  s.SetCANMoreStandard(s.m_nCANStandard);
  s.SetCANMoreBaud(s.m_nCANBaud);
  s.SetCANMoreSmplPt(s.m_nCANSamplePoint);
  s.ClearTriggerRegister57();
}

void ReapplyLIN(CSettingArchive& s, bool source) {
  if (source) s.SetLINTriggerSource(KnownSource(s.m_nLINTriggerSource, true));
  s.SetLINSync(s.m_nLINSync);
  s.SetLINMoreStandard(s.m_nLINStandard);
  s.SetLINMoreBaud(s.m_nLINBaud);
  s.SetLINMoreSmplPt(s.m_nLINSamplePoint);
}

// The six trigger types in the order of the type key's options.
struct TriggerTypeEntry {
  // The id is both the type key's option id and the value kept in m_nTriggerType, so a lookup
  // works from either.
  int id;
  MenuPage page;
  int index;  // the trigger-setting index
  // With source false the source setter is skipped and the remaining settings of the type are
  // still written.
  void (*reapply)(CSettingArchive&, bool source);
};
// Lookups go by id or by index and take the first match, so both must stay unique across the rows.
constexpr TriggerTypeEntry kTriggerTypes[] = {
    {1103, MenuPage::TriggerEdge, 0, ReapplyEdge},       {1104, MenuPage::TriggerGlitch, 1, ReapplyGlitch},
    {1105, MenuPage::TriggerTV, 2, ReapplyTV},           {2002, MenuPage::TriggerNthEdge, 3, ReapplyNthEdge},
    {1428, MenuPage::TriggerCAN, 4, ReapplyCAN},         {1433, MenuPage::TriggerLIN, 5, ReapplyLIN},
};

// Returns null for an id outside the table; the callers log that case and open no page.
const TriggerTypeEntry* FindTriggerType(int id) {
  const auto it = std::find_if(std::begin(kTriggerTypes), std::end(kTriggerTypes),
                               [id](const TriggerTypeEntry& e) { return e.id == id; });
  return it == std::end(kTriggerTypes) ? nullptr : it;
}

// Opens the type's page, writes its setting index and its stored settings.
void ApplyTriggerType(const TriggerTypeEntry& type, bool source) {
  CMenuManager& menu = GetMenuManager();
  menu.PressButton(menu.GetPage(type.page), 0);
  Settings().SetTriggerSetting(type.index);
  // For example, id 1104 opens the glitch page, writes index 1 and ends here in ReapplyGlitch.
  type.reapply(Settings(), source);
}

// Re-applies the level of a source value (1 channel 1, 0 channel 2, 2 external).
bool ReapplyLevelOf(int source) {
  CSettingArchive& s = Settings();
  switch (source) {
    case kSourceCh1:
      s.SetTriggerLevelHw(0, s.m_Channel1.m_nTriggerLevel);
      return true;
    case kSourceCh2:
      s.SetTriggerLevelHw(1, s.m_Channel2.m_nTriggerLevel);
      return true;
    case kSourceExternal:
      // Reading the position and setting it again leaves the value alone; the call is made for the
      // write to the hardware.
      s.SetTriggerLevelPosition(s.GetTriggerLevelPosition());
      return true;
    default:
      return false;
  }
}

}  // namespace

void ReapplyTriggerLevel(const char* where) {
  // The log entry carries the caller's name from where, but the line number of this statement.
  if (!ReapplyLevelOf(Settings().GetTriggerSource())) platform::LogException(QUORLIN_DEBUG_SOURCE, __LINE__, where);
}

// Unlike the type key, this neither opens a page nor writes the setting index; it rewrites the
// stored settings, source included. An unknown index writes nothing and returns false.
bool ReapplyTriggerTypeSettings(int index) {
  const auto it = std::find_if(std::begin(kTriggerTypes), std::end(kTriggerTypes),
                               [index](const TriggerTypeEntry& e) { return e.index == index; });
  if (it == std::end(kTriggerTypes)) return false;
  it->reapply(Settings(), true);
  return true;
}

// ===== Trigger settings and type keys

void CTriggerSetting::Action() {
  if (const TriggerTypeEntry* type = FindTriggerType(Settings().m_nTriggerType)) {
    // The type has not changed, so its source is not written again.
    ApplyTriggerType(*type, false);
  } else {
    LOG_EXCEPTION("CTriggerSetting::Action");
  }
  // The level comes last because ReapplyTriggerLevel asks for the current source, which depends on
  // what was applied before. It also runs after an unknown type was logged.
  ReapplyTriggerLevel("CTriggerSetting::Action");
}

void CTriggerType::Action() {
  const int id = static_cast<int>(SelectedId(*this));
  Settings().m_nTriggerType = id;
  if (const TriggerTypeEntry* type = FindTriggerType(id)) {
    // Each type keeps a source of its own, so changing the type has to write the source as well.
    ApplyTriggerType(*type, true);
  } else {
    LOG_EXCEPTION("CTriggerType::Action");
  }
  ReapplyTriggerLevel("CTriggerType::Action");
}

void CTriggerType::Update() { SelectById(static_cast<uint32_t>(Settings().m_nTriggerType)); }

// ===== Sweep

void CTriggerMode::Action() {
  CSettingArchive& s = Settings();
  // Auto-scale ends on any press of this key, even when the selected id turns out to be unknown
  // below.
  s.m_bAutoScaleActive = 0;
  s.m_bAutoScaleBusy = 0;
  s.SetAutoScaleTracking(0);
  const int choice = static_cast<int>(SelectedId(*this));
  if (choice != kSweepSingle && choice != kSweepAuto && choice != kSweepNormal) {
    LOG_EXCEPTION("CTriggerMode::Action");
    return;
  }
  // Update shows this saved choice and not the active trigger mode, so the key displays a
  // selection that is still waiting for RUN/STOP.
  s.m_nSavedTriggerMode = choice;
  // Stopped, Auto and Normal wait for the next RUN/STOP press.
  if (!s.m_bRunning && choice != kSweepSingle) return;
  s.SetTriggerMode(choice);
  if (choice != kSweepSingle) {
    s.m_nRunTriggerMode = s.GetTriggerMode();
    // Withdraws the restart flag that an earlier ArmSingle may have set, so it does not carry over
    // into Auto or Normal.
    GetHardware().m_bSingleRestart = 0;
    GetHardware().NotifySettingChanged();
    return;
  }
  ArmSingle();
}

bool AwaitAcquisitionStep(const char* line, DWORD timeoutMs, bool (*done)(int step)) {
  CHardware& hw = GetHardware();
  const int16_t start = hw.dAcquisitionStep;
  // A step that already satisfies the condition costs neither a wait nor a debug line.
  if (done(start)) return true;
  platform::DebugPrintf(line, static_cast<int>(start));
  int16_t reached = 0;
  return hw.dAcquisitionStep.Await(done, timeoutMs, reached);
}

namespace {

// The lambda converts to the plain function pointer of AwaitAcquisitionStep, which works only
// while it captures nothing.
template <typename Done>
bool AwaitStep(const char* line, Done done) {
  return AwaitAcquisitionStep(line, CTriggerMode::kArmingWaitMs, done);
}

// Both bounds are inclusive.
bool Within(int step, int low, int high) { return step >= low && step <= high; }

}  // namespace

// Stops the acquisition, waits for the sampling loop to leave its register programming,
// starts it again with cleared traces and waits until it has passed its arming step; then
// decides whether that arming already belongs to the Single sweep. Every wait is bounded:
// a sampling loop that does not move (stopped or stalled) ends the sequence with a line on
// the debug output and a plain re-programming request instead of the re-arm window.
void CTriggerMode::ArmSingle() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  // This must stay a named object: it lives until ArmSingle returns, whereas a temporary would be
  // destroyed on this line.
  const CHardware::SingleArmSetup arm(hw);
  // The flag covers the whole stop and restart sequence and is cleared near the end on both the
  // moving and the stalled path.
  s.m_bTriggerModeChanged = 1;
  s.SetRunStop(0);
  const char* const step1 = "> dAcquisitionStep1:%d\r\n";
  // Step 18, for example, passes the first wait at once and holds the second until the loop leaves
  // 17 to 20. If the first wait times out, the second is skipped.
  bool moving = AwaitStep(step1, [](int step) { return Within(step, 1, 24); }) &&
                AwaitStep(step1, [](int step) { return !Within(step, 17, 20); });
  // The restart does not depend on the waits, so a stalled sampling loop does not leave the run
  // state on stop.
  if (!s.m_bRunning) s.SetRunStop(1);
  hw.m_Overlay.ClearBuffers();
  // After an earlier timeout this wait is skipped too, so a stalled loop costs one timeout and not
  // three.
  moving = moving && AwaitStep(step1, [](int step) { return Within(step, 8, 24); });
  if (moving) {
    // The loop keeps moving, so the step is read once; the decision and the debug line then speak
    // of the same value, which may already be past the one the wait saw.
    const int step = hw.dAcquisitionStep;
    const bool zoom = s.GetAcquisitionMode() == kModeZoom;
    // Outside zoom, step 21 still counts as early and step 22 does not. In zoom the limit is 8, so
    // step 9 is late; below time base index 5 a step of 0 or less is accepted as well.
    const bool early = zoom ? (s.m_nTimeBaseIndex < 5 ? step <= 8 : Within(step, 1, 8)) : Within(step, 1, 21);
    if (early) {
      platform::DebugPrintf("> dAcquisitionStep2:%d\r\n", step);
      // Only an arming judged early sets the restart flag; the late branch asks for a refresh and
      // a re-programming instead.
      hw.m_bSingleRestart = 1;
    } else {
      platform::DebugPrintf("> dAcquisitionStep3:%d\r\n", step);
      hw.g_nForceRefresh = 0;
      hw.NotifySettingChanged();
    }
  } else {
    platform::DebugPrintf("> Single arming: sampling loop not moving (step %d)\r\n",
                          static_cast<int>(hw.dAcquisitionStep));
    hw.NotifySettingChanged();
  }
  hw.m_bKeyAdjusting = 0;
  s.m_bTriggerModeChanged = 0;
  hw.ForceTriggerPositionSetting();
  hw.NotifySettingChanged();
  // The timer starts on every path, including those that did not set the restart flag here.
  GetScopeView().SetTimer(kTimerRunStopSingle, kRunStopSingleMs);
}

void CTriggerMode::Update() { SelectById(static_cast<uint32_t>(Settings().m_nSavedTriggerMode)); }

// ===== Holdoff

void CTriggerHoldoff::KeyDown(int key) {
  if (!key_step::IsDirection(key)) return;
  CSettingArchive& s = Settings();
  const int64_t n = key_step::CountEvent(*this);
  const int64_t step = s.GetHoldoffStep(s.m_nTimeBaseIndex);
  const int64_t holdoff = s.m_nHoldoff;
  // The sum is formed in 64 bits so that a large count times step cannot overflow before the limit
  // applies. With step 10 and count 3, 999999990 rises to 1000000000, and 20 falls to 6, not to
  // -10. From 6 the next single step up gives 16, so values no longer sit on multiples of the
  // step.
  s.m_nHoldoff = static_cast<int32_t>(key == key_step::kCodeUp ? std::min<int64_t>(holdoff + n * step, kHoldoffMax)
                                                               : std::max<int64_t>(holdoff - n * step, kHoldoffMin));
  // The sampling thread takes the new holdoff at its next pass; no re-arm.
  s.m_bSettingChanged = 1;
  GetMenuManager().RedrawSoftKeyBar();
}

void CTriggerHoldoff::Update() { m_strValue = Settings().GetStringHoldoff(); }

// ===== Noise rejection

void CNoiseRejection::Action() {
  CSettingArchive& s = Settings();
  s.SetAutoScaleTracking(0);
  switch (SelectedId(*this)) {
    case 2232:
      s.m_bNoiseRejection = 1;
      break;
    case 2233:
      s.m_bNoiseRejection = 0;
      break;
    default:
      LOG_EXCEPTION("CNoiseRejection::Action");
      return;
  }
  // Reached only after a valid choice; an unknown id returns earlier without this write.
  s.SetHC595(1, 0);
}

void CNoiseRejection::Update() {
  switch (Settings().m_bNoiseRejection) {
    case 1:
      SelectById(2232);
      break;
    case 0:
      SelectById(2233);
      break;
    default:
      LOG_EXCEPTION("CNoiseRejection::Update");
      break;
  }
}

// ===== Key kinds shared by the type pages

void COptionSettingKey::Action() { m_apply(Settings(), static_cast<int16_t>(SelectedId(*this))); }

// The stored value is taken as an option id directly, unlike the coupling keys, which store a
// position in their table.
void COptionSettingKey::Update() { SelectById(static_cast<uint32_t>(m_stored(Settings()))); }

void CCouplingKey::Action() {
  const uint32_t id = SelectedId(*this);
  const auto it = std::find(std::begin(m_table.ids), std::end(m_table.ids), id);
  if (it == std::end(m_table.ids)) {
    platform::LogException(QUORLIN_DEBUG_SOURCE, __LINE__, (std::string(m_table.name) + "::Action").c_str());
    return;
  }
  // The position in the id table is the stored coupling: on the edge page id 1113 is stored as 2,
  // and Update turns 2 back into 1113. Reordering a table would therefore change the meaning of
  // stored settings.
  m_table.field(Settings()) = static_cast<int32_t>(it - std::begin(m_table.ids));
  Settings().SetHC595(1, 0);
}

void CCouplingKey::Update() {
  const int32_t coupling = m_table.field(Settings());
  // The range check must precede the table access below, since the stored value is used as an
  // array index.
  if (coupling < 0 || coupling > 4) {
    platform::LogException(QUORLIN_DEBUG_SOURCE, __LINE__, (std::string(m_table.name) + "::Update").c_str());
    return;
  }
  SelectById(m_table.ids[coupling]);
}

void CTriggerSourceKey::Action() {
  const uint32_t id = SelectedId(*this);
  int source = kSourceCh1;
  if (id == m_table.ids[0]) {
    source = kSourceCh1;
  } else if (id == m_table.ids[1]) {
    source = kSourceCh2;
  } else if (m_table.ids[2] != 0 && id == m_table.ids[2]) {
    // A third id of 0 marks a type without an external source; testing for it keeps a selected id
    // of 0 from being taken as external.
    source = kSourceExternal;
  } else {
    // An unknown id is logged but does not end the method: channel 1, set above, is applied.
    platform::LogException(QUORLIN_DEBUG_SOURCE, __LINE__, (std::string(m_table.name) + "::Action").c_str());
  }
  if (m_table.endsTracking) Settings().SetAutoScaleTracking(0);
  m_table.apply(Settings(), source);
  // The level belongs to the source, so the one stored for the new source is written after the
  // switch. The result can be ignored because source is one of the three known values here.
  if (m_table.reappliesLevel) ReapplyLevelOf(source);
}

void CTriggerSourceKey::Update() {
  CSettingArchive& s = Settings();
  s.m_nMenuCurrent = m_table.menuId;
  switch (m_table.stored(s)) {
    case kSourceCh1:
      SelectById(m_table.ids[0]);
      break;
    case kSourceCh2:
      SelectById(m_table.ids[1]);
      break;
    case kSourceExternal:
      // If the table offers no external option, the selection is left as it was.
      if (m_table.ids[2]) SelectById(m_table.ids[2]);
      break;
    default:
      break;
  }
}

// The line is passed in so that the log points at the failing method and not at this helper.
void CTriggerLevelKey::LogException(const char* method, int line) const {
  platform::LogException(QUORLIN_DEBUG_SOURCE, line, (std::string(m_szName) + "::" + method).c_str());
}

// Code 40 raises the level as the user sees it (measured from the source channel's ground
// marker), code 65 lowers it; a hold stops once at the ground level.
void CTriggerLevelKey::KeyDown(int key) {
  if (!key_step::IsDirection(key)) return;
  CSettingArchive& s = Settings();
  const int n = key_step::CountEvent(*this);
  // Tracking ends before the source is checked, so it also ends when the source is unknown and the
  // level stays put.
  s.SetAutoScaleTracking(0);
  const int source = m_source(s);
  if (source != kSourceCh1 && source != kSourceCh2 && source != kSourceExternal) {
    LogException("KeyDown", __LINE__);
    return;
  }
  const int up = key == key_step::kCodeUp ? n : -n;
  if (source == kSourceExternal) {
    // The shown level is the negated position.
    if (const auto x = key_step::MoveStoppingAtZero(*this, s.m_nTriggerLevelPosition, -up)) {
      // An empty result means no move, and the position is not written. Raising a position of -5
      // by 2 gives -7, shown as 7.
      s.SetTriggerLevelPosition(*x);
    }
  } else {
    const int channel = source == kSourceCh1 ? 0 : 1;
    const CChannel& record = channel == 0 ? s.m_Channel1 : s.m_Channel2;
    // The ground of a non-inverted channel is at level -P, of an inverted one at +P.
    const bool normal = record.m_bInvert == 0;
    const int ground = normal ? -record.m_nPosition : record.m_nPosition;
    const int level = record.m_nTriggerLevel;
    // The level is moved as a distance from ground, so that zero in the helper is the ground
    // marker. With P = 20, a normal channel at level -15 has distance 5, and up 3 gives 8, level
    // -12. Inverted, level 15 has distance -5, and up 3 gives -8, level 12: the sign flips because
    // the trace is upside down.
    if (const auto v = key_step::MoveStoppingAtZero(*this, level - ground, normal ? up : -up)) {
      s.SetTriggerLevelHw(channel, ground + *v);
    }
  }
  // The notice time and the redraw follow every accepted key, even when the hold at ground kept
  // the level unchanged.
  m_time = platform::GetLocalTime();
  s.SetTriggerLevelNoticeTime(m_time);
  GetMenuManager().RedrawSoftKeyBar();
}

void CTriggerLevelKey::Update() {
  const CSettingArchive& s = Settings();
  switch (m_source(s)) {
    case kSourceCh2:
      m_strValue = s.GetChannelTriggerLevelString(1);
      break;
    case kSourceCh1:
      m_strValue = s.GetChannelTriggerLevelString(0);
      break;
    case kSourceExternal:
      s.GetTriggerLevelString(m_strValue);
      break;
    default:
      // The previous text stays on the key when the source is unknown.
      LogException("Update", __LINE__);
      break;
  }
}

// ===== Edge page

namespace {

// The ids stand in the order channel 1, channel 2, external, which CTriggerSourceKey relies on.
// Both flags are set, so a press ends auto-scale tracking and writes the level of the new source.
const CTriggerSourceKey::Table kEdgeSource = {
    "CEdgeSource", {1107, 1108, 1109},
    [](CSettingArchive& s, int source) { s.SetEdgeTriggerSource(source); },
    [](const CSettingArchive& s) { return static_cast<int>(s.m_nEdgeTriggerSource); },
    9, true, true};

// The order fixes the stored values: 1111 is 0 and 2029 is 4.
const CCouplingKey::Table kEdgeCoupling = {
    "CEdgeCoupling", {1111, 1112, 1113, 1114, 2029}, [](CSettingArchive& s) -> int32_t& { return s.m_nEdgeCoupling; }};

}  // namespace

CEdgeSource::CEdgeSource() : CTriggerSourceKey(kEdgeSource) {}

CEdgeCoupling::CEdgeCoupling() : CCouplingKey(kEdgeCoupling) {}

void CEdgeCoupling::Action() {
  // The shared coupling key does not end tracking, and its table has no flag for it as the source
  // table has, so the edge page does it here.
  Settings().SetAutoScaleTracking(0);
  CCouplingKey::Action();
}

void CEdgeSlope::Action() {
  CSettingArchive& s = Settings();
  s.SetEdgeSlope(static_cast<int>(SelectedId(*this)));
  // The level setter picks the comparator words by the slope.
  s.SetTriggerLevelHw(0, s.m_Channel1.m_nTriggerLevel);
  // Both channels are rewritten whichever is the source, so a later source change finds levels
  // that match the slope.
  s.SetTriggerLevelHw(1, s.m_Channel2.m_nTriggerLevel);
  // In a running Auto sweep the traces are cleared twice: the second pass removes what arrived
  // during the 200 ms pause. The calling thread is blocked for that time.
  if (s.m_bRunning && s.GetTriggerMode() == kSweepAuto) {
    GetHardware().m_Overlay.ClearBuffers();
    platform::Sleep(200);
    GetHardware().m_Overlay.ClearBuffers();
  }
}

void CEdgeSlope::Update() { SelectById(static_cast<uint32_t>(Settings().GetEdgeSlope())); }

// The source is read at each key press and update, so the key follows a change of the edge source
// without being told.
CEdgeTriggerLevel::CEdgeTriggerLevel()
    : CTriggerLevelKey([](const CSettingArchive& s) { return static_cast<int>(s.m_nEdgeTriggerSource); },
                       "CEdgeTriggerLevel") {}
