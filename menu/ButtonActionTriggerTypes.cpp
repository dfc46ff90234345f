// The keys of the glitch, TV, Nth-edge, CAN and LIN trigger pages and their "more" pages.
#include <algorithm>
#include <cstdint>
#include <string>

#include "menu/ButtonActionTrigger.h"
#include "menu/MenuManager.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

using key_step::SelectedId;

CSettingArchive& Settings() { return GetSettingArchive(); }

// The stored fields have different integer widths, such as the int16_t trigger-on fields, and the
// keys' Stored callbacks return int, so each callback widens its field here.
template <typename Field>
int StoredId(const Field& field) {
  return static_cast<int>(field);
}

// ----- Source keys

const CTriggerSourceKey::Table kGlitchSource = {
    "CGlitchSource", {1122, 1123, 1124},
    [](CSettingArchive& s, int source) { s.SetGlitchTriggerSource(source); },
    [](const CSettingArchive& s) { return StoredId(s.m_nGlitchTriggerSource); }, 10, true, false};
// The third id is 0 because this source key offers no external input. The first flag is false, so
// a new TV source does not cause its trigger level to be written again, unlike the other four
// tables here.
const CTriggerSourceKey::Table kTVSource = {
    "CTVSource", {1139, 1140, 0},
    [](CSettingArchive& s, int source) { s.SetTVTriggerSource(source); },
    [](const CSettingArchive& s) { return StoredId(s.m_nTVTriggerSource); }, 12, false, false};
const CTriggerSourceKey::Table kNthEdgeSource = {
    "CNthEdgeSource", {2004, 2005, 0},
    [](CSettingArchive& s, int source) { s.SetNthEdgeTriggerSource(source); },
    [](const CSettingArchive& s) { return StoredId(s.m_nNthEdgeTriggerSource); }, 13, true, false};
// All three sources are offered, so the stored source can be the external input as well as a
// channel. The level is written again after a change because the level belongs to the source.
const CTriggerSourceKey::Table kCANSource = {
    "CCANSource", {1429, 1430, 2172},
    [](CSettingArchive& s, int source) { s.SetCANTriggerSource(source); },
    [](const CSettingArchive& s) { return StoredId(s.m_nCANTriggerSource); }, 29, true, false};
const CTriggerSourceKey::Table kLINSource = {
    "CLINSource", {1435, 1436, 1464},
    [](CSettingArchive& s, int source) { s.SetLINTriggerSource(source); },
    [](const CSettingArchive& s) { return StoredId(s.m_nLINTriggerSource); }, 30, true, false};

// The accessor returns a reference, so the coupling key can both read and write the field through
// this one entry. The ids are indexed by coupling, so coupling 2 selects 1133; their order must
// match the stored numbering.
const CCouplingKey::Table kGlitchCoupling = {
    "CGlitchCoupling", {1131, 1132, 1133, 1134, 2030}, [](CSettingArchive& s) -> int32_t& { return s.m_nGlitchCoupling; }};

// ----- Widths (5 ns units)

constexpr uint32_t kWidthMax = 2000000000;
constexpr int kQualifierMax = 1332, kQualifierBetween = 1333, kQualifierOutside = 1334;

// Only these two qualifiers compare the pulse with both limits, so only they need the minimum and
// maximum kept apart. With any other qualifier, stepping one width leaves the other as it is.
bool UsesBothWidths(int qualifier) { return qualifier == kQualifierBetween || qualifier == kQualifierOutside; }

// ----- TV modes

constexpr int kTVGeneral = 1145, kTV720p = 2117, kTV1080p = 2118, kTV1080i = 2119, kTV480p = 2121;

// One row replaces the stored mode "from" by the mode "to". A mode without a row follows the order
// of the key's own options instead.
struct ModeStep {
  int from, to;
};
constexpr ModeStep kGeneralSteps[] = {{1150, 2122}, {2123, 1147}};
// This is a closed cycle, 1151 to 1152 to 2124 and back to 1151, so once the stored mode is one of
// the three the key's own option order no longer decides.
constexpr ModeStep kProgressiveSteps[] = {{1151, 1152}, {1152, 2124}, {2124, 1151}};
// The cycle is open here: 2124 leads to 1147, which has no row, so the next press takes the option
// the key advanced to. 1148 then leads back to 1151.
constexpr ModeStep kInterlacedHdSteps[] = {{1151, 1152}, {1152, 2124}, {2124, 1147}, {1148, 1151}};
constexpr ModeStep kStandardSteps[] = {{1151, 1152}, {1152, 1147}};

// The array is taken by reference so that its length is deduced and tables of different sizes can
// share the search. Zero means "no row", so 0 can never be used as a mode id in a table.
template <size_t N>
int FindStep(const ModeStep (&steps)[N], int mode) {
  for (const ModeStep& step : steps) {
    if (step.from == mode) return step.to;
  }
  return 0;
}

}  // namespace

// ===== Source, coupling and level keys

CGlitchSource::CGlitchSource() : CTriggerSourceKey(kGlitchSource) {}
// The base class keeps a reference to the table, not a copy. The table must therefore outlive the
// key, which the namespace-scope constants do.
CTVSource::CTVSource() : CTriggerSourceKey(kTVSource) {}
CNthEdgeSource::CNthEdgeSource() : CTriggerSourceKey(kNthEdgeSource) {}
CCANSource::CCANSource() : CTriggerSourceKey(kCANSource) {}
CLINSource::CLINSource() : CTriggerSourceKey(kLINSource) {}

CGlitchCoupling::CGlitchCoupling() : CCouplingKey(kGlitchCoupling) {}

// The callback reads the source from the settings on each call, so the level key follows a source
// change without being told. It must stay free of captures, because the base class stores it as a
// plain function pointer.
CGlitchTriggerLevel::CGlitchTriggerLevel()
    : CTriggerLevelKey([](const CSettingArchive& s) { return StoredId(s.m_nGlitchTriggerSource); },
                       "CGlitchTriggerLevel") {}
CNthEdgeTriggerLevel::CNthEdgeTriggerLevel()
    : CTriggerLevelKey([](const CSettingArchive& s) { return StoredId(s.m_nNthEdgeTriggerSource); },
                       "CNthEdgeTriggerLevel") {}
CCANTriggerLevel::CCANTriggerLevel()
    : CTriggerLevelKey([](const CSettingArchive& s) { return StoredId(s.m_nCANTriggerSource); }, "CCANTriggerLevel") {}
CLINTriggerLevel::CLINTriggerLevel()
    : CTriggerLevelKey([](const CSettingArchive& s) { return StoredId(s.m_nLINTriggerSource); }, "CLINTriggerLevel") {}

// ===== Keys that hand the option id to a setter

CGlitchPolarity::CGlitchPolarity()
    : COptionSettingKey([](CSettingArchive& s, int id) { s.SetGlitchTriggerPolarity(id); },
                        [](const CSettingArchive& s) { return StoredId(s.m_nGlitchTriggerPolarity); }) {}

// The widths of the new qualifier go to the FPGA with it.
CGlitchQualifier::CGlitchQualifier()
    : COptionSettingKey(
          [](CSettingArchive& s, int id) {
            // The qualifier has to be set first. The two widths are then read back and passed
            // through their own setters, so that they are written under the new qualifier.
            s.SetGlitchTriggerQualifier(id);
            s.SetGlitchTriggerQualifierMin(static_cast<DWORD>(s.GetGlitchTriggerQualifierMin()));
            s.SetGlitchTriggerQualifierMax(static_cast<DWORD>(s.GetGlitchTriggerQualifierMax()));
          },
          [](const CSettingArchive& s) { return StoredId(s.m_nGlitchTriggerQualifier); }) {}

// The mode and the line of the new standard go to the FPGA with it.
CTVStandard::CTVStandard()
    : COptionSettingKey(
          [](CSettingArchive& s, int id) {
            // The standard comes first because the mode and line are fetched after it. Moving
            // either getter above this call would send values that belong to the previous
            // standard.
            s.SetTVTriggerStandard(id);
            s.SetTVTriggerMode(s.GetTVTriggerMode());
            s.SetTVTriggerCustomLine(s.GetTVTriggerCustomLine());
          },
          [](const CSettingArchive& s) { return StoredId(s.m_nTVTriggerStandard); }) {}

CNthEdgeSlope::CNthEdgeSlope()
    : COptionSettingKey(
          [](CSettingArchive& s, int id) {
            s.SetNthEdgeSlope(id);
            // The status bar is refreshed after the setter, so that it is drawn with the new slope
            // already stored.
            GetScopeView().UpdateStatusBar();
          },
          [](const CSettingArchive& s) { return StoredId(s.m_nNthEdgeSlope); }) {}

CCANSignal::CCANSignal()
    : COptionSettingKey([](CSettingArchive& s, int id) { s.SetCANSignal(id); },
                        [](const CSettingArchive& s) { return StoredId(s.m_nCANSignal); }) {}
CCANBaud::CCANBaud()
    : COptionSettingKey([](CSettingArchive& s, int id) { s.SetCANMoreBaud(id); },
                        [](const CSettingArchive& s) { return StoredId(s.m_nCANBaud); }) {}
CCANSamplePoint::CCANSamplePoint()
    : COptionSettingKey([](CSettingArchive& s, int id) { s.SetCANMoreSmplPt(id); },
                        [](const CSettingArchive& s) { return StoredId(s.m_nCANSamplePoint); }) {}
CCANStandard::CCANStandard()
    : COptionSettingKey([](CSettingArchive& s, int id) { s.SetCANMoreStandard(id); },
                        [](const CSettingArchive& s) { return StoredId(s.m_nCANStandard); }) {}
// The id goes straight into the record and no setter is called, so pressing this key does not
// itself write a register. The field is 16 bits wide, hence the cast.
CCANTrigger::CCANTrigger()
    : COptionSettingKey([](CSettingArchive& s, int id) { s.m_nCANTriggerOn = static_cast<int16_t>(id); },
                        [](const CSettingArchive& s) { return StoredId(s.m_nCANTriggerOn); }) {}
CLINSyncBreak::CLINSyncBreak()
    : COptionSettingKey([](CSettingArchive& s, int id) { s.SetLINSync(id); },
                        [](const CSettingArchive& s) { return StoredId(s.m_nLINSync); }) {}
CLINBaud::CLINBaud()
    : COptionSettingKey([](CSettingArchive& s, int id) { s.SetLINMoreBaud(id); },
                        [](const CSettingArchive& s) { return StoredId(s.m_nLINBaud); }) {}
CLINSamplePoint::CLINSamplePoint()
    : COptionSettingKey([](CSettingArchive& s, int id) { s.SetLINMoreSmplPt(id); },
                        [](const CSettingArchive& s) { return StoredId(s.m_nLINSamplePoint); }) {}
CLINStandard::CLINStandard()
    : COptionSettingKey([](CSettingArchive& s, int id) { s.SetLINMoreStandard(id); },
                        [](const CSettingArchive& s) { return StoredId(s.m_nLINStandard); }) {}
// As with the CAN trigger key, the choice is only stored in the record, with no setter call.
CLINTrigger::CLINTrigger()
    : COptionSettingKey([](CSettingArchive& s, int id) { s.m_nLINTriggerOn = static_cast<int16_t>(id); },
                        [](const CSettingArchive& s) { return StoredId(s.m_nLINTriggerOn); }) {}

// ===== TV mode and line

int CTVMode::Successor(int standard, int mode) {
  // The same mode can lead to different places depending on the standard: 2124 goes to 1151 for
  // 720p but to 1147 for 1080i. Standards without a case of their own share the short table, where
  // 1152 goes to 1147.
  switch (standard) {
    case kTVGeneral:
      return FindStep(kGeneralSteps, mode);
    case kTV720p:
    case kTV1080p:
    case kTV480p:
      return FindStep(kProgressiveSteps, mode);
    case kTV1080i:
      return FindStep(kInterlacedHdSteps, mode);
    default:
      return FindStep(kStandardSteps, mode);
  }
}

void CTVMode::Action() {
  CSettingArchive& s = Settings();
  // The successor is looked up from the stored mode, not from the option now selected, so it must
  // be computed before the setter overwrites that mode. For example, 1080i with stored mode 1152
  // gives 2124, whatever option the press reached.
  const int successor = Successor(s.m_nTVTriggerStandard, s.GetTVTriggerMode());
  s.SetTVTriggerMode(successor ? successor : static_cast<int>(SelectedId(*this)));
  // The line is read back and written again after the mode, so that it is set under the new mode.
  s.SetTVTriggerCustomLine(s.GetTVTriggerCustomLine());
}

void CTVMode::Update() { SelectById(static_cast<uint32_t>(Settings().GetTVTriggerMode())); }

void CTVCustomLine::KeyDown(int key) {
  // Other keys leave before CountEvent runs, so they do not add to the repeat count that sets the
  // size of the move.
  if (!key_step::IsDirection(key)) return;
  CSettingArchive& s = Settings();
  const int n = key_step::CountEvent(*this);
  const int line = s.GetTVTriggerCustomLine();
  s.SetTVTriggerCustomLine(static_cast<int16_t>(key == key_step::kCodeUp ? line + n : line - n));
  GetMenuManager().RedrawSoftKeyBar();
}

void CTVCustomLine::Update() { m_strValue = Settings().GetStringTVTriggerCustomLine(); }

// ===== Nth-edge count

void CNthEdgeCount::KeyDown(int key) {
  if (!key_step::IsDirection(key)) return;
  CSettingArchive& s = Settings();
  const int n = key_step::CountEvent(*this);
  s.SetNthEdgeCount(key == key_step::kCodeUp ? s.m_nNthEdgeCount + n : s.m_nNthEdgeCount - n);
  GetMenuManager().RedrawSoftKeyBar();
}

void CNthEdgeCount::Update() { m_strValue = Settings().GetStringNthEdgeCount(); }

// ===== Widths

uint32_t CWidthKey::Step(uint32_t v, bool idleTime) {
  // One step per 5 ns below 1 us, 10 ns below 10 us, then a hundredth of the decade.
  constexpr struct {
    // Rows are in ascending order and the first one whose limit lies above v wins, so a new row
    // must keep that order. A value of 2500 (12.5 us) passes the 2000 row and takes step 20, which
    // is 100 ns.
    uint32_t below, step;
  } kSteps[] = {{200, 1},       {2000, 2},        {20000, 20},       {200000, 200},
                {2000000, 2000}, {20000000, 20000}, {200000000, 200000}};
  if (v < 200) return idleTime ? 2 : 1;
  for (const auto& row : kSteps) {
    if (v < row.below) return row.step;
  }
  // Values from 200,000,000 units (1 s) upwards move by 10 ms.
  return 2000000;
}

uint32_t CWidthKey::Next(uint32_t v, int code, int n, uint32_t step, uint32_t floor) {
  // The product and the sum are 64-bit, so a large repeat count cannot wrap a 32-bit width round
  // to a small one.
  const uint64_t move = static_cast<uint64_t>(n) * step;
  if (code == key_step::kCodeUp) {
    return v >= kWidthMax ? kWidthMax : static_cast<uint32_t>(std::min<uint64_t>(v + move, UINT32_MAX));
  }
  // The subtraction is done only when the move is smaller than v, so the unsigned result stays
  // above zero. With v 15, step 1 and n 20, the floor is returned.
  return move < v ? static_cast<uint32_t>(v - move) : floor;
}

// Between and outside qualifiers keep the minimum below the maximum: raising the minimum
// pushes the maximum, lowering the maximum pushes the minimum.
void CWidthKey::KeyDown(int key) {
  if (!key_step::IsDirection(key)) return;
  CSettingArchive& s = Settings();
  const int n = key_step::CountEvent(*this);
  const int qualifier = s.m_nGlitchTriggerQualifier;
  switch (m_width) {
    case Width::kIdleTime: {
      // The step is chosen from the value before the move, so one event uses a single step size
      // even when it crosses a decade.
      const auto v = static_cast<uint32_t>(s.m_nNthEdgeIdleTime);
      s.SetNthEdgeIdleTime(Next(v, key, n, Step(v, true), 11));
      break;
    }
    case Width::kGlitchMin: {
      const auto v = static_cast<uint32_t>(s.GetGlitchTriggerQualifierMin());
      const uint32_t step = Step(v, false);
      s.SetGlitchTriggerQualifierMin(Next(v, key, n, step, 9));
      if (key != key_step::kCodeUp || !UsesBothWidths(qualifier)) break;
      // Both widths are read again after the setter, so the comparison uses what the record now
      // holds. Signed 64-bit values let max - 1 go below zero instead of wrapping when max is 0.
      const auto min = static_cast<int64_t>(static_cast<uint32_t>(s.GetGlitchTriggerQualifierMin()));
      const auto max = static_cast<int64_t>(static_cast<uint32_t>(s.GetGlitchTriggerQualifierMax()));
      // Below 200 units the maximum must stay at least 2 above the minimum. With 100 and 102,
      // raising the minimum to 101 meets 101 >= 101 and moves the maximum to 103.
      if (min < 200 && min >= max - 1) {
        s.SetGlitchTriggerQualifierMax(static_cast<DWORD>(min + 2));
      } else if (min >= 200 && min >= max) {
        // From 200 units on, the widths only have to differ, and the gap is restored by one step.
        // With 398 and 400, the step of 2 makes the minimum 400 and the maximum is pushed to 402.
        s.SetGlitchTriggerQualifierMax(static_cast<DWORD>(min + step));
      }
      break;
    }
    case Width::kGlitchMax: {
      const auto v = static_cast<uint32_t>(s.GetGlitchTriggerQualifierMax());
      const uint32_t step = Step(v, false);
      // The floor is 9 when the maximum is the only limit in use and 11 otherwise, which leaves
      // the 2-unit gap above the minimum's own floor of 9.
      s.SetGlitchTriggerQualifierMax(Next(v, key, n, step, qualifier == kQualifierMax ? 9 : 11));
      if (key != key_step::kCodeDown || !UsesBothWidths(qualifier)) break;
      const auto min = static_cast<int64_t>(static_cast<uint32_t>(s.GetGlitchTriggerQualifierMin()));
      const auto max = static_cast<int64_t>(static_cast<uint32_t>(s.GetGlitchTriggerQualifierMax()));
      if (max < 200 && min >= max - 1) {
        // This mirrors the minimum's case: with 100 and 102, lowering the maximum to 101 moves the
        // minimum to 99. The bound at 0 keeps the cast to DWORD from turning a negative result
        // into a huge width.
        s.SetGlitchTriggerQualifierMin(static_cast<DWORD>(std::max<int64_t>(max - 2, 0)));
      } else if (max >= 200 && min >= max) {
        s.SetGlitchTriggerQualifierMin(static_cast<DWORD>(std::max<int64_t>(max - step, 0)));
      }
      break;
    }
  }
  GetMenuManager().RedrawSoftKeyBar();
}

void CWidthKey::Update() {
  const CSettingArchive& s = Settings();
  switch (m_width) {
    case Width::kIdleTime:
      m_strValue = s.GetStringNthEdgeIdleTime();
      break;
    case Width::kGlitchMin:
      m_strValue = s.GetStringGlitchTriggerQualifierMin();
      break;
    case Width::kGlitchMax:
      m_strValue = s.GetStringGlitchTriggerQualifierMax();
      break;
  }
}

CGlitchQualifierMin::CGlitchQualifierMin() : CWidthKey(Width::kGlitchMin) {}
CGlitchQualifierMax::CGlitchQualifierMax() : CWidthKey(Width::kGlitchMax) {}
CNthEdgeIdleTime::CNthEdgeIdleTime() : CWidthKey(Width::kIdleTime) {}
