#include "shell/ScopeView.h"

#include "settings/SettingArchive.h"

void CScopeView::ShowMessageInMode(int mode, const std::string& text, const std::string& caption) {
  if (GetSettingArchive().m_nDisplayMode != mode) return;
  m_strLastMessage = text;
  m_strLastCaption = caption;
}

CScopeView& GetScopeView() {
  static CScopeView view;
  return view;
}
