// The channel offset and trigger-level texts and the delay text of the status bar: the
// values as a voltage or current of the range, probe factor and unit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "settings/SettingArchive.h"

namespace {

// Each test writes range, position, probe and delay fields straight into the shared settings
// record and compares the text formatted from them. SetUp first copies the bytes of a newly built
// record over the shared one, so values left by one test don't reach the next.
class ChannelTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&s), fresh.get(), sizeof(CSettingArchive));
  }
  CSettingArchive& s = GetSettingArchive();
};

// A division is 48 position steps, so the value is position / 48 times the range's volts per
// division times the probe factor: -96 at 1 V/div with probe 10 gives -2 * 1 * 10 = -20 V.
TEST_F(ChannelTextTest, OffsetIsThePositionInVoltsOfTheRange) {
  struct Case {
    int channel, range, position, probe, unit;
    const char* text;
  } cases[] = {
      {0, 5, 48, 1, 0, "1.00 V"},        // one division at 1 V/div
      {0, 5, 24, 1, 0, "500.00 mV"},
      {1, 5, -96, 10, 0, "-20.00 V"},
      {1, 6, 48, 1, 0, "500.00 mV"},     // 500 mV/div
      {0, 13, 1, 1, 0, "0.04 mV"},       // 2 mV/div, the smallest step
      {0, 5, 96, 1000, 0, "2.00 kV"},
      {1, 5, 48, 1, 1, "1.00 A"},
      {0, 0, 192, 1000, 1, "200.00 kA"},
      {0, 5, 0, 10, 0, "0.00 mV"},
  };
  for (const Case& c : cases) {
    CChannel& channel = *s.ChannelRecord(c.channel);
    channel.m_nVoltIndex = c.range, channel.m_nPosition = c.position;
    channel.m_nProbe = c.probe, channel.m_nProbeUnit = c.unit;
    EXPECT_EQ(FormatChannelOffsetText(c.channel), c.text) << c.range << " " << c.position << " " << c.probe;
  }
}

// Level and position add up on an upright channel, (24 + 24) / 48 = 1 V; inverted, the level is
// subtracted from the position, (48 - 24) / 48 = 500 mV.
TEST_F(ChannelTextTest, TriggerLevelIsShownOnTheTraceAndTurnsWithAnInvertedChannel) {
  struct Case {
    int channel, level, position, invert;
    const char* text;
  } cases[] = {
      {0, 24, 24, 0, "1.00 V"},
      {0, 24, 24, 1, "0.00 mV"},
      {1, 24, 48, 1, "500.00 mV"},
      {1, -48, 0, 0, "-1.00 V"},
      {1, -48, 0, 1, "1.00 V"},
  };
  for (const Case& c : cases) {
    CChannel& channel = *s.ChannelRecord(c.channel);
    channel.m_nVoltIndex = 5, channel.m_nProbe = 1, channel.m_nProbeUnit = 0;
    channel.m_nTriggerLevel = c.level, channel.m_nPosition = c.position, channel.m_bInvert = c.invert;
    EXPECT_EQ(s.GetChannelTriggerLevelString(c.channel), c.text) << c.level << " " << c.position << " " << c.invert;
  }
}

// Negative parts give a positive text, held at the index's limit: -7 s and -200 ms make 7.2 s,
// shown as 5.00 s at index 16.
TEST_F(ChannelTextTest, DelayValueIsTheDelayPartsTimeNegated) {
  struct Case {
    int index;
    int32_t seconds, milliseconds;
    int decimals;
    const char* text;
  } cases[] = {
      {5, -3, 0, 2, "1.00 s"},   // beyond the delay limit of the index
      {16, -7, -200, 2, "5.00 s"},
  };
  for (const Case& c : cases) {
    s.m_nTimeBaseIndex = c.index;
    s.m_nDelayPartS = c.seconds, s.m_nDelayPartMs = c.milliseconds;
    s.m_nDelayPartUs = s.m_nDelayPartNs = s.m_nDelayPartPs = 0;
    EXPECT_EQ(s.GetStringDelayValue(c.decimals), c.text) << c.index;
  }
}

}  // namespace
