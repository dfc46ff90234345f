// The device setters and the hardware refresh, seen on the simulated board's GPIO driver.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "display/ColorScheme.h"
#include "meter/MeterView.h"
#include "platform/SysColor.h"
#include "settings/tests/FrontEndFixture.h"
#include "shell/BatteryStatus.h"

using namespace settings_test;

namespace {

// One GPIO driver request: its code and input words, and its place in the board's order.
struct GpioCall {
  DWORD code;
  std::vector<DWORD> words;
  bool operator==(const GpioCall& other) const { return code == other.code && words == other.words; }
};

std::ostream& operator<<(std::ostream& out, const GpioCall& call) {
  out << "{" << call.code << ":";
  for (DWORD w : call.words) out << " " << w;
  return out << "}";
}

class DeviceSettingsTest : public FrontEndTest {
 protected:
  DeviceSettingsTest() { ClearAll(); }
  void ClearAll() {
    ClearTrace();
    m_board.Gpio().ClearRequests();
  }
  std::vector<GpioCall> GpioCalls() {
    std::vector<GpioCall> calls;
    for (const auto& r : m_board.Gpio().Requests()) calls.push_back({r.code, r.Words()});
    return calls;
  }
};

TEST_F(DeviceSettingsTest, UsbModesSwitchTheThreeLinesInOrder) {
  const struct {
    int id;
    std::vector<GpioCall> calls;
  } cases[] = {
      {1217, {{16, {0}}, {34, {0}}, {38, {0}}}},
      {1218, {{16, {1}}, {34, {1}}, {38, {0}}}},
      {1219, {{16, {1}}, {34, {0}}, {38, {1}}}},
  };
  for (const auto& c : cases) {
    ClearAll();
    Settings().SetUsbMode(c.id);
    EXPECT_EQ(GpioCalls(), c.calls) << c.id;
    EXPECT_EQ(Settings().m_nUsbMode, c.id);
    EXPECT_EQ(m_board.Gpio().Line(38), c.calls[2].words[0]);
  }
  ClearAll();
  Settings().SetUsbMode(1300);
  EXPECT_EQ(Settings().m_nUsbMode, 1300);
  EXPECT_TRUE(GpioCalls().empty());
  EXPECT_EQ(ExceptionLines(), 1);
  EXPECT_NE(m_log.Text().find(") / CSettingArchive::SetUsbMode\r\n"), std::string::npos);
}

TEST_F(DeviceSettingsTest, BuzzerToneAndVolume) {
  const struct {
    bool frequency;
    int id;
    std::vector<GpioCall> calls;
    const char* where;
  } cases[] = {
      {true, 1240, {{84, {127, 31}}}, nullptr},
      {true, 1241, {{84, {127, 25}}}, nullptr},
      {true, 1242, {{84, {127, 21}}}, nullptr},
      {true, 1243, {}, "CSettingArchive::SetSoundFrequency"},
      {false, 1244, {{82, {0}}, {83, {1}}}, nullptr},
      {false, 1245, {{82, {1}}, {83, {0}}}, nullptr},
      {false, 1246, {{82, {1}}, {83, {1}}}, nullptr},
      {false, 1247, {}, "CSettingArchive::SetSoundVolume"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ClearAll();
    if (c.frequency) {
      Settings().SetSoundFrequency(c.id);
      EXPECT_EQ(Settings().m_nSoundFrequency, c.id);
    } else {
      Settings().SetSoundVolume(c.id);
      EXPECT_EQ(Settings().m_nSoundVolume, c.id);
    }
    EXPECT_EQ(GpioCalls(), c.calls);
    EXPECT_EQ(ExceptionLines(), c.where ? 1 : 0);
    if (c.where) {
      EXPECT_NE(m_log.Text().find(std::string(") / ") + c.where + "\r\n"), std::string::npos);
    }
  }
}

TEST_F(DeviceSettingsTest, BacklightAndColourSchemes) {
  CSettingArchive& s = Settings();
  s.SetBacklight(7);
  EXPECT_EQ(s.m_nBacklight, 7);
  EXPECT_EQ(GpioCalls(), (std::vector<GpioCall>{{98, {270, 0}}}));

  // Scrambled colour words: each switch writes its whole palette, and the system colours
  // come from the palette's words.
  CColorScheme& scheme = GetColorScheme();
  for (int word = 0; word < 28; ++word) scheme.m_Colors[word] = 0x010000u * word + 0xAA;
  const int batteryBefore = GetBatteryStatus().m_nChooseRequests;
  const int statusBefore = GetScopeView().m_nStatusBarUpdates;

  ClearAll();
  s.SetColorScheme(1253);
  EXPECT_EQ(s.m_nBacklight, 10);
  EXPECT_EQ(s.m_nColorScheme, 1253);
  EXPECT_EQ(scheme.m_Colors[28], 0u);
  EXPECT_EQ(scheme.m_Colors[10], 0xFFFFFFu);  // white waveform background outdoors
  EXPECT_EQ(GpioCalls(), (std::vector<GpioCall>{{98, {57, 0}}}));
  EXPECT_EQ(GetBatteryStatus().m_nChooseRequests, batteryBefore + 1);
  EXPECT_EQ(GetScopeView().m_nStatusBarUpdates, statusBefore + 1);

  using namespace platform;
  const struct {
    int element;
    int word, nightWord;
  } elements[] = {{COLOR_STATIC, 4, 2},     {COLOR_ACTIVECAPTION, 2, 2}, {COLOR_WINDOWTEXT, 5, 5},
                  {COLOR_STATICTEXT, 5, 5}, {COLOR_CAPTIONTEXT, 5, 5},   {COLOR_SCROLLBAR, 4, 4},
                  {COLOR_WINDOWFRAME, 5, 5}, {COLOR_BTNFACE, 2, 4},      {COLOR_3DDKSHADOW, 22, 22},
                  {COLOR_BTNSHADOW, 22, 22}, {COLOR_BTNHIGHLIGHT, 22, 22}, {COLOR_3DLIGHT, 22, 22}};
  for (const auto& e : elements) EXPECT_EQ(GetSysColor(e.element), scheme.m_Colors[e.word]) << e.element;

  ClearAll();
  s.SetColorScheme(1255);
  EXPECT_EQ(s.m_nBacklight, 5);
  EXPECT_EQ(scheme.m_Colors[28], 2u);
  EXPECT_EQ(GpioCalls(), (std::vector<GpioCall>{{98, {412, 0}}}));
  for (const auto& e : elements) EXPECT_EQ(GetSysColor(e.element), scheme.m_Colors[e.nightWord]) << e.element;

  ClearAll();
  s.SetColorScheme(1254);
  EXPECT_EQ(s.m_nBacklight, 5);
  EXPECT_EQ(scheme.m_Colors[28], 1u);
  for (const auto& e : elements) EXPECT_EQ(GetSysColor(e.element), scheme.m_Colors[e.word]) << e.element;

  // An unknown scheme: logged and stored, no backlight change, colours rebuilt from the
  // scheme as it stands.
  scheme.m_Colors[4] = 0x123456;
  ClearAll();
  s.SetColorScheme(1300);
  EXPECT_EQ(s.m_nColorScheme, 1300);
  EXPECT_EQ(s.m_nBacklight, 5);
  EXPECT_TRUE(GpioCalls().empty());
  EXPECT_EQ(scheme.m_Colors[28], 1u);
  EXPECT_EQ(GetSysColor(COLOR_STATIC), 0x123456u);
  EXPECT_EQ(ExceptionLines(), 1);
}

TEST_F(DeviceSettingsTest, DisplayFormatClearsTheOverlayOnlyOnAChange) {
  // A clear of the overlay drops its recalled image.
  Settings().m_bRecalledTraceShown = 1;
  Settings().SetXYMode(115);
  EXPECT_EQ(Settings().m_bRecalledTraceShown, 1);
  Settings().SetXYMode(116);
  EXPECT_EQ(Settings().m_bRecalledTraceShown, 0);
  EXPECT_EQ(Settings().m_nXYMode, 116);
}

TEST_F(DeviceSettingsTest, ProbeUnitOfChannelZeroOrOneOnly) {
  const int before = GetScopeView().m_nStatusBarUpdates;
  Settings().SetChannelProbeUnit(1, 1);
  EXPECT_EQ(Settings().m_Channel2.m_nProbeUnit, 1);
  EXPECT_EQ(GetScopeView().m_nStatusBarUpdates, before + 1);
  for (int channel : {2, -1, 500}) {
    m_log.Clear();
    Settings().SetChannelProbeUnit(channel, 1);
    EXPECT_EQ(ExceptionLines(), 1) << channel;
    EXPECT_NE(m_log.Text().find(") / CSettingArchive::SetChannelProbeUnit\r\n"), std::string::npos);
  }
  EXPECT_EQ(Settings().m_Channel1.m_nProbeUnit, 0);
  EXPECT_EQ(GetScopeView().m_nStatusBarUpdates, before + 1);
}

TEST_F(DeviceSettingsTest, MeterFunctionReconfiguresTheModule) {
  CMeterView& view = *GetMeterView();
  CSettingArchive& s = Settings();
  const struct {
    int id;
    int loggerKind;
    int calibration;
    int buzzer;
    int relative;   // the relative mode after the call (1192 before it)
    bool configured;  // at once, else marked for the next poll
  } cases[] = {
      {1179, 0, 0, 1, 1191, true}, {1178, 0, 0, 1, 1191, true}, {1171, 0, 0, 0, 1191, true},
      {1176, 1, 0, 0, 1192, true}, {1177, 2, 0, 0, 1192, true}, {1179, 0, 1, 1, 1191, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ResetRecord();
    s.m_nLoggerKind = c.loggerKind;
    s.m_MeterData.m_nRelative = 1192;
    view.m_bCalibration = c.calibration;
    view.m_nPollState = 3;
    s.SetMeterFunction(c.id);
    EXPECT_EQ(s.m_nMeterFunction, c.id);
    EXPECT_EQ(s.m_bMeterBuzzer, c.buzzer);
    EXPECT_EQ(s.m_MeterData.m_nRelative, c.relative);
    // Configured at once, the module is asked CONF? and the cycle enters the CONF? step;
    // marked, the next poll step configures it.
    EXPECT_EQ(view.m_nPollState, c.configured ? 1 : 0);
  }
  view.m_bCalibration = 0;
}

// The refresh re-applies the colour scheme and backlight, the channels and the buzzer in
// this order, and wakes the acquisition.
TEST_F(DeviceSettingsTest, RefreshHardwareAppliesTheDevicesInOrder) {
  for (bool busy : {false, true}) {
    SCOPED_TRACE(busy);
    ResetRecord();
    CSettingArchive& s = Settings();
    s.m_bAutoScaleBusy = busy;
    s.m_nBacklight = 8;
    s.m_nSoundVolume = 1246;
    s.m_nSoundFrequency = 1241;
    ClearAll();
    s.RefreshHardware();

    struct Entry {
      uint64_t order;
      bool gpio;
      GpioCall call;
    };
    std::vector<Entry> entries;
    for (const auto& r : m_board.Gpio().Requests()) entries.push_back({r.order, true, {r.code, r.Words()}});
    for (const auto& r : m_board.Spi().Requests()) entries.push_back({r.order, false, {r.code, r.Words()}});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    // GPIO requests before the first SPI request, and after the last one.
    std::vector<GpioCall> before, after;
    bool spiSeen = false;
    for (const Entry& e : entries) {
      if (!e.gpio) {
        spiSeen = true;
        EXPECT_TRUE(after.empty()) << "a GPIO request between the channel requests";
      } else {
        (spiSeen ? after : before).push_back(e.call);
      }
    }
    EXPECT_TRUE(spiSeen);
    // The indoor scheme sets level 5, which the backlight step then sends again; while
    // the auto-scale is busy the stored level 8 stays.
    EXPECT_EQ(before, busy ? std::vector<GpioCall>{} : (std::vector<GpioCall>{{98, {412, 0}}, {98, {412, 0}}}));
    EXPECT_EQ(s.m_nBacklight, busy ? 8 : 5);
    EXPECT_EQ(after, (std::vector<GpioCall>{{82, {1}}, {83, {1}}, {84, {127, 25}}}));
    EXPECT_EQ(s.m_bSettingChanged, 1);
    const std::string log = m_log.Text();
    const std::string last = ">>>>>>>>>>>>>>>RefreshHardware<<<<<<<<<<<<<<<\r\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
  }
}

}  // namespace

// Each view's show sets the scheme again while the draw thread reads the palette: a
// scheme already in place is left untouched (built with ThreadSanitizer, a word written
// again is reported), and a switch to another one still takes.
TEST_F(DeviceSettingsTest, TheSchemeInPlaceIsNotWrittenAgainUnderTheDrawingThread) {
  CSettingArchive& s = Settings();
  CColorScheme& scheme = GetColorScheme();
  s.SetColorScheme(1254);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> seen{0};
  std::thread drawing([&] {
    while (!stop) {
      uint32_t sum = 0;
      for (int word = 0; word < 28; ++word) sum += scheme.Pixel(word);
      seen = sum;
    }
  });
  for (int i = 0; i < 200; ++i) s.SetColorScheme(1254);
  stop = true;
  drawing.join();
  EXPECT_EQ(scheme.m_Colors[28], 1u);
  s.SetColorScheme(1255);
  EXPECT_EQ(scheme.m_Colors[28], 2u);
}
