// The power controller's frames on "COM2:" through the simulated controller and over a
// pseudo-terminal, and the battery icon's choice, blink and drawing.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/BitmapResource.h"
#include "platform/Files.h"
#include "shell/tests/PowerFixture.h"

namespace shelltest {
namespace {

using Writes = std::vector<std::string>;

// Adds the controller's end of the link to the fixture: the peer sends frames and records what the
// shell writes back. Tests call the view's handler directly, so no message loop has to run.
class PowerFrameTest : public PowerFixture {
 protected:
  explicit PowerFrameTest(board::BoardConfig config = {}) : PowerFixture(std::move(config)) {}
  board::PowerControllerPeer& Peer() { return m_board.PowerController(); }
  // The controller sends the bytes; the view handles the notice of all of them.
  void Deliver(const std::string& bytes) {
    // Cleared first, so that Writes() afterwards holds only the answers to this delivery.
    Peer().ClearWrites();
    // ASSERT_TRUE returns from the enclosing function, which is why Deliver is void; the handler
    // is not called for a frame that was not sent.
    ASSERT_TRUE(Peer().Send(bytes));
    GetScopeView().OnPowerControllerMessage(0, static_cast<platform::LPARAM>(bytes.size()));
  }
  static void SetPower(int adapter, int battery, int capacity) {
    CSettingArchive& s = GetSettingArchive();
    s.m_bAdapterIn = adapter;
    s.m_bBatteryIn = battery;
    s.m_nBatteryCapacity = capacity;
  }
  bool SettingsSaved() { return std::filesystem::exists(m_root.Host("NAND Flash/QuorlinEnv.dat")); }
};

// The power-off commands the controller had when the settings file was complete.
std::atomic<int> g_powerOffsAtSave{-1};
// The hook below captures nothing, so it reaches the peer through this global. The pointer is good
// only while the running test's fixture lives, and the counter starts at -1 so that a hook that
// never ran differs from a count of 0.
board::PowerControllerPeer* g_peer = nullptr;

TEST_F(PowerFrameTest, EmptyBatteryWithoutAdapterSavesThenPowersOff) {
  SetPower(0, 1, 50);
  g_peer = &Peer();
  // Samples the power-off count in the middle of the save. A final count of 1 would not show the
  // order; a 0 at this stage shows that the settings were on disk before the power went.
  SetSaveEnvStageHook([](SaveEnvStage stage) {
    if (stage == SaveEnvStage::kImageRenamed) g_powerOffsAtSave = g_peer->PowerOffCount();
  });
  Deliver("CA000");
  // Removed before the fixture goes, since a later save would otherwise call it with a peer that
  // no longer exists.
  SetSaveEnvStageHook(nullptr);
  EXPECT_EQ(g_powerOffsAtSave, 0);
  const CSettingArchive& s = GetSettingArchive();
  EXPECT_EQ(s.m_nBatteryCapacity, 0);
  EXPECT_EQ(s.m_bBatteryCritical, 1);
  EXPECT_TRUE(SettingsSaved());
  // The two letters go out as separate one-byte writes, so the record holds two entries.
  EXPECT_EQ(Peer().Writes(), (Writes{"P", "F"}));
  EXPECT_EQ(Peer().PowerOffCount(), 1);
}

TEST_F(PowerFrameTest, CapacityFramesSetTheWarningFlags) {
  struct Case {
    const char* frame;
    int adapter;
    int capacity, critical, low;
  };
  // Capacities 0 and 1 are critical, 5 is low and 6 is neither. "CA100" on battery is recorded as
  // 98. A character that is no digit counts as 0 in its place, so "x5y" gives 0 + 50 + 0 = 50.
  const Case cases[] = {
      {"CA000", 1, 0, 1, 0}, {"CA001", 0, 1, 1, 0}, {"CA005", 0, 5, 0, 1},
      {"CA006", 0, 6, 0, 0}, {"CA100", 0, 98, 0, 0}, {"CAx5y", 0, 50, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    SetPower(c.adapter, 1, 50);
    // The flags live in the shared settings, so one case's warning would otherwise show up in the
    // next.
    GetSettingArchive().m_bBatteryCritical = GetSettingArchive().m_bBatteryLow = 0;
    Deliver(c.frame);
    const CSettingArchive& s = GetSettingArchive();
    EXPECT_EQ(s.m_nBatteryCapacity, c.capacity);
    EXPECT_EQ(s.m_bBatteryCritical, c.critical);
    EXPECT_EQ(s.m_bBatteryLow, c.low);
    // Neither 0 % with the adapter in nor 1 % without it sends the power-off; that takes 0 % and
    // no adapter together.
    EXPECT_TRUE(Peer().Writes().empty());
  }
  // One check after the loop is enough, because a save in any case would have left the file
  // behind.
  EXPECT_FALSE(SettingsSaved());
}

TEST_F(PowerFrameTest, CapacityAndPresenceInOneRead) {
  SetPower(1, 1, 90);
  // Two five-byte frames in one ten-byte message: the capacity is taken from the first and the
  // presence from the second.
  Deliver("CA050AO-BI");
  const CSettingArchive& s = GetSettingArchive();
  EXPECT_EQ(s.m_nBatteryCapacity, 50);
  EXPECT_EQ(s.m_bAdapterIn, 0);
  EXPECT_EQ(s.m_bBatteryIn, 1);
  // 50 % on battery lies between 21 % (icon 135) and 60 % (icon 136). The fixture starts the icon
  // at 135, so 136 also shows that the frame made it choose again.
  EXPECT_EQ(GetBatteryStatus().m_iState, 136);
}

TEST_F(PowerFrameTest, PresenceFrames) {
  struct Case {
    const char* frame;
    int adapter, battery, temperature;
  };
  // The preset 7 is neither 0 nor 1, so it shows which fields a frame left alone: "AX-BI" changes
  // neither, although its second half is well formed. A missing battery replaces the temperature
  // with 45; the other frames keep the 30.
  const Case cases[] = {{"AI-BI", 1, 1, 30}, {"AO-BI", 0, 1, 30}, {"AI-BO", 1, 0, 45}, {"AX-BI", 7, 7, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    CSettingArchive& s = GetSettingArchive();
    s.m_bAdapterIn = s.m_bBatteryIn = 7;
    s.m_nBatteryTemperature = 30;
    Deliver(c.frame);
    EXPECT_EQ(s.m_bAdapterIn, c.adapter);
    EXPECT_EQ(s.m_bBatteryIn, c.battery);
    EXPECT_EQ(s.m_nBatteryTemperature, c.temperature);
  }
}

TEST_F(PowerFrameTest, ControllerQueryIsAnswered) {
  Deliver("AS?");
  // The query is echoed without its question mark, one letter per write.
  EXPECT_EQ(Peer().Writes(), (Writes{"A", "S"}));
  EXPECT_TRUE(m_log.Contains("ATMEGA SEND : AS?\r\n"));
}

TEST_F(PowerFrameTest, BatteryQueryAnswerSetsAdapterAndBattery) {
  CSettingArchive& s = GetSettingArchive();
  struct Case {
    int capacity;
    bool adapter, battery;
    const char* answer;
  };
  // The answer is one number: the capacity, plus 32768 with the adapter in, plus 16384 with a
  // battery in. So 80 + 32768 + 16384 = 49232, 50 + 16384 = 16434 and 100 + 32768 = 32868.
  const Case cases[] = {{80, true, true, "49232"}, {50, false, true, "16434"}, {100, true, false, "32868"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Peer().SetBattery(c.capacity, c.adapter, c.battery);
    s.m_nBatteryTemperature = 30;
    GetHardware().m_PowerPort.SendToPowerController(2, "\x12\x13");
    // The simulated controller has already answered the query with five digits, and the handler
    // must be told exactly that many bytes.
    ASSERT_EQ(Waiting(), 5u);
    GetScopeView().OnPowerControllerMessage(0, 5);
    EXPECT_EQ(s.m_bAdapterIn, c.adapter ? 1 : 0);
    EXPECT_EQ(s.m_bBatteryIn, c.battery ? 1 : 0);
    EXPECT_EQ(s.m_nBatteryTemperature, c.battery ? 30 : 45);
    EXPECT_TRUE(m_log.Contains(std::string("ATMEGA SEND Autoscale Battery: ") + std::to_string(std::stoi(c.answer))));
  }
}

TEST_F(PowerFrameTest, BatteryAnswerIgnoredOrWrong) {
  CSettingArchive& s = GetSettingArchive();
  s.m_bAdapterIn = 0;
  // The scope view's queries are done and the logger asked: the logger's answer.
  GetScopeView().m_nBatteryQueryCount = 8;
  s.m_nLoggerBatteryQueryCount = 1;
  // This number carries the adapter's 32768, so the flag would turn to 1 if the scope view took
  // the answer for its own.
  Deliver("49232");
  EXPECT_EQ(s.m_bAdapterIn, 0);
  EXPECT_FALSE(m_log.Contains("Autoscale Battery"));
  GetScopeView().m_nBatteryQueryCount = 1;
  // With the scope view's count back at 1 the answer is its own again, but 10000 is below 16384
  // and so holds neither the adapter nor the battery part. It is logged as wrong and changes
  // nothing.
  Deliver("10000");
  EXPECT_EQ(s.m_bAdapterIn, 0);
  EXPECT_TRUE(m_log.Contains("ATMEGA SEND Autoscale Battery wrong: 10000"));
}

TEST_F(PowerFrameTest, TwoHotFramesWriteTheMarkerAndPowerOffAfterSixteenSeconds) {
  CSettingArchive& s = GetSettingArchive();
  Peer().SetTemperature(130);
  // The first hot frame only warns: it sets the flag and shows the message, without a power-off.
  Deliver(Peer().TemperatureFrame());
  EXPECT_EQ(s.HighTemperature, 1);
  EXPECT_EQ(GetScopeView().LastMessage(), "The unit will be power off / High Temperature Message");
  EXPECT_TRUE(m_log.Contains("High temp detected : PF High Temperature\r\n"));
  EXPECT_TRUE(Peer().Writes().empty());

  const uint64_t start = Now();
  // With the flag set, a second hot frame pauses and then powers off. The pause passes on the
  // virtual clock, so it can be measured to the millisecond without waiting.
  Deliver(Peer().TemperatureFrame());
  EXPECT_EQ(Now() - start, 16000u);
  EXPECT_EQ(Peer().Writes(), (Writes{"P", "F"}));
  std::ifstream marker(m_root.Host("NAND Flash/HighTemp.txt"), std::ios::binary);
  std::stringstream text;
  text << marker.rdbuf();
  // The marker holds the battery's 130, the board sensor's 35 and the flag, which is already back
  // at 0 when the text is written.
  EXPECT_EQ(text.str(), "Battery temp 130\r\nadc_temperature temp 35\r\nSetting.HighTemperature 0\r\n");
  EXPECT_FALSE(SettingsSaved());

  // The board itself hot: the warning comes from the sensor alone.
  s.HighTemperature = 0;
  m_board.I2c().SetTemperature(126);
  Peer().SetTemperature(40);
  Deliver(Peer().TemperatureFrame());
  EXPECT_EQ(s.HighTemperature, 1);
  m_board.I2c().SetTemperature(35);

  // Cooled down: the next frame clears the flag and records the temperature.
  Peer().SetTemperature(40);
  s.HighTemperature = 1;
  Deliver(Peer().TemperatureFrame());
  EXPECT_EQ(s.HighTemperature, 0);
  EXPECT_EQ(s.m_nBatteryTemperature, 40);
  EXPECT_TRUE(Peer().Writes().empty());
}

TEST_F(PowerFrameTest, TemperatureCodes) {
  struct Case {
    const char* frame;
    int blocked, temperature;
    bool powerOff;
  };
  // "BT075" records 45, at which the charging hysteresis releases the block it set.
  const Case cases[] = {{"BT075", 0, 45, true}, {"BT055", 1, 55, false}, {"BT045", 0, 45, false},
                        {"BT050", 7, 50, false}, {"BT030", 0, 30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    CSettingArchive& s = GetSettingArchive();
    s.m_bChargeBlocked = 7;
    // A file saved by an earlier case would make this one look saved, so it goes before each
    // frame.
    std::filesystem::remove(m_root.Host("NAND Flash/QuorlinEnv.dat"));
    Deliver(c.frame);
    EXPECT_EQ(s.m_bChargeBlocked, c.blocked);
    EXPECT_EQ(s.m_nBatteryTemperature, c.temperature);
    EXPECT_EQ(Peer().Writes(), c.powerOff ? (Writes{"P", "F"}) : Writes{});
    EXPECT_EQ(SettingsSaved(), c.powerOff);
  }
}

// A message's frames are the bytes it read: nothing of an earlier, longer message is
// read again, a short read is dropped, and an announcement beyond the buffer is cut.
TEST_F(PowerFrameTest, OnlyTheBytesOfTheMessageCount) {
  CSettingArchive& s = GetSettingArchive();
  Deliver("CA050AO-BI");
  // Set back by hand: if the "AO-BI" of the longer message were read again after "CA060", the flag
  // would fall to 0.
  s.m_bAdapterIn = 1;
  Deliver("CA060");
  EXPECT_EQ(s.m_nBatteryCapacity, 60);
  EXPECT_EQ(s.m_bAdapterIn, 1);

  ASSERT_TRUE(Peer().Send("CA070"));
  // Ten bytes are announced but five were sent, so the message is dropped and the capacity stays
  // at 60.
  GetScopeView().OnPowerControllerMessage(0, 10);
  EXPECT_EQ(s.m_nBatteryCapacity, 60);

  // Empties the receive queue so that leftovers of the short read cannot stand in front of the
  // next frame.
  platform::PurgeComm(GetHardware().m_PowerPort.Port(), platform::PURGE_RXCLEAR);
  // 5 + 2043 = 2048 bytes. The frame at the front still counts, and nothing stays behind in the
  // queue.
  Deliver("CA070" + std::string(2043, 'x'));
  EXPECT_EQ(s.m_nBatteryCapacity, 70);
  EXPECT_EQ(Waiting(), 0u);
}

TEST_F(PowerFrameTest, DigitFields) {
  EXPECT_EQ(CScopeView::ParseThreeDigits("CA123"), 123);
  // Each position keeps its weight, and a missing or non-digit character counts as 0: "1" gives
  // 100, "9a9" gives 900 + 0 + 9 and, with five places, "4-2" gives 40000 + 0 + 200.
  EXPECT_EQ(CScopeView::ParseThreeDigits("CA1"), 100);
  EXPECT_EQ(CScopeView::ParseThreeDigits("C"), 0);
  EXPECT_EQ(CScopeView::ParseThreeDigits("BT9a9"), 909);
  EXPECT_EQ(CScopeView::ParseFiveDigits("49232"), 49232);
  EXPECT_EQ(CScopeView::ParseFiveDigits("4-2"), 40200);
}

// ---- The icon

struct IconCase {
  int adapter, battery, blocked, capacity;
  int normal, logger, night;
};

TEST_F(PowerFrameTest, IconTable) {
  // The rows sit on both sides of the level limits, whose upper ends are inclusive: while
  // charging, 40 gives 140 and 41 gives 141. From 99 % with the adapter in, or with the adapter
  // and no battery, the full icon shows. With charging blocked, 40 % takes icon 135 from the
  // on-battery levels although the adapter is in.
  const IconCase cases[] = {
      {1, 1, 0, 100, 176, 218, 175}, {1, 1, 0, 99, 176, 218, 175}, {1, 0, 0, 30, 176, 218, 175},
      {1, 1, 0, 98, 143, 231, 196},  {1, 1, 0, 81, 143, 231, 196}, {1, 1, 0, 80, 142, 230, 190},
      {1, 1, 0, 41, 141, 229, 189},  {1, 1, 0, 40, 140, 228, 188}, {1, 1, 0, 20, 139, 227, 187},
      {1, 1, 0, 0, 139, 227, 187},   {0, 1, 0, 98, 138, 226, 186}, {0, 1, 0, 61, 137, 225, 185},
      {0, 1, 0, 60, 136, 224, 184},  {1, 1, 1, 40, 135, 223, 161}, {0, 1, 0, 21, 135, 223, 161},
      {0, 1, 0, 20, 134, 222, 182},  {0, 1, 0, 6, 134, 222, 182},
  };
  CSettingArchive& s = GetSettingArchive();
  for (const IconCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.adapter << c.battery << c.blocked << " " << c.capacity);
    SetPower(c.adapter, c.battery, c.capacity);
    s.m_bChargeBlocked = c.blocked;
    // Night colours win over the logger kind, so both night rows expect the same icon.
    const struct {
      int loggerKind;
      bool night;
      int icon;
    } sets[] = {{0, false, c.normal}, {1, false, c.logger}, {1, true, c.night}, {0, true, c.night}};
    for (const auto& set : sets) {
      s.m_nLoggerKind = set.loggerKind;
      if (set.night) GetColorScheme().SetNightVisionColors(); else GetColorScheme().SetIndoorColors();
      GetBatteryStatus().ChooseBatteryIcon();
      EXPECT_EQ(GetBatteryStatus().m_iState, set.icon);
    }
  }
}

TEST_F(PowerFrameTest, IconKeptOrBlinking) {
  CSettingArchive& s = GetSettingArchive();
  CBatteryStatus& icon = GetBatteryStatus();
  CScopeView& view = GetScopeView();
  // 99 % on battery and no power flags at all leave the icon as it is.
  for (auto [adapter, battery] : {std::pair{0, 1}, std::pair{0, 0}}) {
    // 140 is a charging icon, so any new choice made on battery would replace it visibly.
    icon.m_iState = 140;
    SetPower(adapter, battery, 99);
    icon.ChooseBatteryIcon();
    EXPECT_EQ(icon.m_iState, 140);
  }
  // 4 % on battery: the blink timer starts and the icon alternates.
  SetPower(0, 1, 0);
  Deliver("CA004");
  EXPECT_EQ(view.m_nLastTimerId, 9);
  EXPECT_EQ(view.m_nLastTimerElapse, 1000);
  std::vector<int> shown;
  // The blink is stepped by hand, as a timer tick would do it, so no time has to pass.
  for (int i = 0; i < 4; ++i) {
    icon.BlinkBatteryIcon();
    shown.push_back(icon.m_iState);
  }
  EXPECT_EQ(shown, (std::vector<int>{134, 239, 134, 239}));
  s.m_nLoggerKind = 1;
  icon.BlinkBatteryIcon();
  // The fifth step falls on the filled phase again, now from the logger set: 222 in place of 134.
  EXPECT_EQ(icon.m_iState, 222);
  // Charging again stops the blink.
  Deliver("AI-BI");
  EXPECT_EQ(view.m_nLastKilledTimer, 9);
  // The capacity is still the 4 % of the last frame, which while charging in the logger set is
  // icon 227.
  EXPECT_EQ(icon.m_iState, 227);
}

TEST_F(PowerFrameTest, ChargingClearsTheBatteryMessages) {
  CScopeView& view = GetScopeView();
  view.m_bLowBatteryShown = 1;
  view.m_bCriticalBatteryShown = 1;
  SetPower(1, 1, 50);
  GetBatteryStatus().ChooseBatteryIcon();
  EXPECT_EQ(view.m_bLowBatteryShown, 0);
  EXPECT_EQ(view.m_bCriticalBatteryShown, 0);
}

TEST_F(PowerFrameTest, DrawCopiesTheIconAtItsPlace) {
  // The background colour marks untouched pixels; the checks beside and below the icon rely on it.
  auto surface = std::make_shared<platform::Surface>(640, 30, platform::RGB(1, 2, 3));
  platform::CDC dc(surface, platform::CPoint(0, 0), platform::CRect(0, 0, 640, 30));
  for (UINT id : {176u, 239u, 236u}) {
    SCOPED_TRACE(id);
    GetBatteryStatus().m_iState = static_cast<int32_t>(id);
    GetBatteryStatus().DrawStatusIcon(&dc, 600, 0);
    const platform::SurfacePtr picture = platform::FindBitmapResource(id);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->Width(), 40);
    ASSERT_EQ(picture->Height(), 25);
    for (int y = 0; y < 25; y += 3)
      for (int x = 0; x < 40; x += 3) ASSERT_EQ(surface->GetPixel(600 + x, y), picture->GetPixel(x, y));
    // The icon covers columns 600 to 639 and rows 0 to 24, so column 599 and row 26 must keep the
    // background.
    EXPECT_EQ(surface->GetPixel(599, 10), platform::RGB(1, 2, 3));
    EXPECT_EQ(surface->GetPixel(610, 26), platform::RGB(1, 2, 3));
  }
  // The full and the empty icons differ.
  EXPECT_NE(platform::FindBitmapResource(176)->GetPixel(20, 12), platform::FindBitmapResource(239)->GetPixel(20, 12));
}

// ---- An outside program as the controller, over a pseudo-terminal.

board::BoardConfig PtyConfig() {
  board::BoardConfig config;
  config.com2 = "pty";
  return config;
}

class PtyPowerFrameTest : public PowerFrameTest {
 protected:
  PtyPowerFrameTest() : PowerFrameTest(PtyConfig()) {
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal. A failed
    // open leaves m_fd negative, which the test itself asserts on.
    m_fd = ::open(m_board.PtyPath("COM2:").c_str(), O_RDWR | O_NOCTTY);
    if (m_fd >= 0) {
      termios raw{};
      tcgetattr(m_fd, &raw);
      // Raw mode passes the bytes through unchanged; otherwise the line discipline would hold
      // frames back until a newline and could echo or translate them.
      cfmakeraw(&raw);
      tcsetattr(m_fd, TCSANOW, &raw);
    }
  }
  ~PtyPowerFrameTest() override {
    if (m_fd >= 0) ::close(m_fd);
  }
  // Writes the frame on the controller's side and waits (bounded) until the port has it.
  bool ControllerSends(const std::string& frame) {
    if (::write(m_fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) return false;
    for (int i = 0; i < 2000 && Waiting() < frame.size(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Waiting() == frame.size();
  }
  // Collects pieces until count bytes have come or nothing arrives for two seconds. It can return
  // fewer, or more if further bytes were already waiting.
  std::string ControllerReads(size_t count) {
    std::string got;
    char buffer[64];
    pollfd p{m_fd, POLLIN, 0};
    while (got.size() < count && ::poll(&p, 1, 2000) > 0) {
      const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  int m_fd = -1;
};

TEST_F(PtyPowerFrameTest, OutsideControllerQueriesAndReports) {
  ASSERT_GE(m_fd, 0);
  ASSERT_TRUE(ControllerSends("AS?"));
  GetScopeView().OnPowerControllerMessage(0, 3);
  EXPECT_EQ(ControllerReads(2), "AS");

  ASSERT_TRUE(ControllerSends("CA000AO-BI"));
  // The capacity frame stands before the presence frame in this message, so the adapter is marked
  // as out beforehand for the empty battery to power off.
  GetSettingArchive().m_bAdapterIn = 0;
  GetScopeView().OnPowerControllerMessage(0, 10);
  EXPECT_EQ(GetSettingArchive().m_bBatteryCritical, 1);
  EXPECT_EQ(ControllerReads(2), "PF");
  EXPECT_TRUE(SettingsSaved());
}

}  // namespace
}  // namespace shelltest
