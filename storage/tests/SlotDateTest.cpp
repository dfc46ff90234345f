/*
 * Checks slot date records byte for byte: the 26-character date text by itself, then records
 * written under a temporary root and read back raw from the host side. A labelled record is 12
 * label bytes followed by the date; the other kind is the date followed by 24 spaces. The clock
 * must be set before the writes, as the expected date comes from it.
 */
#include "storage/SlotDate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/testing/TestSupport.h"

namespace {

using platform::SystemTime;

std::string HostBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SlotDateTest, DateTextMatchesTheWorkedExamples) {
  struct Case {
    // The third number is the weekday, counted from Sunday as 0, and the fourth the day: {1999, 1,
    // 0, 31, ...} is Sunday 31 January. Its 999 milliseconds leave no trace in the text.
    SystemTime time;
    const char* text;
  } const cases[] = {
      {{2014, 3, 3, 5, 14, 7, 9, 0}, "WED MAR 05 14:07:09 2014  "},
      {{2026, 12, 6, 12, 0, 0, 0, 0}, "SAT DEC 12 00:00:00 2026  "},
      {{1999, 1, 0, 31, 23, 59, 59, 999}, "SUN JAN 31 23:59:59 1999  "},
  };
  for (const auto& c : cases) {
    const auto text = storage::MakeSlotDateText(c.time);
    EXPECT_EQ(std::string(text.begin(), text.end()), c.text);
  }
}

TEST(SlotDateTest, RecordsAreWrittenByteForByte) {
  platform::test::TempRoot root;
  platform::test::VirtualClock clock({2014, 3, 3, 5, 14, 7, 9, 0});
  ASSERT_TRUE(storage::WriteSlotDateRecord("\\SlotDateNo3.dat", "Scope"));
  ASSERT_TRUE(storage::WriteSlotDateRecord("\\SlotDateNo4.dat", ""));
  // Sixteen letters in a field of twelve: M to P are dropped and the date still starts at byte 12.
  ASSERT_TRUE(storage::WriteSlotDateRecord("\\SlotDateNo5.dat", "ABCDEFGHIJKLMNOP"));
  ASSERT_TRUE(storage::WriteDateSlotRecord("\\DateSlot_1.dat"));
  const std::string date = "WED MAR 05 14:07:09 2014  ";
  EXPECT_EQ(HostBytes(root.Host("SlotDateNo3.dat")), "Scope       " + date);
  EXPECT_EQ(HostBytes(root.Host("SlotDateNo4.dat")), std::string(12, ' ') + date);
  EXPECT_EQ(HostBytes(root.Host("SlotDateNo5.dat")), "ABCDEFGHIJKL" + date);
  EXPECT_EQ(HostBytes(root.Host("DateSlot_1.dat")), date + std::string(24, ' '));
}

TEST(SlotDateTest, LabelKeepsTheLowByteOfEachCharacter) {
  // C3 A4 is one character in UTF-8, U+00E4, so it fills one label byte and 'b' lands at index 1.
  // The literal is split because 'b' would otherwise be read as another hex digit.
  const auto record = storage::MakeSlotDateRecord("\xC3\xA4" "b", storage::SlotDateText{});
  EXPECT_EQ(static_cast<unsigned char>(record[0]), 0xE4);
  EXPECT_EQ(record[1], 'b');
  EXPECT_EQ(record[2], ' ');
}

TEST(SlotDateTest, UnwritableRecordReportsFailure) {
  platform::test::TempRoot root;
  EXPECT_FALSE(storage::WriteDateSlotRecord("\\Missing\\DateSlot_1.dat"));
}

}  // namespace
