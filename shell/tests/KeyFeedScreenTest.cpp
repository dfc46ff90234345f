// A key feed through the keyboard hook, the main frame and the scope view's key handlers
// changes the run state, the time/div and channel 1's volts/div; the status bar's texts
// follow, and the screen dumps read back by the project's independent PNG reader show
// those fields, and only those, changed.
#include <sstream>
#include <string>
#include <vector>

#include "platform/Keyboard.h"
#include "shell/tests/ShellFixture.h"

namespace shelltest {
namespace {

using KeyFeedScreenTest = ShellFixture;

// The status-bar fields as the paint places them (y 0..25).
struct Field {
  const char* name;
  int left, right;
};
constexpr Field kCh1Scale{"channel 1 scale", 40, 98};
constexpr Field kCh2Scale{"channel 2 scale", 152, 210};
constexpr Field kTimeDiv{"time/div", 234, 314};
constexpr Field kRunState{"run state", 416, 476};

// "r g b" of every pixel of the fields, by the independent reader.
std::vector<std::string> ReadFields(const std::string& png, const std::vector<Field>& fields) {
  std::string command = "python3 '" + platform::test::TestScript("read_png.py").string() + "' '" + png + "'";
  for (const Field& field : fields)
    for (int x = field.left; x < field.right; ++x)
      for (int y = 2; y < 23; ++y) command += " " + std::to_string(x) + "," + std::to_string(y);
  std::istringstream out(platform::test::RunCommand(command));
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  return lines;
}

// Pixels of a field that differ between the two readings (the size line comes first).
int Changed(const std::vector<std::string>& before, const std::vector<std::string>& after,
            const std::vector<Field>& fields, const Field& which) {
  size_t at = 1;
  for (const Field& field : fields) {
    const size_t count = static_cast<size_t>((field.right - field.left) * 21);
    if (field.name == which.name) {
      int changed = 0;
      for (size_t i = at; i < at + count && i < before.size() && i < after.size(); ++i) changed += before[i] != after[i];
      return changed;
    }
    at += count;
  }
  return -1;
}

TEST_F(KeyFeedScreenTest, RunStopTimeDivAndVoltsDivChangeTheStatusBarTexts) {
  // A fresh device root: no settings file, the view's key copies as constructed.
  CScopeView& view = GetScopeView();
  view.m_nKeyCh1VoltDivIndex = view.m_nKeyCh2VoltDivIndex = view.m_nKeyTimeBaseIndex = 0;
  InstallHookLibrary();
  StartApp();
  Boot();
  ASSERT_EQ(m_app->m_nCurrentView, VIEW_SCOPE);
  const CSettingArchive& s = GetSettingArchive();
  // The first acquisition's 2 GSa/s calibration runs at the fastest time base (index 0)
  // and then puts the record's back: the scales are read after it.
  ASSERT_TRUE(PassUntil([&] { return GetHardware().m_b2GSCalRequest == 0 && s.m_nTimeBaseIndex != 0; }, 20000));
  const int timeBase = s.m_nTimeBaseIndex, range = s.m_Channel1.m_nVoltIndex;
  ASSERT_EQ(s.m_bRunning, 1);

  const std::string before = m_root.Host("before.png").string(), after = m_root.Host("after.png").string();
  std::vector<platform::KeyFeedStep> steps;
  std::string error;
  ASSERT_TRUE(platform::ParseKeyFeed("wait 1500\ndump " + before +
                                         "\npress RUN_STOP\npress TDIV_UP\npress VDIV_UP\nwait 1500\ndump " + after + "\n",
                                     steps, error))
      << error;
  platform::StartKeyFeed(steps);
  // A millisecond at a time: the key's down and up must not lie further apart on the
  // clock than the hook thread takes to pass them on (a long press is another key).
  ASSERT_TRUE(PassUntil([] { return platform::KeyFeedFinished(); }, 20000));

  // The scales moved one step each, the acquisition stopped; the paint used the new texts.
  EXPECT_EQ(s.m_bRunning, 0);
  EXPECT_EQ(s.m_nTimeBaseIndex, timeBase + 1);
  EXPECT_EQ(s.m_Channel1.m_nVoltIndex, range - 1);
  const CScreenTexts& painted = GetHardware().m_ScreenTexts;
  EXPECT_EQ(painted.Get(CScreenTexts::kMainTimeDiv), CScopeStatusBar::GetStrTimeDiv(timeBase + 1));
  EXPECT_EQ(painted.Get(CScreenTexts::kCh1Scale), CScopeStatusBar::GetStrVolt(range - 1, s.m_Channel1.m_nProbe));

  const std::vector<Field> fields{kCh1Scale, kCh2Scale, kTimeDiv, kRunState};
  const auto first = ReadFields(before, fields), second = ReadFields(after, fields);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0], "640 480");
  EXPECT_EQ(second.size(), first.size());
  EXPECT_GT(Changed(first, second, fields, kCh1Scale), 0);
  EXPECT_GT(Changed(first, second, fields, kTimeDiv), 0);
  EXPECT_GT(Changed(first, second, fields, kRunState), 0);
  EXPECT_EQ(Changed(first, second, fields, kCh2Scale), 0);
}

}  // namespace
}  // namespace shelltest
