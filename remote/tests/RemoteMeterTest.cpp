// The multimeter commands: configuration texts into the meter settings, the module's
// reply texts back to the PC, and the calibration mode's pass-through, with the
// simulated module behind the meter view.
#include <algorithm>

#include "board/MultimeterModule.h"
#include "meter/MeterView.h"
#include "remote/tests/RemoteFixture.h"

namespace remotetest {
namespace {

class RemoteMeterTest : public RemoteFixture {
 protected:
  RemoteMeterTest() {
    StartServer();
    CMeterView& view = View();
    view.m_DmmReply = {};
    view.m_bCalibration = 0;
    view.m_nPollState = 1;
    view.ResetMeterStatistics();
  }
  ~RemoteMeterTest() override {
    View().StartMeterPolling(0);
    View().m_bCalibration = 0;
  }
  static CMeterView& View() { return *GetMeterView(); }
  static CMeterData& Meter() { return GetSettingArchive().m_MeterData; }

  // The meter view on screen with its module link, polling.
  void StartMeter() {
    ASSERT_TRUE(View().Create(nullptr, "", platform::WS_POPUP | platform::WS_VISIBLE, platform::CRect(0, 0, 640, 480),
                              nullptr, 0));
    ASSERT_TRUE(GetHardware().m_DmmPort.OpenDmmPort(19200, 8, 1, 0));
    ServeThroughMainFrame();
    View().StartMeterPolling(1);
    // Reads move the virtual clock, so that the poll timer and the port's reader run.
    m_client.m_idle = [this] {
      m_clock.Advance(2);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
  }
  // Runs the virtual clock (10 ms steps) until the module was sent `command`.
  bool ModuleGets(const std::string& command, int ms = 2000) {
    for (int passed = 0; passed < ms; passed += 10) {
      m_clock.Advance(10);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      platform::WindowSystem::PumpPending();
      const auto writes = m_board.Multimeter().Writes();
      if (std::find(writes.begin(), writes.end(), command) != writes.end()) return true;
    }
    return false;
  }
};

TEST_F(RemoteMeterTest, ConfigurationTextsSetFunctionAndRange) {
  const struct {
    const char* request;
    int function;
    uint32_t volt, ohm, cap;
  } cases[] = {
      {"CONF:VOLT:DC 10", 1171, 2102, 1194, 1194},
      {"CONF:VOLT:DC 1000", 1171, 2104, 1194, 1194},
      {"CONF:VOLT:DC", 1171, 1194, 1194, 1194},
      {"CONF:VOLT:DC 5", 1171, 1194, 1194, 1194},
      {"CONF:VOLT:AC 0.1", 1172, 2100, 1194, 1194},
      {"CONF:VOLT:AC 1", 1172, 2101, 1194, 1194},
      {"CONF:VOLT:DCAC 100", 1173, 2103, 1194, 1194},
      {"CONF:RES 10K", 1176, 1194, 2106, 1194},
      {"CONF:RES 100M", 1176, 1194, 2110, 1194},
      {"CONF:RES 1000", 1176, 1194, 2105, 1194},
      {"CONF:CAP 1000U", 1177, 1194, 1194, 2114},
      {"CONF:CAP 10M", 1177, 1194, 1194, 2115},
      {"CONF:CAP 1000N", 1177, 1194, 1194, 2111},
      {"CONF:CONT 1M", 1179, 1194, 2108, 1194},
      {"CONF:DIOD", 1178, 1194, 1194, 1194},
      {"CONF:PRES:KPA", 1189, 1194, 1194, 1194},
      {"CONF:PRES:PSI", 1188, 1194, 1194, 1194},
      {"CONF:HUM", 1187, 1194, 1194, 1194},
      {"CONF:AMP:DCAC", 1186, 1194, 1194, 1194},
      {"CONF:AMP:AC", 1184, 1194, 1194, 1194},
      {"CONF:AMP:DC", 1185, 1194, 1194, 1194},
      {"CONF:FREQ 100", 2234, 2103, 1194, 1194},
  };
  for (const auto& c : cases) {
    Settings().m_nMeterFunction = 1172;
    Meter().m_nVoltRange = Meter().m_nOhmRange = Meter().m_nCapRange = 1194;
    EXPECT_EQ(Process(c.request), "") << c.request;
    EXPECT_EQ(Settings().m_nMeterFunction, c.function) << c.request;
    EXPECT_EQ(Meter().m_nVoltRange, c.volt) << c.request;
    EXPECT_EQ(Meter().m_nOhmRange, c.ohm) << c.request;
    EXPECT_EQ(Meter().m_nCapRange, c.cap) << c.request;
  }
  EXPECT_EQ(Settings().m_nMeterLoggerFunction, 1374);
}

// Through the port the request buffer keeps what earlier requests left there: a request
// that ends before its range names none, and the range goes back to automatic.
TEST_F(RemoteMeterTest, AConfigurationThatEndsBeforeItsRangeSelectsAutomaticRanging) {
  const struct {
    const char* request;
    uint32_t volt;
  } steps[] = {{"CONF:VOLT:DC 1000", 2104}, {"CONF:VOLT:DC", 1194},  {"CONF:VOLT:AC 100", 2103},
               {"CONF:VOLT:AC 1", 2101},    {"CONF:VOLT:AC ", 1194}, {"CONF:FREQ 10", 2102},
               {"CONF:FREQ", 1194}};
  for (const auto& step : steps) {
    m_client.Send(step.request);
    EXPECT_EQ(m_client.ReceiveAny(), "") << step.request;
    EXPECT_EQ(Meter().m_nVoltRange, step.volt) << step.request;
  }
}

TEST_F(RemoteMeterTest, TemperatureRelativeAndRestartTexts) {
  Process("CONF:TEMP:K:CEL");
  EXPECT_EQ(Settings().m_nMeterFunction, 1180);
  EXPECT_EQ(Meter().m_nThermocouple, 1345u);
  Process("CONF:TEMP:J:FAR");
  EXPECT_EQ(Settings().m_nMeterFunction, 1181);
  EXPECT_EQ(Meter().m_nThermocouple, 1346u);
  // Neither CEL nor FAR: nothing changes, not even the thermocouple.
  Process("CONF:TEMP:K:KEL");
  EXPECT_EQ(Settings().m_nMeterFunction, 1181);
  EXPECT_EQ(Meter().m_nThermocouple, 1346u);
  Process("CONF:TEMP:X:CEL");
  EXPECT_EQ(Settings().m_nMeterFunction, 1180);
  EXPECT_EQ(Meter().m_nThermocouple, 1346u);

  Process("CONF:RELITIVE:ON");
  EXPECT_EQ(Meter().m_nRelative, 1192u);
  Process("CONF:RELITIVE:OFF");
  EXPECT_EQ(Meter().m_nRelative, 1191u);

  // RESTART clears the statistics and is no resistance request.
  View().m_nAvgCount = 5;
  Process("CONF:RESTART");
  EXPECT_EQ(View().m_nAvgCount, 0);
  EXPECT_EQ(Settings().m_nMeterFunction, 1180);
  // Lower case is no command.
  Process("conf:volt:dc 10");
  EXPECT_EQ(Settings().m_nMeterFunction, 1180);
}

TEST_F(RemoteMeterTest, ReplyTextsAreTheModulesLastReplies) {
  // No reply from the module yet: nothing is sent.
  m_client.Send("CONF?");
  EXPECT_EQ(m_client.ReceiveAny(), "");
  {
    std::lock_guard lock(View().m_csTexts);
    DmmReplyTexts& texts = View().m_DmmReply;
    std::strcpy(texts.szConf, "VOLT:DC 10\r");
    std::strcpy(texts.szStat, "0000000001\r");
    std::strcpy(texts.szFetch, "+1.000000E+00\r");
    std::strcpy(texts.szMax, "+1.250000E+00\r");
    std::strcpy(texts.szMin, "+7.500000E-01\r");
    std::strcpy(texts.szAvg, "+1.000000E+00\r\n");
  }
  const struct {
    const char* request;
    std::string reply;
  } cases[] = {
      {"CONF?", "VOLT:DC 10\r"},
      {"STAT?", "0000000001\r"},
      {"CALC:AVER:MAX?", "+1.250000E+00\r"},
      {"CALC:AVER:MIN?", "+7.500000E-01\r"},
      {"CALC:AVER:AVER?", "+1.000000E+00\r\n"},
      {"CALC:AVER:PRES?", "+1.000000E+00\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(m_client.Ask(c.request, c.reply.size()), c.reply) << c.request;
  for (const char* request : {"CALC:AVER:SUM?", "CALC:MEAN:MAX?"}) {
    m_client.Send(request);
    EXPECT_EQ(m_client.ReceiveAny(), "") << request;
  }
}

TEST_F(RemoteMeterTest, ConfigurationReachesTheModuleAtTheNextPoll) {
  StartMeter();
  ASSERT_TRUE(ModuleGets("FETCH?\r\n"));
  m_board.Multimeter().ClearWrites();
  m_client.Send("CONF:VOLT:DC 10");
  EXPECT_EQ(m_client.ReceiveAny(), "");
  EXPECT_EQ(Settings().m_nMeterFunction, 1171);
  EXPECT_EQ(Meter().m_nVoltRange, 2102u);
  EXPECT_TRUE(ModuleGets("CONF:VOLT:DC 10\r\n", 1000));
}

TEST_F(RemoteMeterTest, CalibrationModePassesRequestsAndRepliesThrough) {
  StartMeter();
  m_client.Send("CAL:START");
  EXPECT_EQ(m_client.ReceiveAny(), "");
  EXPECT_TRUE(m_board.Multimeter().CalibrationUnlocked());
  EXPECT_FALSE(ModuleGets("CAL:START\r\n", 100));

  // A configuration text goes to the module unchanged; the settings stay.
  const int function = Settings().m_nMeterFunction;
  m_client.Send("CONF:VOLT:DC 10");
  EXPECT_TRUE(ModuleGets("CONF:VOLT:DC 10\r\n"));
  EXPECT_EQ(Settings().m_nMeterFunction, function);
  m_client.ReceiveAny();  // what the module answers to it

  // A calibration step: the module's answer comes back to the PC.
  m_client.Send("CAL:STEP 1");
  EXPECT_EQ(m_client.Receive(3), "+0\r");
  EXPECT_TRUE(ModuleGets("CAL:STEP 1\r\n", 10));

  m_client.Send("CAL:STOP");
  m_client.ReceiveAny();
  EXPECT_FALSE(m_board.Multimeter().CalibrationUnlocked());
  EXPECT_EQ(View().m_bCalibration, 0);
}

}  // namespace
}  // namespace remotetest
