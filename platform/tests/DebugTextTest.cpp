/*
 * Checks the debug output and the text helpers by comparing exact bytes. Debug lines are read back
 * in two ways: a DebugCapture holds them in memory, while SetDebugFile sends them to a file under
 * a temporary root that the test then opens through its host path. The sink is shared by the whole
 * process, so tests that redirect it call SetDebugToStderr before they read the file. The text
 * tests need no such setup and compare return values directly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

TEST(DebugTest, ExceptionAndInfoLinesNameTheSourceModule) {
  DebugCapture capture;
  // The expected text contains line numbers: LOG_EXCEPTION must stay directly below this line and
  // LOG_INFO directly below that.
  const int line = __LINE__ + 1;
  LOG_EXCEPTION("CSettingArchive::SetTriggerMode");
  LOG_INFO("CMainFrame::OnCreate", "start");
  EXPECT_EQ(capture.Text(), Format("Exception / .\\DebugTextTest(%d) / CSettingArchive::SetTriggerMode\r\n"
                                   "INFO / .\\DebugTextTest(%d) / CMainFrame::OnCreate / :start:\r\n",
                                   line, line + 1));
  EXPECT_EQ(ModuleName("/src/settings/SettingArchive.cpp"), ".\\SettingArchive");
  EXPECT_EQ(ModuleName("MainFrm.cpp"), ".\\MainFrm");
}

TEST(DebugTest, FileSinkUnderTheRoot) {
  test::TempRoot root;
  ASSERT_TRUE(SetDebugFile("\\Temp.log"));
  DebugPrintf("tmsr : 0x%X - TriggerSetting-----------------------------\r\n", 0x8001);
  // Moves the output away from the file before it is read, so the text is complete.
  SetDebugToStderr();
  std::ifstream in(root.Host("Temp.log"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "tmsr : 0x8001 - TriggerSetting-----------------------------\r\n");
  // A path that climbs out of the root with ".." is refused.
  EXPECT_FALSE(SetDebugFile("\\..\\escape.log"));
}

// On the debug output, a whole line written again is held back and counted; the count
// follows when another text comes, and a long run reports itself every 10,000 repeats.
// A capture keeps every line.
TEST(DebugTest, RepeatedLinesAreWrittenOnceWithACount) {
  test::TempRoot root;
  const auto repeat = [](std::string_view text, int times) {
    for (int i = 0; i < times; ++i) DebugWrite(text);
  };
  const struct {
    const char* what;
    std::function<void()> write;
    std::string want;
  } cases[] = {
      {"a run ended by another line",
       [&] {
         // The first of the 800 writes goes out and the other 799 are held back, which gives the
         // count in the expected text.
         repeat("pData =0x0\r\n", 800);
         DebugWrite("done\r\n");
       },
       "pData =0x0\r\n(last line repeated 799 more times)\r\ndone\r\n"},
      {"one repeat",
       [&] {
         repeat("a\r\n", 2);
         DebugWrite("b");
       },
       "a\r\n(last line repeated 1 more time)\r\nb"},
      {"lines that differ",
       [&] {
         DebugWrite("a\r\n");
         DebugWrite("b\r\n");
         DebugWrite("a\r\n");
       },
       "a\r\nb\r\na\r\n"},
      {"the end of a line is not a line",
       [&] {
         // Neither a text without a line end nor a bare line end counts as a whole line, so these
         // repeats are all written.
         repeat("x", 3);
         repeat("\r\n", 2);
       },
       "xxx\r\n\r\n"},
      {"a long run reports itself", [&] { repeat("wait\r\n", 20002); },
       "wait\r\n(last line repeated 10000 more times)\r\n(last line repeated 10000 more times)\r\n"
       "(last line repeated 1 more time)\r\n"},
  };
  // In the last case, 20002 writes are one line plus 20001 repeats, reported as 10000, 10000 and,
  // when the run ends, 1.
  for (const auto& c : cases) {
    ASSERT_TRUE(SetDebugFile("\\Debug.log"));
    c.write();
    SetDebugToStderr();  // ends the run
    std::ifstream in(root.Host("Debug.log"), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), c.want) << c.what;
    // Removed so that the next case cannot read this one's text.
    DeleteFile("\\Debug.log");
  }
  DebugCapture capture;
  repeat("same\r\n", 3);
  EXPECT_EQ(capture.Text(), "same\r\nsame\r\nsame\r\n");
}

TEST(TextTest, DevicePrintfSemantics) {
  // The precision alone yields the two digits, 7 becoming "07": for integers printf ignores the 0
  // flag when a precision is given.
  const char* kSlotFormat = "SlotNo%0.2d.dat";  // the device's own spelling of a two-digit slot
  const struct {
    std::string got, want;
  } cases[] = {
      {Format("%X", -1), "FFFFFFFF"},
      {Format("%X", static_cast<int32_t>(0x80000000u)), "80000000"},
      {Format("%.2f", 2.675), "2.67"},  // binary value lies below .675
      {Format("%.2f", 1.005e3), "1005.00"},
      {Format(kSlotFormat, 7), "SlotNo07.dat"},
      {Format("%s", std::string(300, 'x').c_str()), std::string(300, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(TextTest, Utf16ConversionRoundTripsAndReplacesBadInput) {
  // One sample for each UTF-8 sequence length, from one byte to four.
  const std::string samples[] = {"Abc", "Einstellungen \xC3\xBC", "\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x98\x80"};
  for (const auto& s : samples) EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
  // A character above U+FFFF takes a surrogate pair, hence two units.
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80").size(), 2u);
  // The literal is split because "b" would otherwise be read as another hex digit of the escape.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong: each byte is refused
  // A high surrogate with no low one after it becomes U+FFFD, three bytes in UTF-8, and the "x"
  // behind it survives.
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
  EXPECT_TRUE(EqualsNoCase("NAND Flash", "Nand flash"));
}

}  // namespace
