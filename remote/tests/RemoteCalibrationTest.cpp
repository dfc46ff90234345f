// The calibration sentences and the production calibration commands.
#include <fstream>

#include "hardware/SelfCalibration.h"
#include "hardware/tests/SamplingLoop.h"
#include "platform/Files.h"
#include "remote/tests/RemoteFixture.h"
#include "shell/ScopeView.h"

namespace remotetest {
namespace {

namespace fs = std::filesystem;

const char* const kCalFiles[] = {"CalCh1.txt", "CalCh2.txt", "CalDual.txt"};

std::string HostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A sentence with raw byte fields at 12 and 14.
std::string Cali(const char* header, int kind, int code) {
  return Sentence(header, "CALI", std::string{static_cast<char>(kind), ',', static_cast<char>(code)});
}
// A bare command with raw byte fields at 5, 7 and 9.
std::string Bare(const char* keyword, int b5, int b7 = 0, int b9 = 0) {
  return std::string(keyword) + "," + static_cast<char>(b5) + "," + static_cast<char>(b7) + "," + static_cast<char>(b9);
}

class RemoteCalibrationTest : public RemoteFixture {
 protected:
  RemoteCalibrationTest() { StartServer(); }
  fs::path Nand(const std::string& name) { return m_root.Host("NAND Flash/" + name); }
  bool ReadOnly(const std::string& name) {
    return (platform::GetFileAttributes("\\NAND Flash\\" + name) & platform::FILE_ATTRIBUTE_READONLY) != 0;
  }
  // The backups equal the calibration files and all six are read-only.
  void ExpectBackupsCurrentAndProtected() {
    for (const char* file : kCalFiles) {
      const std::string name(file);
      const std::string backup = name.substr(0, name.size() - 4) + "_bk.txt";
      ASSERT_TRUE(fs::exists(Nand(name))) << name;
      EXPECT_EQ(HostFile(Nand(backup)), HostFile(Nand(name))) << backup;
      EXPECT_TRUE(ReadOnly(name)) << name;
      EXPECT_TRUE(ReadOnly(backup)) << backup;
    }
  }
  CSettingArchive& S() { return GetSettingArchive(); }
};

// ===== CALS

TEST_F(RemoteCalibrationTest, StartAndEndOfCalibrationLeaveAWorkingSetUpAndProtectedBackups) {
  std::ofstream(Nand("SelfCalResult.txt")) << "old failure";
  std::ofstream(Nand("CalCh1_bk.txt")) << "stale backup";
  EXPECT_EQ(m_client.Ask(SetSentence("CALS", std::string(1, '\0')), 14), std::string("$XQVRR,CALS,\0;", 14));
  EXPECT_EQ(S().m_Channel1.m_nProbe, 1);
  EXPECT_EQ(S().m_Channel2.m_nProbe, 1);
  S().m_Channel1.m_nBandwidth = 1;
  S().m_Channel2.m_nVoltIndex = 9;
  EXPECT_EQ(m_client.Ask(SetSentence("CALS", "\x01"), 14), "$XQVRR,CALS,\x01;");
  for (const CChannel* channel : {&S().m_Channel1, &S().m_Channel2}) {
    EXPECT_EQ(channel->m_nProbe, 10);
    EXPECT_EQ(channel->m_nVoltIndex, 5);
    EXPECT_EQ(channel->m_nBandwidth, 0);
  }
  EXPECT_EQ(GetScopeView().KeyVoltDivIndex(1), 5);
  EXPECT_EQ(fs::file_size(Nand("QuorlinEnv.dat")), 4120u);
  EXPECT_FALSE(fs::exists(Nand("SelfCalResult.txt")));
  ExpectBackupsCurrentAndProtected();
}

TEST_F(RemoteCalibrationTest, OtherActionsAndQueriesOnlyEchoTheirByte) {
  S().m_Channel1.m_nProbe = 10;
  EXPECT_EQ(m_client.Ask(SetSentence("CALS", "\x02"), 14), "$XQVRR,CALS,\x02;");
  EXPECT_EQ(m_client.Ask(QuerySentence("CALS", std::string(1, '\0')), 14), std::string("$XQVRR,CALS,\0;", 14));
  EXPECT_EQ(S().m_Channel1.m_nProbe, 10);
  EXPECT_FALSE(fs::exists(Nand("QuorlinEnv.dat")));
}

// ===== CALI set sentences

TEST_F(RemoteCalibrationTest, SetSentencesPrepareTheKindAndStartItsEngineMode) {
  struct Case {
    int kind, code;
    int timeBase;
    int modeCh1, modeCh2;
  };
  const Case cases[] = {
      {6, 0, 11, 6, 0},  {6, 1, 14, 6, 0}, {6, 2, 11, 0, 12},  {6, 7, 14, 0, 12},
      {7, 3, 14, 0, 13}, {8, 0, 11, 8, 0}, {0, 2, 7, 1, 0},    {0, 1, 17, 0, 1},
      {2, 1, 17, 0, 2},  {14, 0, 16, 0, 22}, {14, 3, 16, 0, 21}, {15, 0, 17, 1, 0},
  };
  for (const Case& c : cases) {
    for (CSelfCalibration& engine : GetHardware().m_SelfCal) engine.m_nCalMode = 0;
    S().m_Channel1.m_bShow = S().m_Channel2.m_bShow = 1;
    S().m_nMenuCurrent = 3;
    const std::string reply = m_client.Ask(Cali("$XQVRS", c.kind, c.code), 52);
    const std::string fields{static_cast<char>(c.kind), ',', static_cast<char>(c.code)};
    EXPECT_EQ(reply, "$XQVRR,CALI," + fields + ",-,------,-,------,-,------,-,------;")
        << c.kind << "/" << c.code;
    EXPECT_EQ(S().m_nTimeBaseIndex, c.timeBase) << c.kind << "/" << c.code;
    EXPECT_EQ(GetHardware().m_SelfCal[0].m_nCalMode, c.modeCh1) << c.kind << "/" << c.code;
    EXPECT_EQ(GetHardware().m_SelfCal[1].m_nCalMode, c.modeCh2) << c.kind << "/" << c.code;
    EXPECT_EQ(S().m_nMenuPrevious, 3) << c.kind << "/" << c.code;
  }
  // Kind 15 (the last case) calibrates with the 10 kHz limit.
  EXPECT_EQ(S().m_Channel1.m_nBandwidth, 1);
}

// The DC-gain sentences start the step as the menu keys do: the kind word, the working
// copy of the interleaved set-up and the engine of the selected channel.
TEST_F(RemoteCalibrationTest, DcGainSentencesSetTheKindWordAndTheWorkingCopy) {
  const struct Case {
    int code, channel, kind;
  } cases[] = {{0, 0, 1}, {1, 1, 1}, {2, 0, 0}, {3, 1, 0}};  // code: channel + 2 x interleaved
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    for (CSelfCalibration& engine : GetHardware().m_SelfCal) engine.m_nCalMode = 0;
    S().m_Channel1.m_bShow = S().m_Channel2.m_bShow = 1;
    CChannel& record = *S().ChannelRecord(c.channel);
    record.SetPotA(record.m_nVoltIndex, 91);
    record.m_byCurPotA = 0;
    S().m_bDcGainCalNonInterleaved = 1 - c.kind;
    m_client.Ask(Cali("$XQVRS", 5, c.code), 52);
    EXPECT_EQ(S().m_bDcGainCalNonInterleaved, c.kind);
    EXPECT_EQ(record.m_byCurPotA, c.kind ? 0 : 91);
    EXPECT_EQ(S().ChannelRecord(1 - c.channel)->m_bShow, 0);
    EXPECT_EQ(GetHardware().m_SelfCal[c.channel].m_nCalMode, 20);
    EXPECT_EQ(GetHardware().m_SelfCal[1 - c.channel].m_nCalMode, 0);
  }
}

TEST_F(RemoteCalibrationTest, UnknownKindOnlyShowsTheCalibrationScreenAndHiddenChannelsChangeNothing) {
  for (CSelfCalibration& engine : GetHardware().m_SelfCal) engine.m_nCalMode = 0;
  S().m_nMenuCurrent = 3;
  const int timeBase = S().m_nTimeBaseIndex;
  EXPECT_EQ(m_client.Ask(Cali("$XQVRS", 20, 0), 52).size(), 52u);
  EXPECT_EQ(S().m_nMenuCurrent, 48);
  EXPECT_TRUE(m_log.Contains("Exception / "));
  S().m_Channel1.m_bShow = S().m_Channel2.m_bShow = 0;
  EXPECT_EQ(m_client.Ask(Cali("$XQVRS", 0, 1), 52).size(), 52u);
  EXPECT_EQ(S().m_nTimeBaseIndex, timeBase);
  EXPECT_EQ(GetHardware().m_SelfCal[1].m_nCalMode, 0);
}

TEST_F(RemoteCalibrationTest, InterleaveTimingRestoresTheSetUpAroundIt) {
  S().SetChannelShow(1, 0);
  S().m_nTimeBaseIndex = 20;
  const uint8_t fine[2] = {S().m_Channel1.GetFineGain(7, 0), S().m_Channel1.GetFineGain(7, 1)};
  EXPECT_EQ(m_client.Ask(Cali("$XQVRS", 4, 0), 52).size(), 52u);
  EXPECT_EQ(S().m_Channel1.m_bShow, 1);
  EXPECT_EQ(S().m_Channel2.m_bShow, 0);
  EXPECT_EQ(S().m_nTimeBaseIndex, 20);
  EXPECT_EQ(S().m_Channel1.m_nVoltIndex, 7);
  EXPECT_EQ(S().m_Channel2.m_nVoltIndex, 7);
  EXPECT_EQ(S().m_Channel1.GetFineGain(7, 0), fine[0]);
  EXPECT_EQ(S().m_Channel1.GetFineGain(7, 1), fine[1]);
  const std::string query = m_client.Ask(Cali("$XQVRQ", 4, 0), 61);
  EXPECT_EQ(query[16], 1);
  EXPECT_EQ(query[52], 1);
}

// ===== CALI queries

TEST_F(RemoteCalibrationTest, QueriesAreSixtyOneDefinedBytes) {
  const std::string blank = "$XQVRR,CALI,";
  const auto ask = [&](int kind, int code) {
    const std::string reply = m_client.Ask(Cali("$XQVRQ", kind, code), 61);
    EXPECT_EQ(reply.size(), 61u) << kind;
    return reply;
  };
  // Cancel: only kind and code, no status, zero bytes after the template.
  const std::string cancel = ask(10, 0);
  const std::string fields{'\x0a', ',', '\0'};
  EXPECT_EQ(cancel.substr(0, 53), blank + fields + ",-,------,-,------,-,------,-,------,-");
  EXPECT_EQ(cancel.substr(53), std::string(8, '\0'));

  // Trigger zero of channel 2 (code 3): A, B and D zero, C from channel 2.
  S().m_bCalibrationChanged = 1;
  S().m_nCalCompTrigZero[0][1] = 1;
  const std::string trigger = ask(6, 3);
  EXPECT_EQ(trigger.substr(16, 36), std::string("\0,0x0000,\0,0x0000,\x01,0x", 22) + trigger.substr(38, 4) +
                                        std::string(",\0,0x0000,", 10));
  EXPECT_EQ(trigger[52], 1);

  // Zero calibration with a code outside 0..3: template characters, status byte.
  const std::string zero = ask(0, 5);
  EXPECT_EQ(zero.substr(16, 36), "-,------,-,------,-,------,-,------,");
  EXPECT_EQ(zero[52], 1);

  // The DRDA results as digit characters of the words modulo 10.
  S().m_nDrdaSlow = 123;
  S().m_nDrdaFast = 7;
  const std::string drda = ask(14, 0);
  EXPECT_EQ(drda[16], '3');
  EXPECT_EQ(drda[25], '7');

  // DC gain of channel 1: eight characters of the engine's average behind the fields.
  GetHardware().m_SelfCal[0].m_dDcGainResult = 12.5;
  EXPECT_EQ(ask(5, 0).substr(53), ",12.5000");
}

// ===== A calibration run against the engines on the simulated board

// The sampling loop driven pass by pass on the test's thread, as the sampling thread
// runs it, with the requests handed to the dispatcher directly.
class RemoteCalibrationRunTest : public RemoteCalibrationTest {
 protected:
  RemoteCalibrationRunTest() {
    S().m_nModelFlag = 1;
    hwtest::PrepareSamplingLoop(GetHardware());
  }
  ~RemoteCalibrationRunTest() override {
    for (CSelfCalibration& engine : GetHardware().m_SelfCal) engine.m_nCalMode = 0;
    hwtest::EndSamplingLoop(GetHardware());
  }
  void Acquisitions(int n) { hwtest::RunSamplingPasses(GetHardware(), n); }
};

// The engine searches the zero word of channel 1 while the PC polls; the end of the run
// stops it and leaves the backups current. (Whether the search converges is the
// engine's matter; the poll shows the step as not yet finished meanwhile.)
TEST_F(RemoteCalibrationRunTest, ZeroCalibrationRunsOnTheEngineBetweenStartAndEnd) {
  EXPECT_EQ(Process(SetSentence("CALS", std::string(1, '\0'))).size(), 14u);
  EXPECT_EQ(Process(Cali("$XQVRS", 0, 0)).size(), 52u);
  EXPECT_EQ(GetHardware().m_SelfCal[0].m_nCalMode, 1);
  EXPECT_EQ(S().m_nTimeBaseIndex, 17);
  const uint16_t before = S().m_Channel1.m_wCurOffset;
  Acquisitions(300);
  EXPECT_NE(S().m_Channel1.m_wCurOffset, before);
  const std::string poll = Process(Cali("$XQVRQ", 0, 0));
  ASSERT_EQ(poll.size(), 61u);
  EXPECT_TRUE(GetHardware().m_SelfCal[0].m_nCalMode == 0 || poll[52] == 0);
  EXPECT_EQ(Process(SetSentence("CALS", "\x01")).size(), 14u);
  EXPECT_EQ(GetHardware().m_SelfCal[0].m_nCalMode, 0);
  ExpectBackupsCurrentAndProtected();
}

// ===== Production calibration

TEST_F(RemoteCalibrationTest, AdcStepsTheFineGainWithinItsRangeAndRefreshesTheBackups) {
  struct Case {
    int start, direction, step, expected;
  };
  const Case cases[] = {{250, 0, 10, 254}, {5, 1, 10, 1}, {120, 2, 10, 1}, {120, 0, -3, 117}, {120, 1, 3, 117}};
  for (const Case& c : cases) {
    CChannel& ch1 = S().m_Channel1;
    const int range = ch1.m_nVoltIndex;
    ch1.SetActiveFineGain(range, static_cast<uint8_t>(c.start));
    EXPECT_EQ(Process(Bare("ADCS", 0, c.direction, c.step)), "");
    EXPECT_EQ(ch1.GetActiveFineGain(range), c.expected) << c.start << " " << c.direction << " " << c.step;
  }
  ExpectBackupsCurrentAndProtected();
  // Any other channel byte still saves and protects.
  fs::remove(Nand("CalCh2_bk.txt"));
  EXPECT_EQ(Process(Bare("ADCS", 2)), "");
  ExpectBackupsCurrentAndProtected();
}

TEST_F(RemoteCalibrationTest, SelfCalibrationStartsAndReportsNotDoneYet) {
  S().m_bCheckResultChanged = 1;
  S().m_Reserved68 = 1;
  std::ofstream(Nand("SelfCalResult.txt")) << "failure";
  EXPECT_EQ(Process("SELF"), "");
  EXPECT_EQ(S().m_bSelfCalRunning, 1);
  EXPECT_FALSE(fs::exists(Nand("SelfCalResult.txt")));
  EXPECT_EQ(S().m_Channel1.m_bShow, 1);
  EXPECT_EQ(S().m_Channel2.m_bShow, 1);
  EXPECT_EQ(m_client.Ask("SELQ", 6), std::string("SELQ,\0", 6));
  EXPECT_EQ(m_client.Ask("SELP", 6), std::string("SELP,\0", 6));
}

TEST_F(RemoteCalibrationTest, FlatnessIsReadAsTwentySixBytesAndSwitched) {
  CHardwareOverlay& graph = GetHardware().m_Overlay;
  graph.m_fFlatMaxCh1 = 12.5f;
  graph.m_fFlatMinCh1 = 1.25f;
  graph.m_fFlatMaxCh2 = -123456.5f;
  graph.m_fFlatMinCh2 = 2.0f;
  EXPECT_EQ(m_client.Ask(Bare("FLAT", 0), 26), "MAX 12.500000, MIN 1.25000");
  EXPECT_EQ(m_client.Ask(Bare("FLAT", 1), 26), "MAX -123456.500000, MIN 2.");
  EXPECT_EQ(m_client.Ask(Bare("FLAT", 5), 26), std::string(26, '\0'));
  EXPECT_EQ(Process(Bare("FLAS", 1)), "");
  EXPECT_EQ(S().m_bDcTuning, 1);
  EXPECT_EQ(Process(Bare("FLAS", 2)), "");
  EXPECT_EQ(S().m_bDcTuning, 1);
}

TEST_F(RemoteCalibrationTest, FileEmptiesTheTriggerCalibrationFile) {
  std::ofstream(Nand("NonInterTrigCal.txt")) << "8704\n8AB8\n";
  EXPECT_EQ(m_client.Ask("FILE", 6), "FILE,\x01");
  EXPECT_EQ(fs::file_size(Nand("NonInterTrigCal.txt")), 0u);
}

}  // namespace
}  // namespace remotetest
