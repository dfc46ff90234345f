#include "menu/MenuManager.h"

#include "menu/ScopeButton.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

CMenuManager& GetMenuManager() {
  static CMenuManager manager;
  return manager;
}

void CMenuManager::SetMeterKeyF4(int kind) {
  constexpr int kMeterLogging = 1;
  if (GetSettingArchive().m_nLoggerKind == kMeterLogging) return;
  CScopeButton* const keys[] = {nullptr, m_pMeterVoltRange, m_pMeterOhmRange, m_pMeterCapRange};
  if (kind < 0 || kind > 3) {
    platform::LogException("MenuManager.cpp", 196, "CMenuManager::SetMeterKeyF4");
    return;
  }
  if (m_pMeterPage) m_pMeterPage->m_pChild[3] = keys[kind];
  m_pScopeButton[3] = keys[kind];
}
