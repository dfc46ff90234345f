// The calibration reload, the calibration record file and the chunked copy.
#include <algorithm>
#include <iterator>

#include "platform/Files.h"
#include "storage/tests/StorageFixture.h"

namespace storage_test {
namespace {

// Runs the calibration code of CSettingArchive against files in a host folder that stands for the
// device's NAND Flash. The tests write input files or let the settings write them, call
// ReloadCalibration, and compare the fields, the serial number and the log. The round trips call
// ResetRecord between saving and reloading, so that the values checked come from the files and not
// from memory. The copy tests compare whole files and look for leftover temporary ones.
class CalibrationFileTest : public StorageTest {
 protected:
  void WriteNand(const std::string& name, const std::string& text) { WriteHost(Host("NAND Flash/" + name), text); }
};

TEST_F(CalibrationFileTest, WithoutFilesTheWordsStayAndTheNonInterleavedSetCopiesTheInterleavedOne) {
  CSettingArchive& s = Settings();
  // The two sets must differ beforehand, or the equality below would hold without any copy.
  std::fill(std::begin(s.m_nTrigCalNonInter), std::end(s.m_nTrigCalNonInter), uint16_t{0x1234});
  s.m_nTrigCalInter[4] = 0x8ABC;
  // A serial number is set first so that the empty one below shows that a reload without
  // SysInfo.txt clears it.
  GetHardware().SetSerialNumber("old");
  const int32_t calMax = s.m_nCalMax;
  EXPECT_EQ(s.ReloadCalibration(), 0);
  EXPECT_EQ(s.m_nCalMax, calMax);
  EXPECT_TRUE(std::equal(std::begin(s.m_nTrigCalInter), std::end(s.m_nTrigCalInter), std::begin(s.m_nTrigCalNonInter)));
  EXPECT_EQ(s.m_nTrigCalNonInter[4], 0x8ABC);
  EXPECT_EQ(GetHardware().GetSerialNumber(), "");
  EXPECT_TRUE(m_log.Contains("RefreshHardware"));
}

TEST_F(CalibrationFileTest, CalDualFillsItsFieldsInOrderAtTheirWidthUntilItEnds) {
  CSettingArchive& s = Settings();
  // A fresh record gives the expected values of the fields that the short file does not reach.
  const auto before = NewRecord();
  // Five lines (one of them too wide for its 16-bit field), LF and CR LF mixed.
  WriteNand("CalDual.txt", "1A2B\n\r\n-10\r\n1ABCD\n8001\r\n8002\n");
  // Twelve hexadecimal lines fill the whole set, so the last word is 0xC.
  WriteNand("NonInterTrigCal.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\nA\nB\nC\n");
  s.ReloadCalibration();
  // The blank line uses up no field. Numbers are hexadecimal with an optional sign, so "-10" is
  // -16, and 1ABCD keeps only its low 16 bits, 0xABCD.
  EXPECT_EQ(s.m_nCalMax, 0x1A2B);
  EXPECT_EQ(s.m_nCalMin, -16);
  EXPECT_EQ(s.m_nCalCheckWord, static_cast<int16_t>(0xABCD));
  EXPECT_EQ(s.m_nTrigCalInter[0], 0x8001);
  EXPECT_EQ(s.m_nTrigCalInter[1], 0x8002);
  // The file ends after the second trigger word, so the third and all later fields keep their
  // earlier values.
  EXPECT_EQ(s.m_nTrigCalInter[2], before->m_nTrigCalInter[2]);
  EXPECT_EQ(s.m_nTrigLevelCalZero, before->m_nTrigLevelCalZero);
  EXPECT_EQ(s.m_nDrdaSlow, before->m_nDrdaSlow);
  // Its own file gives the non-interleaved words: nothing is copied.
  EXPECT_EQ(s.m_nTrigCalNonInter[0], 1);
  EXPECT_EQ(s.m_nTrigCalNonInter[11], 0xC);
}

TEST_F(CalibrationFileTest, AWholeCalDualRoundTripsWithTheSettingsWriter) {
  CSettingArchive& s = Settings();
  s.m_nCalMax = 7000;
  // The chosen values include a word with its top bit set and, in the next line, a negative
  // number, so a wrong width or sign in the file would show.
  s.m_nTrigCalInter[11] = 0x8123;
  s.m_nHorizCompInter = -3;
  s.m_nHorizCompNonInter = 5;
  s.m_nDrdaFast = 2;
  s.m_nModelCode = 1;
  ASSERT_TRUE(s.SaveEnv(kSettingsFilePath));
  ResetRecord();
  s.ReloadCalibration();
  EXPECT_EQ(s.m_nCalMax, 7000);
  EXPECT_EQ(s.m_nTrigCalInter[11], 0x8123);
  EXPECT_EQ(s.m_nHorizCompInter, -3);
  EXPECT_EQ(s.m_nHorizCompNonInter, 5);
  EXPECT_EQ(s.m_nDrdaFast, 2);
  EXPECT_EQ(s.m_nModelCode, 1);
}

TEST_F(CalibrationFileTest, TheSerialNumberIsTheFirstTenBytesUpToAZero) {
  // The cases cover exactly ten bytes, fewer, more, a zero inside and an empty file. The one with
  // the zero needs its explicit length of 5, or "CD" would never reach the file.
  const struct {
    std::string file;
    const char* text;
  } cases[] = {{"AB12345678", "AB12345678"}, {"AB12", "AB12"}, {"AB12345678XY", "AB12345678"},
               {std::string("AB\0CD", 5), "AB"}, {"", ""}};
  // The same hardware object serves each case, so the last one also shows that an empty file
  // replaces the earlier "AB" with nothing.
  for (const auto& c : cases) {
    WriteNand("SysInfo.txt", c.file);
    Settings().ReloadCalibration();
    EXPECT_EQ(GetHardware().GetSerialNumber(), c.text) << c.file;
  }
}

TEST_F(CalibrationFileTest, CalInfoIsWrittenAsFourHexLinesAndReadBack) {
  CSettingArchive& s = Settings();
  s.SaveCalInfo();
  // The record starts with 2011, 1, 1 and 23, which are 7DB, 1, 1 and 17 in hexadecimal.
  EXPECT_EQ(ReadHost(Host("NAND Flash/CalInfo.txt")), "7DB\r\n1\r\n1\r\n17\r\n");
  s.m_cal_year = 14;
  s.m_cal_month = 3;
  s.m_cal_day = 5;
  s.m_cal_temperature = -10;
  s.SaveCalInfo();
  // A negative temperature is written as its 32-bit two's complement, so -10 is FFFFFFF6 and must
  // come back as -10.
  EXPECT_EQ(ReadHost(Host("NAND Flash/CalInfo.txt")), "E\r\n3\r\n5\r\nFFFFFFF6\r\n");
  ResetRecord();
  s.ReloadCalibration();
  EXPECT_EQ(s.m_cal_year, 14);
  EXPECT_EQ(s.m_cal_month, 3);
  EXPECT_EQ(s.m_cal_day, 5);
  EXPECT_EQ(s.m_cal_temperature, -10);
}

TEST_F(CalibrationFileTest, CopyFileChunkedCopiesWholeFilesOnly) {
  // The sizes are an empty file, 4096 bytes, one byte more, and 10000, which is two blocks of 4096
  // and a remainder of 1808.
  for (size_t size : {size_t{0}, size_t{4096}, size_t{4097}, size_t{10000}}) {
    std::string data(size, '\0');
    // Steps of 7 pass through all 256 byte values before repeating, so zero bytes and line ends
    // are copied too.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7);
    WriteNand("src.bin", data);
    EXPECT_EQ(CSettingArchive::CopyFileChunked("\\NAND Flash\\src.bin", "\\NAND Flash\\dst.bin"), 1) << size;
    EXPECT_EQ(ReadHost(Host("NAND Flash/dst.bin")), data) << size;
  }
  EXPECT_FALSE(std::filesystem::exists(Host("NAND Flash/dst.bin" + std::string(platform::kSaveTemporarySuffix))));
}

TEST_F(CalibrationFileTest, AFailedCopyLeavesTheDestinationAsItWas) {
  WriteNand("CalCh1_bk.txt", "backup");
  // A missing source: logged, the destination is not created.
  EXPECT_EQ(CSettingArchive::CopyFileChunked("\\NAND Flash\\CalCh1.txt", "\\NAND Flash\\CalCh9.txt"), 0);
  EXPECT_TRUE(m_log.Contains("Couldn't open source file: "));
  EXPECT_FALSE(std::filesystem::exists(Host("NAND Flash/CalCh9.txt")));
  // A destination that cannot be written keeps its content; no partial file stays.
  WriteNand("CalCh1.txt", "new tables");
  // The source is readable by now, so the read-only attribute is what makes this copy fail.
  ASSERT_EQ(platform::SetFileAttributes("\\NAND Flash\\CalCh1_bk.txt", platform::FILE_ATTRIBUTE_READONLY),
            platform::FileResult::Ok);
  EXPECT_EQ(CSettingArchive::CopyFileChunked("\\NAND Flash\\CalCh1.txt", "\\NAND Flash\\CalCh1_bk.txt"), 0);
  EXPECT_EQ(ReadHost(Host("NAND Flash/CalCh1_bk.txt")), "backup");
  EXPECT_FALSE(std::filesystem::exists(Host("NAND Flash/CalCh1_bk.txt" + std::string(platform::kSaveTemporarySuffix))));
  // A destination folder that does not exist.
  EXPECT_EQ(CSettingArchive::CopyFileChunked("\\NAND Flash\\CalCh1.txt", "\\NAND Flash\\Missing\\CalCh1.txt"), 0);
  EXPECT_TRUE(m_log.Contains("Couldn't open dest file: "));
  // Takes the read-only attribute off again, so that the file no longer resists being replaced or
  // removed.
  platform::SetFileAttributes("\\NAND Flash\\CalCh1_bk.txt", platform::FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace storage_test
