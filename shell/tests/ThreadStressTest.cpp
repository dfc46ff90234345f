// The booted program under load from every side at once: a second thread switches the
// language and opens menu pages while the GUI thread paints and takes direction keys,
// and the draw and sampling threads run; meanwhile the power controller sends its
// temperature frame and its query, which the GUI thread answers over the same port and
// the same sensor bus that the draw thread uses. Built with ThreadSanitizer
// (scripts/test.sh --tsan -R ThreadStress) any unguarded access between these threads
// is reported; in the normal build the run must simply end with everything consistent.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "menu/MenuManager.h"
#include "menu/ScopeButton.h"
#include "remote/CorvantaSock.h"
#include "remote/tests/RemoteClient.h"
#include "shell/tests/ShellFixture.h"

namespace shelltest {
namespace {

constexpr int kGuiIterations = 400;  // key pairs, paints and 5 ms steps of the GUI thread
constexpr int kRounds = 40;          // language switches of the second thread, at most
constexpr int kControllerEvery = 40;  // GUI iterations between the controller's frames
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

  std::atomic<bool> stop{false}, done{false};
  std::atomic<int> rounds{0};
  std::thread other([&] {
    for (int round = 0; !stop && round < kRounds; ++round) {
      // The language word is the GUI thread's: the switch runs there and reads it.
      platform::WindowSystem::RunOnGuiThread(
          [round] { GetSettingArchive().m_nLanguage = kLanguages[round % std::size(kLanguages)]; });
      menu.SetLanguage();
      for (MenuPage page : kPages) menu.PressButton(menu.GetPage(page), 0);
      ++rounds;
    }
    done = true;
  });

  CScopeView& view = GetScopeView();
  for (int iteration = 0; iteration < kGuiIterations; ++iteration) {
    const UINT key = kDirectionKeys[iteration % std::size(kDirectionKeys)];
    Frame().OnHookKey(platform::WM_KEYDOWN, key);
    Frame().OnHookKey(platform::WM_KEYUP, key);
    // The controller's frames in turn, far enough apart to be read one at a time.
    if (iteration % (2 * kControllerEvery) == 0) m_board.PowerController().SendTemperature();
    if (iteration % (2 * kControllerEvery) == kControllerEvery) m_board.PowerController().SendStatusQuery();
    view.Invalidate();
    view.UpdateWindow();
    Pass(5);
  }
  stop = true;
  ASSERT_TRUE(PassUntil([&] { return done.load(); }));  // the last round's calls
  other.join();
  Pass(5);  // the presses posted last

  const int switches = rounds;
  ASSERT_GT(switches, 1);
  EXPECT_EQ(menu.m_nLanguageLoads, loadsBefore + switches);
  EXPECT_EQ(GetSettingArchive().m_nLanguage, kLanguages[(switches - 1) % std::size(kLanguages)]);
  EXPECT_EQ(m_app->m_nCurrentView, VIEW_SCOPE);
  EXPECT_EQ(m_board.PowerController().PowerOffCount(), 0);
  // The GUI thread answers the controller's queries (the boot sends one answer too).
  const auto answered = [this] {
    const std::string sent = PowerBytes();
    const size_t first = sent.find("AS");
    return first != std::string::npos && sent.find("AS", first + 2) != std::string::npos;
  };
  EXPECT_TRUE(PassUntil(answered)) << PowerBytes().size();
  // The last press opened the last page of the tree built by the last switch.
  const CScopeButton* last = menu.GetPage(kPages[std::size(kPages) - 1]);
  for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(menu.m_pScopeButton[slot], last->m_pChild[slot]) << slot;
  // The sampling thread went on arming acquisitions all along.
  EXPECT_GT(m_board.Daq().ArmCount(), armsBefore);
}

// RUN/STOP pressed again and again while the sampling thread runs: each stop lands while
// the loop reads its record out (the press waits for that step), and the run that follows
// at once resets the trigger words from the GUI thread while the loop works out the trigger
// column of the record it read. Under ThreadSanitizer an unguarded access of either side
// to the trigger address, column or time is reported; in the normal build every press
// takes effect and the last run's trigger column is the running record's again.
TEST_F(ThreadStressTest, RunStopPressesWhileTheSamplingThreadPlacesItsTrigger) {
  StartApp();
  Boot();
  ASSERT_EQ(m_app->m_nCurrentView, VIEW_SCOPE);
  CSettingArchive& s = GetSettingArchive();
  CHardware& hw = GetHardware();
  ASSERT_EQ(s.m_bRunning, 1);
  constexpr UINT kRunStop = 85;
  const auto press = [this] {
    Frame().OnHookKey(platform::WM_KEYDOWN, kRunStop);
    Frame().OnHookKey(platform::WM_KEYUP, kRunStop);
    WindowSystem::PumpPending();
  };
  constexpr int kPresses = 60;
  for (int pair = 0; pair < kPresses; ++pair) {
    press();
    ASSERT_EQ(s.m_bRunning, 0) << "stop " << pair;
    press();
    ASSERT_EQ(s.m_bRunning, 1) << "run " << pair;
    // A pass or two of the running record before the next stop.
    const int arms = m_board.Daq().ArmCount();
    ASSERT_TRUE(PassUntil([&] { return m_board.Daq().ArmCount() > arms + 1; })) << pair;
  }
  // A running record's trigger words: the screen's right edge (the reset put column 0).
  const auto placed = [&] {
    std::lock_guard lock(g_csHardware);
    return hw.GetTriggerColumn() == 600;
  };
  EXPECT_TRUE(PassUntil(placed)) << hw.m_nTriggerAddress << " " << hw.GetTriggerColumn();
}

// A PC program on the remote-control port while the booted program runs: its requests
// (waveforms, the persistence map, keys that move a channel and open pages, the meter's
// configuration) run on the GUI thread beside the draw and sampling threads.
class RemoteStressTest : public ShellFixture {
 protected:
  RemoteStressTest() { RemoteServerOptions().port = RemoteOptions::kAnyFreePort; }
  ~RemoteStressTest() override { RemoteServerOptions().port = 0; }
  // Boots the program: the number of its port (0 without one).
  int BootedPort() {
    StartApp();
    Boot();
    return Frame().m_pCorvantaSock ? Frame().m_pCorvantaSock->ListeningPort() : 0;
  }
};

// The client sends each request once the previous one is served, one with no reply too
// (the server reads one request a read: two sends read at once would be one request); its
// waits are bounded by the time without progress, so a stuck exchange fails with words.
TEST_F(RemoteStressTest, RequestsOfARemoteClientWhileTheProgramRuns) {
  const int port = BootedPort();
  ASSERT_GT(port, 0);
  const struct {
    std::string request;
    size_t reply;
  } requests[] = {
      {std::string("$XQVRQ,WAVE,\0", 13), 2417},  // 1,200-point record
      {"$XQVRQ,RESC,", 57767},
      {"$XQVRS,KEYS,1,3,0,0", 20},
      {"$XQVRS,KEYS,4,4,0,0", 20},
      {"CONF:VOLT:DC 10", 0},
      {"$XQVRS,KEYS,1,2,0,0", 20},
      {std::string("$XQVRQ,WAV2,\1", 13), 2417},
  };
  const CCorvantaSock* server = Frame().m_pCorvantaSock;
  std::atomic<bool> done{false};
  std::atomic<int> answered{0};
  std::thread client([&] {
    remotetest::RemoteClient pc;
    pc.Watch(server);
    const auto served = [&](int round, const auto& r) {
      if (r.reply == 0) {
        if (pc.AwaitServed()) return true;
        ADD_FAILURE() << "round " << round << ", " << r.request.c_str() << ": not served (the server's count of "
                      << "served requests stood still for " << remotetest::RemoteClient::kQuietMs << " ms)";
        return false;
      }
      const size_t got = pc.Receive(r.reply).size();
      if (got == r.reply) return true;
      ADD_FAILURE() << "round " << round << ", " << r.request.c_str() << ": " << got << " of the " << r.reply
                    << " reply bytes came, then none for " << remotetest::RemoteClient::kQuietMs << " ms";
      return false;
    };
    bool going = pc.Connect(port);
    if (!going) ADD_FAILURE() << "no connection to port " << port;
    for (int round = 0; going && round < 10; ++round) {
      for (const auto& r : requests) {
        pc.Send(r.request);
        going = served(round, r);
        if (!going) break;
        if (r.reply != 0) ++answered;
      }
    }
    done = true;
  });
  // The client's waits are bounded: it ends whether or not the server answers.
  CScopeView& view = GetScopeView();
  while (!done) {
    view.Invalidate();
    view.UpdateWindow();
    Pass(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  client.join();
  EXPECT_EQ(answered, 60);
  EXPECT_EQ(GetSettingArchive().m_nMeterFunction, 1171);
  EXPECT_EQ(GetSettingArchive().m_MeterData.m_nVoltRange, 2102u);
  EXPECT_EQ(m_app->m_nCurrentView, VIEW_SCOPE);
}

// A PC program polling the status reply while the zoom band moves: with zoom on, the GUI
// thread steps the horizontal position and the draw thread draws the zoom frame, which
// sets the band's edges; the port's thread puts them into each reply (columns 171 and 175).
// Both edges come from one frame: the band keeps the zoom window's width in every reply.
// Under ThreadSanitizer (scripts/test.sh --tsan -R RemoteStress) an edge read without
// the hand-over can be reported here, in the reply; its window is narrow (the GUI thread
// meets the draw thread's locks often), so the overlay's own test of the hand-over
// (-R ZoomBand) is the one that reports it every time.
TEST_F(RemoteStressTest, StatusRepliesWhileTheZoomBandMoves) {
  const int port = BootedPort();
  ASSERT_GT(port, 0);
  GetSettingArchive().SetAcquisitionMode(111);
  constexpr size_t kReplies = 200;
  constexpr int kWidth = 300;  // the zoom window's, in main-window columns

  std::atomic<bool> done{false};
  std::vector<std::pair<int, int>> bands;  // the client's; read after the join
  std::thread client([&] {
    remotetest::RemoteClient pc;
    const bool connected = pc.Connect(port);
    if (!connected) ADD_FAILURE() << "no connection to port " << port;
    // The texts from byte 240 on end the reply with its only ";" past them.
    const auto whole = [](const std::string& reply) { return reply.size() > 240 && reply.back() == ';'; };
    // From the first reply whose band has the zoom window's width (once a frame shows it).
    for (int round = 0; connected && round < 1000 && bands.size() < kReplies; ++round) {
      pc.Send("$XQVRQ,STAT,");
      const std::string reply = pc.ReceiveUntil(whole);
      if (!whole(reply)) {
        ADD_FAILURE() << "round " << round << ": " << reply.size() << " bytes of a status reply came, then none for "
                      << remotetest::RemoteClient::kQuietMs << " ms";
        break;
      }
      const int left = std::atoi(reply.substr(171, 3).c_str()), right = std::atoi(reply.substr(175, 3).c_str());
      if (!bands.empty() || right - left == kWidth) bands.emplace_back(left, right);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    done = true;
  });
  // The client's waits are bounded: it ends whether or not the server answers.
  for (int iteration = 0; !done; ++iteration) {
    if (iteration % 10 == 0) {
      const UINT key = iteration % 400 < 200 ? 68 : 69;  // horizontal position left, then right
      Frame().OnHookKey(platform::WM_KEYDOWN, key);
      Frame().OnHookKey(platform::WM_KEYUP, key);
    }
    Pass(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  client.join();
  ASSERT_EQ(bands.size(), kReplies);
  std::set<int> lefts;
  for (const auto& [left, right] : bands) {
    EXPECT_EQ(right - left, kWidth) << left << " " << right;
    lefts.insert(left);
  }
  EXPECT_GT(lefts.size(), 1u);  // the band moved while the client asked
}

using BootedPowerTest = ShellFixture;

TEST_F(BootedPowerTest, TheControllersFramesReachTheScopeView) {
  // The port's reader posts the data notice to the scope view, which reads the frame
  // and answers the query. A query that arrives together with another frame (the answer
  // to the view's own battery query) is not one the view answers: it is sent again.
  StartApp();
  Boot();
  m_board.PowerController().ClearWrites();
  const auto answered = [this] { return PowerBytes().find("AS") != std::string::npos; };
  for (int attempt = 0; attempt < 5 && !answered(); ++attempt) {
    ASSERT_TRUE(m_board.PowerController().SendStatusQuery());
    PassUntil(answered, 20000);
  }
  EXPECT_TRUE(answered()) << PowerBytes();
}

}  // namespace
}  // namespace shelltest
