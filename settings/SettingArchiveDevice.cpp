/*
 * Keeps one snapshot of the scope settings and brings stored settings back to the device.
 * StorePrevSetting copies the live fields into the m_nPrev members, and SetRecallPrevSetting puts
 * them back, mostly through the setters, so a snapshot must have been taken before a recall.
 * RefreshHardware instead leaves the snapshot alone and sends the current channel, sound and
 * display values out again. The device setters that follow store an option id or level in the
 * archive, translate it where needed and pass it to the GPIO, the palette or the meter view.
 */
#include "settings/SettingArchive.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "display/ColorScheme.h"
#include "hardware/Hardware.h"
#include "meter/MeterView.h"
#include "platform/Debug.h"
#include "platform/SysColor.h"
#include "settings/SettingArchiveInternal.h"
#include "shell/BatteryStatus.h"
#include "shell/ScopeView.h"

using namespace setting_archive;

// ===== Previous setting and hardware refresh =====

void CSettingArchive::StorePrevSetting() {
  // There is a single snapshot, so each call overwrites the one before. Several wider fields are
  // narrowed to 16 bits here, which means their values must fit that range to come back unchanged.
  m_nPrevCh1VoltDivIndex = static_cast<int16_t>(m_Channel1.m_nVoltIndex);
  m_nPrevCh2VoltDivIndex = static_cast<int16_t>(m_Channel2.m_nVoltIndex);
  m_nPrevTimeBaseIndex = static_cast<int16_t>(m_nTimeBaseIndex);
  m_nPrevCh1Position = static_cast<int16_t>(m_Channel1.m_nPosition);
  m_nPrevCh2Position = static_cast<int16_t>(m_Channel2.m_nPosition);
  m_nPrevMathMode = static_cast<int16_t>(m_nMathMode);
  m_nPrevAcquireType = m_nAcquireType;
  // The average count is copied only for acquire type 4; with any other type the stored count
  // stays as an earlier snapshot left it.
  if (m_nAcquireType == 4) {
    m_nPrevAverageCount = m_nAverageCount;
    m_bRedrawRequest = 1;
  }
  m_nPrevRecordLength = static_cast<int16_t>(m_nRecordLength);
  m_nPrevTriggerSetting = m_nTriggerSetting;
  m_nPrevTriggerType = m_nTriggerType;

  m_nPrevEdgeTriggerSource = m_nEdgeTriggerSource;
  m_nPrevEdgeCoupling = m_nEdgeCoupling;
  m_nPrevEdgeSlope = GetEdgeSlope();
  // Both channel levels and the separate level position are saved whatever the trigger source is;
  // the recall later picks the one that belongs to the source in use.
  m_nPrevCh1TriggerLevel = m_Channel1.m_nTriggerLevel;
  m_nPrevCh2TriggerLevel = m_Channel2.m_nTriggerLevel;
  m_nPrevTriggerLevelPosition = m_nTriggerLevelPosition;

  m_nPrevGlitchSource = m_nGlitchTriggerSource;
  m_nPrevGlitchPolarity = m_nGlitchTriggerPolarity;
  m_nPrevGlitchQualifier = m_nGlitchTriggerQualifier;
  m_nPrevGlitchMin = GetGlitchTriggerQualifierMin();
  m_nPrevGlitchMax = GetGlitchTriggerQualifierMax();
  m_nPrevGlitchCoupling = m_nGlitchCoupling;

  m_nPrevTVSource = m_nTVTriggerSource;
  m_nPrevTVStandard = m_nTVTriggerStandard;
  m_nPrevTVMode = GetTVTriggerMode();
  m_nPrevTVLine = GetTVTriggerCustomLine();

  m_nPrevNthEdgeSource = m_nNthEdgeTriggerSource;
  m_nPrevNthEdgeCount = m_nNthEdgeCount;
  m_nPrevNthEdgeIdleTime = m_nNthEdgeIdleTime;
  m_nPrevNthEdgeSlope = m_nNthEdgeSlope;

  m_nPrevCANSource = m_nCANTriggerSource;
  m_nPrevCANSignal = m_nCANSignal;
  m_nPrevCANStandard = m_nCANStandard;
  m_nPrevCANBaud = m_nCANBaud;
  m_nPrevCANSamplePoint = m_nCANSamplePoint;

  // The order is fixed by position: source, sync, standard, baud, sample point.
  // SetRecallPrevSetting reads the words back by index 0 to 4, so a change of order has to be made
  // in both places.
  const int16_t lin[5] = {m_nLINTriggerSource, m_nLINSync, m_nLINStandard, m_nLINBaud, m_nLINSamplePoint};
  std::copy(std::begin(lin), std::end(lin), m_nPrevLinWords);

  m_dPrevDelay = GetDelay();
  m_nPrevTimeReference = static_cast<int16_t>(m_nTimeReference);
  m_bPrevVectors = m_bVectors;
  m_bPrevSinc = m_bSinc;
  m_nPrevPersistence = m_nPersistence;
  m_nPrevAcquisitionMode = static_cast<int16_t>(GetAcquisitionMode());
  m_nPrevXYMode = m_nXYMode;
}

// Restores the snapshot in stages: channels and time base, acquisition, the settings of every
// trigger type, then the trigger level, the display and the delay. The level step reads trigger
// fields restored before it, and the delay step depends on the acquisition mode just set, so those
// stages can't be swapped. The trigger mode is not part of the snapshot; it comes from
// m_nAutoScaleTriggerMode.
void CSettingArchive::SetRecallPrevSetting() {
  static constexpr const char* kWhere = "CSettingArchive::SetRecallPrevSetting";
  SetVoltDivisionHw(0, m_nPrevCh1VoltDivIndex, 0);
  SetVoltDivisionHw(1, m_nPrevCh2VoltDivIndex, 0);
  SetTimeBaseHw(m_nPrevTimeBaseIndex);
  SetChannelPosition(0, m_nPrevCh1Position, 1);
  SetChannelPosition(1, m_nPrevCh2Position, 1);
  SetMathMode(m_nPrevMathMode);

  m_nAcquireType = m_nPrevAcquireType;
  m_nRecordLength = m_nPrevRecordLength;
  SetTriggerSetting(m_nPrevTriggerSetting);
  m_nTriggerType = m_nPrevTriggerType;

  SetEdgeTriggerSource(m_nPrevEdgeTriggerSource);
  m_nEdgeCoupling = m_nPrevEdgeCoupling;
  SetHC595(1, 0);  // the coupling relay
  SetEdgeSlope(m_nPrevEdgeSlope);

  SetGlitchTriggerSource(m_nPrevGlitchSource);
  SetGlitchTriggerPolarity(m_nPrevGlitchPolarity);
  SetGlitchTriggerQualifier(m_nPrevGlitchQualifier);
  SetGlitchTriggerQualifierMin(static_cast<DWORD>(m_nPrevGlitchMin));
  SetGlitchTriggerQualifierMax(static_cast<DWORD>(m_nPrevGlitchMax));
  m_nGlitchCoupling = m_nPrevGlitchCoupling;
  // The glitch coupling is assigned straight to its field, without a setter, so the relay output
  // has to be written again after it.
  SetHC595(1, 0);

  SetTVTriggerSource(m_nPrevTVSource);
  SetTVTriggerStandard(m_nPrevTVStandard);
  SetTVTriggerMode(m_nPrevTVMode);
  SetTVTriggerCustomLine(m_nPrevTVLine);

  SetNthEdgeTriggerSource(m_nPrevNthEdgeSource);
  SetNthEdgeCount(m_nPrevNthEdgeCount);
  SetNthEdgeIdleTime(static_cast<DWORD>(m_nPrevNthEdgeIdleTime));
  SetNthEdgeSlope(m_nPrevNthEdgeSlope);

  SetCANTriggerSource(m_nPrevCANSource);
  SetCANSignal(m_nPrevCANSignal);
  SetCANMoreStandard(m_nPrevCANStandard);
  SetCANMoreBaud(m_nPrevCANBaud);
  SetCANMoreSmplPt(m_nPrevCANSamplePoint);

  SetLINTriggerSource(m_nPrevLinWords[0]);
  SetLINSync(m_nPrevLinWords[1]);
  SetLINMoreStandard(m_nPrevLinWords[2]);
  SetLINMoreBaud(m_nPrevLinWords[3]);
  SetLINMoreSmplPt(m_nPrevLinWords[4]);

  // The level of the trigger type's source.
  static constexpr int16_t CSettingArchive::*kTypeSources[] = {
      nullptr, &CSettingArchive::m_nGlitchTriggerSource, &CSettingArchive::m_nTVTriggerSource,
      &CSettingArchive::m_nNthEdgeTriggerSource, &CSettingArchive::m_nCANTriggerSource,
      &CSettingArchive::m_nLINTriggerSource};
  // Slot 0 of the table is null, and this range check keeps it from being used. Setting 3, for
  // example, reads m_nNthEdgeTriggerSource, while 0 or anything above 5 takes the edge source.
  const bool listed = m_nTriggerSetting >= 1 && m_nTriggerSetting <= 5;
  const int source = listed ? this->*kTypeSources[m_nTriggerSetting] : m_nEdgeTriggerSource;
  switch (source) {
    case kSourceCh1: SetTriggerLevelHw(0, m_nPrevCh1TriggerLevel); break;
    case kSourceCh2: SetTriggerLevelHw(1, m_nPrevCh2TriggerLevel); break;
    case kSourceExternal: SetTriggerLevelPosition(m_nPrevTriggerLevelPosition); break;
    default: LOG_EXCEPTION(kWhere); break;
  }

  m_bVectors = m_bPrevVectors;
  m_bSinc = m_bPrevSinc;
  m_nPersistence = m_nPrevPersistence;
  SetAcquisitionMode(m_nPrevAcquisitionMode);
  // The comparison has to come before the assignment below, or a change of format would never be
  // noticed and the overlay would keep its old drawing.
  if (m_nXYMode != m_nPrevXYMode) GetHardware().m_Overlay.ClearDisplay();
  m_nXYMode = m_nPrevXYMode;

  // Roll mode has no delay of its own: only the current time base's delay is re-applied.
  if (GetAcquisitionMode() != kModeRoll) {
    // A time reference outside 0 to 2 is logged, and then delay, reference and zoom position all
    // stay as they are. The horizontal delay below is still written, from whatever GetDelay
    // returns at that point.
    if (m_nPrevTimeReference >= 0 && m_nPrevTimeReference <= 2) {
      SetDelay(m_dPrevDelay);
      SetTimeReference(m_nPrevTimeReference);
      SetZoomPosition(m_dHorizontalPosition, m_nZoomSteps, 1);
    } else {
      LOG_EXCEPTION(kWhere);
    }
  }
  SetHorizontalDelay(m_nTimeBaseIndex, GetDelay());

  // For acquire type 0 the record length recalled above is replaced by 1200, and the acquisition
  // is asked to clear and restart. Other types keep the recalled length.
  if (m_nAcquireType == 0) {
    m_nRecordLength = 1200;
    m_bClearRequest = 1;
    m_bAcquireRestart = 1;
  }
  if (GetAcquisitionMode() == kModeRoll) m_bClearRequest = 1;
  SetTriggerMode(m_nAutoScaleTriggerMode);
  m_nSavedTriggerMode = m_nAutoScaleTriggerMode;
}

// Writes the stored values to the device again without changing the channel settings. While auto
// scale is busy the colour scheme and backlight are skipped, but the channels and sound are still
// sent.
void CSettingArchive::RefreshHardware() {
  if (!m_bAutoScaleBusy) {
    SetColorScheme(m_nColorScheme);
    GetHardware().Gpio().SetBacklightLevel(m_nBacklight);
  }
  SetVoltDivisionHw(0, m_Channel1.m_nVoltIndex, 0);
  SetVoltDivisionHw(1, m_Channel2.m_nVoltIndex, 0);
  SetChannelPosition(0, m_Channel1.m_nPosition, 1);
  SetChannelPosition(1, m_Channel2.m_nPosition, 1);
  SetSoundVolume(m_nSoundVolume);
  SetSoundFrequency(m_nSoundFrequency);
  GetHardware().NotifySettingChanged();
  platform::DebugPrintf(">>>>>>>>>>>>>>>RefreshHardware<<<<<<<<<<<<<<<\r\n");
}

// ===== Device settings =====

void CSettingArchive::SetXYMode(int format) {
  // Clears the overlay only on a real change, so setting the same format again leaves the drawing
  // in place. The test must precede the store.
  if (format != m_nXYMode) GetHardware().m_Overlay.ClearDisplay();
  m_nXYMode = static_cast<int16_t>(format);
}

void CSettingArchive::SetBacklight(int level) {
  m_nBacklight = level;
  GetHardware().Gpio().SetBacklightLevel(level);
}

// The unit only affects how readings are labelled: the vertical cursor texts show volts for 0,
// amperes for 1 and no unit for other values. The status bar is updated at once, and a channel
// without a record is logged and ignored.
void CSettingArchive::SetChannelProbeUnit(int channel, int unit) {
  CChannel* record = ChannelRecord(channel);
  if (!record) {
    LOG_EXCEPTION("CSettingArchive::SetChannelProbeUnit");
    return;
  }
  record->m_nProbeUnit = unit;
  GetScopeView().UpdateStatusBar();
}

// Keeps the option id rather than the prescale value, because RefreshHardware passes the stored id
// through here again. Id 1241, for example, gives prescale 25. An id not in the table is logged
// and the buzzer PWM is not touched.
void CSettingArchive::SetSoundFrequency(int id) {
  static constexpr OptionCode kPrescale[] = {{1240, 31}, {1241, 25}, {1242, 21}};
  m_nSoundFrequency = id;
  const std::optional<int> prescale = CodeOf(kPrescale, id);
  if (!prescale) {
    LOG_EXCEPTION("CSettingArchive::SetSoundFrequency");
    return;
  }
  GetHardware().Gpio().SetBuzzerPwm(127, static_cast<DWORD>(*prescale));
}

// Works like SetSoundFrequency: the id is stored, and its table code, such as 2 for 1245, goes to
// the GPIO. An unlisted id leaves the beep volume as it was.
void CSettingArchive::SetSoundVolume(int id) {
  static constexpr OptionCode kVolume[] = {{1244, 1}, {1245, 2}, {1246, 3}};
  m_nSoundVolume = id;
  const std::optional<int> volume = CodeOf(kVolume, id);
  if (!volume) {
    LOG_EXCEPTION("CSettingArchive::SetSoundVolume");
    return;
  }
  GetHardware().Gpio().SetBeepVolume(*volume);
}

// Lines 16 and 34 power the port and its host side; line 38 switches it to the client.
void CSettingArchive::SetUsbMode(int id) {
  struct UsbLines {
    int id;
    DWORD line16, line34, line38;
  };
  static constexpr UsbLines kModes[] = {{1217, 0, 0, 0}, {1218, 1, 1, 0}, {1219, 1, 0, 1}};
  m_nUsbMode = id;
  const auto* mode = std::find_if(std::begin(kModes), std::end(kModes), [id](const UsbLines& m) { return m.id == id; });
  if (mode == std::end(kModes)) {
    LOG_EXCEPTION("CSettingArchive::SetUsbMode");
    return;
  }
  CHardwareGPIO& gpio = GetHardware().Gpio();
  gpio.WriteLine(16, mode->line16);
  gpio.WriteLine(34, mode->line34);
  gpio.WriteLine(38, mode->line38);
}

// Picks the palette and backlight level for the id, 10 for 1253 and 5 for 1254 and 1255, then
// derives the window system's colours from the palette and redraws the parts that show them. An
// unlisted id is logged but still runs the later steps with the palette already in place.
void CSettingArchive::SetColorScheme(int id) {
  CColorScheme& scheme = GetColorScheme();
  // The draw thread reads the palette as it draws: one already in place (each view's show
  // sets the scheme again) is left as it stands.
  auto take = [&scheme](void (CColorScheme::*set)()) {
    // The wanted palette is built in a local object first, so the shared one is written only when
    // at least one colour differs.
    CColorScheme wanted;
    (wanted.*set)();
    if (!std::equal(std::begin(wanted.m_Colors), std::end(wanted.m_Colors), std::begin(scheme.m_Colors)))
      (scheme.*set)();
  };
  bool listed = true;
  switch (id) {
    case 1253:
      m_nBacklight = 10;
      GetHardware().Gpio().SetBacklightLevel(10);
      take(&CColorScheme::SetOutdoorColors);
      break;
    case 1254:
      SetBacklight(5);
      take(&CColorScheme::SetIndoorColors);
      break;
    case 1255:
      SetBacklight(5);
      take(&CColorScheme::SetNightVisionColors);
      break;
    default: listed = false; break;
  }
  // The window system's own parts take the scheme's words: the element, its word, and its
  // word in night vision.
  struct SysColorWord {
    // Both words are indexes into m_Colors, not colours themselves.
    int element;
    int word;
    int nightWord;
  };
  static constexpr SysColorWord kWords[] = {
      {platform::COLOR_STATIC, 4, 2},      {platform::COLOR_ACTIVECAPTION, 2, 2}, {platform::COLOR_WINDOWTEXT, 5, 5},
      {platform::COLOR_STATICTEXT, 5, 5},  {platform::COLOR_CAPTIONTEXT, 5, 5},   {platform::COLOR_SCROLLBAR, 4, 4},
      {platform::COLOR_WINDOWFRAME, 5, 5}, {platform::COLOR_BTNFACE, 2, 4},       {platform::COLOR_3DDKSHADOW, 22, 22},
      {platform::COLOR_BTNSHADOW, 22, 22}, {platform::COLOR_BTNHIGHLIGHT, 22, 22}, {platform::COLOR_3DLIGHT, 22, 22},
  };
  constexpr int kCount = static_cast<int>(std::size(kWords));
  int elements[kCount];
  COLORREF colors[kCount];
  for (int i = 0; i < kCount; ++i) {
    elements[i] = platform::SYS_COLOR_INDEX_FLAG | kWords[i].element;
    // Must run after the palette has been chosen, since it reads the shared scheme. Only two
    // elements differ in night vision: COLOR_STATIC takes word 2 instead of 4, and COLOR_BTNFACE
    // word 4 instead of 2.
    colors[i] = scheme.m_Colors[id == 1255 ? kWords[i].nightWord : kWords[i].word];
  }
  if (!listed) LOG_EXCEPTION("CSettingArchive::SetColorScheme");
  platform::SetSysColors(kCount, elements, colors);
  GetBatteryStatus().ChooseBatteryIcon();
  GetScopeView().UpdateStatusBar();
  GetScopeView().InvalidateReadoutArea();
  m_nColorScheme = id;
}

void CSettingArchive::SetMeterFunction(int id) {
  m_nMeterFunction = id;
  // The relative setting is put to 1191 on a function change only while m_nLoggerKind is 0; with
  // another kind it is kept.
  if (m_nLoggerKind == 0) m_MeterData.SetRelative(1191);
  // While the module is in its calibration mode it is reconfigured when polling resumes.
  CMeterView& view = *GetMeterView();
  if (view.m_bCalibration == 0) {
    view.ConfigureMeterFunction(id);
  } else {
    view.m_nPollState = 0;
  }
  // Worked out afresh on each call, so leaving 1178 or 1179 for another function also clears the
  // buzzer flag.
  m_bMeterBuzzer = id == 1178 || id == 1179 ? 1 : 0;
}
