// Keys built as the menu tree builds them (caption, options in the tree's order), pressed
// as the menu manager presses them, on a simulated board whose logs show what the setters
// programmed. The single settings record starts as the program starts with it.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "hardware/Hardware.h"
#include "menu/ButtonAction.h"
#include "menu/MenuManager.h"
#include "platform/Sync.h"
#include "settings/tests/FrontEndFixture.h"
#include "shell/ScopeView.h"

namespace menu_test {

using Options = std::initializer_list<std::pair<uint32_t, const char*>>;

class KeyTest : public settings_test::FrontEndTest {
 protected:
  KeyTest() {
    GetHardware().m_bBootComplete = 1;  // the horizontal mode reads as stored
    m_wakeUp = platform::CreateEvent(false, false, "KeyPad_Event");
    platform::ResetEvent(m_wakeUp);
    g_nProbeCompChannel = 0;
    g_pActiveButton = nullptr;
  }
  ~KeyTest() override {
    g_pActiveButton = nullptr;
    g_nProbeCompChannel = 0;
    for (auto& slot : GetMenuManager().m_pPage) slot = nullptr;
  }

  // A key of class K with the tree's options.
  template <typename K>
  static std::unique_ptr<K> Make(Options options = {}) {
    auto key = std::make_unique<K>();
    for (const auto& [id, text] : options) key->AddOption(id, text);
    return key;
  }
  // What a press of an option key does: the option advances (with wrap), then Action.
  static void Press(CScopeButton& key) {
    key.m_nIndex = (key.m_nIndex + 1) % static_cast<int32_t>(key.m_vecOption.size());
    key.Action();
  }
  // The press that lands on option id.
  static void Choose(CScopeButton& key, uint32_t id) {
    ASSERT_EQ(key.SelectById(id), 1) << id;
    key.Action();
  }
  static uint32_t Shown(const CScopeButton& key) {
    return key.m_vecOption.at(static_cast<size_t>(key.m_nIndex)).first;
  }
  // The scope view's record of a message box with two language texts.
  static std::string Message(int text, int caption) {
    std::string t, c;
    GetMenuManager().LoadStringFormat(t, text);
    GetMenuManager().LoadStringFormat(c, caption);
    return t + " / " + c;
  }
  // Whether the acquisition was woken since the last look.
  bool Woken() { return platform::WaitForSingleObject(m_wakeUp, 0) == platform::WAIT_OBJECT_0; }

  // A page of the tree with its keys on F1..F5 (null: blank).
  CSubMenuButton& Page(MenuPage page, std::initializer_list<CScopeButton*> keys) {
    auto& menu = m_pages.emplace_back(std::make_unique<CSubMenuButton>(GetMenuManager().m_pScopeButton));
    int slot = 0;
    for (CScopeButton* key : keys) menu->m_pChild[slot++] = key;
    GetMenuManager().m_pPage[static_cast<size_t>(page)] = menu.get();
    return *menu;
  }

  platform::EventHandle m_wakeUp;
  std::vector<std::unique_ptr<CSubMenuButton>> m_pages;
};

}  // namespace menu_test
