// The keys of the hidden front-end tuning menu: potentiometers, gain codes, fine gains and
// DRDA settings stepped with the direction keys, the temperature and DC-tuning switches
// and the two DRDA calibrations.
#include "menu/ButtonActionTuning.h"

#include <algorithm>
#include <string>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

// These are the same direction codes that the trigger width keys use: 40 steps up and 65 steps
// down.
constexpr int kKeyUp = 40, kKeyDown = 65;
constexpr UINT kTimerClosePopup = 6;  // the scope view's pop-up closing timer

// What a value key steps.
enum class TuneValue { PotA, PotB, GainCode, FineGain, DrdaFast, DrdaSlow };

// Both ends are inclusive, since they are passed straight to std::clamp.
struct TuneLimits {
  int low, high;
};

constexpr TuneLimits LimitsOf(TuneValue value) {
  switch (value) {
    case TuneValue::PotB:
      // These values need nine bits and have bit 8 set throughout, which is why StoreValue narrows
      // them to uint16_t and not to a byte as it does for the other potentiometer.
      return {256, 511};
    case TuneValue::GainCode:
      return {0, 127};
    case TuneValue::DrdaFast:
    case TuneValue::DrdaSlow:
      return {0, 7};
    default:
      return {0, 255};
  }
}

// The ranges that share one potentiometer setting: 0-2, 3-4, 5-6, 7-9, 10-12, 13.
constexpr int kPotGroupFirst[kRangeCount] = {0, 0, 0, 3, 3, 5, 5, 7, 7, 7, 10, 10, 10, 13};

// The index is limited before use because it selects an entry of kPotGroupFirst, which has
// kRangeCount elements.
int CurrentRange(const CChannel& record) { return ClampRange(record.m_nVoltIndex); }

int ReadValue(TuneValue value, int channel) {
  CSettingArchive& s = GetSettingArchive();
  // The record is fetched for the DRDA values too, although they are not kept per channel, so the
  // caller must pass a valid channel in every case.
  const CChannel& record = *s.ChannelRecord(channel);
  const int range = CurrentRange(record);
  switch (value) {
    case TuneValue::PotA:
      // Reading the first range of the group is enough, because StoreValue writes the same value
      // to each member. On range 8 this reads entry 7.
      return record.GetPotA(kPotGroupFirst[range]);
    case TuneValue::PotB:
      return record.GetPotB(kPotGroupFirst[range]);
    case TuneValue::GainCode:
      return record.GetActiveGainCode(range);
    case TuneValue::FineGain:
      return record.GetActiveFineGain(range);
    case TuneValue::DrdaFast:
      return s.m_nDrdaFast & 0xFFFF;
    case TuneValue::DrdaSlow:
      return s.m_nDrdaSlow & 0xFFFF;
  }
  return 0;
}

// Every range of the potentiometer group of range gets the value, in both sets.
template <typename Store>
void StoreGroup(int range, Store store) {
  // Two ranges belong together when their first-range entries match. For range 4 the entry is 3,
  // so store runs for ranges 3 and 4.
  for (int r = 0; r < kRangeCount; ++r) {
    if (kPotGroupFirst[r] == kPotGroupFirst[range]) store(r);
  }
}

// The caller must have clamped v already, because the casts below would silently cut off higher
// bits. The record is updated before the hardware call, so the potentiometer calls, which take no
// value, find the new setting in place.
void StoreValue(TuneValue value, int channel, int v) {
  CSettingArchive& s = GetSettingArchive();
  CHardware& hw = GetHardware();
  CChannel& record = *s.ChannelRecord(channel);
  const int range = CurrentRange(record);
  switch (value) {
    case TuneValue::PotA:
      StoreGroup(range, [&](int r) { record.SetPotA(r, static_cast<uint8_t>(v)); });
      channel == 0 ? hw.SetCh1AD5260A() : hw.SetCh2AD5260A();
      break;
    case TuneValue::PotB:
      StoreGroup(range, [&](int r) { record.SetPotB(r, static_cast<uint16_t>(v)); });
      if (channel == 0) platform::DebugPrintf("Ch1 AD5262B level %d range %d\r\n", v, range);
      channel == 0 ? hw.SetCh1AD5260B() : hw.SetCh2AD5260B();
      break;
    case TuneValue::GainCode:
      record.SetGainCode(range, static_cast<uint8_t>(v));
      // The code sent is read back from the record, so the amplifier gets the active code for this
      // range and not simply v.
      channel == 0 ? hw.SetCh1AD8370Raw(record.GetActiveGainCode(range))
                   : hw.SetCh2AD8370Raw(record.GetActiveGainCode(range));
      break;
    case TuneValue::FineGain:
      record.SetActiveFineGain(range, static_cast<uint8_t>(v));
      s.SetChannelGainFineHw(channel, static_cast<unsigned>(v));
      break;
    case TuneValue::DrdaFast:
      // The DRDA settings are only stored here; no hardware call follows, and the channel plays no
      // part.
      s.m_nDrdaFast = v;
      break;
    case TuneValue::DrdaSlow:
      s.m_nDrdaSlow = v;
      break;
  }
}

// One direction-key event on a value key: accelerated step, clamped, stored, shown.
void StepValue(CScopeButton& key, int code, TuneValue value, int channel) {
  if (code != kKeyUp && code != kKeyDown) return;
  // The count is raised before use and serves as the step, so a held key speeds up. Starting from
  // a count of 0 and a value of 100, three up events give 101, 103 and 106.
  const int step = ++key.m_nRepCnt;
  const int current = ReadValue(value, channel);
  const TuneLimits limits = LimitsOf(value);
  // The clamp makes large steps stop exactly at the limit: a step of 5 down from 258 gives 256 for
  // PotB. At a limit the same value is stored and sent again.
  const int next = std::clamp(code == kKeyUp ? current + step : current - step, limits.low, limits.high);
  StoreValue(value, channel, next);
  GetMenuManager().RedrawSoftKeyBar();
}

void ShowValue(CScopeButton& key, int value) { key.m_strValue = std::to_string(value); }

// The DRDA calibration of the fast (time base 13) or slow (16) setting.
void StartDrdaCalibration(bool slow) {
  // The setup below overwrites channel, trigger, time base, FFT and measurement settings in the
  // live record. No copy is kept, so the previous settings are not restored when this function
  // returns.
  CSettingArchive& s = GetSettingArchive();
  CHardware& hw = GetHardware();
  CScopeView& view = GetScopeView();
  for (int channel = 0; channel < 2; ++channel) {
    hw.m_nCalInput[channel] = 0;
    s.SetHC595(0, 0);
  }
  s.SetChannelShow(1, 1);
  s.SetChannelShow(0, 0);
  s.SetVoltDivisionHw(1, 7, 0);
  s.m_nFFTSource = 1091;
  s.m_nFFTScale = 4;
  s.m_nFFTOffset = -200;
  s.m_nMeasureSource = 1;
  s.m_bFFTReset = 1;
  // The pop-up closing timer is started with 3000 ms, that is 3 seconds.
  view.SetTimer(kTimerClosePopup, 3000);
  s.m_nMathMode = 2;
  s.SetTriggerMode(1156);
  s.SetEdgeTriggerSource(0);
  s.SetTriggerSetting(0);
  // The coupling is a plain field write with no hardware effect of its own, so the SetHC595 call
  // has to come after it.
  s.m_nEdgeCoupling = 1;
  s.SetHC595(0, 0);
  s.SetEdgeSlope(1116);
  s.SetTriggerLevelHw(0, 0);
  // The index is stored first and then passed on from the record, so the settings and the hardware
  // use the same time base.
  s.m_nTimeBaseIndex = slow ? 16 : 13;
  s.SetTimeBaseHw(s.m_nTimeBaseIndex);
  s.SetChannelPosition(0, 0, 0);
  s.SetChannelPosition(1, 0, 0);
  s.SetTimeReference(1);
  // Both channels get the same inversion and coupling values directly in their records. The
  // SetHC595 call after the loop must stay behind it, so that it runs with these values in place.
  for (CChannel* record : {&s.m_Channel1, &s.m_Channel2}) {
    record->m_bInvert = 0;
    record->m_nCoupling = 1;
  }
  s.SetHC595(0, 0);
  (slow ? s.m_nDrdaSlow : s.m_nDrdaFast) = 0;
  view.UpdateStatusBar();
  // The mode tells the self-calibration which of the two settings to work on: 22 for slow and 21
  // for fast.
  const int mode = slow ? 22 : 21;
  for (int channel = 0; channel < 2; ++channel) {
    // Only channels marked as shown enter the calibration, so this test depends on the
    // SetChannelShow calls made earlier.
    if (s.ChannelRecord(channel)->m_bShow) hw.m_SelfCal[channel].SetCalMode(mode);
  }
  // The calling thread is held for 100 ms after the modes are set, so the key press does not
  // return before then.
  platform::Sleep(100);
}

}  // namespace

// The DRDA settings are shared by both channels; 0 is passed only because StepValue needs a valid
// channel.
void CTuneDrdaModeFast::KeyDown(int key) { StepValue(*this, key, TuneValue::DrdaFast, 0); }
// Releasing the key resets the repeat state, so the next press starts again with a small step
// instead of continuing the acceleration.
void CTuneDrdaModeFast::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
void CTuneDrdaModeFast::Update() { ShowValue(*this, ReadValue(TuneValue::DrdaFast, 0)); }

void CTuneDrdaModeSlow::KeyDown(int key) { StepValue(*this, key, TuneValue::DrdaSlow, 0); }
void CTuneDrdaModeSlow::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
void CTuneDrdaModeSlow::Update() { ShowValue(*this, ReadValue(TuneValue::DrdaSlow, 0)); }

void CTuneCh1AD5262A::KeyDown(int key) { StepValue(*this, key, TuneValue::PotA, 0); }
void CTuneCh1AD5262A::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
void CTuneCh1AD5262A::Update() { ShowValue(*this, ReadValue(TuneValue::PotA, 0)); }

void CTuneCh1AD5262B::KeyDown(int key) { StepValue(*this, key, TuneValue::PotB, 0); }
void CTuneCh1AD5262B::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
void CTuneCh1AD5262B::Update() { ShowValue(*this, ReadValue(TuneValue::PotB, 0)); }

void CTuneCh1AD8370::KeyDown(int key) { StepValue(*this, key, TuneValue::GainCode, 0); }
void CTuneCh1AD8370::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
void CTuneCh1AD8370::Update() { ShowValue(*this, ReadValue(TuneValue::GainCode, 0)); }

void CTuneCh1AdcGain::KeyDown(int key) { StepValue(*this, key, TuneValue::FineGain, 0); }
void CTuneCh1AdcGain::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
void CTuneCh1AdcGain::Update() { ShowValue(*this, ReadValue(TuneValue::FineGain, 0)); }

// The channel 2 keys differ from those of channel 1 only in the index 1, which selects both the
// record and the hardware call.
void CTuneCh2AD5262A::KeyDown(int key) { StepValue(*this, key, TuneValue::PotA, 1); }
void CTuneCh2AD5262A::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
void CTuneCh2AD5262A::Update() { ShowValue(*this, ReadValue(TuneValue::PotA, 1)); }

void CTuneCh2AD5262B::KeyDown(int key) { StepValue(*this, key, TuneValue::PotB, 1); }
void CTuneCh2AD5262B::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
void CTuneCh2AD5262B::Update() { ShowValue(*this, ReadValue(TuneValue::PotB, 1)); }

void CTuneCh2AD8370::KeyDown(int key) { StepValue(*this, key, TuneValue::GainCode, 1); }
void CTuneCh2AD8370::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
void CTuneCh2AD8370::Update() { ShowValue(*this, ReadValue(TuneValue::GainCode, 1)); }

void CTuneCh2AdcGain::KeyDown(int key) { StepValue(*this, key, TuneValue::FineGain, 1); }
void CTuneCh2AdcGain::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
void CTuneCh2AdcGain::Update() { ShowValue(*this, ReadValue(TuneValue::FineGain, 1)); }

void CTuneTemperature::Action() {
  CSettingArchive& s = GetSettingArchive();
  // Only the low 16 bits decide whether the switch counts as on, and the new value is always
  // exactly 0 or 1. The hardware and the record receive the same value.
  const int32_t on = (s.m_bTuneTemperature & 0xFFFF) == 0 ? 1 : 0;
  GetHardware().SetShowTemperature(on);
  s.m_bTuneTemperature = on;
}
void CTuneTemperature::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// The number shown comes from the hardware object and not from the settings record.
void CTuneTemperature::Update() { ShowValue(*this, GetHardware().GetShowTemperature()); }

void CTuneDcTuning::Action() {
  CSettingArchive& s = GetSettingArchive();
  // Any non-zero value counts as on and becomes 0. Only the record changes here.
  s.m_bDcTuning = s.m_bDcTuning ? 0 : 1;
}
void CTuneDcTuning::Update() { ShowValue(*this, GetSettingArchive().m_bDcTuning); }

void CTuneDrdaCalFast::Action() { StartDrdaCalibration(false); }

void CTuneDrdaCalSlow::Action() { StartDrdaCalibration(true); }
