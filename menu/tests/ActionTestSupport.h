// What the tests of the action keys share: a fresh settings record, the hardware object
// (booted, so the horizontal mode counts), no popup, no readout, a virtual clock, and
// presses made as the menu manager makes them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hardware/Hardware.h"
#include "menu/ButtonAction.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "platform/Files.h"
#include "platform/Window.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

// A file of the device file system, written with its folder made first.
inline void WriteDeviceFile(const std::string& path, std::string_view data) {
  platform::CreateDirectory(path.substr(0, path.rfind('\\')));
  ASSERT_EQ(platform::ReplaceFileBytes(path, data), platform::FileResult::Ok) << path;
}

// A file's bytes, or "<missing>".
inline std::string ReadDeviceFile(const std::string& path) {
  std::string data;
  return platform::ReadFileBytes(path, data) == platform::FileResult::Ok ? data : "<missing>";
}

class ActionTest : public ::testing::Test {
 protected:
  // The hardware object sleeps while it is built: built here, on the real clock.
  static void SetUpTestSuite() {
    GetHardware();
    GetHardware().m_bBootComplete = 1;
  }
  void SetUp() override {
    platform::WindowSystem::BindGuiThread();
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&s), fresh.get(), sizeof(CSettingArchive));
    GetPopupManager().Close();
    GetScopeView().DeleteMeasureReadouts();
    platform::WindowSystem::PumpPending();
    g_pActiveButton = nullptr;
  }
  void TearDown() override {
    GetPopupManager().Close();
    GetScopeView().DeleteMeasureReadouts();
    platform::WindowSystem::PumpPending();
    g_pActiveButton = nullptr;
  }

  // The options of a key as the tree gives them (texts do not matter here).
  static void AddOptions(CScopeButton& key, std::initializer_list<uint32_t> ids) {
    for (uint32_t id : ids) key.AddOption(id, std::to_string(id));
  }
  // A press as the manager makes it: the key becomes the active key; an option key
  // advances its option (wrapping) before its Action.
  static void Press(CScopeButton& key) {
    g_pActiveButton = &key;
    if (!key.m_vecOption.empty()) key.m_nIndex = (key.m_nIndex + 1) % static_cast<int32_t>(key.m_vecOption.size());
    key.Action();
  }
  // Presses the key until it stands on the option before id, then once more.
  static void PressTo(CScopeButton& key, uint32_t id) {
    for (size_t i = 0; i < key.m_vecOption.size(); ++i)
      if (key.m_vecOption[i].first == id)
        key.m_nIndex = static_cast<int32_t>((i + key.m_vecOption.size() - 1) % key.m_vecOption.size());
    Press(key);
  }
  static uint32_t Shown(const CScopeButton& key) { return option_key::Current(key); }
  static void Show(bool ch1, bool ch2) {
    GetSettingArchive().m_Channel1.m_bShow = ch1;
    GetSettingArchive().m_Channel2.m_bShow = ch2;
  }
  static void XYDisplay() {
    GetSettingArchive().m_nAcquisitionMode = 114;
    GetSettingArchive().m_nXYMode = 116;
  }
  static bool PopupShown(UINT id) {
    CPopupManager& popups = GetPopupManager();
    return popups.m_nCurrentId == id && popups.m_pCurrent && popups.m_pCurrent.load()->IsWindowVisible();
  }

  CSettingArchive& s = GetSettingArchive();
  platform::test::VirtualClock clock{platform::test::VirtualClock::DefaultStart(), true};
  platform::test::TempRoot root;
};
