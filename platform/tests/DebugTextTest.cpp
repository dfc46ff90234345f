#include <gtest/gtest.h>

#include <fstream>

#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

TEST(DebugTest, ExceptionAndInfoLinesNameTheSourceModule) {
  DebugCapture capture;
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
  SetDebugToStderr();
  std::ifstream in(root.Host("Temp.log"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "tmsr : 0x8001 - TriggerSetting-----------------------------\r\n");
  EXPECT_FALSE(SetDebugFile("\\..\\escape.log"));
}

TEST(TextTest, DevicePrintfSemantics) {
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
  const std::string samples[] = {"Abc", "Einstellungen \xC3\xBC", "\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x98\x80"};
  for (const auto& s : samples) EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80").size(), 2u);
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong: each byte is refused
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
  EXPECT_TRUE(EqualsNoCase("NAND Flash", "Nand flash"));
}

}  // namespace
