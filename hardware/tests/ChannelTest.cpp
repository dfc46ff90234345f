#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "hardware/Channel.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/testing/TestSupport.h"

namespace {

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

TEST(Channel, ReadOnlyCalibrationFileIsLeftAlone) {
  platform::test::TempRoot root;
  ASSERT_EQ(platform::CreateDirectory("\\NAND Flash"), platform::FileResult::Ok);
  ASSERT_EQ(platform::WriteFileBytes("\\NAND Flash\\CalCh1.txt", "kept"), platform::FileResult::Ok);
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
