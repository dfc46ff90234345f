#include <gtest/gtest.h>

#include "menu/MenuManager.h"
#include "menu/ScopeButton.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

using namespace platform;

namespace {

TEST(MeterKeyF4Test, RangeKeyOfTheMeterFunction) {
  CMenuManager& menu = GetMenuManager();
  CScopeButton page, volt, ohm, cap, other;
  menu.m_pMeterPage = &page;
  menu.m_pMeterVoltRange = &volt;
  menu.m_pMeterOhmRange = &ohm;
  menu.m_pMeterCapRange = &cap;
  GetSettingArchive().m_nLoggerKind = 0;
  struct Case {
    int kind;
    int logger;
    CScopeButton* before;    // on the page's F4 and the visible F4
    CScopeButton* expected;  // there after the call
    bool logged;
  } cases[] = {
      {1, 0, &other, &volt, false}, {2, 0, &other, &ohm, false},  {3, 0, nullptr, &cap, false},
      {0, 0, &volt, nullptr, false}, {4, 0, &other, &other, true}, {-1, 0, &cap, &cap, true},
      {1, 1, &ohm, &ohm, false},  // meter logging keeps the key
      {1, 2, &ohm, &volt, false},  // scope logging does not
  };
  for (const Case& c : cases) {
    GetSettingArchive().m_nLoggerKind = c.logger;
    // The visible F4 is replaced whatever page is on screen.
    page.m_pChild[3] = menu.m_pScopeButton[3] = c.before;
    DebugCapture log;
    menu.SetMeterKeyF4(c.kind);
    EXPECT_EQ(page.m_pChild[3], c.expected) << c.kind << "/" << c.logger;
    EXPECT_EQ(menu.m_pScopeButton[3], c.expected) << c.kind << "/" << c.logger;
    EXPECT_EQ(log.Text(), c.logged ? "Exception / .\\MenuManager(196) / CMenuManager::SetMeterKeyF4\r\n" : "");
  }
  GetSettingArchive().m_nLoggerKind = 0;
  menu.m_pMeterPage = menu.m_pMeterVoltRange = menu.m_pMeterOhmRange = menu.m_pMeterCapRange = nullptr;
  menu.m_pScopeButton[3] = nullptr;
}

}  // namespace
