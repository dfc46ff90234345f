// The application's start-up, the view table and its switches, the main frame's key
// forwarding, the auto power-off table and the power-off path.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "hook/Velkorn.h"
#include "menu/PopupManager.h"
#include "meter/MeterView.h"
#include "meter/ViewSupport.h"
#include "remote/CorvantaSock.h"
#include "shell/HelpDlg.h"
#include "shell/UsbManager.h"
#include "shell/tests/ShellFixture.h"

namespace shelltest {
namespace {

using platform::CView;
using platform::CWnd;

constexpr int kPane = static_cast<int>(platform::AFX_IDW_PANE_FIRST);

// The views that are visible now.
std::vector<CView*> VisibleViews(const CCorvantaApp& app) {
  std::vector<CView*> shown;
  for (CView* view : app.m_pViews)
    if (view && view->IsWindowVisible()) shown.push_back(view);
  return shown;
}

// A view that records the key and show messages it gets.
class RecordingView : public CView {
 public:
  RecordingView() {
    for (UINT message : {WM_USER_KEY_DOWN, WM_USER_KEY_UP, WM_USER_SHOW_VIEW})
      OnMessage(message, [this, message](platform::WPARAM w, platform::LPARAM) {
        m_messages.emplace_back(message, static_cast<UINT>(w));
        return 0;
      });
  }
  void OnDraw(platform::CDC*) override {}
  std::vector<std::pair<UINT, UINT>> m_messages;
};

class AppTest : public ShellFixture {
 protected:
  ~AppTest() override {
    if (m_app) m_app->m_pViews[VIEW_METER] = GetMeterView();
  }
  // A recording view in the meter's place of the table, shown.
  void ShowRecordingView() {
    ASSERT_TRUE(m_view.Create(nullptr, "", platform::WS_CHILD, platform::CRect(), m_app->m_pMainWnd, 0));
    m_app->m_pViews[VIEW_METER] = &m_view;
    m_app->SwitchView(VIEW_METER);
    m_view.m_messages.clear();
  }
  RecordingView m_view;

  void StartAndBoot(bool withHook) {
    if (withHook) InstallHookLibrary();
    StartApp();
    EXPECT_EQ(m_app->m_nCurrentView, VIEW_SPLASH);
    EXPECT_EQ(VisibleViews(*m_app), std::vector<CView*>{m_app->m_pViews[VIEW_SPLASH]});
    EXPECT_EQ(m_app->m_pViews[VIEW_SPLASH]->GetDlgCtrlID(), kPane);
    EXPECT_EQ(m_log.Contains("/ CCorvantaApp::InitInstance\r\n"), !withHook);
    EXPECT_EQ(m_app->m_pfnInstallHook != nullptr, withHook);

    Boot();
    EXPECT_EQ(m_app->m_nCurrentView, VIEW_SCOPE);
    EXPECT_EQ(VisibleViews(*m_app), std::vector<CView*>{&GetScopeView()});
    EXPECT_EQ(GetScopeView().GetDlgCtrlID(), kPane);
    EXPECT_EQ(m_app->m_pViews[VIEW_SPLASH]->GetDlgCtrlID(), 0xE901);
    EXPECT_EQ(GetSettingArchive().m_nDisplayMode, 1);
    EXPECT_TRUE(m_log.Contains(">>>>> SWITCH VIEW : 1 \r\n"));
    // Without the library the exit logs that no hook could be removed.
    m_log.Clear();
    m_app->ExitInstance();
    EXPECT_EQ(m_log.Contains("/ CCorvantaApp::ExitInstance\r\n"), !withHook);
    m_app.reset();
  }
};

TEST_F(AppTest, WithTheHookLibraryStartsOnTheSplashAndTheBootShowsTheScopeView) { StartAndBoot(true); }

TEST_F(AppTest, WithoutTheHookLibraryStartsOnTheSplashAndTheBootShowsTheScopeView) { StartAndBoot(false); }

TEST_F(AppTest, SwitchingKeepsOneViewShownWithThePaneId) {
  StartApp();
  RecordingView meter;
  ASSERT_TRUE(meter.Create(nullptr, "", platform::WS_CHILD, platform::CRect(), m_app->m_pMainWnd, 0));
  m_app->m_pViews[VIEW_METER] = &meter;
  EXPECT_EQ(m_app->SwitchView(VIEW_METER), m_app->m_pViews[VIEW_SPLASH]);
  EXPECT_EQ(meter.m_messages, (std::vector<std::pair<UINT, UINT>>{{WM_USER_SHOW_VIEW, platform::SW_SHOW}}));
  EXPECT_EQ(meter.GetDlgCtrlID(), kPane);
  EXPECT_EQ(m_app->m_pViews[VIEW_SPLASH]->GetDlgCtrlID(), 0);

  // The view already shown: nothing happens.
  EXPECT_EQ(m_app->SwitchView(VIEW_METER), &meter);
  EXPECT_EQ(meter.m_messages.size(), 1u);
  EXPECT_EQ(m_app->m_nCurrentView, VIEW_METER);

  for (int index : {VIEW_SCOPE, VIEW_METER, VIEW_SPLASH, VIEW_SCOPE}) {
    m_app->SwitchView(index);
    EXPECT_EQ(VisibleViews(*m_app), std::vector<CView*>{m_app->m_pViews[index]});
    EXPECT_EQ(m_app->m_pViews[index]->GetDlgCtrlID(), kPane);
  }
  EXPECT_EQ(meter.m_messages.back(), std::make_pair(WM_USER_SHOW_VIEW, UINT{platform::SW_HIDE}));
  m_app->m_pViews[VIEW_METER] = GetMeterView();
}

TEST_F(AppTest, HookKeysReachTheCurrentViewPerRepeatWithTheBuzzer) {
  InstallHookLibrary();
  StartApp();
  ShowRecordingView();
  RecordingView& view = m_view;
  auto buzzer = [this](DWORD word) {
    const auto requests = m_board.Gpio().Requests();
    return std::count_if(requests.begin(), requests.end(),
                         [word](const auto& r) { return r.code == 81 && r.Words() == std::vector<DWORD>{word}; });
  };
  for (int keySound : {1, 0}) {
    SCOPED_TRACE(keySound);
    GetSettingArchive().m_bKeySound = keySound;
    view.m_messages.clear();
    m_board.Gpio().ClearRequests();
    bool done = false;
    platform::Keyboard::Instance().Hold(88, 3, [&done] { done = true; });
    for (int i = 0; i < 20 && !done; ++i) Pass(100);
    ASSERT_TRUE(done);
    const std::vector<std::pair<UINT, UINT>> expected = {
        {WM_USER_KEY_DOWN, 88}, {WM_USER_KEY_DOWN, 88}, {WM_USER_KEY_DOWN, 88}, {WM_USER_KEY_DOWN, 88},
        {WM_USER_KEY_UP, 88}};
    EXPECT_EQ(view.m_messages, expected);
    EXPECT_EQ(buzzer(0), keySound ? 4 : 0);  // on with every key-down
    EXPECT_EQ(buzzer(1), 1);                 // off once, at the release
  }
}

TEST_F(AppTest, WithoutTheHookLibraryNoKeyReachesTheViews) {
  StartApp();
  ShowRecordingView();
  RecordingView& view = m_view;
  platform::Keyboard::Instance().Press(85);
  Pass(100);
  EXPECT_TRUE(view.m_messages.empty());
}

TEST(AutoShutdownTableTest, PeriodsBySetting) {
  const struct {
    int32_t setting;
    int64_t period;
  } cases[] = {{1199, 0},       {1200, 300000},  {1201, 900000}, {1202, 1800000},
               {1203, 3600000}, {1204, 7200000}, {1198, -1},     {1205, -1}};
  for (const auto& c : cases) EXPECT_EQ(CMainFrame::AutoShutdownPeriod(c.setting), c.period) << c.setting;
}

class PowerOffTest : public ShellFixture {
 protected:
  // Booted, with the battery queries done, no settings file and nothing sent yet.
  void SetUp() override {
    StartApp();
    Boot();
    // The battery queries, one a tick of their half-second timer (a timer ticks once
    // however far the clock jumps).
    for (int tick = 0; tick < 10; ++tick) Pass(500);
    // Every sleep moves the test clock: the hardware's threads stop, or the sampling
    // thread's sleeps would move the time under the timer checks (a timer of 300000 ms
    // would fire at 299999 of the test's own).
    GetHardware().StopThreads();
    Frame().KillTimer(TIMER_AUTO_SHUTDOWN);
    std::filesystem::remove(m_root.Host("NAND Flash/QuorlinEnv.dat"));
    m_board.PowerController().ClearWrites();
  }
  bool SettingsSaved() { return std::filesystem::exists(m_root.Host("NAND Flash/QuorlinEnv.dat")); }
};

// What the power controller had received when the settings file was in place.
std::string g_bytesAtSave;
board::PowerControllerPeer* g_peer = nullptr;

TEST_F(PowerOffTest, TheTimerSavesTheSettingsThenSendsPowerOffInTheScopeViewOnly) {
  CSettingArchive& s = GetSettingArchive();
  s.m_nAutoPowerOff = 1200;
  g_peer = &m_board.PowerController();
  SetSaveEnvStageHook([](SaveEnvStage stage) {
    if (stage != SaveEnvStage::kImageRenamed) return;
    g_bytesAtSave = PowerBytesOf(*g_peer);
  });
  for (int mode : {3, 4}) {
    s.m_nDisplayMode = static_cast<int16_t>(mode);
    Frame().ResetAutoShutdownTimer(1);
    Pass(300000);
    EXPECT_FALSE(SettingsSaved()) << mode;
    EXPECT_EQ(PowerBytes(), "") << mode;
  }
  s.m_nDisplayMode = 1;
  Pass(299999);
  EXPECT_FALSE(SettingsSaved());
  Pass(1);
  SetSaveEnvStageHook(nullptr);
  EXPECT_TRUE(SettingsSaved());
  EXPECT_EQ(g_bytesAtSave, "");
  EXPECT_EQ(PowerBytes(), "PF");
  EXPECT_TRUE(m_log.Contains(">>>>>>>> To ATMEGA <<<<<<<< : PF\r\n"));
  // The timer keeps running: the next period powers off again.
  Pass(300000);
  EXPECT_EQ(PowerBytes(), "PFPF");
}

TEST_F(PowerOffTest, KeysRestartOrStopTheTimerByView) {
  CSettingArchive& s = GetSettingArchive();
  const struct {
    int view;
    int32_t setting;
    bool powersOff;
  } cases[] = {
      {VIEW_SCOPE, 1200, true}, {VIEW_SCOPE, 1199, false}, {VIEW_LOGGER, 1200, false}, {VIEW_SPLASH, 1200, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    s.m_nAutoPowerOff = c.setting;
    s.m_nDisplayMode = 1;
    m_app->m_nCurrentView = c.view;
    m_board.PowerController().ClearWrites();
    Frame().ResetAutoShutdownTimer(1);
    Pass(200000);
    Frame().SendMessage(WM_USER_HOOK_KEY, platform::WM_KEYDOWN, 86);
    Pass(299999);
    EXPECT_EQ(PowerBytes(), "");
    Pass(1);
    EXPECT_EQ(PowerBytes(), c.powersOff ? "PF" : "");
    Frame().KillTimer(TIMER_AUTO_SHUTDOWN);
  }
}

// The meter and logger views reach the application, the frame and the help viewer
// through their shell hooks.
TEST_F(PowerOffTest, TheViewHooksReachTheApplicationTheFrameAndTheHelpViewer) {
  CSettingArchive& s = GetSettingArchive();
  s.m_nAutoPowerOff = 1200;
  s.m_nDisplayMode = 1;
  view_shell::ResetAutoShutdownTimer(1);
  Pass(299999);
  EXPECT_EQ(PowerBytes(), "");
  Pass(1);
  EXPECT_EQ(PowerBytes(), "PF");
  view_shell::ResetAutoShutdownTimer(4);  // the logger's: the timer stops
  Pass(300000);
  EXPECT_EQ(PowerBytes(), "PF");

  RecordingView meter;
  ASSERT_TRUE(meter.Create(nullptr, "", platform::WS_CHILD, platform::CRect(), m_app->m_pMainWnd, 0));
  m_app->m_pViews[VIEW_METER] = &meter;
  view_shell::SwitchView(VIEW_METER);
  EXPECT_EQ(m_app->m_nCurrentView, VIEW_METER);
  EXPECT_EQ(meter.m_messages, (std::vector<std::pair<UINT, UINT>>{{WM_USER_SHOW_VIEW, platform::SW_SHOW}}));
  view_shell::SwitchView(VIEW_SCOPE);
  EXPECT_EQ(m_app->m_nCurrentView, VIEW_SCOPE);
  m_app->m_pViews[VIEW_METER] = GetMeterView();

  s.m_bHelpMode = 1;
  view_shell::ShowHelp(28, 3, 0);
  const CHelpDlg& help = *GetPopupManager().m_pHelp;
  EXPECT_EQ(help.m_nShownPage, 3);
  EXPECT_NE(help.m_szHelpPath.find(u"help.png"), std::u16string::npos);
}

TEST_F(PowerOffTest, SleepAndTheHostsEndPowerOffAtOnce) {
  Frame().SendMessage(WM_QUORLIN_SLEEP);
  EXPECT_TRUE(SettingsSaved());
  EXPECT_EQ(PowerBytes(), "PF");
  EXPECT_TRUE(m_log.Contains("OnQuorlinSleep Curr "));

  std::filesystem::remove(m_root.Host("NAND Flash/QuorlinEnv.dat"));
  Frame().PostMessage(platform::WM_CLOSE);
  bool quit = false;
  WindowSystem::PumpPending(&quit);
  EXPECT_TRUE(quit);
  EXPECT_TRUE(SettingsSaved());
  EXPECT_EQ(PowerBytes(), "PFPF");
}

// The simulated controller cuts the power on the power-off bytes, wired as the program
// wires it: the program ends as at the host's end, with status 0 and the settings file
// of the moment written.
class PowerCutTest : public PowerOffTest {
 protected:
  void SetUp() override {
    PowerOffTest::SetUp();
    m_board.PowerController().OnPowerCut(RequestPowerOffEnd);
  }
  // Runs the pump to its end and returns its status; kNoEnd when it has not ended within
  // 20 s of real time.
  static constexpr int kNoEnd = 99;
  static int PumpToTheEnd() {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    std::thread guard([&] {
      std::unique_lock lock(mutex);
      if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return ended; })) platform::PostQuitMessage(kNoEnd);
    });
    const int status = WindowSystem::RunMessageLoop();
    {
      std::lock_guard lock(mutex);
      ended = true;
    }
    changed.notify_one();
    guard.join();
    return status;
  }
  // The settings file's auto power-off word, read from its bytes (after the 8-byte header).
  int32_t SavedAutoPowerOff() {
    std::ifstream file(m_root.Host("NAND Flash/QuorlinEnv.dat"), std::ios::binary);
    file.seekg(8 + 3752);
    int32_t value = 0;
    file.read(reinterpret_cast<char*>(&value), sizeof value);
    return file ? value : -1;
  }
  void ExpectPoweredOff() {
    EXPECT_EQ(PumpToTheEnd(), 0);
    const CMainFrame* frame = GetMainFrame();
    EXPECT_TRUE(!frame || !frame->GetSafeHwnd()) << "the main frame is still there";
    EXPECT_EQ(PowerBytes().substr(0, 2), "PF");
    EXPECT_TRUE(m_log.Contains("Power controller: power off, the power is cut\r\n"));
    EXPECT_EQ(SavedAutoPowerOff(), GetSettingArchive().m_nAutoPowerOff);
  }
};

TEST_F(PowerCutTest, TheAutoPowerOffEndsTheProgram) {
  CSettingArchive& s = GetSettingArchive();
  s.m_nAutoPowerOff = 1200;
  s.m_nDisplayMode = 1;
  Frame().ResetAutoShutdownTimer(1);
  Pass(299999);
  EXPECT_EQ(PowerBytes(), "");
  m_clock.Advance(1);
  ExpectPoweredOff();
}

TEST_F(PowerCutTest, TheSleepMessageEndsTheProgram) {
  GetSettingArchive().m_nAutoPowerOff = 1203;
  Frame().PostMessage(WM_QUORLIN_SLEEP);
  ExpectPoweredOff();
}

// A remote client on 127.0.0.1 that floods the server with waveform requests and reads
// none of the replies. Each request fills one read of the server (511 bytes), so that
// every read the server has queued is a request that gets a reply.
class FloodingClient {
 public:
  explicit FloodingClient(int port) {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A small window, as a client that reads nothing offers once its buffer is full.
    const int window = 4096;
    setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    m_request = "$XQVRQ,WAVE," + std::string(1, '\x01');
    m_request.resize(CCorvantaSock::kRequestSize - 1, ' ');
  }
  ~FloodingClient() { Leave(); }
  FloodingClient(const FloodingClient&) = delete;
  FloodingClient& operator=(const FloodingClient&) = delete;

  bool Connected() const { return m_connected; }
  // Sends one request whole; false when the socket does not take it at once.
  bool SendRequest() {
    std::lock_guard lock(m_mutex);
    return m_socket >= 0 && send(m_socket, m_request.data(), m_request.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
                                static_cast<ssize_t>(m_request.size());
  }
  // Sends requests until the socket takes no more at once; how many it took.
  int QueueRequests() {
    int queued = 0;
    while (SendRequest()) ++queued;
    return queued;
  }
  // Whether the server has closed the connection, seen within a few seconds.
  bool ClosedByServer() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      std::lock_guard lock(m_mutex);
      pollfd p{m_socket, POLLRDHUP, 0};
      if (m_socket >= 0 && poll(&p, 1, 10) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return true;
    }
    return false;
  }
  // Closes the socket with the replies unread (from any thread).
  void Leave() {
    std::lock_guard lock(m_mutex);
    if (m_socket >= 0) close(m_socket);
    m_socket = -1;
  }

 private:
  std::mutex m_mutex;
  int m_socket = -1;
  bool m_connected = false;
  std::string m_request;
};

// How the power-off comes: at the host's end (SIGTERM hands it over so) or at the auto
// power-off timer.
enum class PowerOffBy { kHostsEnd, kAutoPowerOff };

class PowerCutFloodTest : public PowerCutTest, public ::testing::WithParamInterface<PowerOffBy> {
 protected:
  void SetUp() override {
    RemoteServerOptions().port = RemoteOptions::kAnyFreePort;
    PowerCutTest::SetUp();
  }
  ~PowerCutFloodTest() override { RemoteServerOptions().port = 0; }

  // Sends requests one at a time, each served before the next, until the server does not
  // serve one within a second: its connection then waits on a reply that the client
  // does not read. False when that never came.
  static bool FillUntilStuck(const CCorvantaSock& server, FloodingClient& client) {
    constexpr int kMostRequests = 100000;
    for (int request = 0; request < kMostRequests; ++request) {
      const uint32_t served = server.RequestsServed();
      if (!client.SendRequest()) return false;
      const bool taken = WindowSystem::PumpUntil([&] { return server.RequestsServed() != served; }, 1000);
      if (!taken) return true;
    }
    return false;
  }
};

TEST_P(PowerCutFloodTest, AClientThatReadsNothingDoesNotHoldUpThePowerOff) {
  const CCorvantaSock* server = Frame().m_pCorvantaSock;
  ASSERT_TRUE(server && server->ListeningPort() > 0);
  FloodingClient client(server->ListeningPort());
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(FillUntilStuck(*server, client)) << "the server never waited on the client";
  ASSERT_GT(client.QueueRequests(), 1);
  // The power-off must not wait on the client: should the program still run after twice
  // the time a send may take, the client leaves (which ends any wait on it) and the test
  // fails.
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false, waitedOnClient = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return ended; })) return;
    waitedOnClient = true;
    lock.unlock();
    client.Leave();
  });
  CSettingArchive& s = GetSettingArchive();
  if (GetParam() == PowerOffBy::kHostsEnd) {
    s.m_nAutoPowerOff = 1203;
    RequestPowerOffEnd();
  } else {
    s.m_nAutoPowerOff = 1200;
    s.m_nDisplayMode = 1;
    Frame().ResetAutoShutdownTimer(1);
    m_clock.Advance(300000);
  }
  ExpectPoweredOff();
  {
    std::lock_guard lock(mutex);
    ended = true;
  }
  changed.notify_one();
  watchdog.join();
  EXPECT_FALSE(waitedOnClient) << "the power-off waited on a client that reads nothing";
  EXPECT_TRUE(waitedOnClient || client.ClosedByServer()) << "the connection is still open";
}

INSTANTIATE_TEST_SUITE_P(PowerOff, PowerCutFloodTest, ::testing::Values(PowerOffBy::kHostsEnd, PowerOffBy::kAutoPowerOff),
                         [](const ::testing::TestParamInfo<PowerOffBy>& info) {
                           return info.param == PowerOffBy::kHostsEnd ? "HostsEnd" : "AutoPowerOff";
                         });

TEST_F(PowerOffTest, ClientRetriesPulseTheClientLineThreeTimes) {
  GetSettingArchive().m_nUsbMode = 1219;
  g_nClientRetry = 0;
  const auto pulses = [this] {
    const auto requests = m_board.Gpio().Requests();
    return std::count_if(requests.begin(), requests.end(),
                         [](const auto& r) { return r.code == 38 && r.Words() == std::vector<DWORD>{0}; });
  };
  m_board.Gpio().ClearRequests();
  for (int report = 0; report < 4; ++report) Frame().SendMessage(WM_ACTIVESYNC_RETRY, 0);
  EXPECT_EQ(pulses(), 3);
  EXPECT_EQ(g_nClientRetry, 0);
  Frame().SendMessage(WM_ACTIVESYNC_RETRY, 0);
  Frame().SendMessage(WM_ACTIVESYNC_RETRY, 1);
  EXPECT_EQ(g_nClientRetry, 0);
  GetSettingArchive().m_nUsbMode = 1218;
  Frame().SendMessage(WM_ACTIVESYNC_RETRY, 0);
  EXPECT_EQ(pulses(), 4);
}

TEST_F(PowerOffTest, DeviceChangesReachTheUsbManager) {
  CUsbManager& usb = GetUsbManager();
  DEV_BROADCAST_HDR port{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_PORT, 0};
  DEV_BROADCAST_HDR volume{sizeof(DEV_BROADCAST_HDR), 2, 0};
  usb.m_bStorageDevice = 0;
  usb.m_iStorageState = kUsbStorageNone;
  Frame().SendMessage(platform::WM_DEVICECHANGE, platform::DBT_DEVICEARRIVAL, reinterpret_cast<platform::LPARAM>(&volume));
  EXPECT_EQ(usb.m_bStorageDevice, 0);
  EXPECT_EQ(usb.m_iStorageState, kUsbStorageNone);
  EXPECT_TRUE(m_log.Contains("/ CMainFrame::OnDeviceChange\r\n"));
  Frame().SendMessage(platform::WM_DEVICECHANGE, platform::DBT_DEVICEARRIVAL, reinterpret_cast<platform::LPARAM>(&port));
  EXPECT_EQ(usb.m_bStorageDevice, 1);
  EXPECT_EQ(usb.m_iStorageState, kUsbStorageNotMounted);
  Frame().SendMessage(platform::WM_DEVICECHANGE, platform::DBT_DEVICEREMOVECOMPLETE,
                      reinterpret_cast<platform::LPARAM>(&volume));
  EXPECT_EQ(usb.m_bStorageDevice, 0);
  EXPECT_EQ(usb.m_iStorageState, kUsbStorageNone);
}

// The platform's storage watch posts the arrival with the header the frame reads.
TEST_F(PowerOffTest, AStickThatArrivesIsAnnouncedThroughTheFrame) {
  CUsbManager& usb = GetUsbManager();
  usb.m_bStorageDevice = 0;
  platform::ResetDeviceNotifications();
  std::filesystem::create_directories(m_root.Host("Hard Disk"));
  platform::PollStorageFolder();
  Pass(100);
  EXPECT_TRUE(m_log.Contains("++++++++++DBT_DEVICEARRIVAL++++++++++ 3\r\n"));
  EXPECT_FALSE(m_log.Contains("/ CMainFrame::OnDeviceChange\r\n"));
  EXPECT_EQ(usb.m_bStorageDevice, 1);
}

}  // namespace
}  // namespace shelltest
