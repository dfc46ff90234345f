#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "hook/Velkorn.h"
#include "platform/Debug.h"
#include "platform/DynamicLibrary.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

// Stands for the main frame: records every hook message it is sent.
class TargetWindow : public CWnd {
 public:
  TargetWindow() {
    OnMessage(WM_USER_HOOK_KEY, [this](WPARAM wParam, LPARAM lParam) {
      received.emplace_back(static_cast<UINT>(wParam), static_cast<UINT>(lParam));
      return LRESULT{0};
    });
  }
  std::vector<std::pair<UINT, UINT>> received;  // key message, virtual-key code
};

class VelkornTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowSystem::Reset();
    Keyboard::Instance().Reset();
    WindowSystem::BindGuiThread();
    std::filesystem::create_directories(root.Host("NAND Flash"));
    std::filesystem::copy_file(VELKORN_PATH, root.Host("NAND Flash/Velkorn.dll"));
    ASSERT_TRUE(window.Create(nullptr, "frame", 0, CRect(0, 0, 10, 10), nullptr, 0));
    library = LoadLibrary("\\NAND Flash\\Velkorn.dll");
    ASSERT_NE(library, nullptr) << LastLibraryError();
    install = reinterpret_cast<int (*)(HWND)>(GetProcAddress(library, "InstallHook"));
    uninstall = reinterpret_cast<int (*)()>(GetProcAddress(library, "UninstallHook"));
    ASSERT_TRUE(install && uninstall);
  }
  void TearDown() override {
    uninstall();
    FreeLibrary(library);
    Keyboard::Instance().Reset();
    WindowSystem::Reset();
  }
  void Press(UINT code) {
    Keyboard::Instance().Press(code);
    WindowSystem::PumpPending();
  }

  test::TempRoot root;
  test::VirtualClock clock;
  TargetWindow window;
  HMODULE library = nullptr;
  int (*install)(HWND) = nullptr;
  int (*uninstall)() = nullptr;
};

TEST_F(VelkornTest, EveryKeyEventReachesTheTargetWindowAsAHookMessage) {
  ASSERT_EQ(install(window.GetSafeHwnd()), 1);
  Press(77);  // soft key F1
  Press(85);  // RUN/STOP
  const std::vector<std::pair<UINT, UINT>> expected = {
      {WM_KEYDOWN, 77}, {WM_KEYUP, 77}, {WM_KEYDOWN, 85}, {WM_KEYUP, 85}};
  EXPECT_EQ(window.received, expected);
}

TEST_F(VelkornTest, UninstallStopsTheMessagesAndMayBeCalledTwice) {
  ASSERT_EQ(install(window.GetSafeHwnd()), 1);
  EXPECT_EQ(uninstall(), 1);
  EXPECT_EQ(uninstall(), 1);
  Press(77);
  EXPECT_TRUE(window.received.empty());
}

TEST_F(VelkornTest, ANullTargetInstallsTheHookAndSendsToNoWindow) {
  ASSERT_EQ(install(nullptr), 1);
  Press(77);
  EXPECT_TRUE(window.received.empty());
  // Activating again after a deactivation installs one hook, not two.
  EXPECT_EQ(uninstall(), 1);
  ASSERT_EQ(install(window.GetSafeHwnd()), 1);
  Press(53);
  EXPECT_EQ(window.received, (std::vector<std::pair<UINT, UINT>>{{WM_KEYDOWN, 53}, {WM_KEYUP, 53}}));
}

TEST(VelkornMissingTest, AMissingLibraryIsAnErrorValue) {
  test::TempRoot root;
  EXPECT_EQ(LoadLibrary("\\NAND Flash\\Velkorn.dll"), nullptr);
  EXPECT_NE(LastLibraryError().find("not found"), std::string::npos);
}

}  // namespace
