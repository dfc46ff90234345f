/*
 * These tests pin down the channel record: its built-in tables, its calibration and gain files,
 * and its behaviour for ranges outside the tables. A record is filled by Initialize, saved and
 * loaded as hex text under a temporary root that stands in for the board's flash, and then
 * compared with memcmp, so a stray write to an unrelated field also fails. The file tests build a
 * patterned record first, because built-in values repeat and could hide swapped or skipped slots.
 * The last test covers the hex scanner on its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "hardware/Channel.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"

namespace {

// The file is opened in binary mode and split at '\n' only, so each line keeps its '\r' and the
// caller can check the line ends. A final line end adds no empty line, which lets the line count
// equal the number of values.
std::vector<std::string> ReadLines(const std::filesystem::path& path, std::string* raw) {
  std::ifstream in(path, std::ios::binary);
  *raw = std::string(std::istreambuf_iterator<char>(in), {});
  std::vector<std::string> lines;
  std::istringstream text(*raw);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

TEST(Channel, InitializeFillsTheBuiltInTablesOfEachChannel) {
  CChannel ch1, ch2;
  ch1.Initialize(0);
  // The range index has to be set before Initialize, which picks the offset in effect from the
  // zero-offset table by it.
  ch2.m_nVoltIndex = 11;
  ch2.Initialize(1);
  EXPECT_EQ(ch1.m_wZeroOffset[9], 0x4820);
  EXPECT_EQ(ch1.m_wZeroOffset10k[10], 0x48C0);
  EXPECT_EQ(ch1.m_wInterZeroOffset[13], 0x4820);
  EXPECT_EQ(ch1.m_wInterOffsetTop[0], 0x44D1);
  EXPECT_EQ(ch1.m_wOffsetBottom[13], 0x4BD5);
  EXPECT_EQ(ch1.m_wCurOffset, 0x4820);
  EXPECT_EQ(ch2.m_wZeroOffset[11], 0x892C);
  EXPECT_EQ(ch2.m_wInterZeroOffset10k[11], 0x8820);
  EXPECT_EQ(ch2.m_wOffsetTop[12], 0x86C8);
  EXPECT_EQ(ch2.m_wInterOffsetBottom[12], 0x8E7A);
  EXPECT_EQ(ch2.m_wCurOffset, 0x892C);  // from the zero-offset table at the present range
  // The gains and potentiometer values checked here are the same for both channels; the offsets
  // above differ between them.
  for (const CChannel* ch : {&ch1, &ch2}) {
    EXPECT_EQ(ch->m_byGainCode[13], 45);
    EXPECT_EQ(ch->m_byInterFineGain[10], 150);
    EXPECT_EQ(ch->m_byPotA[3], 170);
    EXPECT_EQ(ch->m_wInterPotB[13], 390);
    EXPECT_EQ(ch->m_byCurFineGain, 0x81);
    EXPECT_EQ(ch->m_nProbe, 1);
  }
}

TEST(Channel, InitializeWithAnUnknownChannelChangesNothing) {
  CChannel ch;
  ch.m_wCurOffset = 0x1234;
  // A whole copy is kept so that the comparison covers every byte of the record. The log checks
  // skip what stands between the parentheses after the file name.
  const CChannel before = ch;
  platform::DebugCapture capture;
  ch.Initialize(2);
  EXPECT_EQ(std::memcmp(&ch, &before, sizeof ch), 0);
  EXPECT_TRUE(capture.Contains("Exception / .\\Channel(")) << capture.Text();
  EXPECT_TRUE(capture.Contains(") / CChannel::Initialize\r\n")) << capture.Text();
}

TEST(Channel, CalibrationFileHoldsTheSixteenTablesInRecordOrder) {
  platform::test::TempRoot root;
  ASSERT_EQ(platform::CreateDirectory("\\NAND Flash"), platform::FileResult::Ok);
  CChannel ch;
  ch.Initialize(1);
  ch.m_byInterPotA[0] = 0xFF;
  ch.SaveChannelCal(1);
  std::string raw;
  const auto lines = ReadLines(root.Host("NAND Flash/CalCh2.txt"), &raw);
  ASSERT_EQ(lines.size(), 224u);
  for (const std::string& line : lines) ASSERT_EQ(line.back(), '\r');  // text mode: CRLF
  const struct {
    int line;  // 1-based
    const char* text;
  } expected[] = {
      {1, "8820"},   {11, "88C0"},  {15, "8820"},  {25, "88C0"}, {29, "85B5"}, {43, "8CA3"}, {57, "2"},
      {70, "2D"},    {71, "78"},    {85, "91"},    {99, "181"},  {112, "186"}, {113, "8820"}, {123, "8820"},
      {141, "85B5"}, {169, "2"},    {183, "78"},   {197, "FF"},  {211, "181"}, {224, "186"},
  };
  for (const auto& e : expected) EXPECT_EQ(lines[e.line - 1], std::string(e.text) + "\r") << e.line;
  EXPECT_FALSE(platform::FileExists("\\NAND Flash\\CalCh1.txt"));
}

// The save must neither replace the file nor clear its attribute to get through; the old four
// bytes have to survive.
TEST(Channel, ReadOnlyCalibrationFileIsLeftAlone) {
  platform::test::TempRoot root;
  ASSERT_EQ(platform::CreateDirectory("\\NAND Flash"), platform::FileResult::Ok);
  ASSERT_EQ(platform::ReplaceFileBytes("\\NAND Flash\\CalCh1.txt", "kept"), platform::FileResult::Ok);
  ASSERT_EQ(platform::SetFileAttributes("\\NAND Flash\\CalCh1.txt", platform::FILE_ATTRIBUTE_READONLY),
            platform::FileResult::Ok);
  CChannel ch;
  ch.Initialize(0);
  ch.SaveChannelCal(0);
  std::string data;
  ASSERT_EQ(platform::ReadFileBytes("\\NAND Flash\\CalCh1.txt", data), platform::FileResult::Ok);
  EXPECT_EQ(data, "kept");
}

TEST(Channel, VoltsPerDivision) {
  EXPECT_EQ(GetVoltsPerDiv(0), 50000.0);
  EXPECT_EQ(GetVoltsPerDiv(5), 1000.0);
  EXPECT_EQ(GetVoltsPerDiv(13), 2.0);
}

}  // namespace

namespace {

// A channel record whose every table entry differs from its neighbours and from the
// built-in defaults, with byte values up to 0xFF and words up to 0xFFFF.
CChannel PatternRecord() {
  CChannel ch;
  // Fills the fields outside the tables too, so that whole records can be compared later.
  ch.Initialize(0);
  // The word sequence runs on from table to table and wraps at 16 bits: 0x0001 gives 0x1118, then
  // 0x88B9. Two tables exchanged in the file order would therefore show up.
  uint16_t w = 0x0001;
  for (auto* table : {ch.m_wZeroOffset, ch.m_wZeroOffset10k, ch.m_wOffsetTop, ch.m_wOffsetBottom, ch.m_wPotB,
                      ch.m_wInterZeroOffset, ch.m_wInterZeroOffset10k, ch.m_wInterOffsetTop,
                      ch.m_wInterOffsetBottom, ch.m_wInterPotB}) {
    for (int r = 0; r < kRangeCount; ++r) table[r] = w = static_cast<uint16_t>(w * 7 + 0x1111);
  }
  // The same scheme wraps at 8 bits: 0x3B, then 0x3B * 5 + 0x3B = 354, stored as 0x62.
  uint8_t b = 0;
  for (auto* table : {ch.m_byGainCode, ch.m_byFineGain, ch.m_byPotA, ch.m_byInterGainCode, ch.m_byInterFineGain,
                      ch.m_byInterPotA}) {
    for (int r = 0; r < kRangeCount; ++r) table[r] = b = static_cast<uint8_t>(b * 5 + 0x3B);
  }
  ch.m_wZeroOffset[0] = 0xFFFF;
  ch.m_wInterPotB[13] = 0;
  ch.m_byFineGain[0] = 0xFF;
  return ch;
}

class ChannelFileTest : public ::testing::Test {
 protected:
  // The root member is built before this body runs, so the directory is created inside it. EXPECT
  // is used because a fatal ASSERT cannot return from a constructor.
  ChannelFileTest() { EXPECT_EQ(platform::CreateDirectory("\\NAND Flash"), platform::FileResult::Ok); }
  std::string FileText(const char* name) {
    std::string data;
    platform::ReadFileBytes(std::string("\\NAND Flash\\") + name, data);
    return data;
  }
  platform::test::TempRoot m_root;
};

// Write, check with an independent reader, read back into a different record and write
// again: the tables and the file come back byte for byte.
TEST_F(ChannelFileTest, CalibrationFileRoundTripIsByteExact) {
  const CChannel original = PatternRecord();
  original.SaveChannelCal(0);
  const std::string first = FileText("CalCh1.txt");
  const std::string record = m_root.Host("record.bin").string();
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // script reads them.
  std::ofstream(record, std::ios::binary).write(reinterpret_cast<const char*>(&original), sizeof original);
  const std::string script = std::string(CHECK_CALCH_SCRIPT);
  EXPECT_EQ(platform::test::RunCommand("python3 '" + script + "' '" + record + "' '" +
                                       m_root.Host("NAND Flash/CalCh1.txt").string() + "' 2>&1"),
            "ok\n");

  CChannel loaded;
  // Starting from the other channel's tables makes any slot that the load misses differ from the
  // original. The index and offset set next are markers that the load must leave alone.
  loaded.Initialize(1);
  loaded.m_nVoltIndex = 9;
  loaded.m_wCurOffset = 0x8123;
  // The comparison below covers bytes 36 to 399, which are 364 bytes: ten word tables of 28 bytes
  // and six byte tables of 14. A change to the record's layout must change these numbers too.
  loaded.LoadChannelCal(0);
  // Every table byte equal; the settings words and the words in effect are not in the file.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&loaded) + 36, reinterpret_cast<const char*>(&original) + 36,
                        400 - 36),
            0);
  EXPECT_EQ(loaded.m_nVoltIndex, 9);
  EXPECT_EQ(loaded.m_wCurOffset, 0x8123);
  loaded.SaveChannelCal(0);
  EXPECT_EQ(FileText("CalCh1.txt"), first);
}

// A file of 100 lines changes exactly the first 100 slots in file order; a value wider
// than its slot keeps its low bits; a missing file changes nothing.
TEST_F(ChannelFileTest, ShortFileChangesOnlyTheSlotsItReaches) {
  const CChannel original = PatternRecord();
  std::string text;
  for (int line = 1; line <= 100; ++line) text += platform::Format("%X\r\n", 0x10000 + line);
  text.replace(text.find("1003D\r\n"), 7, "1FF\r\n");  // line 61: the gain code of range 4
  ASSERT_EQ(platform::ReplaceFileBytes("\\NAND Flash\\CalCh2.txt", text), platform::FileResult::Ok);

  CChannel ch = original;
  ch.LoadChannelCal(1);
  CChannel expected = original;
  uint16_t* words[] = {expected.m_wZeroOffset, expected.m_wZeroOffset10k, expected.m_wOffsetTop,
                       expected.m_wOffsetBottom};
  int line = 1;
  for (uint16_t* table : words)
    for (int r = 0; r < kRangeCount; ++r, ++line) table[r] = static_cast<uint16_t>(line);
  for (uint8_t* table : {expected.m_byGainCode, expected.m_byFineGain, expected.m_byPotA})
    for (int r = 0; r < kRangeCount; ++r, ++line) table[r] = static_cast<uint8_t>(line);
  expected.m_byGainCode[4] = 0xFF;
  expected.m_wPotB[0] = 99;
  expected.m_wPotB[1] = 100;
  EXPECT_EQ(std::memcmp(&ch, &expected, sizeof ch), 0);
  EXPECT_EQ(ch.m_wPotB[2], original.m_wPotB[2]);
  EXPECT_EQ(ch.m_byGainCode[5], 62);  // the slot after the wide value takes its own line

  // A damaged token ends the reading there; a missing file changes nothing.
  ASSERT_EQ(platform::ReplaceFileBytes("\\NAND Flash\\CalCh2.txt", "AAAA\r\nBBBB\r\nzz\r\nCCCC\r\n"),
            platform::FileResult::Ok);
  ch = original;
  ch.LoadChannelCal(1);
  EXPECT_EQ(ch.m_wZeroOffset[0], 0xAAAA);
  EXPECT_EQ(ch.m_wZeroOffset[1], 0xBBBB);
  EXPECT_EQ(ch.m_wZeroOffset[2], original.m_wZeroOffset[2]);
  ASSERT_EQ(platform::DeleteFile("\\NAND Flash\\CalCh2.txt"), platform::FileResult::Ok);
  ch = original;
  ch.LoadChannelCal(1);
  EXPECT_EQ(std::memcmp(&ch, &original, sizeof ch), 0);
}

TEST_F(ChannelFileTest, GainFileSetsOnlyTheNonInterleavedGainCodes) {
  ASSERT_EQ(platform::ReplaceFileBytes("\\NAND Flash\\GAIN_CH1.txt", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nA\r\n"
                                                                   "B\r\nC\r\nD\r\n17F\r\n"),
            platform::FileResult::Ok);
  const CChannel original = PatternRecord();
  CChannel ch = original;
  platform::DebugCapture capture;
  ch.LoadChannelGain(0);
  CChannel expected = original;
  for (int r = 0; r < kRangeCount; ++r) expected.m_byGainCode[r] = static_cast<uint8_t>(r + 1);
  // The last line, 17F, is too wide for a byte. The log expected below shows 7F, the stored value,
  // and ends with an empty line.
  expected.m_byGainCode[13] = 0x7F;
  EXPECT_EQ(std::memcmp(&ch, &expected, sizeof ch), 0);
  EXPECT_EQ(capture.Text(), "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nA\r\nB\r\nC\r\nD\r\n7F\r\n\r\n");
  ch.LoadChannelGain(1);  // no GAIN_CH2.txt
  EXPECT_EQ(std::memcmp(&ch, &expected, sizeof ch), 0);
}

// No accessor leaves the 14-entry tables: reads take the nearest range, writes outside
// are dropped, and each is logged.
TEST(Channel, RangesOutsideTheTablesNeverReachOtherFields) {
  CChannel ch = PatternRecord();
  const CChannel before = ch;
  platform::DebugCapture capture;
  // 14 is the first index past the end and -1 the last before the start; the others are far
  // outside.
  for (int range : {-1, 14, 1000, -100000}) {
    ch.SetOffsetTop(range, 1);
    ch.SetOffsetBottom(range, 1);
    ch.SetPotA(range, 1);
    ch.SetPotB(range, 1);
    ch.SetGainCode(range, 1);
    ch.SetActiveZeroOffset(range, 1);
    ch.SetActiveZeroOffset10k(range, 1);
    ch.SetActiveFineGain(range, 1);
  }
  EXPECT_EQ(std::memcmp(&ch, &before, sizeof ch), 0);
  EXPECT_EQ(ch.GetOffsetTop(-1), ch.m_wOffsetTop[0]);
  EXPECT_EQ(ch.GetOffsetBottom(14), ch.m_wOffsetBottom[13]);
  EXPECT_EQ(ch.GetPotA(99), ch.m_byPotA[13]);
  EXPECT_EQ(ch.GetPotB(-5), ch.m_wPotB[0]);
  // The second argument selects the table set: 1 reads the interleaved one, 0 the plain one.
  EXPECT_EQ(ch.GetGainCode(14, 1), ch.m_byInterGainCode[13]);
  EXPECT_EQ(ch.GetFineGain(-1, 0), ch.m_byFineGain[0]);
  EXPECT_EQ(ch.GetZeroOffset(20, 1), ch.m_wInterZeroOffset[13]);
  EXPECT_EQ(ch.GetZeroOffset10k(-3, 0), ch.m_wZeroOffset10k[0]);
  EXPECT_EQ(GetVoltsPerDiv(-1), 50000.0);
  EXPECT_EQ(GetVoltsPerDiv(14), 2.0);
  EXPECT_TRUE(capture.Contains(") / GetVoltsPerDiv\r\n"));
  EXPECT_TRUE(capture.Contains(") / CChannel::Writable\r\n"));
  EXPECT_TRUE(capture.Contains(") / CChannel::Slot\r\n"));
  // In range the setters write both sets.
  ch.SetPotB(3, 0x1234);
  EXPECT_EQ(ch.m_wPotB[3], 0x1234);
  EXPECT_EQ(ch.m_wInterPotB[3], 0x1234);
}

TEST(Channel, HexValuesAreReadAsTheCLibraryReadsThem) {
  // Leading blanks, a 0x prefix and a sign are accepted, and -1 wraps to 0xFFFFFFFF. The second
  // argument is the most values to return.
  EXPECT_EQ(platform::ScanHexValues(" 1f\r\n0x20 -1 +A\n", 10), (std::vector<uint32_t>{0x1F, 0x20, 0xFFFFFFFF, 0xA}));
  EXPECT_EQ(platform::ScanHexValues("1 2 3", 2), (std::vector<uint32_t>{1, 2}));
  // A token that is not hex ends the scan, so the 6 after it is not returned.
  EXPECT_EQ(platform::ScanHexValues("5 G 6", 10), (std::vector<uint32_t>{5}));
  // Nine digits overflow 32 bits, and the low eight digits remain.
  EXPECT_EQ(platform::ScanHexValues("123456789", 1), (std::vector<uint32_t>{0x23456789}));
  EXPECT_TRUE(platform::ScanHexValues("", 3).empty());
}

}  // namespace
