// The meter view's link on the simulated board, on virtual time: the command bytes at
// the poll ticks, whole poll cycles against the simulated module, the frequency
// alternation, the calibration mode with its security code, and an outside program
// as the module through the "pty" setting.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "board/Board.h"
#include "hardware/Hardware.h"
#include "menu/MessageBoxDlg.h"
#include "menu/PopupManager.h"
#include "meter/MeterSourceDlg.h"
#include "meter/MeterView.h"
#include "display/ColorScheme.h"
#include "platform/Registry.h"
#include "remote/CorvantaSock.h"
#include "shell/MainFrm.h"
#include "meter/tests/MeterTestSupport.h"

namespace meter_test {
namespace {

using platform::WindowSystem;
using Writes = std::vector<std::string>;

// The link and statistics words as a new view has them.
void ResetLink(CMeterViewCore& v) {
  v.m_DmmReply = {};
  v.m_nReadingCount = 0;
  v.m_bReplyPending = 0;
  v.m_nReplyFunction = 0;
  v.m_nConfiguredFunction = 0;
  v.m_bOverload = 0;
  v.m_nPollState = 1;
  v.m_bCalibration = 0;
  v.m_bPhaseStep = 1;
  v.m_nSecondaryPhase = 3;
  v.m_nReplyWaitTicks = 0;
  v.m_strUnit.clear();
  v.m_strReading.clear();
  v.m_dReading = 0;
  v.ResetMeterStatistics();
}

void ResetView(CMeterView& v) { ResetLink(v); }

// A main frame with its remote-control server on a free port of 127.0.0.1 and a client
// connected to it: what the view forwards to the PC arrives at the client.
class RemoteClientOfFrame {
 public:
  RemoteClientOfFrame() {
    RemoteOptions options;
    options.port = RemoteOptions::kAnyFreePort;
    m_frame.m_pCorvantaSock = new CCorvantaSock(options);
    m_app.m_pMainWnd = &m_frame;
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_frame.m_pCorvantaSock->ListeningPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The server names the client once its accept thread has taken it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_frame.m_pCorvantaSock->m_sockClient == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~RemoteClientOfFrame() {
    close(m_socket);
    m_app.m_pMainWnd = nullptr;
  }
  // The bytes that have arrived so far.
  std::string Take() {
    std::string bytes;
    char chunk[256];
    ssize_t n;
    while ((n = recv(m_socket, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) bytes.append(chunk, static_cast<size_t>(n));
    return bytes;
  }

 private:
  platform::CWinApp m_app;
  CMainFrame m_frame;
  int m_socket = -1;
};

class MeterBoardTest : public MeterFixture {
 protected:
  explicit MeterBoardTest(board::BoardConfig config = {}) : m_board(std::move(config)) {
    m_board.Install();
    WindowSystem::Reset();
    WindowSystem::BindGuiThread();
    GetHardware().OpenDevices();
    ResetView(View());
    EXPECT_TRUE(View().Create(nullptr, "", platform::WS_POPUP | platform::WS_VISIBLE, platform::CRect(0, 0, 640, 480),
                              nullptr, 0));
    // The view owns the port's notices before the port opens, as at start-up.
    EXPECT_TRUE(GetHardware().m_DmmPort.OpenDmmPort(19200, 8, 1, 0));
    m_log.Clear();
  }
  ~MeterBoardTest() override {
    View().StartMeterPolling(0);
    GetHardware().CloseSerialLinks();
    WindowSystem::Reset();
  }
  static CMeterView& View() { return *GetMeterView(); }

  // Moves virtual time on in 10 ms steps, letting the port's reader run and the GUI
  // thread handle what is due, until `done` holds or `ms` have passed. An answer the
  // module has given comes through the port's reader thread in real time: while one is
  // on its way, each step gives the reader some real time to hand it over.
  bool Run(uint64_t ms, const std::function<bool()>& done = [] { return false; }) {
    for (uint64_t passed = 0; passed < ms; passed += 10) {
      m_clock.Advance(10);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      WindowSystem::PumpPending();
      for (int wait = 0; wait < 10 && ReplyOnItsWay(); ++wait) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        WindowSystem::PumpPending();
      }
      if (done()) return true;
    }
    return done();
  }
  // Runs on until `done` holds; false after `periods` poll periods of virtual time, or
  // once nothing has moved on the link (no command sent, no reply handled) for 10 s of
  // real time.
  bool RunUntil(const std::function<bool()>& done, int periods = 40) {
    size_t seen = m_log.Text().size();
    for (auto still = std::chrono::steady_clock::now();
         periods-- > 0 && std::chrono::steady_clock::now() - still < kNoProgress;) {
      if (Run(kMeterPollPeriod, done)) return true;
      if (const size_t now = m_log.Text().size(); now != seen) seen = now, still = std::chrono::steady_clock::now();
    }
    return false;
  }
  // The module has answered a query and the view has not taken the answer yet.
  bool ReplyOnItsWay() {
    if (View().m_bAwaitingReply == 0) return false;
    const Writes writes = ModuleWrites();
    return !writes.empty() && writes.back().ends_with("?\r\n");
  }
  // One poll period, and a little time for the reply.
  void Tick() { Run(kMeterPollPeriod); }
  // The reply to the last query.
  void AwaitReply() { ASSERT_TRUE(RunUntil([] { return View().m_bAwaitingReply == 0; })); }
  void AwaitSent(const std::string& command) {
    ASSERT_TRUE(RunUntil([&] {
      const Writes writes = ModuleWrites();
      return std::find(writes.begin(), writes.end(), command) != writes.end();
    }));
  }
  Writes ModuleWrites() { return m_board.Multimeter().Writes(); }

  static constexpr auto kNoProgress = std::chrono::seconds(10);
  board::Board m_board;
};

TEST_F(MeterBoardTest, TheNextTickSendsTheConfigurationOfTheFunctionAndRange) {
  const struct {
    int function;
    uint32_t volt, ohm, cap;
    const char* command;  // nullptr: none
    int configuredClass;  // -1: unchanged
    bool restarts;
  } cases[] = {
      {1171, 1194, 1194, 1194, "CONF:VOLT:DC\r\n", 2, true},
      {1171, 2102, 1194, 1194, "CONF:VOLT:DC 10\r\n", 2, true},
      {1171, 2100, 1194, 1194, "CONF:VOLT:DC 0.1\r\n", 2, true},
      {1172, 2101, 1194, 1194, "CONF:VOLT:AC 1\r\n", 1, false},
      {1173, 2103, 1194, 1194, "CONF:VOLT:DCAC 100\r\n", 3, false},
      {1173, 2104, 1194, 1194, "CONF:VOLT:DCAC 1000\r\n", 3, false},
      {1176, 1194, 1194, 1194, "CONF:RES\r\n", -1, true},
      {1176, 1194, 2105, 1194, "CONF:RES 1000\r\n", -1, true},
      {1176, 1194, 2106, 1194, "CONF:RES 10k\r\n", -1, true},
      {1176, 1194, 2107, 1194, "CONF:RES 100k\r\n", -1, true},
      {1176, 1194, 2108, 1194, "CONF:RES 1M\r\n", -1, true},
      {1176, 1194, 2109, 1194, "CONF:RES 10M\r\n", -1, true},
      {1176, 1194, 2110, 1194, "CONF:RES 100M\r\n", -1, true},
      {1177, 1194, 1194, 1194, "CONF:CAP\r\n", -1, true},
      {1177, 1194, 1194, 2111, "CONF:CAP 1000n\r\n", -1, true},
      {1177, 1194, 1194, 2112, "CONF:CAP 10u\r\n", -1, true},
      {1177, 1194, 1194, 2113, "CONF:CAP 100u\r\n", -1, true},
      {1177, 1194, 1194, 2114, "CONF:CAP 1000u\r\n", -1, true},
      {1177, 1194, 1194, 2115, "CONF:CAP 10M\r\n", -1, true},
      {1178, 2102, 2106, 2112, "CONF:DIOD\r\n", -1, true},
      {1179, 2102, 2106, 2112, "CONF:CONT 1000\r\n", -1, true},
      {1180, 2102, 1194, 1194, "CONF:VOLT:DC\r\n", -1, true},
      {1181, 2102, 1194, 1194, "CONF:VOLT:DC\r\n", -1, true},
      {1184, 2102, 1194, 1194, "CONF:VOLT:DC 1\r\n", -1, true},
      {1185, 2102, 1194, 1194, "CONF:VOLT:DC 1\r\n", -1, true},
      {1186, 2102, 1194, 1194, "CONF:VOLT:DC 1\r\n", -1, true},
      {1187, 2102, 1194, 1194, "CONF:VOLT:DC 0.1\r\n", -1, true},
      {1188, 2102, 1194, 1194, "CONF:VOLT:DC 0.1\r\n", -1, true},
      {1189, 2102, 1194, 1194, "CONF:VOLT:DC 10\r\n", -1, true},
      {2234, 2102, 1194, 1194, "CONF:FREQ\r\n", 4, false},
      {1171, 1193, 1194, 1194, "CONF:VOLT:DC 1\r\n", 2, true},  // no range id: the 1 V range
      {9999, 1194, 1194, 1194, nullptr, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.function << " " << c.volt << " " << c.ohm << " " << c.cap);
    CSettingArchive& s = Settings();
    s.m_nMeterFunction = c.function;
    s.m_MeterData.m_nVoltRange = c.volt;
    s.m_MeterData.m_nOhmRange = c.ohm;
    s.m_MeterData.m_nCapRange = c.cap;
    View().m_nPollState = 0;  // as a setting change marks it
    View().m_nConfiguredFunction = 9;
    View().m_nAvgCount = 5;
    View().StartMeterPolling(1);
    m_board.Multimeter().ClearWrites();
    m_log.Clear();
    Run(kMeterPollPeriod - 10);
    EXPECT_EQ(ModuleWrites(), Writes{});
    Run(10);
    Writes expected;
    if (c.command) expected.push_back(c.command);
    expected.push_back("CONF?\r\n");
    EXPECT_EQ(ModuleWrites(), expected);
    EXPECT_EQ(View().m_nConfiguredFunction, c.configuredClass < 0 ? 9 : c.configuredClass);
    EXPECT_EQ(View().m_nAvgCount, c.restarts ? 0 : 5);
    EXPECT_EQ(ExceptionLines(), c.volt == 1193 ? 1 : 0);
    View().StartMeterPolling(0);
    AwaitReply();  // the reply to CONF?
  }
}

TEST_F(MeterBoardTest, AWholeCycleReadsTheModuleIntoTheReadoutsAndReplyTexts) {
  Settings().m_nMeterFunction = 1171;  // channel 1 carries 1.5 V on average
  View().m_nPollState = 0;
  View().StartMeterPolling(1);
  AwaitSent("FETCH?\r\n");
  AwaitReply();
  EXPECT_EQ(ModuleWrites(), (Writes{"CONF:VOLT:DC\r\n", "CONF?\r\n", "STAT?\r\n", "FETCH?\r\n"}));
  EXPECT_EQ(View().ReadText(&CMeterViewCore::m_strReading), "1.500 V");
  const DmmReplyTexts reply = View().GetDmmReply();
  EXPECT_STREQ(reply.szConf, "VOLT +1.000000E+01\r");
  EXPECT_STREQ(reply.szStat, "0,000000,1\r");
  EXPECT_STREQ(reply.szFetch, "+1.500000E+00\r");
  EXPECT_STREQ(reply.szAvg, "+1.500000E+00\r\n");
  EXPECT_EQ(View().m_bAutoRange, 1);
  EXPECT_EQ(View().m_nPollState, 1);
  EXPECT_EQ(View().m_bAwaitingReply, 0);
  EXPECT_TRUE(m_log.Contains("Dmm SEND : FETCH?\r\nDmm RECV : +1.500000E+00\r\r\n"));

  // A resistance on its 10 kilohm range.
  board::MultimeterInputs inputs = m_board.Multimeter().Inputs();
  inputs.resistance = 2345;
  m_board.Multimeter().SetInputs(inputs);
  Settings().m_nMeterFunction = 1176;
  Settings().m_MeterData.m_nOhmRange = 2106;
  View().m_nPollState = 0;
  m_board.Multimeter().ClearWrites();
  AwaitSent("FETCH?\r\n");
  AwaitReply();
  EXPECT_EQ(View().ReadText(&CMeterViewCore::m_strReading), "2.345 k\xCE\xA9");
  EXPECT_EQ(View().m_bAutoRange, 0);
  EXPECT_EQ(View().m_strPrefix, "k");
  EXPECT_EQ(View().m_dFullScale, 1E4);
}

TEST_F(MeterBoardTest, FrequencyAlternatesWithVoltsAcAndShowsOnlyTheFrequency) {
  Settings().m_nMeterFunction = 2234;
  Settings().m_nMeterLoggerFunction = 1374;
  View().m_bPhaseStep = 0;
  View().m_nPollState = 0;
  View().StartMeterPolling(1);
  const auto configurations = [this] {
    Writes sent;
    for (const std::string& w : ModuleWrites())
      if (w.starts_with("CONF:")) sent.push_back(w);
    return sent;
  };
  // On until the reply to the CONF? after the sixth configuration is taken.
  ASSERT_TRUE(RunUntil([&] { return configurations().size() >= 6 && View().m_nPollState != 1; }));
  EXPECT_EQ(configurations(), (Writes{"CONF:FREQ\r\n", "CONF:VOLT:AC\r\n", "CONF:FREQ\r\n", "CONF:FREQ\r\n",
                                      "CONF:FREQ\r\n", "CONF:VOLT:AC\r\n"}));
  EXPECT_EQ(View().ReadText(&CMeterViewCore::m_strReading), "1.00 kHz");
  EXPECT_EQ(View().m_nReplyFunction, 1);
}

TEST_F(MeterBoardTest, RangeSetterReachesTheModuleWithinOnePollPeriod) {
  Settings().m_nMeterFunction = 1176;
  View().StartMeterPolling(1);
  Tick();
  m_board.Multimeter().ClearWrites();
  Settings().m_MeterData.SetOhmRange(2106);
  Tick();
  const Writes writes = ModuleWrites();
  EXPECT_NE(std::find(writes.begin(), writes.end(), "CONF:RES 10k\r\n"), writes.end());
}

TEST_F(MeterBoardTest, CalibrationModeUnlocksTheModuleWithoutShowingTheCode) {
  View().SetMeterCalibrationMode(1);
  EXPECT_TRUE(m_board.Multimeter().CalibrationUnlocked());
  RemoteClientOfFrame pc;
  View().SendMeterCommand("CAL:STEP 1\r\n");
  std::string forwarded;
  const auto forward = [&] { return !(forwarded += pc.Take()).empty(); };
  Run(kMeterPollPeriod, forward);
  EXPECT_EQ(forwarded, "+0\r");
  EXPECT_EQ(GetPopupManager().m_nCurrentId, 149);
  EXPECT_EQ(GetPopupManager().m_pMessageBox->m_strText, "DMM Calibration\r\n\r\nPass");
  View().SetMeterCalibrationMode(0);
  EXPECT_FALSE(m_board.Multimeter().CalibrationUnlocked());
  EXPECT_TRUE(m_log.Contains("Dmm SEND : CAL:SEC:STAT OFF,****\r\n"));
  EXPECT_TRUE(m_log.Contains("Dmm SEND : CAL:SEC:STAT ON,****\r\n"));
  EXPECT_FALSE(m_log.Contains("2580"));

  // Another code in the setting than in the module: the module refuses it.
  platform::HKEY key = nullptr;
  ASSERT_EQ(platform::RegCreateKey("\\Software\\Quorlin\\Meter", &key), platform::ERROR_SUCCESS);
  platform::RegSetString(key, "CalSecurityCode", "7351");
  platform::RegCloseKey(key);
  View().SetMeterCalibrationMode(1);
  forwarded.clear();
  Run(kMeterPollPeriod, forward);
  EXPECT_EQ(forwarded, "*E Invalid security code\r");
  EXPECT_FALSE(m_board.Multimeter().CalibrationUnlocked());
  EXPECT_EQ(GetPopupManager().m_pMessageBox->m_strText, "Error\r\nPlease check a command");
  EXPECT_FALSE(m_log.Contains("7351"));
  View().m_bCalibration = 0;
}

TEST_F(MeterBoardTest, ConfigurationFromAnotherThreadRunsOnTheGuiThread) {
  Settings().m_nMeterFunction = 1177;
  std::atomic<bool> done{false};
  std::thread remote([&] {
    View().ConfigureMeterFunction(1177);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done);  // waits for the GUI thread
  EXPECT_EQ(ModuleWrites(), Writes{});
  for (int i = 0; i < 1000 && !done; ++i) {
    WindowSystem::PumpPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  remote.join();
  EXPECT_EQ(ModuleWrites(), (Writes{"CONF:CAP\r\n", "CONF?\r\n"}));
  EXPECT_EQ(View().m_nPollState, 1);
}

// An outside program is the module: it reads the commands from the pseudo-terminal and
// answers when it likes.
class MeterPtyTest : public MeterBoardTest {
 protected:
  static board::BoardConfig PtyConfig() {
    board::BoardConfig config;
    config.com4 = "pty";
    return config;
  }
  MeterPtyTest() : MeterBoardTest(PtyConfig()) {
    m_fd = ::open(m_board.PtyPath("COM4:").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(m_fd, 0);
  }
  ~MeterPtyTest() override {
    if (m_fd >= 0) ::close(m_fd);
  }
  // What the program wrote to the module so far.
  std::string Received() {
    char buffer[512];
    for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) m_received.append(buffer, static_cast<size_t>(n));
    return std::exchange(m_received, {});
  }
  // Waits (on real time, bounded) for the program's bytes to come through.
  std::string ReceivedAfter(const char* expected) {
    std::string text;
    for (int i = 0; i < 2500 && text.find(expected) == std::string::npos; ++i) {
      text += Received();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return text;
  }
  void Answer(std::string_view text) { ASSERT_EQ(::write(m_fd, text.data(), text.size()), ssize_t(text.size())); }
  // Runs one poll period as Run does, but gives the port's reader thread more real time
  // at each step to take the answer from the pseudo-terminal.
  bool Handled(const std::function<bool()>& done) {
    for (uint64_t passed = 0; passed < kMeterPollPeriod; passed += 10) {
      m_clock.Advance(10);
      for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        WindowSystem::PumpPending();
        if (done()) return true;
      }
    }
    return false;
  }

  int m_fd = -1;
  std::string m_received;
};

TEST_F(MeterPtyTest, TheCycleWaitsForRepliesAndAsksAgainWhenOneIsLost) {
  Settings().m_nMeterFunction = 1171;
  View().m_strUnit = "V";
  View().m_nPollState = 2;
  View().StartMeterPolling(1);
  Tick();
  EXPECT_EQ(ReceivedAfter("STAT?\r\n"), "STAT?\r\n");
  // No answer: the step waits, then asks again.
  for (int tick = 1; tick < kMeterReplyTimeoutTicks; ++tick) {
    Tick();
    EXPECT_EQ(Received(), "") << tick;
  }
  Tick();
  EXPECT_EQ(ReceivedAfter("STAT?\r\n"), "STAT?\r\n");
  EXPECT_EQ(View().m_nPollState, 2);

  Answer("0,000000,0\r\n");
  ASSERT_TRUE(Handled([] { return View().m_nPollState == 3; }));
  Tick();
  EXPECT_EQ(ReceivedAfter("FETCH?\r\n"), "FETCH?\r\n");
  Answer("+2.500000E+00\r\n");
  ASSERT_TRUE(Handled([] { return View().m_nPollState == 1; }));
  EXPECT_EQ(View().ReadText(&CMeterViewCore::m_strReading), "2.500 V");
}

TEST_F(MeterPtyTest, CalibrationPassIsShownAndForwardedAsThreeBytes) {
  RemoteClientOfFrame pc;
  View().m_nPollState = 3;
  View().SetMeterCalibrationMode(1);
  EXPECT_EQ(ReceivedAfter("\r\n"), "CAL:SEC:STAT OFF,2580\r\n");
  Answer("+0\r\n");
  std::string forwarded;
  ASSERT_TRUE(Handled([&] { return !(forwarded += pc.Take()).empty(); }));
  EXPECT_EQ(forwarded, std::string("+0\r", 3));
  EXPECT_EQ(GetPopupManager().m_pMessageBox->m_strText, "DMM Calibration\r\n\r\nPass");
  EXPECT_EQ(View().m_nPollState, 3);
  EXPECT_FALSE(m_log.Contains("2580"));
  View().m_bCalibration = 0;
}

}  // namespace
}  // namespace meter_test

namespace meter_test {
namespace {

// Shown, the view polls the module; the popup's selection reaches the module, and the
// paint shows the module's reading.
TEST_F(MeterBoardTest, PopupSelectionReachesTheModuleAndThePaintShowsTheReading) {
  Settings().m_nMeterFunction = 1172;
  Settings().m_MeterData.m_nSecondary = 1341;
  View().OnShowView(platform::SW_SHOW, 0);
  EXPECT_EQ(Settings().m_nDisplayMode, 3);
  EXPECT_EQ(View().m_bRunning, 1);
  Tick();
  ModuleWrites();
  CMeterSourceDlg& popup = *GetPopupManager().m_pMeterSource;
  popup.SelectSource(1172);
  platform::MSG release{};
  release.message = platform::WM_KEYUP;
  release.wParam = 40;
  popup.PreTranslateMessage(&release);
  EXPECT_EQ(Settings().GetMeterFunction(), 1179);
  Tick();
  const Writes writes = ModuleWrites();
  EXPECT_NE(std::find(writes.begin(), writes.end(), "CONF:CONT 1000\r\n"), writes.end());

  popup.ApplyFunction(1171);  // channel 1 carries 1.5 V on average
  RunUntil([] { return View().ReadText(&CMeterViewCore::m_strReading) == "1.500 V"; });
  EXPECT_EQ(View().ReadText(&CMeterViewCore::m_strReading), "1.500 V");
  auto screen = std::make_shared<platform::Surface>(640, 480);
  platform::CDC dc(screen, {0, 0}, platform::CRect(0, 0, 640, 480));
  View().OnDraw(&dc);
  EXPECT_GT(View().m_nBarLength, 0);
  int inked = 0;
  for (int y = 25; y < 140; ++y)
    for (int x = 15; x < 500; ++x) inked += screen->GetPixel(x, y) == GetColorScheme().m_Colors[5] ? 1 : 0;
  EXPECT_GT(inked, 100);
  View().OnShowView(platform::SW_HIDE, 0);
}

}  // namespace
}  // namespace meter_test
