// The set-ups shared by the calibration keys and the remote calibration commands: each
// caller keeps its own way of latching the relays.
#include <gtest/gtest.h>

#include "menu/CalibrationSetup.h"
#include "settings/tests/FrontEndFixture.h"

namespace {

using cal_setup::Latch;

class CalibrationSetupTest : public settings_test::FrontEndTest {};

// With no latch changed, the menu keys' set-ups still send the pulse word before the hold
// word; the remote commands' send only the hold word. Both end with the ADC fine gain.
TEST_F(CalibrationSetupTest, MenuKeysPulseTheRelaysAlwaysRemoteCommandsOnlyOnALatchChange) {
  struct Case {
    Latch latch;
    size_t words;
  };
  const Case cases[] = {{Latch::Always, 3}, {Latch::OnChange, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latch == Latch::Always ? "always" : "on change");
    Settings().SetHC595(1, 0);  // the latch memory knows the current set-up
    for (const auto& setUp : {+[](Latch l) { cal_setup::DcCoupling(0, l); },
                              +[](Latch l) { cal_setup::EdgeCoupling(Settings().m_nEdgeCoupling, l); }}) {
      ClearTrace();
      setUp(c.latch);
      const std::vector<std::string> trace = Trace();
      ASSERT_EQ(trace.size(), c.words);
      EXPECT_EQ(trace.front().rfind("spi 2 ", 0), 0u) << trace.front();
      EXPECT_EQ(trace.back().rfind("spi A ", 0), 0u) << trace.back();
    }
  }
}

}  // namespace
