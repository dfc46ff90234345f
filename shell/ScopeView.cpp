#include "shell/ScopeView.h"

#include "settings/SettingArchive.h"

namespace {
std::string IdText(UINT id) { return "id " + std::to_string(id); }
}  // namespace

void CScopeView::RememberMessage(const std::string& text, const std::string& caption) {
  std::lock_guard lock(m_messageMutex);
  m_strLastMessage = text;
  m_strLastCaption = caption;
}

void CScopeView::ShowMessage(UINT textId, UINT captionId) { RememberMessage(IdText(textId), IdText(captionId)); }

void CScopeView::ShowMessageIdInMode(int mode, UINT textId, UINT captionId) {
  ShowMessageInMode(mode, IdText(textId), IdText(captionId));
}

void CScopeView::ShowMessageInMode(int mode, const std::string& text, const std::string& caption) {
  if (GetSettingArchive().m_nDisplayMode != mode) return;
  RememberMessage(text, caption);
}

CScopeView& GetScopeView() {
  static CScopeView view;
  return view;
}
