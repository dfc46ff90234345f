// The production records over the socket: the serial number, the production record, the
// model query and the calibration date, with the files they leave byte for byte.
#include "remote/tests/RemoteFixture.h"

#include <fstream>
#include <string>

#include "platform/Files.h"
#include "platform/Text.h"

namespace remotetest {
namespace {

class RemoteProductionTest : public RemoteFixture {
 protected:
  RemoteProductionTest() { StartServer(); }
  // A bare command: the keyword, a separator and the fields from byte 5.
  static std::string Command(const std::string& keyword, const std::string& fields = {}) {
    return keyword + ":" + fields;
  }
  static std::string Raw(std::initializer_list<int> bytes) {
    std::string text;
    for (int b : bytes) text += static_cast<char>(b);
    return text;
  }
  // DATS with year, month, day and temperature as raw bytes at 5, 7, 9 and 11.
  static std::string Dats(int year, int month, int day, int temperature) {
    return Command("DATS", Raw({year, ',', month, ',', day, ',', temperature}));
  }
};

TEST_F(RemoteProductionTest, SerialNumberIsCheckedWrittenAndReadBack) {
  EXPECT_EQ(m_client.Ask(Command("SYSS", "MY52340017"), 12), "\x01,MY52340017");
  EXPECT_EQ(NandFile("SysInfo.txt"), "MY52340017");
  EXPECT_EQ(m_client.Ask(Command("SYSQ"), 10), "MY52340017");

  // Another prefix, a letter among the digits: refused, the file stays.
  m_log.Clear();
  for (const std::string serial : {"XY52340017", "my52340017", "SG5234A017", "SG523400"}) {
    EXPECT_EQ(m_client.Ask(Command("SYSS", serial), 12), "\x02,----------") << serial;
    EXPECT_EQ(NandFile("SysInfo.txt"), "MY52340017") << serial;
  }
  EXPECT_TRUE(m_log.Contains(">>>>>SysInfo fail at 11\r\n"));
  EXPECT_TRUE(m_log.Contains(">>>>>String wrong\r\n"));
  EXPECT_EQ(m_client.Ask(Command("SYSS", "SG00000001"), 12), "\x01,SG00000001");
  EXPECT_TRUE(m_log.Contains(">>>>>String correct\r\n"));
}

TEST_F(RemoteProductionTest, ModelQueryNamesTheModelAndTheSerial) {
  // No serial record yet: the template as it is.
  EXPECT_EQ(m_client.Ask(Command("MODL"), 23), "MODL,HX2010,??????????;");
  m_client.Ask(Command("SYSS", "SG12345678"), 12);
  EXPECT_EQ(m_client.Ask(Command("MODL"), 23), "MODL,HX2010,SG12345678;");
  EXPECT_TRUE(m_log.Contains("HX2010 length 10\r\n"));
  Settings().m_nModelFlag = 1;
  EXPECT_EQ(m_client.Ask(Command("MODL"), 23), "MODL,HX2020,SG12345678;");
  // A longer file fills the serial field only.
  std::ofstream(m_root.Host("NAND Flash/SysInfo.txt"), std::ios::binary) << "SG12345678EXTRA BYTES";
  EXPECT_EQ(m_client.Ask(Command("MODL"), 23), "MODL,HX2020,SG12345678;");
  // One longer than any text record is not read.
  std::ofstream(m_root.Host("NAND Flash/SysInfo.txt"), std::ios::binary)
      << "SG12345678" << std::string(platform::kMaxValueFileBytes, ' ');
  EXPECT_EQ(m_client.Ask(Command("MODL"), 23), "MODL,HX2020,??????????;");
  EXPECT_EQ(m_client.ReceiveAny(), "");
}

TEST_F(RemoteProductionTest, ProductionRecordIsWrittenAsGiven) {
  // No record yet: nothing.
  m_client.Send(Command("PROQ"));
  EXPECT_EQ(m_client.ReceiveAny(), "");
  EXPECT_EQ(m_client.Ask(Command("PROS", "A1b2!"), 7), "\x01,A1b2!");
  EXPECT_EQ(NandFile("Production.txt"), "A1b2!");
  EXPECT_EQ(m_client.Ask(Command("PROQ"), 5), "A1b2!");
  // Whatever the bytes are; a zero byte ends the reply there, the file keeps all five.
  EXPECT_EQ(m_client.Ask(Command("PROS", std::string("ab\0cd", 5)), 4), std::string("\x01,ab"));
  EXPECT_EQ(m_client.ReceiveAny(), "");
  EXPECT_EQ(NandFile("Production.txt"), std::string("ab\0cd", 5));
}

TEST_F(RemoteProductionTest, ProductionRecordThatCannotBeWrittenIsReportedAsFailed) {
  // A folder in the file's place: the write fails.
  std::filesystem::create_directories(m_root.Host("NAND Flash/Production.txt"));
  EXPECT_EQ(m_client.Ask(Command("PROS", "12345"), 7), "\x02,-----");
}

TEST_F(RemoteProductionTest, CalibrationDateIsCheckedStoredAndReadBack) {
  const struct {
    int year, month, day, temperature;
    bool valid;
    const char* log;  // the month check's line
  } cases[] = {
      {16, 2, 29, 25, true, "dats 1 1\r\n"},   {15, 2, 29, 25, false, "dats 1 0\r\n"},
      {15, 2, 28, 25, true, "dats 1 1\r\n"},   {20, 1, 31, 22, true, "dats 2 1\r\n"},
      {20, 4, 31, 22, false, "dats 3 0\r\n"},  {20, 11, 30, 22, true, "dats 3 1\r\n"},
      {20, 13, 1, 22, false, nullptr},         {20, 0, 1, 22, false, nullptr},
      {100, 1, 1, 22, false, "dats 2 0\r\n"},  {-3, 1, 1, 22, false, "dats 2 0\r\n"},
      {20, 5, 0, 22, false, "dats 2 0\r\n"},   {20, 5, -1, 22, false, "dats 2 0\r\n"},
      {21, 12, 31, -5, true, "dats 2 1\r\n"},
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day);
    const std::string before = NandFile("CalInfo.txt");
    m_log.Clear();
    const std::string reply = m_client.Ask(Dats(c.year, c.month, c.day, c.temperature), 9);
    if (c.valid) {
      EXPECT_EQ(reply, Raw({c.year, ',', c.month, ',', c.day, ',', c.temperature, ',', 1})) << name;
      EXPECT_EQ(NandFile("CalInfo.txt"), platform::Format("%X\r\n%X\r\n%X\r\n%X\r\n", c.year, c.month, c.day,
                                                          static_cast<unsigned>(c.temperature)))
          << name;
    } else {
      EXPECT_EQ(reply, "?,?,?,?,?") << name;
      EXPECT_EQ(NandFile("CalInfo.txt"), before) << name;
    }
    if (c.log)
      EXPECT_TRUE(m_log.Contains(c.log)) << name << m_log.Text();
    else
      EXPECT_FALSE(m_log.Contains("dats ")) << name;
    EXPECT_TRUE(m_log.Contains(platform::Format("Write valid %d data = %d %d %d \r\n", c.valid ? 1 : 0, c.year,
                                                c.month, c.day)))
        << name;
  }
  // The last valid date is what the query reads from the file.
  Settings().m_cal_year = 2011;
  EXPECT_EQ(m_client.Ask(Command("DATQ"), 7), Raw({21, ',', 12, ',', 31, ',', 0xFB}));
  EXPECT_EQ(Settings().m_cal_year, 21);
  EXPECT_EQ(Settings().m_cal_temperature, -5);
  EXPECT_TRUE(m_log.Contains("Cal Info m_cal_year 15 C 1F FFFFFFFB\r\n"));
}

// A calibration date whose file cannot be written is answered as not stored, and the
// words keep the date the file holds.
TEST_F(RemoteProductionTest, ACalibrationDateThatCannotBeWrittenIsReportedAsFailed) {
  EXPECT_EQ(m_client.Ask(Dats(20, 1, 31, 22), 9), Raw({20, ',', 1, ',', 31, ',', 22, ',', 1}));
  const std::string before = NandFile("CalInfo.txt");
  const std::string blockers[] = {"read-only file", "folder"};
  for (const std::string& blocked : blockers) {
    SCOPED_TRACE(blocked);
    const std::string path = "\\Nand Flash\\CalInfo.txt";
    if (blocked == "folder") {
      platform::SetFileAttributes(path, platform::FILE_ATTRIBUTE_NORMAL);
      std::filesystem::remove(m_root.Host("NAND Flash/CalInfo.txt"));
      std::filesystem::create_directories(m_root.Host("NAND Flash/CalInfo.txt"));
    } else {
      ASSERT_EQ(platform::SetFileAttributes(path, platform::FILE_ATTRIBUTE_READONLY), platform::FileResult::Ok);
    }
    EXPECT_EQ(m_client.Ask(Dats(24, 6, 15, 30), 9), "?,?,?,?,?");
    EXPECT_EQ(Settings().m_cal_year, 20);
    EXPECT_EQ(Settings().m_cal_temperature, 22);
    if (blocked != "folder") {
      EXPECT_EQ(NandFile("CalInfo.txt"), before);
    }
  }
}

TEST_F(RemoteProductionTest, ZeroFieldsCutTheDateRepliesShort) {
  // Temperature 0: valid, and the reply ends after the day's separator.
  EXPECT_EQ(m_client.Ask(Dats(16, 3, 1, 0), 6), Raw({16, ',', 3, ',', 1, ','}));
  EXPECT_EQ(m_client.ReceiveAny(), "");
  // Text lines of the device's C library end in CR LF.
  EXPECT_EQ(NandFile("CalInfo.txt"), "10\r\n3\r\n1\r\n0\r\n");
  // No calibration file: the words as they are (the defaults 2011, 1, 1, 23 here).
  std::filesystem::remove(m_root.Host("NAND Flash/CalInfo.txt"));
  Settings().m_cal_year = 2011;
  Settings().m_cal_month = 1;
  Settings().m_cal_day = 1;
  Settings().m_cal_temperature = 23;
  EXPECT_EQ(m_client.Ask(Command("DATQ"), 7), Raw({0xDB, ',', 1, ',', 1, ',', 23}));
}

}  // namespace
}  // namespace remotetest
