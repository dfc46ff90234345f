// The horizontal value texts (holdoff, zoom delay, delay parts, time offset) and the
// X cursor readout texts.
#include <gtest/gtest.h>

#include <array>

#include "settings/tests/FrontEndFixture.h"

using namespace settings_test;

namespace {

class HorizontalTextTest : public FrontEndTest {};

TEST_F(HorizontalTextTest, ValueTextWorkedExamples) {
  CSettingArchive& s = Settings();
  s.m_nModelFlag = 1;

  const struct {
    int index, holdoff;
    const char* text;
  } holdoffs[] = {
      {0, 6, "60 ns"},         {0, 2345, "23.45 us"},     {0, 234567, "2.34567 ms"}, {0, 234567890, "2.34567890  s"},
      {13, 2345, "23 us"},     {0, 99, "990 ns"},         {0, 100, "1.00 us"},       {10, 234567, "2.3457 ms"},
      {31, 234567890, "2  s"}, {30, 234567890, "2.3  s"}, {40, 2345, "23 us"},
  };
  for (const auto& c : holdoffs) {
    s.m_nTimeBaseIndex = c.index;
    s.m_nHoldoff = c.holdoff;
    EXPECT_EQ(s.GetStringHoldoff(), c.text) << c.index << " " << c.holdoff;
  }

  // The zoom position's time: centre reference, zero delay, index 4.
  const struct {
    int decimals;
    double position;
    const char* text;
  } delays[] = {
      {2, 234.567, "234.57 ns"},         {2, 25000, "25.00 us"},    {2, 0, "0.00 ps"},   {6, 0, "Delay = 0.0 ps"},
      {6, -1.5, "Delay = -1.500000 ns"}, {7, 234.567, "234.57 ns"}, {0, 25000, "25 us"}, {2, 0.5, "500.00 ps"},
  };
  s.m_nTimeBaseIndex = 4;
  s.m_nTimeReference = 1;
  s.m_dDelay = 0.0;
  for (const auto& c : delays) {
    EXPECT_EQ(s.GetStringDelay(c.decimals, 4, c.position), c.text) << c.decimals << " " << c.position;
  }

  // The delay parts as a time of the opposite sign.
  const struct {
    int index;
    std::array<int32_t, 5> parts;
    int decimals;
    const char* text;
  } parts[] = {
      {20, {0, 0, 0, 5, 300}, 2, "-5.30 ns"},       {20, {0, 5, 678, 901, 0}, 2, "-5.68 ms"},
      {20, {0, 5, 678, 901, 0}, 6, "-5.678901 ms"}, {20, {0, -1, -500, 0, 0}, 2, "1.50 ms"},
      {20, {0, 0, 999, 995, 0}, 2, "-1.00 ms"},     {20, {0, 0, 999, 994, 0}, 2, "-999.99 us"},
      {20, {1, 2, 3, 4, 5}, 2, "-200.00 ms"},       {0, {0, 0, 0, 0, 0}, 2, "-0.00 ps"},
      {31, {0, 0, 0, 0, 0}, 2, "-0.00 s"},          {5, {-3, 0, 0, 0, 0}, 2, "1.00 s"},
      {16, {-7, -200, 0, 0, 0}, 2, "5.00 s"},
  };
  for (const auto& c : parts) {
    s.m_nTimeBaseIndex = c.index;
    SetDelayParts(c.parts);
    EXPECT_EQ(s.GetStringDelayPartsTime(static_cast<int16_t>(c.decimals)), c.text) << c.index;
  }

  // The main delay as a time offset.
  const struct {
    int index, reference;
    double delay;
    const char* text;
  } offsets[] = {
      {4, 1, -1000, "1.00 us"}, {4, 1, 1000, "-1.00 us"}, {22, 1, -1e6, "1000.00 s"}, {31, 1, -1000, "1.00 Ks"},
      {4, 0, 0, "-250.00 ns"},  {4, 1, -1e9, "1.00 s"},   {0, 1, -1, "0.04 ns"},      {0, 1, -25e9, "1000.00 ms"},
  };
  for (const auto& c : offsets) {
    s.m_nTimeBaseIndex = c.index;
    s.m_nTimeReference = c.reference;
    s.m_dDelay = c.delay;
    EXPECT_EQ(s.GetTimeOffsetString(2), c.text) << c.index << " " << c.delay;
  }
}

TEST_F(HorizontalTextTest, RollModeOffsetShowsTheReferenceAlone) {
  GetHardware().m_bBootComplete = 1;
  Settings().m_nAcquisitionMode = 112;
  Settings().m_nTimeBaseIndex = 22;
  Settings().m_nTimeReference = 2;
  Settings().m_dDelay = -3000;
  EXPECT_EQ(Settings().GetTimeOffsetString(2), "250.00 ms");
  EXPECT_EQ(Settings().GetTimeOffsetString(9), "250.00 ms");
  EXPECT_EQ(Settings().GetTimeOffsetString(3), "250.000 ms");
}

// The zoom window's time counts from the main delay scaled to zoom columns.
TEST_F(HorizontalTextTest, ZoomDelayFromTheMainDelay) {
  CSettingArchive& s = Settings();
  s.m_nTimeBaseIndex = 20;                                // 10 ms/div
  s.m_nTimeReference = 0;                                 // r = -250
  s.m_dDelay = 10.0;                                      // 260 main columns = 2600 zoom columns at index 17
  EXPECT_EQ(s.GetStringDelay(2, 17, 2600.0), "0.00 ns");  // two units below ms
  EXPECT_EQ(s.GetStringDelay(2, 17, 2650.0), "1.00 ms");
  EXPECT_EQ(s.GetStringDelay(2, 20, 300.0), "8.00 ms");  // the main index itself: x = 1
}

// A loaded settings file may hold any time-base index: the texts that need the ladder
// read "- - -"; the holdoff text only needs the index for its decimals.
TEST_F(HorizontalTextTest, IndexOutsideTheLadderGivesThePlaceholderText) {
  CSettingArchive& s = Settings();
  for (int index : {-1, 32, 1000}) {
    SCOPED_TRACE(index);
    s.m_nTimeBaseIndex = index;
    EXPECT_EQ(s.GetStringDelay(2, 4, 10.0), "- - -");
    EXPECT_EQ(s.GetStringDelayPartsTime(2), "- - -");
    EXPECT_EQ(s.GetTimeOffsetString(2), "- - -");
    m_log.Clear();
    EXPECT_EQ(s.GetCursorOffsetXString(2), "- - -");
    EXPECT_EQ(s.GetStringCursorFreq(2), "- - -");
    EXPECT_EQ(ExceptionLines(), 2);
    EXPECT_TRUE(m_log.Contains(") / CSettingArchive::GetCursorOffsetXString\r\n"));
    EXPECT_TRUE(m_log.Contains(") / CSettingArchive::GetStringCursorFreq\r\n"));
  }
  s.m_nTimeBaseIndex = 4;
  EXPECT_EQ(s.GetStringDelay(2, -2, 10.0), "- - -");
  EXPECT_EQ(s.GetStringDelay(2, 40, 10.0), "- - -");
}

TEST_F(HorizontalTextTest, CursorTextWorkedExamples) {
  CSettingArchive& s = Settings();
  const struct {
    int index;
    double x1, x2;
    const char* first;
    const char* second;
    const char* distance;
    const char* frequency;
  } cases[] = {
      {17, 50, -50, "1.00 ms", "-1.00 ms", "2.00 ms", "500.00 Hz"},
      {17, 7, 7, "140.00 us", "140.00 us", "0.00 us", "- - -"},
      {0, 7, 7, "0.28 ns", "0.28 ns", "0.00 ns", "- - -"},
      {0, 5, -5, "0.20 ns", "-0.20 ns", "0.40 ns", "2.50 GHz"},
      {3, 1, -1, "0.40 ns", "-0.40 ns", "0.80 ns", "1.25 GHz"},
      {12, 1, -1, "400.00 ns", "-400.00 ns", "0.80 us", "1.25 MHz"},
      {31, 999, -1, "999.00 s", "-1.00 s", "1.00 ks", "1000.00 uHz"},  // 1000 columns: the last unit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    s.m_nTimeBaseIndex = c.index;
    s.m_dCursorX1 = c.x1;
    s.m_dCursorX2 = c.x2;
    EXPECT_EQ(s.GetCursorOffsetXString(0), c.first);
    EXPECT_EQ(s.GetCursorOffsetXString(1), c.second);
    EXPECT_EQ(s.GetCursorOffsetXString(2), c.distance);
    EXPECT_EQ(s.GetStringCursorFreq(2), c.frequency);
  }

  // Zoom mode: the zoom index's rows (17 - 2 - 1 = 14).
  GetHardware().m_bBootComplete = 1;
  s.m_nAcquisitionMode = 111;
  s.m_nTimeBaseIndex = 17;
  s.m_nZoomSteps = 2;
  s.m_dCursorX1 = 60;
  s.m_dCursorX2 = -40;
  EXPECT_EQ(s.GetCursorOffsetXString(2), "200.00 us");
  EXPECT_EQ(s.GetStringCursorFreq(2), "5.00 kHz");
  EXPECT_EQ(s.m_nOffsetTimeBaseIndex, 14);
  // Measurement markers placed from the main window count its columns (1 ms/div); the
  // user's cursors and the markers of the zoom window count the zoom window's.
  s.m_bMeasureOn = 1;
  s.m_bZoomMeasureFlag = 1;
  EXPECT_EQ(s.GetCursorOffsetXString(2), "2.00 ms");
  EXPECT_EQ(s.GetStringCursorFreq(2), "500.00 Hz");
  s.m_bZoomMeasureFlag = 0;
  EXPECT_EQ(s.GetCursorOffsetXString(2), "200.00 us");
  s.m_bMeasureOn = 0;
  s.m_bZoomMeasureFlag = 1;
  EXPECT_EQ(s.GetCursorOffsetXString(2), "200.00 us");
  s.m_bZoomMeasureFlag = 0;

  // The FFT view: spectrum columns from the left edge.
  s.m_nAcquisitionMode = 110;
  s.m_nMathMode = 2;
  s.m_nCursorSource = 3;
  s.m_dDelay = 0.0;
  s.m_dCursorX1 = 0;
  s.m_dCursorX2 = -295;
  EXPECT_EQ(s.GetCursorOffsetXString(0), "15.000 kHz");
  EXPECT_EQ(s.GetCursorOffsetXString(1), "250.000 Hz");
  EXPECT_EQ(s.GetCursorOffsetXString(2), "14.750 kHz");
  s.m_dDelay = -10.0;  // the delay moves single cursors only
  EXPECT_EQ(s.GetCursorOffsetXString(1), "-250.000 Hz");
  EXPECT_EQ(s.GetCursorOffsetXString(2), "14.750 kHz");
  s.m_nCursorSource = 1;  // not the analyser trace: times again
  EXPECT_EQ(s.GetCursorOffsetXString(2), "5.90 ms");
}

}  // namespace
