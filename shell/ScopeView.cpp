#include "shell/ScopeView.h"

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
