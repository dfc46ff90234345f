/*
 * Turns soft-key presses on the measure pages into settings, scope-view readouts and page changes.
 * The source key stores its pick in m_nMeasureSource, and its Update derives the first source of
 * the pair from it and corrects the second. The add key combines these with its own option to
 * create a readout, then copies the readouts back into the settings. Update methods also repair
 * settings that no longer fit the shown channels and the analyser, so they do more than redraw a
 * key.
 */
#include "menu/ButtonActionMeasure.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>

#include "measure/MeasureReadout.h"
#include "measure/Measurement.h"
#include "menu/ButtonActionCursor.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

// Sources have two numberings: these indexes go into m_nMeasureSource, while the ids 1388 to 1390
// below go into m_nMeasureSource1 and m_nMeasureSource2. Index 1 and id 1389 both mean channel 2.
constexpr int kSourceCh1 = 0;
constexpr int kSourceCh2 = 1;
constexpr int kSourceAnalyzer = 2;
constexpr int kSourceNone = 3;
constexpr int kFFTMode = 2;
constexpr int32_t kTMax = 1037;
constexpr int kKeyMeasure = 55;  // soft key F3
constexpr int16_t kEmptySlot = 3;
constexpr int16_t kLoggerChannelNone = 2163;

constexpr int32_t kCh1 = 1388;
constexpr int32_t kCh2 = 1389;
constexpr int32_t kAnalyzer = 1390;

// The measurement options in the order of the keys, with their result indexes.
struct Measure {
  uint32_t id;
  int32_t result;
};
// A table is needed because results do not follow from the ids: 1032 gives 3, but 1033 gives 2.
// Result 0 must stay unused, as it means an unknown id here and an empty readout in ReadReadouts.
constexpr Measure kMeasures[] = {
    {1031, 1},  {1032, 3},  {1033, 2},  {1034, 4},  {1035, 5},  {1407, 6},  {1408, 7},  {1036, 8},
    {1037, 9},  {1038, 10}, {1039, 11}, {1040, 12}, {1041, 13}, {1042, 14}, {1043, 15}, {1044, 16},
    {1045, 17}, {1046, 18}, {1047, 19}, {1048, 20}, {1049, 21}, {1050, 22}, {1051, 23}, {1052, 24},
    {1053, 25}, {1054, 26}, {2031, 27}, {2032, 28}, {2033, 29}, {2034, 30},
};

// The results an FFT trace provides: T-Max, T-Min, Avg, Max, Min, PkPk and the power.
bool FFTProvides(int32_t result) {
  static constexpr int32_t kResults[] = {9, 10, 14, 18, 19, 21, 27, 28, 29, 30};
  return std::find(std::begin(kResults), std::end(kResults), result) != std::end(kResults);
}

// The power and RMS ranges repeat rows of kMeasures, such as 2031 to 2034 for results 27 to 30,
// and must change with it.
bool IsPowerResult(int32_t result) { return result >= 27 && result <= 30; }
bool IsPowerMeasure(int32_t id) { return id >= 2031 && id <= 2034; }
bool IsRmsResult(int32_t result) { return result == 25 || result == 26; }

bool IsXYDisplay(const CSettingArchive& s) { return s.GetAcquisitionMode() == 114 && s.m_nXYMode == 116; }
bool AnalyzerOn(const CSettingArchive& s) { return s.m_nMathMode == 1 || s.m_nMathMode == 2; }

// The readouts of the scope view, slot by slot (an empty slot has no value).
struct ReadoutSlot {
  int16_t channel, source;
  int32_t result;
};
using Readouts = std::array<std::optional<ReadoutSlot>, 4>;

// Copies the values while holding the lock, so callers can work on the result without it and
// without keeping readout pointers. Slot positions are preserved, with gaps left empty.
Readouts ReadReadouts() {
  CScopeView& view = GetScopeView();
  std::lock_guard lock(view.m_csReadouts);
  Readouts slots;
  for (size_t i = 0; i < slots.size(); ++i)
    if (const CMeasureReadout* r = view.m_pReadout[i]; r && r->m_nResultIndex != 0)
      slots[i] = ReadoutSlot{r->m_nSourceTable, r->m_nOtherSource, r->m_nResultIndex};
  return slots;
}

// The markers (and the cursors with them) follow the last readout: off for the two RMS
// results, on for any other. Nothing without a readout.
void MarkersFollowLastReadout(CSettingArchive& s, const Readouts& slots) {
  // Last means the highest occupied slot, not the newest readout. With result 25 in slot 0 and 9
  // in slot 2, both flags become 1; with the two swapped they become 0.
  const auto last = std::find_if(slots.rbegin(), slots.rend(), [](const auto& slot) { return slot.has_value(); });
  if (last == slots.rend()) return;
  const int32_t on = IsRmsResult((*last)->result) ? 0 : 1;
  s.m_bMeasureOn = on;
  s.m_bCursorReadout = on;
}

// ---- Two sources

// What the shown channels and the analyser allow for the pair of sources.
enum class Situation { BothFFT, BothMath, BothOff, OnlyCh1Analyzer, OnlyCh2Analyzer, Other };

// With both channels shown the math mode decides, and any value but 1 or 2 counts as off. A single
// channel forms a pair only with the analyser on; otherwise the result is Other and callers fall
// back to fixed sources.
Situation PairSituation(const CSettingArchive& s) {
  const bool ch1 = s.m_Channel1.m_bShow != 0, ch2 = s.m_Channel2.m_bShow != 0;
  if (ch1 && ch2) return s.m_nMathMode == 2 ? Situation::BothFFT : s.m_nMathMode == 1 ? Situation::BothMath : Situation::BothOff;
  if (AnalyzerOn(s) && ch1 && !ch2) return Situation::OnlyCh1Analyzer;
  if (AnalyzerOn(s) && ch2 && !ch1) return Situation::OnlyCh2Analyzer;
  return Situation::Other;
}

bool IsPair(const CSettingArchive& s, int32_t a, int32_t b) {
  return (s.m_nMeasureSource1 == a && s.m_nMeasureSource2 == b) || (s.m_nMeasureSource1 == b && s.m_nMeasureSource2 == a);
}

// Source 2 moved to what the shown channels and the analyser allow; keepChannelPair
// keeps a pair of the two channels while the analyser is off.
void CorrectSecondSource(CSettingArchive& s, bool keepChannelPair) {
  int32_t& s2 = s.m_nMeasureSource2;
  switch (PairSituation(s)) {
    case Situation::BothFFT:
    case Situation::BothMath: return;
    case Situation::OnlyCh1Analyzer:
      if (!IsPair(s, kCh1, kAnalyzer)) s2 = kAnalyzer;
      return;
    case Situation::OnlyCh2Analyzer:
      if (!IsPair(s, kCh2, kAnalyzer)) s2 = kAnalyzer;
      return;
    case Situation::BothOff:
      if (!keepChannelPair || !IsPair(s, kCh1, kCh2)) s2 = kCh2;
      return;
    case Situation::Other: s2 = kCh2; return;
  }
}

// Assigns c to mine (this key's source) and keeps the pair within what is allowed.
void AssignSource(CSettingArchive& s, int32_t& mine, int32_t& other, int32_t c) {
  const Situation situation = PairSituation(s);
  // No pair can be formed, so the chosen option is ignored and both fields get fixed values,
  // whichever key called.
  if (situation == Situation::Other) {
    s.m_nMeasureSource1 = kCh1, s.m_nMeasureSource2 = kCh2;
    return;
  }
  // If the other key holds 1389 and 1389 is chosen, mine becomes 1390; a clash on 1390 wraps round
  // to 1388.
  if (situation == Situation::BothMath) {
    // Three sources: the other key's source is skipped, in the order 1388, 1389, 1390.
    mine = other == c ? (c == kAnalyzer ? kCh1 : c + 1) : c;
    return;
  }
  // Two sources a before b.
  const bool analyzerPair = situation == Situation::OnlyCh1Analyzer || situation == Situation::OnlyCh2Analyzer;
  const int32_t a = situation == Situation::OnlyCh2Analyzer ? kCh2 : kCh1;
  const int32_t b = analyzerPair ? kAnalyzer : kCh2;
  // Choosing the source the other key holds swaps the two: with a 1388 and b 1389, choosing 1389
  // while other is 1389 gives mine 1389 and other 1388.
  if (c == a || c == b) {
    if (other == c) other = c == a ? b : a;
    mine = c;
  } else if (other == b) {
    // The option lies outside the pair, so the sources trade places: with a 1389, b 1390 and other
    // 1390, choosing 1388 gives mine 1390 and other 1389.
    mine = b, other = a;
  } else {
    mine = a, other = b;
  }
}

// ---- Power probes

struct ProbeValue {
  int16_t id;
  int32_t value;
};
// The decade entries must stay first in both tables, because CMeasurePowerVoltAmp::Update searches
// only the first four.
constexpr ProbeValue kVoltProbes[] = {{1503, 1}, {1504, 10}, {1505, 100}, {1506, 1000}, {1272, 20}, {1273, 200}};
constexpr ProbeValue kSensitivities[] = {{1509, 1}, {1510, 10}, {1511, 100}, {1512, 1000}, {1274, 20}, {1275, 200}};

// The probe value of id among the first count entries of a table.
std::optional<int32_t> ProbeFor(const ProbeValue* table, size_t count, int32_t id) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].id == id) return table[i].value;
  return std::nullopt;
}

// Channel 0 or 1 that carries the voltage; the current channel is the other one.
int VoltageChannel(const CSettingArchive& s) { return s.m_nPowerVoltAmp == 1500 ? 0 : 1; }

// Stores the option id of key in field and sets the channel's probe value from table;
// an id the table does not list is logged under where and changes nothing.
void StoreProbe(const CScopeButton& key, int16_t& field, const ProbeValue (&table)[6], int channel, const char* where) {
  const auto id = static_cast<int32_t>(option_key::Current(key));
  const std::optional<int32_t> value = ProbeFor(table, std::size(table), id);
  if (!value) {
    LOG_EXCEPTION(where);
    return;
  }
  // Reached only with a listed id, so the setting and the channel change together: voltage probe
  // 1505 is stored and sets the channel to 100.
  field = static_cast<int16_t>(id);
  GetSettingArchive().SetChannelProbeValue(channel, *value);
}

void OpenMeasurePage() {
  CMenuManager& menu = GetMenuManager();
  menu.PressButton(menu.GetPage(MenuPage::Measure), 0);
}

}  // namespace

int32_t MeasureResultIndex(uint32_t id) {
  for (const Measure& m : kMeasures)
    if (m.id == id) return m.result;
  return 0;
}

// ===== Source key

void CMeasureSource::Action() {
  CSettingArchive& s = GetSettingArchive();
  const bool ch1 = s.m_Channel1.m_bShow != 0, ch2 = s.m_Channel2.m_bShow != 0, analyzer = AnalyzerOn(s);
  // The sources in the order the option reached tries them.
  struct Order {
    uint32_t option;
    int sources[3];
  };
  // Each row starts with the option's own source and goes round the others, so unusable ones are
  // skipped. With only channel 2 shown and the analyser off, option 1029 tries 2, then 0, and
  // settles on 1.
  static constexpr Order kOrders[] = {
      {1027, {kSourceCh1, kSourceCh2, kSourceAnalyzer}},
      {1028, {kSourceCh2, kSourceAnalyzer, kSourceCh1}},
      {1029, {kSourceAnalyzer, kSourceCh1, kSourceCh2}},
      {2130, {kSourceCh1, kSourceCh2, kSourceAnalyzer}},
  };
  const uint32_t option = option_key::Current(*this);
  const auto order = std::find_if(std::begin(kOrders), std::end(kOrders), [&](const Order& o) { return o.option == option; });
  if (order == std::end(kOrders)) {
    LOG_EXCEPTION("CMeasureSource::Action");
    return;
  }
  const auto usable = [&](int source) { return source == kSourceCh1 ? ch1 : source == kSourceCh2 ? ch2 : analyzer; };
  const int* found = std::find_if(std::begin(order->sources), std::end(order->sources), usable);
  const int source = found == std::end(order->sources) ? kSourceNone : *found;
  s.SetMeasureSource(source);
  if (source != kSourceAnalyzer || s.m_nMathMode != kFFTMode) return;
  // An FFT trace offers its own measurements: T-Max is chosen.
  GetPopupManager().m_pMeasurement->SelectMeasure(kTMax);
  if (m_pSelectButton) m_pSelectButton->Update();
  if (option != 2130) s.m_nMeasureSelect = 0;
  s.m_nMeasureKind = kTMax;
}

void CMeasureSource::Update() {
  CSettingArchive& s = GetSettingArchive();
  static constexpr uint32_t kOptions[] = {1027, 1028, 1029, 2130};
  static constexpr int32_t kFirstSources[] = {kCh1, kCh2, kAnalyzer, kCh1};
  const int source = s.m_nMeasureSource;
  // The check guards both array lookups; a value outside 0 to 3 leaves the option and source 1
  // alone, but source 2 is still corrected.
  if (source >= kSourceCh1 && source <= kSourceNone) {
    SelectById(kOptions[source]);
    s.m_nMeasureSource1 = kFirstSources[source];
    if (source == kSourceAnalyzer && s.m_nMathMode == kFFTMode) s.m_nMeasureSelect = 0;
  }
  CorrectSecondSource(s, false);
  s.m_nMenuCurrent = 21;
}

// ===== Selection key

void CMeasureSelect::Action() {
  option_key::StepBack(*this);
  if (option_key::PopupVisible()) {
    GetPopupManager().Close();
    return;
  }
  GetPopupManager().Show(IDD_MEASUREMENT);
  Update();
}

void CMeasureSelect::Update() {
  if (m_pPartner) m_pPartner->SelectById(option_key::Current(*this));
}

// ===== Add key

void CMeasureAdd::Action() {
  CSettingArchive& s = GetSettingArchive();
  GetMeasurement().m_nLastMarkerSlot = -1;
  option_key::StepBack(*this);
  // Must be read after StepBack, or the option reached by the press would be added instead of the
  // selected one.
  const uint32_t id = option_key::Current(*this);
  const int32_t result = MeasureResultIndex(id);
  // Power needs one voltage and one current channel. Equal units are replaced by 0 for channel 1
  // and 1 for channel 2; differing units stay, whichever way round.
  if (IsPowerMeasure(static_cast<int32_t>(id)) && s.m_Channel1.m_nProbeUnit == s.m_Channel2.m_nProbeUnit) {
    s.SetChannelProbeUnit(0, 0);
    s.SetChannelProbeUnit(1, 1);
  }
  if (result != 0) {
    const bool fftSource = s.m_nMeasureSource == kSourceAnalyzer && s.m_nMathMode == kFFTMode;
    // On an FFT source, option 1037 gives result 9 and creates a readout, while 1031 gives 1 and
    // does not. The slots are rewritten and the page opened either way.
    if (!fftSource || FFTProvides(result))
      GetScopeView().CreateMeasureReadout(s.m_nMeasureSource, static_cast<int16_t>(s.m_nMeasureSource2), result, 0);
    if (!IsXYDisplay(s)) MarkersFollowLastReadout(s, ReadReadouts());
  }
  // Read again after the creation, so that the power flag and the slots include the new readout.
  const Readouts slots = ReadReadouts();
  m_bPowerReadout = std::any_of(slots.begin(), slots.end(), [](const auto& r) { return r && IsPowerResult(r->result); });
  OpenMeasurePage();
  for (int i = 0; i < 4; ++i) {
    const auto& r = slots[static_cast<size_t>(i)];
    if (r) s.SetMeasureSlot(i, r->channel, r->source, static_cast<int16_t>(r->result));
    else s.SetMeasureSlot(i, kEmptySlot, 0, 0);
  }
  g_pActiveButton = this;
}

void CMeasureAdd::KeyDown(int key) {
  if (key == kKeyMeasure) OpenMeasurePage();
}

void CMeasureAdd::Update() {
  CSettingArchive& s = GetSettingArchive();
  const Readouts slots = ReadReadouts();
  m_bAnyReadout = std::any_of(slots.begin(), slots.end(), [](const auto& r) { return r.has_value(); });
  // The flag is refreshed before this return, so it stays current in XY display too, where the
  // marker settings are left alone.
  if (!m_bAnyReadout || IsXYDisplay(s)) return;
  MarkersFollowLastReadout(s, slots);
}

// ===== Setting key

void CMeasureSettingKey::Update() { SelectById(IsPowerMeasure(GetSettingArchive().m_nMeasureKind) ? 2035 : 1393); }

void CMeasureSettingKey::Action() {
  CMenuManager& menu = GetMenuManager();
  const bool power = IsPowerMeasure(GetSettingArchive().m_nMeasureKind);
  menu.PressButton(menu.GetPage(power ? MenuPage::MeasurePower : MenuPage::MeasureSources), 0);
}

// ===== Clear key

void CMeasureClear::Action() {
  CSettingArchive& s = GetSettingArchive();
  s.m_nMarkerTimeKind = 0;
  s.m_nMarkerLevelKind = 6;
  GetScopeView().DeleteMeasureReadouts();
  s.m_nMeasureDialogPage = 0;
  s.m_nScopeLoggerItemCount = 0;
  s.ClearMeasureSlots();
  GetMeasurement().m_nLastMarkerSlot = -1;
  // Cleared directly, because MarkersFollowLastReadout changes nothing once no readout is left.
  s.m_bCursorReadout = 0;
  s.m_bMeasureOn = 0;
  s.m_nScopeLoggerStatistic = kLoggerChannelNone;
  for (int i = 0; i < 4; ++i) s.SetMeasureSlot(i, kEmptySlot, 0, 0);
}

// ===== Power page

void CMeasurePowerVoltAmp::Action() {
  GetSettingArchive().m_nPowerVoltAmp = static_cast<int16_t>(option_key::Current(*this));
}

void CMeasurePowerVoltAmp::Update() {
  CSettingArchive& s = GetSettingArchive();
  SelectById(static_cast<uint32_t>(s.m_nPowerVoltAmp));
  // Action only stores the choice; units and probe values move between the channels here. With
  // 1500, probe 1504 and sensitivity 1511, channel 0 gets unit 0 and value 10, channel 1 unit 1
  // and value 100.
  const int volt = VoltageChannel(s), current = 1 - volt;
  s.SetChannelProbeUnit(volt, 0);
  s.SetChannelProbeUnit(current, 1);
  // Here only the four decade probes and sensitivities are followed.
  const auto follow = [&](const ProbeValue(&table)[6], int16_t id, int channel) {
    if (const std::optional<int32_t> value = ProbeFor(table, 4, id)) s.SetChannelProbeValue(channel, *value);
    else LOG_EXCEPTION("CMeasurePowerVoltAmp::Update");
  };
  follow(kVoltProbes, s.m_nPowerVoltProbe, volt);
  follow(kSensitivities, s.m_nPowerSensitivity, current);
}

void CMeasurePowerVoltProbe::Action() {
  CSettingArchive& s = GetSettingArchive();
  StoreProbe(*this, s.m_nPowerVoltProbe, kVoltProbes, VoltageChannel(s), "CMeasurePowerVoltProbe::Action");
}

void CMeasurePowerVoltProbe::Update() { SelectById(static_cast<uint32_t>(GetSettingArchive().m_nPowerVoltProbe)); }

void CMeasureSensitivity::Action() {
  CSettingArchive& s = GetSettingArchive();
  StoreProbe(*this, s.m_nPowerSensitivity, kSensitivities, 1 - VoltageChannel(s), "CMeasureSensitivity::Action");
}

void CMeasureSensitivity::Update() { SelectById(static_cast<uint32_t>(GetSettingArchive().m_nPowerSensitivity)); }

// ===== Two-source page

void CMeasureSource1::Action() {
  CSettingArchive& s = GetSettingArchive();
  // CMeasureSource2 passes the two fields the other way round, so one routine serves both keys,
  // and a press here can change source 2 as well.
  AssignSource(s, s.m_nMeasureSource1, s.m_nMeasureSource2, static_cast<int32_t>(option_key::Current(*this)));
}

void CMeasureSource1::Update() {
  CSettingArchive& s = GetSettingArchive();
  int32_t& s1 = s.m_nMeasureSource1;
  int32_t& s2 = s.m_nMeasureSource2;
  switch (PairSituation(s)) {
    case Situation::BothFFT:
    case Situation::BothOff:
      // A swapped pair is kept. Otherwise 1389 twice becomes 1388 and 1389 through source 1, and
      // 1388 twice becomes the same through source 2.
      if (IsPair(s, kCh1, kCh2)) break;
      if (s1 != kCh1) s1 = kCh1;
      else s2 = kCh2;
      break;
    case Situation::BothMath:
      if (s1 == s2) s2 = s1 == kCh1 ? kCh2 : kCh1;
      break;
    case Situation::OnlyCh1Analyzer:
      // Equal sources are split by changing source 2: 1388 twice becomes 1388 and 1390, and 1390
      // twice becomes 1390 and 1388.
      if (!IsPair(s, kCh1, kAnalyzer)) s2 = s1 != kCh1 ? kCh1 : kAnalyzer;
      break;
    case Situation::OnlyCh2Analyzer:
      if (!IsPair(s, kCh2, kAnalyzer)) s2 = s1 != kCh2 ? kCh2 : kAnalyzer;
      break;
    case Situation::Other: s1 = kCh1; break;
  }
  // Runs after the correction, so the single-source setting follows the final source 1; 1390
  // becomes index 2.
  s.SetMeasureSource(s1 == kCh1 ? kSourceCh1 : s1 == kCh2 ? kSourceCh2 : kSourceAnalyzer);
  SelectById(static_cast<uint32_t>(s1));
}

void CMeasureSource2::Action() {
  CSettingArchive& s = GetSettingArchive();
  AssignSource(s, s.m_nMeasureSource2, s.m_nMeasureSource1, static_cast<int32_t>(option_key::Current(*this)));
}

void CMeasureSource2::Update() {
  CSettingArchive& s = GetSettingArchive();
  // Passing true keeps source 1 at 1389 with source 2 at 1388; with false, a refresh would set
  // source 2 back to 1389 and undo the swap.
  CorrectSecondSource(s, true);
  SelectById(static_cast<uint32_t>(s.m_nMeasureSource2));
}
