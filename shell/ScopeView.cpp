#include "shell/ScopeView.h"

#include "menu/MenuManager.h"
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
  ++m_nMessagesShown;
}

void CScopeView::ShowViewForMode(int state) {
  m_nShownViewState = state;
  ++m_nShowViewRequests;
}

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
