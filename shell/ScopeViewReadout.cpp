// The four measurement readouts of the scope view: creating one (dropping the oldest
// when all four are in use, and never showing the same measurement twice), deleting
// them, rebuilding them from the settings' measurement slots, and the scope logger's
// view of the first two.
#include <iterator>
#include <memory>
#include <new>

#include "hardware/Hardware.h"
#include "measure/MeasureReadout.h"
#include "measure/MeasurementDlg.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

using namespace platform;

namespace {

constexpr int kSlots = 4;
constexpr int kFirstResult = 1, kLastResult = 32;
constexpr int kDelay = 1, kPhase = 7, kDelayPair = 31, kPhasePair = 32;
constexpr int kFirstPower = 27, kLastPower = 30;
constexpr int16_t kAnalyser = 1390, kChannel2Source = 1389, kChannel1Source = 1388;
constexpr int16_t kLoggerStatisticNone = 2163, kLoggerStatisticChannel = 2164;
constexpr int kNoSignalWord = 1401;
constexpr int kNoSignalEntries = 31;  // entries 0..30 take the no-signal word

bool IsDelay(int index) { return index == kDelay || index == kDelayPair; }
bool IsPhase(int index) { return index == kPhase || index == kPhasePair; }

// Whether a shown readout stands for the same measurement as the request.
bool SameMeasurement(const CMeasureReadout& shown, int16_t channel, int16_t source, int index) {
  const int r = shown.m_nResultIndex;
  const bool sameSource = shown.m_nSourceTable == channel && shown.m_nOtherSource == source;
  if (IsDelay(r)) return IsDelay(index) && sameSource;
  if (IsPhase(r)) return IsPhase(index) && sameSource;
  if (r >= kFirstPower && r <= kLastPower) return r == index;
  return r == index && shown.m_nSourceTable == channel;
}

// The delay or phase pair code of a channel code and source.
int PairCode(int16_t channel, int16_t source) {
  struct Pair {
    int16_t channel, source;
    int code;
  };
  static constexpr Pair kPairs[] = {{0, kAnalyser, 1},      {1, kAnalyser, 2},      {2, kChannel2Source, 3},
                                    {2, kChannel1Source, 4}, {0, kChannel2Source, 5}};
  for (const Pair& p : kPairs)
    if (p.channel == channel && p.source == source) return p.code;
  return 6;
}

}  // namespace

void CScopeView::CreateMeasureReadout(int16_t channel, int16_t source, int resultIndex, int fromRebuild) {
  // The slots change on the GUI thread only; a remote command waits for it.
  WindowSystem::RunOnGuiThread([=, this] { CreateReadoutNow(channel, source, resultIndex, fromRebuild); });
}

void CScopeView::CreateReadoutNow(int16_t channel, int16_t source, int resultIndex, int fromRebuild) {
  // A result index from a settings image or a remote command outside the tables is refused.
  if (resultIndex < kFirstResult || resultIndex > kLastResult) {
    LOG_EXCEPTION("CScopeView::CreateMeasureReadout");
    return;
  }
  CSettingArchive& s = GetSettingArchive();
  if (!s.m_bRunning) {
    GetHardware().g_nForceRefresh = 10;
    GetHardware().NotifySettingChanged();
  }
  for (int slot = 0; slot < kSlots && m_pReadout[slot]; ++slot) {
    if (SameMeasurement(*m_pReadout[slot], channel, source, resultIndex)) {
      MoveReadoutToEnd(slot);
      return;
    }
  }
  if (!fromRebuild && s.m_nScopeLoggerItemCount < 2) ++s.m_nScopeLoggerItemCount;
  s.m_nScopeLoggerStatistic = s.m_nScopeLoggerItemCount == 1 ? kLoggerStatisticChannel : kLoggerStatisticNone;
  std::unique_ptr<CMeasureReadout> readout(new (std::nothrow) CMeasureReadout);
  if (!readout) return;  // no memory: no slot is touched
  readout->m_nSourceTable = channel;
  readout->m_nOtherSource = source;
  const bool paired = PairCode(channel, source) <= 3;
  if (resultIndex == kDelay || resultIndex == kPhase) {
    s.m_nDelayPairCode = PairCode(channel, source);
    readout->m_nResultIndex = paired ? (resultIndex == kDelay ? kDelayPair : kPhasePair) : resultIndex;
  } else {
    readout->m_nResultIndex = resultIndex;
  }
  {
    std::lock_guard lock(m_csReadouts);
    int slot = 0;
    while (slot < kSlots && m_pReadout[slot]) ++slot;
    if (slot == kSlots) {
      // All four in use: the oldest goes and the others move down.
      delete m_pReadout[0];
      std::move(std::begin(m_pReadout) + 1, std::end(m_pReadout), std::begin(m_pReadout));
      slot = kSlots - 1;
    }
    m_pReadout[slot] = readout.release();
  }
  s.m_nMarkerReadout = channel;
  UpdateScopeLoggerItems();
  RefreshReadouts();
}

void CScopeView::UpdateScopeLoggerItems() {
  CSettingArchive& s = GetSettingArchive();
  for (int slot : {1, 0}) {
    const CMeasureReadout* readout = m_pReadout[slot];
    if (!readout) {
      DebugPrintf(">>> Scope Logger[%d] NULL \r\n", slot);
      continue;
    }
    s.m_nScopeLoggerItems[2 * slot] = static_cast<int16_t>(readout->m_nResultIndex);
    s.m_nScopeLoggerItems[2 * slot + 1] = readout->m_nSourceTable;
  }
}

void CScopeView::MoveReadoutToEnd(int slot) {
  std::lock_guard lock(m_csReadouts);
  int count = 0;
  while (count < kSlots && m_pReadout[count]) ++count;
  if (slot < 0 || slot >= count - 1) return;
  CMeasureReadout* moved = m_pReadout[slot];
  std::move(std::begin(m_pReadout) + slot + 1, std::begin(m_pReadout) + count, std::begin(m_pReadout) + slot);
  m_pReadout[count - 1] = moved;
}

void CScopeView::DeleteMeasureReadouts() {
  WindowSystem::RunOnGuiThread([this] {
    DeleteReadoutsNow();
    RefreshReadouts();
  });
}

void CScopeView::DeleteReadoutsNow() {
  std::lock_guard lock(m_csReadouts);
  for (CMeasureReadout*& readout : m_pReadout) {
    delete readout;
    readout = nullptr;
  }
}

void CScopeView::RefreshReadouts() {
  // While a scale or position key is held the readouts keep the texts they had: a result
  // measured before the key but not shown yet would stand beside the key's new scale.
  if (GetHardware().m_bKeyAdjusting) return;
  for (CMeasureReadout* readout : m_pReadout)
    if (readout) readout->Refresh();
  InvalidateReadoutArea();
}

void CScopeView::RebuildMeasureReadouts() {
  ++m_nReadoutRebuilds;
  WindowSystem::RunOnGuiThread([this] {
    CSettingArchive& s = GetSettingArchive();
    for (int slot = 0; slot < kSlots; ++slot) {
      const int16_t kind = s.GetMeasureSlotKind(slot);
      if (kind != 3) CreateReadoutNow(kind, s.GetMeasureSlotParam(slot), s.GetMeasureSlotFlags(slot), 1);
    }
    s.SetMeasureSource(s.m_nMeasureSource);
    GetPopupManager().m_pMeasurement->SelectMeasure(s.m_nMeasureKind);
    SelectLinkedMeasureOption();
    std::string noSignal;
    GetMenuManager().LoadStringFormat(noSignal, kNoSignalWord);
    std::lock_guard lock(m_csResults);
    for (int table = 0; table < 3; ++table) ResultTable(table).Fill(kNoSignalEntries, noSignal);
  });
}
