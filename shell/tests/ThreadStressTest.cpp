// The booted program under load from every side at once: a second thread switches the
// language and opens menu pages while the GUI thread paints and takes direction keys,
// and the draw and sampling threads run. Built with ThreadSanitizer
// (scripts/test.sh --tsan -R ThreadStress) any unguarded access between these threads
// is reported; in the normal build the run must simply end with everything consistent.
#include <atomic>
#include <filesystem>
#include <thread>

#include "menu/MenuManager.h"
#include "menu/ScopeButton.h"
#include "shell/tests/ShellFixture.h"

namespace shelltest {
namespace {

constexpr int kRounds = 12;             // language switches of the second thread
constexpr int kGuiIterationLimit = 20000;  // bounds the GUI loop should the thread hang
constexpr int16_t kLanguages[] = {1208, 1206};  // French, then back to English
constexpr MenuPage kPages[] = {MenuPage::Channel, MenuPage::TriggerSettings, MenuPage::Horizontal,
                               MenuPage::Acquire, MenuPage::Display,         MenuPage::Measure};
// Channel 1 position up and down, horizontal position left and right.
constexpr UINT kDirectionKeys[] = {82, 81, 68, 69};

class ThreadStressTest : public ShellFixture {
 protected:
  ThreadStressTest() {
    // Both languages load the same texts; what counts is that each switch loads a library.
    std::filesystem::copy_file(GERMAN_LIBRARY, m_root.Host("NAND Flash/Font/French.dll"));
  }
};

TEST_F(ThreadStressTest, LanguagesAndPagesFromAnotherThreadWhileTheGuiPaintsAndTakesKeys) {
  StartApp();
  Boot();
  ASSERT_EQ(m_app->m_nCurrentView, VIEW_SCOPE);
  CMenuManager& menu = GetMenuManager();
  const int loadsBefore = menu.m_nLanguageLoads;
  const int armsBefore = m_board.Daq().ArmCount();

  std::atomic<bool> done{false};
  std::thread other([&] {
    for (int round = 0; round < kRounds; ++round) {
      // The language word is the GUI thread's: the switch runs there and reads it.
      platform::WindowSystem::RunOnGuiThread(
          [round] { GetSettingArchive().m_nLanguage = kLanguages[round % std::size(kLanguages)]; });
      menu.SetLanguage();
      for (MenuPage page : kPages) menu.PressButton(menu.GetPage(page), 0);
    }
    done = true;
  });

  CScopeView& view = GetScopeView();
  int iteration = 0;
  for (; !done && iteration < kGuiIterationLimit; ++iteration) {
    const UINT key = kDirectionKeys[iteration % std::size(kDirectionKeys)];
    Frame().OnHookKey(platform::WM_KEYDOWN, key);
    Frame().OnHookKey(platform::WM_KEYUP, key);
    view.Invalidate();
    view.UpdateWindow();
    Pass(5);
  }
  other.join();
  Pass(5);  // the presses posted last

  EXPECT_LT(iteration, kGuiIterationLimit);
  EXPECT_EQ(menu.m_nLanguageLoads, loadsBefore + kRounds);
  EXPECT_EQ(GetSettingArchive().m_nLanguage, 1206);
  EXPECT_EQ(m_app->m_nCurrentView, VIEW_SCOPE);
  // The last press opened the last page of the tree built by the last switch.
  const CScopeButton* last = menu.GetPage(kPages[std::size(kPages) - 1]);
  for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(menu.m_pScopeButton[slot], last->m_pChild[slot]) << slot;
  // The sampling thread went on arming acquisitions all along.
  EXPECT_GT(m_board.Daq().ArmCount(), armsBefore);
}

}  // namespace
}  // namespace shelltest
