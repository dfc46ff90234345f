#include "shell/ScopeView.h"

#include <algorithm>

#include "measure/MeasureReadout.h"

#include "menu/MenuManager.h"
#include "menu/MessageBoxDlg.h"
#include "menu/PopupManager.h"
#include "platform/Window.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

void CScopeView::ShowMessageIdInMode(int mode, UINT textId, UINT captionId) {
  ShowMessageInMode(mode, "id " + std::to_string(textId), "id " + std::to_string(captionId));
}

void CScopeView::ShowMessageInMode(int mode, const std::string& text, const std::string& caption) {
  if (GetSettingArchive().m_nDisplayMode != mode) return;
  std::lock_guard lock(m_messageMutex);
  m_strLastMessage = text;
  m_strLastCaption = caption;
}

CScopeView& GetScopeView() {
  static CScopeView view;
  return view;
}

void CScopeView::ShowMessage(UINT textId, UINT captionId) {
  std::string text, caption;
  GetMenuManager().LoadStringFormat(text, static_cast<int>(textId));
  GetMenuManager().LoadStringFormat(caption, static_cast<int>(captionId));
  platform::DebugPrintf("ShowMessage [%s] %s\r\n", caption.c_str(), text.c_str());
  {
    std::lock_guard lock(m_messageMutex);
    m_strLastMessage = text;
    m_strLastCaption = caption;
  }
  m_nLastMessageId = static_cast<int32_t>(textId);
  ++m_nMessagesShown;
}

void CScopeView::ShowViewForMode(int state) {
  m_nShownViewState = state;
  ++m_nShowViewRequests;
}

namespace {
// placeholder: the view's one-shot popup timers (see SetTimer).
constexpr UINT kTimerClosePopup = 6;
}  // namespace

void CScopeView::SetTimer(UINT id, UINT elapseMs) {
  m_nLastTimerId = static_cast<int32_t>(id);
  m_nLastTimerElapse = static_cast<int32_t>(elapseMs);
  if (id != TIMER_MSGBOX_GUARD && id != TIMER_MSGBOX2_GUARD && id != kTimerClosePopup) return;
  std::lock_guard lock(m_timerMutex);
  // Starting a timer again restarts it.
  for (auto it = m_oneShotTimers.begin(); it != m_oneShotTimers.end();) {
    if (it->second == id) {
      platform::KillTimer(nullptr, it->first);
      it = m_oneShotTimers.erase(it);
    } else {
      ++it;
    }
  }
  m_oneShotTimers[platform::SetTimer(nullptr, 0, elapseMs, &CScopeView::OnOneShotTimer)] = id;
}

void CScopeView::OnOneShotTimer(platform::HWND, UINT, platform::UINT_PTR timer, DWORD) {
  CScopeView& view = GetScopeView();
  UINT id = 0;
  {
    std::lock_guard lock(view.m_timerMutex);
    auto it = view.m_oneShotTimers.find(timer);
    if (it == view.m_oneShotTimers.end()) return;
    id = it->second;
    view.m_oneShotTimers.erase(it);
  }
  platform::KillTimer(nullptr, timer);
  if (id == TIMER_MSGBOX_GUARD) view.ClearMessageBoxFlag();
  if (id == TIMER_MSGBOX2_GUARD) view.ClearMessageBox2Flag();
  if (id == kTimerClosePopup) GetPopupManager().Close();
}

void CScopeView::ClearMessageBoxFlag() { GetPopupManager().m_pMessageBox->EnableKeyClose(); }

void CScopeView::ClearMessageBox2Flag() { GetPopupManager().m_pMessageBox1->EnableKeyClose(); }

int CScopeView::GetChannelPeakLimit(int channel) {
  const CSettingArchive& s = GetSettingArchive();
  const CChannel& record = channel == 0 ? s.m_Channel1 : s.m_Channel2;
  m_nChannelPeakLimit = record.m_nVoltIndex == 1 ? 100 : 120;
  return m_nChannelPeakLimit;
}

void CScopeView::ShowCalibrationComplete() {
  ShowMessage(3302, 3205);
  CSettingArchive& s = GetSettingArchive();
  s.SetMathMode(s.m_nSavedMathMode);
}

namespace {
// placeholder: Delay and Phase also tell their readouts apart by the second source; a
// power result is one readout whatever its channel.
bool SameMeasure(const CMeasureReadout& r, int16_t channel, int16_t source2, int32_t result) {
  if (r.m_nResultIndex != result) return false;
  if (result >= 27 && result <= 30) return true;
  if (r.m_nSourceTable != channel) return false;
  return (result != 1 && result != 7) || r.m_nOtherSource == source2;
}
}  // namespace

void CScopeView::CreateMeasureReadout(int16_t channel, int16_t source2, int32_t result, int32_t flag) {
  {
    std::lock_guard lock(m_csReadouts);
    CMeasureReadout** slots = m_pMeasureReadout;
    CMeasureReadout** end = slots + 4;
    CMeasureReadout** same =
        std::find_if(slots, end, [&](CMeasureReadout* r) { return r && SameMeasure(*r, channel, source2, result); });
    CMeasureReadout* readout = nullptr;
    if (same != end) {
      readout = *same;
      *same = nullptr;
    } else {
      readout = new CMeasureReadout;
      readout->m_nResultIndex = result;
      readout->m_nSourceTable = channel;
      readout->m_nOtherSource = source2;
      if (std::none_of(slots, end, [](CMeasureReadout* r) { return r == nullptr; })) {
        delete slots[0];
        slots[0] = nullptr;
      }
    }
    // The readouts close up in their order; the new or moved one goes behind them.
    std::stable_partition(slots, end, [](CMeasureReadout* r) { return r != nullptr; });
    *std::find(slots, end, nullptr) = readout;
  }
  if (flag != 0) return;
  CSettingArchive& s = GetSettingArchive();
  if (s.m_nScopeLoggerItemCount < 2) ++s.m_nScopeLoggerItemCount;
  s.m_nScopeLoggerStatistic = static_cast<int16_t>(s.m_nScopeLoggerItemCount == 1 ? 2164 : 2163);
}

void CScopeView::DeleteMeasureReadouts() {
  ++m_nReadoutDeletes;
  std::lock_guard lock(m_csReadouts);
  for (CMeasureReadout*& r : m_pMeasureReadout) {
    delete r;
    r = nullptr;
  }
}

void CScopeView::ShowMessageText(const std::string& text, const std::string& caption) {
  CPopupManager& popups = GetPopupManager();
  popups.Show(IDD_MESSAGEBOX);
  popups.m_pMessageBox->SetWindowText(caption);
  popups.m_pMessageBox->ShowMessage(text.c_str());
  std::lock_guard lock(m_messageMutex);
  m_strLastMessage = text;
  m_strLastCaption = caption;
}
