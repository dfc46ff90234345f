/*
 * Gives access to the single menu manager and resolves keys of its tree. GetPage and Child find a
 * key by page and position and give null while the tree is not built, so the enabling writes skip
 * it. SlotOf turns a key pointer into a place in the key tables, and LiveKey turns that place back
 * into the key standing there now, so a pointer survives a language switch.
 */
#include "menu/MenuManager.h"

#include <algorithm>

#include "menu/ScopeButton.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

CMenuManager& GetMenuManager() {
  static CMenuManager manager;
  return manager;
}

CMenuManager::CMenuManager() : m_rcSoftKeyBar(0, 430, 640, 480) {}

KeyEnableRef& KeyEnableRef::operator=(int32_t enable) {
  if (CScopeButton* page = GetMenuManager().GetPage(m_page); page && page->m_pChild[m_position])
    page->m_pChild[m_position]->m_bEnable = enable;
  return *this;
}

void CMenuManager::SetMeterKeyF4(int kind) {
  constexpr int kMeterLogging = 1;
  if (GetSettingArchive().m_nLoggerKind == kMeterLogging) return;
  CScopeButton* const keys[] = {nullptr, m_pMeterVoltRange, m_pMeterOhmRange, m_pMeterCapRange};
  if (kind < 0 || kind > 3) {
    platform::LogException("MenuManager.cpp", 196, "CMenuManager::SetMeterKeyF4");
    return;
  }
  // Both places are written: Press copies a page's children to the bar, so the page must hold the
  // same key as the visible slot.
  if (m_pMeterPage) m_pMeterPage->m_pChild[3] = keys[kind];
  m_pScopeButton[3] = keys[kind];
}

int CMenuManager::SlotOf(const CScopeButton* key) const {
  if (!key) return -1;
  std::shared_lock lock(m_csKeySlots);
  // Only addresses are compared, so a key that the last switch deleted still gives its place.
  for (const auto* table : {&m_pKeySlot, &m_pRetiredKey}) {
    const auto found = std::find(std::begin(*table), std::end(*table), key);
    if (found != std::end(*table)) return static_cast<int>(found - std::begin(*table));
  }
  return -1;
}

CScopeButton* CMenuManager::LiveKey(CScopeButton* key) const {
  const int slot = SlotOf(key);
  return slot < 0 ? key : m_pKeySlot[slot];
}

CScopeButton* CMenuManager::Child(MenuPage page, int position) const {
  CScopeButton* menu = GetPage(page);
  return menu ? menu->m_pChild[position] : nullptr;
}

void CMenuManager::SetEnable(MenuPage page, std::initializer_list<int> positions, int32_t enable) const {
  for (int position : positions) {
    if (CScopeButton* key = Child(page, position)) key->m_bEnable = enable;
  }
}
