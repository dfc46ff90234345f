// The fixture of the menu manager tests: fresh settings, the GUI thread bound, and a
// device root that holds the German language library (or none).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "hardware/Hardware.h"
#include "lang/LanguageText.h"
#include "menu/MenuManager.h"
#include "menu/ScopeButton.h"
#include "platform/Window.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"

namespace menu_test {

constexpr int kGerman = 1210;

class MenuTest : public ::testing::Test {
 protected:
  // The hardware object sleeps while it is built: built here, on the real clock.
  static void SetUpTestSuite() { GetHardware(); }
  void SetUp() override {
    platform::WindowSystem::BindGuiThread();
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&Settings()), fresh.get(), sizeof(CSettingArchive));
    Settings().m_nLanguage = kGerman;
    Settings().m_nMeasureSelect = 0;
    InstallGerman();
    menu.SetLanguage();
    std::fill(std::begin(menu.m_pScopeButton), std::end(menu.m_pScopeButton), nullptr);
    g_pActiveButton = nullptr;
  }
  void TearDown() override { platform::WindowSystem::PumpPending(); }

  void InstallGerman() {
    const auto font = root.Host("NAND Flash/Font");
    std::filesystem::create_directories(font);
    std::filesystem::copy_file(GERMAN_LIBRARY, font / "German.dll", std::filesystem::copy_options::overwrite_existing);
  }
#ifdef LANGUAGE_DIR
  // Builds the tree in a language from this build's library of it.
  void UseLanguage(UINT id) {
    const std::string path = lang::LanguageLibraryPath(id);
    const std::string file = path.substr(path.rfind('\\') + 1);
    std::filesystem::copy_file(std::filesystem::path(LANGUAGE_DIR) / file, root.Host("NAND Flash/Font/" + file),
                               std::filesystem::copy_options::overwrite_existing);
    Settings().m_nLanguage = static_cast<int>(id);
    menu.SetLanguage();
  }
#endif
  static CSettingArchive& Settings() { return GetSettingArchive(); }
  CScopeButton* Page(MenuPage page) const { return menu.GetPage(page); }
  CScopeButton* Key(MenuPage page, int position) const { return Page(page)->m_pChild[position]; }
  void Open(MenuPage page) { menu.PressButton(Page(page), 0); }

  platform::test::TempRoot root;
  CMenuManager& menu = GetMenuManager();
};

}  // namespace menu_test
