// The logger's CSV pages and saves: whole pages byte for byte or through the
// independent reader (check_logger_csv.py), the folders, the slot date record, the page
// split, the decimal comma, and the failure paths with their messages and flags.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "meter/tests/LoggerTestSupport.h"
#include "platform/Files.h"

namespace meter_test {
namespace {

// Binary mode keeps the closing NUL and the line ends as written. A file that cannot be opened
// reads as an empty string, so comparing it with expected text fails instead of throwing.
std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the independent reader says of a page: its summary, or a line "FAULT: ...".
std::string ReadPage(const std::filesystem::path& page, const std::string& options) {
  // The single quotes are needed because the page paths hold spaces ("NAND Flash", "Hard Disk").
  // Joining stderr to stdout puts a Python error into the text a failed test prints.
  return platform::test::RunCommand(std::string("python3 '") + LOGGER_CSV_SCRIPT + "' '" + page.string() + "' " +
                                    options + " 2>&1");
}

// An empty summary counts as a fault, so a reader that printed nothing cannot pass a page.
bool Faulty(const std::string& summary) { return summary.empty() || summary.find("FAULT") != std::string::npos; }

// Starts each test with slot 3 of the internal flash as the target and a stick present. Tests of
// the stick switch the location to 1531 before they save.
class LoggerSaveTest : public LoggerFixture {
 protected:
  LoggerSaveTest() {
    Settings().m_nMeterLoggerSaveLocation = 1539;
    Settings().m_nLoggerSlot = 3;
    // The host folder stands for the inserted stick; removing it is how a test takes the stick
    // away.
    std::filesystem::create_directories(m_root.Host("Hard Disk"));
  }
  // A meter recording of the readings, one a second from 08:30:06.
  void RecordMeter(int count, const std::function<double(int)>& reading) {
    // Kind 1 is a meter recording, kind 2 a scope recording. The clock moves before each tick, so
    // from a start at 08:30:05 record i is taken at 08:30:06 plus i seconds.
    Settings().m_nLoggerKind = 1;
    m_logger.m_nMeterSkip = 7;  // started from the meter keys: nothing skipped
    m_logger.SetMeterLoggerStopped(0);
    for (int i = 0; i < count; ++i) {
      m_logger.reading = reading(i);
      m_clock.Advance(1000);
      m_logger.OnLoggerTick();
    }
    // A fatal check in a helper returns from the helper only; the calling test still goes on to
    // its save.
    ASSERT_EQ(m_logger.m_nRecordCount, count);
  }
  // A scope recording of readout texts (A, B) a second.
  void RecordScope(const std::vector<std::pair<std::string, std::string>>& readouts) {
    // Call ScopeQuantities first: it sets the logger kind and the quantities that these texts are
    // read for. An empty text means that the slot has no readout at that tick.
    m_logger.SetScopeLoggerStopped(0);
    for (const auto& [a, b] : readouts) {
      m_logger.readout[0] = a;
      m_logger.readout[1] = b;
      m_clock.Advance(1000);
      m_logger.OnLoggerTick();
    }
  }
  std::filesystem::path SlotFile(const std::string& name) const {
    return m_root.Host("NAND Flash/Log Data/Slot_3/" + name);
  }
  // On the stick the folder carries the save name, where the internal flash uses the slot number.
  std::filesystem::path UsbFile(const std::string& folder, const std::string& name) const {
    return m_root.Host("Hard Disk/Log Data/" + folder + "/" + name);
  }
  // The save ended and cleared its flags; the last message.
  void ExpectEnded(bool meter) {
    // The two counters are compared with exactly 1, so this check fits a test that has run a
    // single save on its logger.
    EXPECT_EQ(m_logger.m_bSaveRequest, 0);
    EXPECT_EQ(m_logger.m_bBusy, 0);
    EXPECT_EQ(m_logger.popupCloseArms, 1);
    EXPECT_EQ(meter ? m_logger.meterProgressStops : m_logger.progressStops, 1);
  }
};

TEST_F(LoggerSaveTest, MeterRecordingOfOnePageAndOneRecordSavedInternally) {
  Select(1171);
  // The save-name field still holds a longer name of an earlier save.
  std::memset(Settings().m_szSlotDateText, 'X', sizeof Settings().m_szSlotDateText);
  std::filesystem::create_directories(SlotFile("").parent_path());
  // Neither the name nor the page number matches a page of the new save, so the file disappears
  // only if the save replaces the slot's whole content, not just files of the same name.
  std::ofstream(SlotFile("Log_old_p05.csv")) << "old";
  // The ramp rises 1 mV a second. Record 21600 is the last, at 21.6 V and exactly six hours, which
  // gives the Max line and the total time.
  RecordMeter(21601, [](int i) { return i * 0.001; });
  m_logger.m_bSaveRequest = 1;
  m_logger.RunLoggerSave(1);

  // Hours, minutes and seconds are not padded: 14:30:06 becomes 14_30_6.
  const std::string name = "11_DEC_2026-14_30_6";
  const std::string page1 = ReadPage(SlotFile("Log_" + name + "_p01.csv"), "meter --ramp 0.001");
  ASSERT_FALSE(Faulty(page1)) << page1;
  const std::string expectedHead =
      "header 11\n"
      "H Started : 11 Dec 2026  08:30:06\n"
      "H Stopped : 11 Dec 2026  14:30:06\n"
      "H  Total Time : 0:06:00:00 s\n"
      "H Meter Mode : VDC\n"
      "H Relative : OFF\n"
      "H \n"
      "H Main\n"
      "H Max,\"21.600 V\",0:06:00:00 s\n"
      "H Min,\"0.000 mV\",0:00:00:00 s\n";
  EXPECT_EQ(page1.substr(0, expectedHead.size()), expectedHead);
  // The mean of the ramp is (0 + 21.6) / 2 = 10.8 V; the digits after 10.80 are left open.
  EXPECT_NE(page1.find("H Avg,\"10.80"), std::string::npos) << page1;
  // Both ends count: 0 to 21600 seconds is 21601 rows, one more than the seconds in six hours.
  EXPECT_NE(page1.find("\nH \ncolumns Time,Main [V]\n"
                              "rows 21601 0:00:00:00 0:06:00:00\n"
                              "values +0 +21.600E+0\n"),
            std::string::npos)
      << page1;
  // The first page has taken all records, yet a second page is written with just its column line.
  // The explicit length 15 is 14 characters plus the NUL that ends a page; without it the string
  // would stop before the NUL.
  EXPECT_EQ(ReadHostFile(SlotFile("Log_" + name + "_p02.csv")), std::string("Time,Main [V]\n\0", 15));
  EXPECT_FALSE(std::filesystem::exists(SlotFile("Log_" + name + "_p03.csv")));
  EXPECT_FALSE(std::filesystem::exists(SlotFile("Log_old_p05.csv")));

  // The record is the name filled up with zeros to 50 bytes. An X left over from the prefilled
  // field would show in the tail.
  std::string record(50, '\0');
  record.replace(0, name.size(), name);
  EXPECT_EQ(ReadHostFile(SlotFile("Slot_3_date.dat")), record);
  // Success is reported through messages2, while the failing saves below expect their text in
  // messages.
  EXPECT_EQ(m_logger.messages2, (std::vector<std::pair<UINT, UINT>>{{3053, 3207}}));
  EXPECT_TRUE(m_logger.messages.empty());
  EXPECT_EQ(m_logger.m_bUnsaved, 0);
  EXPECT_EQ(m_logger.meterProgressSteps, 11);  // rows 0, 2000, ..., 20,000
  ExpectEnded(true);
}

TEST_F(LoggerSaveTest, GermanPutsACommaOnlyInValues) {
  Select(1171);
  Settings().m_nLanguage = 1210;
  Settings().m_MeterData.m_nRelative = 1192;
  // 9.9E+37 stands for an overload. It gets its row as O.L. but stays out of the statistics, so
  // Max, Min and Avg all come from the single 1.234 V at second 0.
  RecordMeter(2, [](int i) { return i == 0 ? 1.234 : 9.9E+37; });
  m_logger.RunLoggerSave(1);
  const std::string expected =
      "Started : 11 Dec 2026  08:30:06\n"
      "Stopped : 11 Dec 2026  08:30:07\n"
      " Total Time : 0:00:00:01 s\n"
      "Meter Mode : VDC\n"
      "Relative : ON\n"
      "\n"
      "Main\n"
      "Max,\"1,234 V\",0:00:00:00 s\n"
      "Min,\"1,234 V\",0:00:00:00 s\n"
      "Avg,\"1,234 V\"\n"
      "\n"
      "Time,Main [V]\n"
      "0:00:00:00,\"+1,234E+0\"\n"
      "0:00:00:01,\"O.L.\"\n";
  EXPECT_EQ(ReadHostFile(SlotFile("Log_11_DEC_2026-8_30_7_p01.csv")), expected + std::string(1, '\0'));
  const std::string page = ReadPage(SlotFile("Log_11_DEC_2026-8_30_7_p01.csv"), "meter");
  EXPECT_FALSE(Faulty(page)) << page;
}

TEST_F(LoggerSaveTest, MeterLogOfOverflowsOnly) {
  Select(1171);
  // With no valid reading, Max and Min say OVERLOAD at time zero and the average stays at 0.
  RecordMeter(2, [](int) { return 9.9E+37; });
  m_logger.RunLoggerSave(1);
  const std::string page = ReadHostFile(SlotFile("Log_11_DEC_2026-8_30_7_p01.csv"));
  EXPECT_NE(page.find("Max,\"OVERLOAD\",0:00:00:00 s\nMin,\"OVERLOAD\",0:00:00:00 s\nAvg,\"0.000 mV\"\n"),
            std::string::npos)
      << page;
}

TEST_F(LoggerSaveTest, ScopePageOfTwoQuantitiesOnTheStick) {
  Settings().m_nMeterLoggerSaveLocation = 1531;
  ScopeQuantities(2, 5, 0, 21, 1);
  // The texts cover a unit with and without a space before it, and two texts without a number. "No
  // signal" counts as 0: the frequency minimum is 0 at second 1 and the average (1000 + 0 + 2000)
  // / 3 = 1 kHz. "Undefined" does not: 2.667 V equals (2 + 3 + 3) / 3, the earlier 3 V counted
  // once more.
  RecordScope({{"1.000 kHz", "2.00V"}, {"No signal", "3.00V"}, {"2.000kHz", "Undefined"}});
  // Both flags are raised by hand so that ExpectEnded can see the save clear them.
  m_logger.m_bBusy = 1;
  m_logger.m_bSaveRequest = 1;
  m_logger.RunLoggerSave(0);
  const std::string name = "11_DEC_2026-8_30_8";
  const std::string expected =
      "Started : 11 Dec 2026  08:30:06\n"
      "Stopped : 11 Dec 2026  08:30:08\n"
      " Total Time : 0:00:00:02 s\n"
      "\n"
      "\" Freq(1)\",,,\" Vpp(2)\",,\n"
      "Max,\"2.000 kHz\",0:00:00:02 s,Max,\"3.000 V\",0:00:00:01 s\n"
      "Min,\"0.000 mHz\",0:00:00:01 s,Min,\"2.000 V\",0:00:00:00 s\n"
      "Avg,\"1.000 kHz\",,Avg,\"2.667 V\",\n"
      "\n"
      "Time,Freq(1) [Hz],Vpp(2) [V]\n"
      "\"0:00:00:00\",\"+1.000E+3\",\"+2.000E+0\"\n"
      "\"0:00:00:01\",\"No signal\",\"+3.000E+0\"\n"
      "\"0:00:00:02\",\"+2.000E+3\",\"Undefined\"\n";
  EXPECT_EQ(ReadHostFile(UsbFile(name, "Log_" + name + "_p01.csv")), expected + std::string(1, '\0'));
  const std::string page = ReadPage(UsbFile(name, "Log_" + name + "_p01.csv"), "scope");
  EXPECT_FALSE(Faulty(page)) << page;
  // A save to the stick must leave no folder on the internal flash.
  EXPECT_FALSE(std::filesystem::exists(m_root.Host("NAND Flash/Log Data")));
  EXPECT_EQ(m_logger.messages2.size(), 1u);
  ExpectEnded(false);
}

TEST_F(LoggerSaveTest, ScopePagesOfOneQuantityAndOfNone) {
  // Sources count from 0, so source 1 appears as channel 2 in "+Duty(2)".
  ScopeQuantities(1, 2, 1);
  RecordScope({{"50.0%", ""}});
  m_logger.RunLoggerSave(0);
  const std::string one = ReadHostFile(SlotFile("Log_11_DEC_2026-8_30_6_p01.csv"));
  EXPECT_EQ(one,
            std::string("Started : 11 Dec 2026  08:30:06\n"
                        "Stopped : 11 Dec 2026  08:30:06\n"
                        " Total Time : 0:00:00:00 s\n"
                        "\n"
                        "\" +Duty(2)\"\n"
                        "Max,\"50.000 %\",0:00:00:00 s\n"
                        "Min,\"50.000 %\",0:00:00:00 s\n"
                        "Avg,\"50.000 %\"\n"
                        "\n"
                        "Time,+Duty(2) [%]\n"
                        "\"0:00:00:00\",\"+50.000E+0\"\n") +
                std::string(1, '\0'));
  // Without quantities every row is an empty line.
  Settings().m_nScopeLoggerItemCount = 0;
  // The count is set directly, without ticks, because the rows have nothing to print. The clock
  // then moves on a second to give this save a name of its own.
  m_logger.m_nRecordCount = 2;
  m_clock.Advance(1000);
  m_logger.RunLoggerSave(0);
  const std::string none = ReadHostFile(SlotFile("Log_11_DEC_2026-8_30_7_p01.csv"));
  // The first line end closes the column line, which still names the earlier quantity; the other
  // two are the empty rows.
  EXPECT_NE(none.find("Time,+Duty(2) [%]\n\n\n"), std::string::npos) << none;
  EXPECT_EQ(none.back(), '\0');
}

TEST_F(LoggerSaveTest, PhaseUnitIsOneByteOnThePage) {
  ScopeQuantities(1, 7, 0);
  // The readout gives the degree sign as two UTF-8 bytes, C2 B0; the page must hold B0 alone, in
  // the column line and in the statistics.
  RecordScope({{"90.0\xC2\xB0", ""}});
  m_logger.RunLoggerSave(0);
  const std::string page = ReadHostFile(SlotFile("Log_11_DEC_2026-8_30_6_p01.csv"));
  EXPECT_NE(page.find("\nTime,Phase(1->2) [\xB0]\n\"0:00:00:00\",\"+90.000E+0\"\n"), std::string::npos) << page;
  EXPECT_NE(page.find("Max,\"90.000 \xB0\",0:00:00:00 s\n"), std::string::npos) << page;
}

TEST_F(LoggerSaveTest, SaveWithoutRecordsWritesTheHeadersOnly) {
  ScopeQuantities(2);
  m_logger.m_nRecordCount = 0;
  m_logger.RunLoggerSave(0);
  const std::string page = ReadPage(SlotFile("Log_11_DEC_2026-8_30_5_p01.csv"), "scope");
  ASSERT_FALSE(Faulty(page)) << page;
  // Nine lines come before the column line: three of times, an empty one, the quantity names, Max,
  // Min, Avg and another empty one.
  EXPECT_NE(page.find("header 9\n"), std::string::npos);
  EXPECT_NE(page.find("rows 0 - -\n"), std::string::npos);
}

TEST_F(LoggerSaveTest, FullRecordingFillsThirtyTwoPages) {
  Select(1171);
  // The buffer is filled directly instead of ticking through eight days of virtual time.
  std::fill_n(m_logger.m_pfMeter.get(), LOGGER_MAX_RECORDS, 0.0f);
  m_logger.m_nRecordCount = LOGGER_MAX_RECORDS;
  m_logger.RunLoggerSave(1);
  const std::string prefix = "Log_11_DEC_2026-8_30_5_p";
  EXPECT_TRUE(std::filesystem::exists(SlotFile(prefix + "31.csv")));
  EXPECT_FALSE(std::filesystem::exists(SlotFile(prefix + "33.csv")));
  // Page 1 takes records 0 to 21600 and each later page 21600 more, so page 32 starts at 31 *
  // 21600 + 1 = 669601. That is 7 days 18:00:01, and 21600 rows on it ends at 8 days.
  const std::string last = ReadPage(SlotFile(prefix + "32.csv"), "meter --first 669601");
  ASSERT_FALSE(Faulty(last)) << last;
  EXPECT_NE(last.find("rows 21600 7:18:00:01 8:00:00:00\n"), std::string::npos) << last;
}

TEST_F(LoggerSaveTest, MissingStickFailsWithoutMakingIt) {
  std::filesystem::remove_all(m_root.Host("Hard Disk"));
  Settings().m_nMeterLoggerSaveLocation = 1531;
  ScopeQuantities(1);
  RecordScope({{"1.0Hz", ""}});
  m_logger.m_bBusy = 1;
  m_logger.m_bSaveRequest = 1;
  // Set beforehand to show that a failed save does not clear it: the recording is still unsaved.
  m_logger.m_bUnsaved = 1;
  m_logger.RunLoggerSave(0);
  EXPECT_EQ(m_logger.messages, (std::vector<std::pair<UINT, UINT>>{{1395, 3207}}));
  EXPECT_TRUE(m_logger.messages2.empty());
  EXPECT_EQ(m_logger.m_bUnsaved, 1);
  // Creating the missing root would put the log into an ordinary folder where no stick is present.
  EXPECT_FALSE(std::filesystem::exists(m_root.Host("Hard Disk")));
  ExpectEnded(false);
}

// The new log goes to a folder beside the slot's; one that cannot be made (a locked
// file of an earlier save stands in it) fails the save, and the slot keeps its old log.
TEST_F(LoggerSaveTest, UnwritableDateRecordEndsAsAFailedSave) {
  std::filesystem::create_directories(SlotFile(""));
  std::ofstream(SlotFile("Log_old_p01.csv")) << "old log";
  std::filesystem::create_directories(m_root.Host("NAND Flash/Log Data/Slot_3.tmp"));
  std::ofstream(m_root.Host("NAND Flash/Log Data/Slot_3.tmp/Slot_3_date.dat")) << "locked";
  // The attribute is set through the platform layer, with the device path of the host file made
  // above. If this failed, the date record could be written and the test would prove nothing.
  ASSERT_EQ(platform::SetFileAttributes("\\NAND Flash\\Log Data\\Slot_3.tmp\\Slot_3_date.dat",
                                        platform::FILE_ATTRIBUTE_READONLY),
            platform::FileResult::Ok);
  ScopeQuantities(1);
  RecordScope({{"1.0Hz", ""}});
  m_logger.m_bBusy = 1;
  m_logger.m_bSaveRequest = 1;
  m_logger.RunLoggerSave(0);
  EXPECT_TRUE(m_log.Contains("logger save file open Failed"));
  EXPECT_FALSE(std::filesystem::exists(SlotFile("Log_11_DEC_2026-8_30_6_p01.csv")));
  EXPECT_EQ(ReadHostFile(SlotFile("Log_old_p01.csv")), "old log");
  EXPECT_EQ(m_logger.messages, (std::vector<std::pair<UINT, UINT>>{{1395, 3207}}));
  EXPECT_EQ(m_logger.m_bUnsaved, 1);
  ExpectEnded(false);
}

TEST_F(LoggerSaveTest, FailedPageReportsTheFreeSpaceOfTheTargetVolume) {
  // A medium that takes no file longer than 4 KiB fails the first page, and the internal
  // flash is full. The meter save still tries every page; the slot keeps its old log.
  std::filesystem::create_directories(SlotFile(""));
  std::ofstream(SlotFile("Log_old_p01.csv")) << "old log";
  Select(1171);
  // The fill has to come before RecordMeter, or it would wipe the two recorded readings. The count
  // is raised after it, because RecordMeter checks that it equals 2.
  std::fill_n(m_logger.m_pfMeter.get(), LOGGER_MAX_RECORDS, 0.0f);
  RecordMeter(2, [](int) { return 1.0; });
  m_logger.m_nRecordCount = 21602;  // two pages: the first is too long, the second is not
  // With no free space the failure is reported as text 1394, where the other failing saves get
  // 1395.
  platform::SetFreeDiskSpaceLimit(0);
  {
    platform::test::FileSizeLimit limit(4096);
    m_logger.RunLoggerSave(1);
  }
  // Unlike the file size limit, this one does not end with a scope and has to be lifted by hand.
  platform::SetFreeDiskSpaceLimit(std::nullopt);
  EXPECT_EQ(ReadHostFile(SlotFile("Log_old_p01.csv")), "old log");
  // The second page is short enough to be written, but one failed page discards the whole new log,
  // including its temporary folder.
  EXPECT_FALSE(std::filesystem::exists(SlotFile("Log_11_DEC_2026-8_30_7_p02.csv")));
  EXPECT_FALSE(std::filesystem::exists(m_root.Host("NAND Flash/Log Data/Slot_3.tmp")));
  EXPECT_EQ(m_logger.messages, (std::vector<std::pair<UINT, UINT>>{{1394, 3207}}));
  EXPECT_TRUE(m_logger.messages2.empty());
  EXPECT_EQ(m_logger.m_bUnsaved, 1);
  ExpectEnded(true);
}

TEST_F(LoggerSaveTest, SaveNames) {
  const struct {
    WORD day, month, year, hour, minute, second;
    // The first case has one-digit values throughout, which shows the missing padding; the second
    // takes each time field to its highest value.
    const char* name;
  } cases[] = {{5, 9, 2014, 9, 7, 3, "5_SEP_2014-9_7_3"}, {31, 12, 2026, 23, 59, 59, "31_DEC_2026-23_59_59"}};
  for (const auto& c : cases) {
    platform::SystemTime t;
    t.wDay = c.day;
    t.wMonth = c.month;
    t.wYear = c.year;
    t.wHour = c.hour;
    t.wMinute = c.minute;
    t.wSecond = c.second;
    EXPECT_EQ(CLoggerView::MakeSaveName(t), c.name);
    // Building the name also stores the month in the settings, so the call is not free of side
    // effects.
    EXPECT_EQ(Settings().m_nClockMonth, c.month);
  }
}

}  // namespace
}  // namespace meter_test
