// The command link on its own: poll steps, reply handling, the CONF? and STAT?
// replies, the frequency alternation, calibration mode and the lost-reply time-out.
#include "platform/Registry.h"
#include "meter/tests/MeterTestSupport.h"

namespace meter_test {
namespace {

using Writes = std::vector<std::string>;
constexpr const char* kOhm = "\xCE\xA9";

// RecordingCore keeps what the link sends, shows and starts in lists the tests can read.
// TakeWrites() also empties its list, so each call returns just the writes since the previous one.
class MeterLinkTest : public MeterFixture {
 protected:
  // Members are built before the constructor body runs, so m_core already exists when the function
  // is selected.
  MeterLinkTest() { Select(1171); }
  RecordingCore m_core;
};

TEST_F(MeterLinkTest, EachStepSendsItsQueryOnceAndAdvancesOnlyOnAReply) {
  const struct {
    int state;
    const char* query;
  } steps[] = {{1, "CONF?\r\n"}, {2, "STAT?\r\n"}, {3, "FETCH?\r\n"}};
  for (const auto& step : steps) {
    m_core.m_nPollState = step.state;
    m_core.PollStep();
    EXPECT_EQ(m_core.TakeWrites(), Writes{step.query});
    EXPECT_EQ(m_core.m_bReplyPending, 1);
    m_core.PollStep();
    EXPECT_EQ(m_core.TakeWrites(), Writes{});
    EXPECT_EQ(m_core.m_nPollState, step.state);
    // Any text counts as an answer for the cycle, even one that cannot be parsed. The states run
    // 1, 2, 3 and back to 1, as 3 % 3 + 1 is 1.
    m_core.HandleMeterReply("garbage\r");
    EXPECT_EQ(m_core.m_nPollState, step.state % 3 + 1);
    EXPECT_EQ(m_core.m_bReplyPending, 0);
    EXPECT_EQ(m_core.m_bAwaitingReply, 0);
  }
}

TEST_F(MeterLinkTest, ALostReplyIsAskedAgainAfterAFewTicks) {
  m_core.m_nPollState = 2;
  m_core.PollStep();
  EXPECT_EQ(m_core.TakeWrites(), Writes{"STAT?\r\n"});
  // The tick that sent the query is not counted. The loop covers the kMeterReplyTimeoutTicks - 1
  // silent ticks after it, and the next tick logs the time-out and sends the query again at once.
  for (int tick = 1; tick < kMeterReplyTimeoutTicks; ++tick) {
    m_core.PollStep();
    EXPECT_EQ(m_core.TakeWrites(), Writes{}) << tick;
  }
  m_core.PollStep();
  EXPECT_EQ(m_core.TakeWrites(), Writes{"STAT?\r\n"});
  EXPECT_EQ(m_core.m_nPollState, 2);  // the cycle still waits for its reply
  EXPECT_TRUE(m_log.Contains("CMeterView::OnTimer / :reply timed out:"));
  // A reply in time starts the count again.
  m_core.PollStep();
  // The reply moves the cycle from 2 to 3, so the next tick sends FETCH? and the one after it
  // finds that query pending and stays silent.
  m_core.HandleMeterReply("0,000000,1\r");
  m_core.PollStep();
  m_core.PollStep();
  EXPECT_EQ(m_core.TakeWrites(), Writes{"FETCH?\r\n"});
}

TEST_F(MeterLinkTest, CalibrationModeStopsTheQueriesButNotTheReconfiguration) {
  m_core.m_bCalibration = 1;
  // The state is set by hand for each tick, and the writes of all three ticks are checked together
  // afterwards.
  for (int state : {1, 2, 3}) {
    m_core.m_nPollState = state;
    m_core.PollStep();
  }
  EXPECT_EQ(m_core.TakeWrites(), Writes{});
  m_core.m_nPollState = 0;
  Select(1176, 2106);
  // Cleared after Select() so that the key input line found below must come from the poll step.
  m_log.Clear();
  m_core.PollStep();
  EXPECT_EQ(m_core.TakeWrites(), Writes{"CONF:RES 10k\r\n"});
  EXPECT_EQ(m_core.m_nPollState, 0);
  EXPECT_TRUE(m_log.Contains("DMM_KEYINPUT\r\n\r\n"));
}

TEST_F(MeterLinkTest, FrequencyFunctionAlternatesWithVoltsAc) {
  Settings().m_nMeterLoggerFunction = 1374;
  Select(2234);
  m_core.m_nReplyFunction = 4;
  m_core.m_bPhaseStep = 0;
  m_core.m_nSecondaryPhase = 3;
  // The cycle is four ticks long, one of volts AC and three of frequency. Starting from phase 3,
  // the first tick wraps to volts AC and the fifth does so again, which leaves the phase at 0.
  const char* expected[] = {"CONF:VOLT:AC\r\n", "CONF:FREQ\r\n", "CONF:FREQ\r\n", "CONF:FREQ\r\n", "CONF:VOLT:AC\r\n"};
  for (const char* configuration : expected) {
    m_core.m_nPollState = 1;
    m_core.PollStep();
    // The configuration and its CONF? go out in the same tick, in this order. No reply is handed
    // in between the ticks, so an unanswered CONF? does not hold back the next one in this
    // function.
    EXPECT_EQ(m_core.TakeWrites(), (Writes{configuration, "CONF?\r\n"}));
  }
  EXPECT_EQ(m_core.m_nSecondaryPhase, 0);
  EXPECT_EQ(m_core.m_nConfiguredFunction, 1);

  // The phase step is skipped once; without the frequency choice CONF? is asked on
  // every tick, pending or not.
  m_core.m_bPhaseStep = 1;
  m_core.PollStep();
  EXPECT_EQ(m_core.TakeWrites(), Writes{});
  EXPECT_EQ(m_core.m_bPhaseStep, 0);
  Settings().m_nMeterLoggerFunction = 1347;
  m_core.m_bReplyPending = 1;
  m_core.PollStep();
  m_core.PollStep();
  // No configuration command stands before either query: the alternation depends on the choice
  // 1374, not on function 2234 alone.
  EXPECT_EQ(m_core.TakeWrites(), (Writes{"CONF?\r\n", "CONF?\r\n"}));
}

TEST_F(MeterLinkTest, ConfReplySetsClassUnitAndBarScale) {
  const struct {
    int function;
    const char* reply;
    // The class follows the keyword of the reply, not the selected function: 1180 gives 2 for a
    // VOLT reply and 0 for a TEMP reply.
    int replyClass;
    // For a VOLT reply the unit comes from the selected function, so the same class 2 can mean V,
    // A, psi or a temperature. For a TEMP reply it comes from the reply: 1180 with FAR shows F.
    const char* unit;
    const char* prefix;
    // For voltages and resistances the full scale is in the base unit and the label in the
    // prefixed one: 0.1 V with prefix m is labelled 100, and 1E5 with k is labelled 100 too.
    // Temperatures have fixed pairs in which the label lies below the full scale, such as 1200 and
    // 1100.
    double fullScale, label;
  } cases[] = {
      {1171, "VOLT +1.000000E+01\r", 2, "V", "", 10, 10},
      {1171, "VOLT +1.000000E+03\r", 2, "V", "", 1000, 1000},
      {1171, "VOLT +1.000000E-01\r", 2, "V", "m", 0.1, 100},
      {1172, "VOLT:AC +1.000000E+02\r", 1, "V", "", 100, 100},
      {1173, "VOLT:DCAC +1.000000E+00\r", 3, "V", "m", 1, 1000},
      {1185, "VOLT +1.000000E+00\r", 2, "A", "", 1, 1000},
      {1184, "VOLT +1.000000E-01\r", 2, "A", "m", 0.1, 100},
      {1187, "VOLT +1.000000E-01\r", 2, "%", "", 0.1, 100},
      {1188, "VOLT +1.000000E-01\r", 2, "psi", "", 0.1, 100},
      {1189, "VOLT +1.000000E+01\r", 2, "kPa", "", 10, 10000},
      {1180, "VOLT +1.000000E+00\r", 2, "\xC2\xB0" "C", "", 1050, 1000},
      {1181, "VOLT +1.000000E+00\r", 2, "\xC2\xB0" "F", "", 1890, 1832},
      // In the frequency function the bar range then follows the reading (0 so far).
      {2234, "FREQ +1.000000E+06\r", 4, "Hz", "", 100, 100},
      {1172, "FREQ +1.000000E+06\r", 4, "Hz", "", 1, 1},
      {1177, "CAP +1.000000E-06\r", 0, "F", "n", 0.000001, 1000},
      {1177, "CAP +1.000000E-05\r", 0, "F", "u", 0.00001, 10},
      {1177, "CAP +1.000000E-04\r", 0, "F", "u", 0.0001, 100},
      {1177, "CAP +1.000000E-03\r", 0, "F", "u", 0.001, 1000},
      {1177, "CAP +1.000000E-02\r", 0, "F", "m", 0.01, 10},
      {1176, "RES +1.000000E+05\r", 0, kOhm, "k", 1E5, 100},
      {1176, "RES +1.000000E+08\r", 0, kOhm, "M", 1E8, 100},
      {1176, "RES +1.000000E+03\r", 0, kOhm, "", 1000, 1000},
      {1176, "RES +1.000000E+00\r", 0, kOhm, "", 1, 1},
      {1176, "RES nan\r", 0, kOhm, "", 1, 1},
      {1179, "CONT +1.000000E+06\r", 0, kOhm, "", 1E6, 1000},
      {1178, "DIOD +3.000000E+00\r", 0, "V", "", 1, 1},
      {1180, "TEMP:K:FAR\r", 0, "\xC2\xB0" "F", "", 2500, 2000},
      {1180, "TEMP:K:CEL\r", 0, "\xC2\xB0" "C", "", 1200, 1100},
      {1171, "*E Unknown command\r", 0, "before", "", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    Select(c.function);
    // Marker values that show what a reply touches. The error reply leaves the unit at "before"
    // but still empties the prefix and sets the scale to 1.
    m_core.m_strUnit = "before";
    m_core.m_strPrefix = "x";
    m_core.m_nPollState = 1;
    m_core.HandleMeterReply(c.reply);
    EXPECT_EQ(m_core.m_nReplyFunction, c.replyClass);
    EXPECT_EQ(m_core.m_strUnit, c.unit);
    EXPECT_EQ(m_core.m_strPrefix, c.prefix);
    // The full scale may differ from the literal by a few rounding steps, while the label must
    // match exactly.
    EXPECT_DOUBLE_EQ(m_core.m_dFullScale, c.fullScale);
    EXPECT_EQ(m_core.m_dScaleLabel, c.label);
    EXPECT_STREQ(m_core.m_DmmReply.szConf, c.reply);
    EXPECT_EQ(m_core.m_nPollState, 2);
  }
}

TEST_F(MeterLinkTest, ReplyFieldsKeepOnlyWhatFits) {
  const std::string longConf = "VOLT " + std::string(44, '0') + "\r";  // 50 characters
  m_core.m_nPollState = 1;
  m_core.HandleMeterReply("VOLT +1.000000E+01\r");
  // The first reply moved the cycle to 2, so it is set back to have the long text taken as a CONF?
  // reply as well. From there the states advance by themselves: the next text is read as STAT?,
  // the last as FETCH?.
  m_core.m_nPollState = 1;
  m_core.HandleMeterReply(longConf);
  EXPECT_STREQ(m_core.m_DmmReply.szConf, "VOLT +1.000000E+01\r");
  // A text too long for its field is still evaluated. The ranging digit is the tenth character,
  // here 1, whatever follows it.
  m_core.HandleMeterReply("0,000000,1 and more text\r");  // 25 characters: valid, not kept
  EXPECT_EQ(m_core.m_bAutoRange, 1);
  EXPECT_STREQ(m_core.m_DmmReply.szStat, "");
  // A reading text is cut to its field.
  m_core.HandleMeterReply("+1.000000E+00 and a long tail\r");
  // Unlike the other two fields, which refuse a long text as a whole, this one keeps the first 19
  // characters.
  EXPECT_STREQ(m_core.m_DmmReply.szFetch, "+1.000000E+00 and a");
}

TEST_F(MeterLinkTest, StatReplyGivesTheRangingOrIsSkipped) {
  const struct {
    const char* reply;
    int autoRange;  // -1: unchanged
    const char* kept;
  } cases[] = {{"0,000000,1\r", 1, "0,000000,1\r"},
               {"0,000000,0\r", 0, "0,000000,0\r"},
               {"1,000000,0\r", -1, ""},
               {"0,000000,7\r", -1, ""},
               {"0,00\r", -1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // No reply yields 5, so an untouched value can be told from a ranging of 0 or 1.
    m_core.m_bAutoRange = 5;
    m_core.m_DmmReply = {};
    m_core.m_nPollState = 2;
    m_log.Clear();
    m_core.HandleMeterReply(c.reply);
    EXPECT_EQ(m_core.m_bAutoRange, c.autoRange < 0 ? 5 : c.autoRange);
    EXPECT_STREQ(m_core.m_DmmReply.szStat, c.kept);
    EXPECT_EQ(m_log.Contains("++++++++++++++++skip+++++++++++++++++\r\n"), c.autoRange < 0);
    // A skipped reply advances too; otherwise one bad status would hold the cycle at STAT?.
    EXPECT_EQ(m_core.m_nPollState, 3);
  }
}

TEST_F(MeterLinkTest, ErrorRepliesAreShownAndStillAdvance) {
  m_core.m_nPollState = 3;
  m_core.HandleMeterReply("*E Unknown command\r");
  EXPECT_EQ(m_core.messages, Writes{"Error\r\nPlease check a command"});
  EXPECT_EQ(m_core.m_nPollState, 1);
}

TEST_F(MeterLinkTest, CalibrationRepliesAreShownAndForwardedWithoutAdvancing) {
  const struct {
    const char* reply;
    const char* message;
  } cases[] = {{"+0\r", "DMM Calibration\r\n\r\nPass"}, {"+1\r", "DMM Calibration\r\n\r\nFail"}, {"ok\r", nullptr}};
  // In this mode a reply answers a calibration command, not a poll query. It therefore ends the
  // wait but leaves the poll state where it was.
  m_core.m_bCalibration = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    m_core.messages.clear();
    m_core.forwarded.clear();
    m_core.m_nPollState = 2;
    m_core.m_bReplyPending = 1;
    m_log.Clear();
    m_core.HandleMeterReply(c.reply);
    EXPECT_EQ(m_core.messages, c.message ? Writes{c.message} : Writes{});
    // Forwarding does not depend on the verdict: "ok" is passed on as well, although it shows no
    // message and logs an exception.
    EXPECT_EQ(m_core.forwarded, c.reply);
    EXPECT_EQ(m_core.m_nPollState, 2);
    EXPECT_EQ(m_core.m_bReplyPending, 0);
    EXPECT_EQ(ExceptionLines(), c.message ? 0 : 1);
    EXPECT_EQ(m_log.Contains("Exception / .\\MeterView("), !c.message);
  }
}

TEST_F(MeterLinkTest, DataNoticeReadsAtMostTheBufferAndCutsTheLine) {
  m_core.m_nPollState = 3;
  // 19 bytes holding one full line and the start of another. The line is cut after its carriage
  // return, and the rest, "\n+2.0", is not kept for a later notice.
  m_core.portBytes = "+1.500000E+00\r\n+2.0";
  m_core.OnSerialReceive(0, 19);
  EXPECT_EQ(m_core.readCounts, std::vector<DWORD>{19});
  EXPECT_EQ(m_core.purges, 1);
  EXPECT_EQ(m_log.Text(), "Dmm RECV : +1.500000E+00\r\r\n");
  EXPECT_EQ(m_core.m_dReading, 1.5);
  EXPECT_EQ(m_core.m_nPollState, 1);

  // A notice beyond the buffer reads what fits.
  m_core.portBytes = std::string(3000, '7');
  m_core.OnSerialReceive(0, 5000);
  EXPECT_EQ(m_core.readCounts.back(), kMeterReceiveBuffer);
  EXPECT_EQ(m_core.m_nPollState, 2);

  // A short read, or none, changes nothing.
  m_core.m_bReplyPending = 1;
  m_core.portBytes = "+1.0";
  // The first count asks for more than the four bytes at hand; the others ask for nothing. The
  // pending flag stays set, so the time-out can still repeat the query.
  for (platform::LPARAM count : {10, 0, -4}) m_core.OnSerialReceive(0, count);
  EXPECT_EQ(m_core.m_nPollState, 2);
  EXPECT_EQ(m_core.m_bReplyPending, 1);
  EXPECT_EQ(m_core.purges, 2);
}

// The number is read by position: nine characters of mantissa, one skipped for the E, three of
// exponent. "12345678901234" thus gives 123456789 times 10 to the power 123, which is
// 1.23456789e131. A short text such as "+1.5" has no exponent, and a mantissa that is no number
// gives 0.
TEST_F(MeterLinkTest, ReadingNumbersInTheModuleFormat) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"+1.234560E+01\r", 12.3456}, {"+9.900000E+37\r", 9.9E+37}, {"-9.900000E+37", -9.9E+37},
      {"+1.000000E-03", 0.001},     {"-4.700000E-09", -4.7e-9},   {"+1.5", 1.5},
      {"", 0},                      {"abc", 0},                   {"VOLT +1.000000E+01", 0},
      {"+0.000000E+00", 0},         {"12345678901234", 1.23456789e131},
  };
  for (const auto& c : cases) EXPECT_EQ(CMeterViewCore::ParseMeterReading(c.text), c.value) << c.text;
}

TEST_F(MeterLinkTest, CalibrationModeSendsTheSecuredCommands) {
  m_core.SetMeterCalibrationMode(1);
  EXPECT_EQ(m_core.m_bCalibration, 1);
  EXPECT_EQ(m_core.popupCloses, 1);
  m_core.SetMeterCalibrationMode(0);
  EXPECT_EQ(m_core.m_bCalibration, 0);
  // The words are the reverse of the mode: entering calibration switches the module's security
  // OFF, leaving it switches security ON again.
  EXPECT_EQ(m_core.TakeWrites(), (Writes{"CAL:SEC:STAT OFF,2580\r\n", "CAL:SEC:STAT ON,2580\r\n"}));

  // The code is a setting; a value that is not four digits is refused.
  const struct {
    // The code is placed inside a command line, so a line break in it would end that command and
    // begin another. Such a value, or one of the wrong length, is replaced by the default and
    // logged once.
    const char* stored;
    const char* used;
    int exceptions;
  } cases[] = {{"7351", "7351", 0}, {"12\r\nCONF:RES", "2580", 1}, {"12345", "2580", 1}};
  for (const auto& c : cases) {
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKey("\\Software\\Quorlin\\Meter", &key), platform::ERROR_SUCCESS);
    platform::RegSetString(key, "CalSecurityCode", c.stored);
    platform::RegCloseKey(key);
    m_log.Clear();
    // The same m_core picks up each newly stored code, so the setting is read on every call. The
    // command is also sent when the mode is already on.
    m_core.SetMeterCalibrationMode(1);
    EXPECT_EQ(m_core.TakeWrites(), Writes{std::string("CAL:SEC:STAT OFF,") + c.used + "\r\n"});
    EXPECT_EQ(ExceptionLines(), c.exceptions);
  }
}

// Each character of the code becomes one star, so the length stays visible. Upper and lower case
// and a comma or space before the code are accepted, and masking stops at the line end: the 10 of
// a following CONF command remains readable.
TEST_F(MeterLinkTest, SecurityCodesAreMaskedForTheDebugOutput) {
  const struct {
    const char* command;
    const char* shown;
  } cases[] = {
      {"CAL:SEC:STAT OFF,2580\r\n", "CAL:SEC:STAT OFF,****\r\n"},
      {"cal:sec:stat on 7351\r\n", "cal:sec:stat on ****\r\n"},
      {"CAL:SEC:STAT ON,12\r\nCONF:VOLT:DC 10\r\n", "CAL:SEC:STAT ON,**\r\nCONF:VOLT:DC 10\r\n"},
      {"CONF:RES 10k\r\n", "CONF:RES 10k\r\n"},
      {"CAL:GAIN 10\r\n", "CAL:GAIN 10\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskDmmCommand(c.command), c.shown);
}

TEST_F(MeterLinkTest, ConfigurationPutsTheRangeKeyOnF4) {
  const struct {
    int function;
    int menu;
    bool currentView;
    // Kind 1 keeps the range key off F4, while kind 2 still allows it, as the case of 1177 shows.
    int loggerKind;
    int meterLoggerFunction;
    // The keys in the order they are set, where a later one replaces the earlier. 1171 in the
    // current view sets 0 and then 1, so the voltage range key is what remains.
    std::vector<int> keys;
  } cases[] = {
      {1171, 0, false, 0, 1347, {1}},    {1171, 0, true, 0, 1347, {0, 1}}, {1173, 0, false, 0, 1347, {1}},
      {2234, 0, true, 0, 1347, {1}},     {1172, 0, true, 0, 1347, {1}},    {1172, 0, false, 0, 1374, {}},
      {1176, 0, false, 0, 1347, {2}},    {1177, 0, false, 2, 1347, {3}},   {1178, 0, true, 0, 1347, {0}},
      {1176, 0, false, 1, 1347, {}},     {1176, 34, true, 0, 1347, {}},    {1171, 26, false, 0, 1347, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.function << " menu " << c.menu);
    Select(c.function);
    Settings().m_nMenuCurrent = static_cast<int16_t>(c.menu);
    Settings().m_nLoggerKind = c.loggerKind;
    Settings().m_nMeterLoggerFunction = c.meterLoggerFunction;
    m_core.currentView = c.currentView;
    m_core.f4Keys.clear();
    m_core.softKeyRedraws = 0;
    m_log.Clear();
    m_core.ConfigureMeterFunction(c.function);
    EXPECT_EQ(m_core.f4Keys, c.keys);
    // The soft keys are drawn once even if no key was set. The log line likewise depends on menu 0
    // alone: 1176 with logger kind 1 sets no key but still logs it.
    EXPECT_EQ(m_core.softKeyRedraws, 1);
    EXPECT_EQ(m_log.Contains(">>>>>> Set different keys:Done\r\n"), c.menu == 0);
  }
}

TEST_F(MeterLinkTest, PollingStartsAndStopsBothTimers) {
  m_core.StartMeterPolling(1);
  m_core.StartMeterPolling(0);
  // Both lists are checked after both calls, so this also shows that stopping starts no timer and
  // starting stops none. The timers are stopped in the reverse order of their start.
  EXPECT_EQ(m_core.timersStarted, (std::vector<std::pair<UINT, UINT>>{{52, 400}, {53, 100}}));
  EXPECT_EQ(m_core.timersStopped, (std::vector<UINT>{53, 52}));
}

}  // namespace
}  // namespace meter_test
