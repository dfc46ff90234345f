// The analyser settings: mode, offsets, the five math scale windows, the ladders and the
// following of the shown channels.
#include <gtest/gtest.h>

#include <string>

#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "settings/tests/FrontEndFixture.h"

using namespace settings_test;

namespace {

class MathSettingsTest : public FrontEndTest {
 protected:
  // Channel ranges and probes of a case; the time base only where it matters.
  static void Channels(int range1, int probe1, int range2, int probe2) {
    Settings().m_Channel1.m_nVoltIndex = range1;
    Settings().m_Channel1.m_nProbe = probe1;
    Settings().m_Channel2.m_nVoltIndex = range2;
    Settings().m_Channel2.m_nProbe = probe2;
  }
  static bool MathNotice() {
    return Settings().m_nMathNoticeTime == CSettingArchive::MakeTimeStamp(platform::GetLocalTime());
  }
};

using Setter = void (CSettingArchive::*)(int);
using Field = int32_t CSettingArchive::*;

struct WindowCase {
  const char* name;
  int function;
  int range1, probe1, range2, probe2;
  int timeBase;
  Setter setter;
  Field field;
  int request;
  int stored;
  bool notice;
  int exceptions = 0;
};

constexpr Setter kAdd = &CSettingArchive::SetMathAddScale, kMul = &CSettingArchive::SetMathMulScale,
                 kDiv = &CSettingArchive::SetMathDivScale, kDiff = &CSettingArchive::SetMathDiffScale,
                 kInteg = &CSettingArchive::SetMathIntegScale;
constexpr Field kAddF = &CSettingArchive::m_nMathAddScale, kMulF = &CSettingArchive::m_nMathMulScale,
                kDivF = &CSettingArchive::m_nMathDivScale, kDiffF = &CSettingArchive::m_nMathDiffScale,
                kIntegF = &CSettingArchive::m_nMathIntegScale;

TEST_F(MathSettingsTest, ScaleWindowsFollowTheChannelsAndTheTimeBase) {
  const WindowCase cases[] = {
      // 2 mV/div x1 on both: 4 x 0.004 = 0.016, window 20 (0.1) .. 26 (0.001).
      {"add 2mV high", 1080, 13, 1, 13, 1, 17, kAdd, kAddF, 44, 26, true},
      {"add 2mV low", 1080, 13, 1, 13, 1, 17, kAdd, kAddF, 0, 20, true},
      {"add 2mV inside", 1080, 13, 1, 13, 1, 17, kAdd, kAddF, 22, 22, false},
      // The smaller probe factor sets the smallest scale: x1 and x10 still end at 26.
      {"add x1 x10", 1081, 5, 1, 5, 10, 17, kAdd, kAddF, 44, 26, true},
      {"add x100 x200", 1081, 5, 200, 5, 100, 17, kAdd, kAddF, 44, 20, true},
      // An unknown probe factor: the request is its own limit.
      {"add unknown probe", 1080, 5, 5, 5, 5, 17, kAdd, kAddF, 40, 40, false, 1},
      // 50 V/div x1000 on both: x = 4e10, window 0 .. 17.
      {"mul 50V x1000 low", 1083, 0, 1000, 0, 1000, 17, kMul, kMulF, 0, 0, false},
      {"mul 50V x1000 high", 1083, 0, 1000, 0, 1000, 17, kMul, kMulF, 30, 17, true},
      // Tiny channels: the largest scale is never below 0.001 (index 26).
      {"mul 2mV", 1083, 13, 1, 13, 1, 17, kMul, kMulF, 0, 26, true},
      // 1 V/div x1 on channel 1 divides: 1000 (8) .. 0.001 (26); channel 2 does not matter.
      {"div 1084 low", 1084, 5, 1, 13, 1000, 17, kDiv, kDivF, 7, 8, true},
      {"div 1084 high", 1084, 5, 1, 13, 1000, 17, kDiv, kDivF, 27, 26, true},
      {"div 1084 edge", 1084, 5, 1, 13, 1000, 17, kDiv, kDivF, 8, 8, false},
      {"div 1085 channel 2", 1085, 13, 1, 0, 1000, 17, kDiv, kDivF, 20, 14, true},
      // 1 V at 1 ms: slope 1000 per division, window 19 (1e8) .. 37 (100).
      {"diff low", 1182, 5, 1, 13, 1, 17, kDiff, kDiffF, 0, 19, true},
      {"diff high", 1182, 5, 1, 13, 1, 17, kDiff, kDiffF, 61, 37, true},
      {"diff channel 2", 1183, 13, 1, 5, 1, 17, kDiff, kDiffF, 37, 37, false},
      // 50 kV at 2 ns: both bounds meet the 1e12 cap (index 7).
      {"diff cap", 1182, 0, 1000, 13, 1, 0, kDiff, kDiffF, 61, 7, true},
      // 1 V at 500 us: 5e-4 Vs, window 3 (0.001) .. 18 (1e-6).
      {"integ low", 1174, 5, 1, 13, 1, 16, kInteg, kIntegF, 0, 3, true},
      {"integ high", 1174, 5, 1, 13, 1, 16, kInteg, kIntegF, 20, 18, true},
      // 500 V at 50 s: the window shrinks to 0; past the ladder the request still gives 44.
      {"integ tiny window", 1175, 13, 1, 0, 10, 31, kInteg, kIntegF, 44, 0, true},
      {"integ past the ladder", 1175, 13, 1, 0, 10, 31, kInteg, kIntegF, 45, 44, false},
      {"integ below the ladder", 1175, 13, 1, 0, 10, 31, kInteg, kIntegF, -1, 0, false},
      // No seconds per division (a damaged time-base index, logged by the time base): no
      // slope and no product, the whole ladder stays open.
      {"diff no time base", 1182, 5, 1, 13, 1, 40, kDiff, kDiffF, 30, 30, false, 1},
      {"diff no time base bound", 1182, 5, 1, 13, 1, 40, kDiff, kDiffF, 3, 7, true, 1},
      {"integ no time base", 1174, 5, 1, 13, 1, 40, kInteg, kIntegF, 30, 30, false, 1},
      // No volts per division (an unknown probe factor, logged by the volts/div).
      {"diff unknown probe", 1182, 5, 3, 13, 1, 17, kDiff, kDiffF, 50, 50, false, 1},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRecord();
    m_log.Clear();
    CSettingArchive& s = Settings();
    s.m_nMathFunction = c.function;
    Channels(c.range1, c.probe1, c.range2, c.probe2);
    s.m_nTimeBaseIndex = c.timeBase;
    (s.*c.setter)(c.request);
    EXPECT_EQ(s.*c.field, c.stored);
    EXPECT_EQ(MathNotice(), c.notice);
    EXPECT_EQ(ExceptionLines(), c.exceptions) << m_log.Text();
  }
}

TEST_F(MathSettingsTest, TheAutomaticFitStoresABoundWithoutTheNotice) {
  Channels(13, 1, 13, 1);
  Settings().m_bMathScaleAuto = 1;
  Settings().SetMathAddScale(44);
  EXPECT_EQ(Settings().m_nMathAddScale, 26);
  EXPECT_EQ(Settings().m_nMathNoticeTime, 0);
}

TEST_F(MathSettingsTest, TheIntegrateWindowIsLogged) {
  Settings().m_nMathFunction = 1174;
  Settings().m_nTimeBaseIndex = 16;
  m_log.Clear();
  Settings().SetMathIntegScale(10);
  EXPECT_EQ(m_log.Text(), "dValue: 10: 0.10 ~ 0.00 *** 18~3");
  EXPECT_EQ(Settings().m_nMathIntegScale, 10);
}

TEST_F(MathSettingsTest, OffsetsAndTheFFTScaleAreClampedWithTheNotice) {
  using IntSetter = void (CSettingArchive::*)(int);
  const struct {
    const char* name;
    IntSetter setter;
    Field field;
    int request, stored;
    bool notice;
  } cases[] = {
      {"math below", &CSettingArchive::SetMathOffset, &CSettingArchive::m_nMathOffset, -500, -192, true},
      {"math top", &CSettingArchive::SetMathOffset, &CSettingArchive::m_nMathOffset, 192, 192, false},
      {"fft above", &CSettingArchive::SetFFTOffset, &CSettingArchive::m_nFFTOffset, 385, 384, true},
      {"fft bottom", &CSettingArchive::SetFFTOffset, &CSettingArchive::m_nFFTOffset, -384, -384, false},
      {"fft scale below", &CSettingArchive::SetFFTScale, &CSettingArchive::m_nFFTScale, -1, 0, true},
      {"fft scale above", &CSettingArchive::SetFFTScale, &CSettingArchive::m_nFFTScale, 7, 6, true},
      {"fft scale inside", &CSettingArchive::SetFFTScale, &CSettingArchive::m_nFFTScale, 3, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRecord();
    Settings().m_bMathScaleAuto = 1;  // the offsets' notice does not depend on it
    (Settings().*c.setter)(c.request);
    EXPECT_EQ(Settings().*c.field, c.stored);
    EXPECT_EQ(MathNotice(), c.notice);
  }
  m_log.Clear();
  Settings().SetMathOffset(-500);
  EXPECT_EQ(m_log.Text(), "\r\n =========MATH POSITION : -500 \r\n\r\n =========MATH OFFSET : -192 \r\n");
}

TEST_F(MathSettingsTest, WithBothChannelsOffTheAnalyserCannotBeSwitchedOn) {
  const struct {
    int current, request, stored;
    bool message;
  } cases[] = {{0, 2, 0, true}, {0, 1, 0, true}, {1, 2, 0, true}, {2, 1, 0, true},
               {1, 1, 1, false}, {2, 0, 0, false}, {1, 0, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " -> " + std::to_string(c.request));
    ResetRecord();
    Settings().m_Channel1.m_bShow = 0;
    Settings().m_Channel2.m_bShow = 0;
    Settings().m_nMathMode = c.current;
    Settings().m_bMathScaleAuto = 1;
    Settings().m_bFFTReset = 1;
    const int shown = GetScopeView().m_nMessagesShown;
    Settings().SetMathMode(c.request);
    EXPECT_EQ(Settings().m_nMathMode, c.stored);
    EXPECT_EQ(GetScopeView().m_nMessagesShown, shown + (c.message ? 1 : 0));
    EXPECT_EQ(Settings().m_bMathScaleAuto, c.message ? 0 : 1);
    EXPECT_EQ(Settings().m_bFFTReset, c.message ? 0 : 1);
  }
  // The message: a channel is off, the analyser function is not available.
  std::string text, caption;
  GetMenuManager().LoadStringFormat(text, 3042);
  GetMenuManager().LoadStringFormat(caption, 3200);
  EXPECT_EQ(GetScopeView().LastMessage(), text + " / " + caption);
  ResetRecord();
  Settings().m_Channel2.m_bShow = 0;
  Settings().SetMathMode(2);
  EXPECT_EQ(Settings().m_nMathMode, 2);
}

// The ladders against their values written out as decimal numbers.
TEST_F(MathSettingsTest, LaddersHoldTheExactDecimalValues) {
  using Getter = double (CSettingArchive::*)() const;
  const struct {
    const char* name;
    Field field;
    Getter getter;
    int count;
    const char* mantissa[3];
    int topExponent;
  } ladders[] = {
      {"A", kAddF, &CSettingArchive::GetMathAddScaleDouble, 45, {"5", "2", "1"}, 5},
      {"A mul", kMulF, &CSettingArchive::GetMathMulScaleDouble, 45, {"5", "2", "1"}, 5},
      {"A div", kDivF, &CSettingArchive::GetMathDivScaleDouble, 45, {"5", "2", "1"}, 5},
      {"D", kDiffF, &CSettingArchive::GetMathDiffScaleDouble, 62, {"2", "1", "0.5"}, 14},
      {"I", kIntegF, &CSettingArchive::GetMathIntegScaleDouble, 45, {"1", "0.5", "0.2"}, 0},
  };
  for (const auto& ladder : ladders) {
    for (int i = 0; i < ladder.count; ++i) {
      const std::string decimal =
          std::string(ladder.mantissa[i % 3]) + "e" + std::to_string(ladder.topExponent - i / 3);
      Settings().*ladder.field = i;
      EXPECT_EQ((Settings().*ladder.getter)(), std::stod(decimal)) << ladder.name << " " << i;
    }
  }
  EXPECT_EQ(ExceptionLines(), 0);
  // Outside the ladder: logged, read at the nearest end.
  Settings().m_nMathDiffScale = 62;
  EXPECT_EQ(Settings().GetMathDiffScaleDouble(), 1e-6);
  Settings().m_nMathAddScale = -1;
  EXPECT_EQ(Settings().GetMathAddScaleDouble(), 500000.0);
  EXPECT_EQ(ExceptionLines(), 2);
}

TEST_F(MathSettingsTest, OffsetValuesAreDivisionsTimesTheScale) {
  Settings().m_nMathOffset = 96;  // two divisions
  Settings().m_nMathAddScale = 17;
  Settings().m_nMathDivScale = 18;
  Settings().m_nMathDiffScale = 7;
  Settings().m_nMathIntegScale = 37;
  EXPECT_EQ(Settings().GetMathAddOffsetDouble(), 2.0);
  EXPECT_EQ(Settings().GetMathMulOffsetDouble(), 2.0);
  EXPECT_EQ(Settings().GetMathDivOffsetDouble(), 1.0);
  EXPECT_EQ(Settings().GetMathDiffOffsetDouble(), 2e12);
  EXPECT_DOUBLE_EQ(Settings().GetMathIntegOffsetDouble(), 1e-12);
}

// Only one channel shown: functions and sources that need the other channel move to
// the shown one, and both dialogs are brought to the result.
TEST_F(MathSettingsTest, TheAnalyserFollowsTheShownChannels) {
  const struct {
    bool ch1, ch2;
    int function, source;
    int newFunction, newSource;
  } cases[] = {
      {false, true, 1080, 1095, 1183, 1091}, {false, true, 1182, 1090, 1183, 1091},
      {false, true, 1174, 1091, 1175, 1091}, {false, true, 1175, 1091, 1175, 1091},
      {false, true, 1183, 1091, 1183, 1091}, {true, false, 1085, 1091, 1182, 1090},
      {true, false, 1183, 1097, 1182, 1090}, {true, false, 1175, 1090, 1174, 1090},
      {true, false, 1174, 1090, 1174, 1090}, {true, false, 1182, 1090, 1182, 1090},
      {true, true, 1083, 1096, 1083, 1096},  {false, false, 1081, 1094, 1081, 1094},
  };
  CPopupManager& popups = GetPopupManager();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.function) + " " + std::to_string(c.source) + (c.ch1 ? " ch1" : "") +
                 (c.ch2 ? " ch2" : ""));
    ResetRecord();
    Settings().m_Channel1.m_bShow = c.ch1;
    Settings().m_Channel2.m_bShow = c.ch2;
    Settings().m_nMathFunction = c.function;
    Settings().m_nFFTSource = c.source;
    popups.m_pMathSource->m_nSelect = -1;
    popups.m_pFFTSource->m_nSelect = -1;
    Settings().AdjustMathToShownChannels();
    EXPECT_EQ(Settings().m_nMathFunction, c.newFunction);
    EXPECT_EQ(Settings().m_nFFTSource, c.newSource);
    // Both channels or none: the dialogs are re-selected; one channel: only a change.
    const bool both = c.ch1 == c.ch2;
    EXPECT_EQ(popups.m_pMathSource->m_nSelect, both || c.function != c.newFunction
                                                    ? popups.m_pMathSource->ConvMathSource2Idx(c.newFunction)
                                                    : -1);
    EXPECT_EQ(popups.m_pFFTSource->m_nSelect,
              both || c.source != c.newSource ? popups.m_pFFTSource->ConvFFTSource2Idx(c.newSource) : -1);
    // The dialogs' choices follow the shown channels.
    EXPECT_EQ(popups.m_pMathSource->ConvMathSource2Wnd(1080)->IsWindowEnabled(), c.ch1 && c.ch2);
    EXPECT_EQ(popups.m_pMathSource->ConvMathSource2Wnd(1182)->IsWindowEnabled(), c.ch1);
    EXPECT_EQ(popups.m_pFFTSource->ConvFFTSource2Wnd(1090)->IsWindowEnabled(), c.ch1);
    EXPECT_EQ(popups.m_pFFTSource->ConvFFTSource2Wnd(1091)->IsWindowEnabled(), c.ch2);
  }
}

// A change of volts/div or probe limits the current family's scale again.
TEST_F(MathSettingsTest, AVoltsPerDivisionChangeLimitsTheScaleAgain) {
  Settings().m_nMathMode = 1;
  Settings().m_nMathFunction = 1084;
  Settings().m_nMathDivScale = 8;
  Settings().SetChannelProbeValue(0, 1000);  // 1 kV per division: window 0 .. 17
  EXPECT_EQ(Settings().m_nMathDivScale, 8);
  Settings().SetVoltDivisionHw(0, 13, 0);  // 2 V per division with the probe: 8 .. 26
  EXPECT_EQ(Settings().m_nMathDivScale, 8);
  Settings().SetChannelProbeValue(0, 1);  // 2 mV: 17 .. 35
  EXPECT_EQ(Settings().m_nMathDivScale, 17);
}

}  // namespace
