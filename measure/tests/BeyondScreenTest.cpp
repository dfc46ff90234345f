// A level beyond the screen reads the screen's bound with the side it lies on ("<" below,
// ">" above), whether the record's codes are the samples' own (a running record: the
// converter's codes reach past the screen) or codes one step outside the screen (a
// stopped record's): a DC wholly beyond the screen reads its Avg, Max, Min, Top, Base and
// RMS the same either way, and Pk-Pk and Amplitude span no negative height. A level on
// the screen keeps its value and no sign.
#include <string>
#include <vector>

#include "hardware/Hardware.h"
#include "measure/tests/MeasureTestSupport.h"

namespace measure_test {
namespace {

class BeyondScreenTest : public BootedMeasureTest {
 protected:  static std::string Text(int entry) { return GetScopeView().ResultTable(0).Text(entry); }
};

TEST_F(BeyondScreenTest, ADcBeyondTheScreenReadsItsBoundRunningAndStopped) {
  struct Case {
    const char* name;
    bool running;
    int code;                       // of every point (1 V/div: 48 codes a volt, 0 V at 256)
    const char* level;              // Avg, Max, Min, Top, Base
    const char* rms;                // RMS DC
  };
  constexpr Case kCases[] = {
      {"-5.292 V running", true, 2, "<-4.000 V", ">4.000 V"},
      {"-5.292 V stopped (a code below the screen)", false, 63, "<-4.000 V", ">4.000 V"},
      {"-4.500 V running", true, 40, "<-4.000 V", ">4.000 V"},
      {"+5.292 V running", true, 510, ">4.000 V", ">4.000 V"},
      {"+5.292 V stopped (a code above the screen)", false, 449, ">4.000 V", ">4.000 V"},
      {"+2.000 V running, on the screen", true, 352, "2.000 V", "2.000 V"},
      {"-3.000 V stopped, on the screen", false, 112, "-3.000 V", "3.000 V"},
  };
  constexpr int kLevelEntries[] = {14, 18, 19, 24, 15};  // Avg, Max, Min, Top, Base
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MeasureTest::SetUp();
    CSettingArchive& s = Settings();
    s.m_bRunning = c.running ? 1 : 0;
    s.m_nStopTimeBaseIndex = 14;
    s.m_nTimeBaseIndex = 14;
    s.m_nMeasureWindowStart = 0;
    s.m_nMeasureWindowEnd = 1200;
    const std::vector<uint16_t> ch1(12000, static_cast<uint16_t>(c.code)), ch2(12000, 256);
    engine->CalcMeasure(1200, ch1.data(), ch2.data(), ch1.data(), 0, 0, 0, 0, 3, 0);
    for (int entry : kLevelEntries) EXPECT_EQ(Text(entry), c.level) << "entry " << entry;
    EXPECT_EQ(Text(26), c.rms);
    for (int entry : {21, 13}) {  // Pk-Pk, Amplitude
      const std::string text = Text(entry);
      EXPECT_EQ(text.find('-'), std::string::npos) << "entry " << entry << ": " << text;
    }
  }
}

}  // namespace
}  // namespace measure_test
