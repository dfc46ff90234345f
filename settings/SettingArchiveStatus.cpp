// Texts that the status bar, the overlay and the channel and trigger keys read: channel
// values as voltages (or currents) in their range, probe factor and unit, and the delay.
#include "hardware/Channel.h"
#include "settings/SettingArchive.h"

std::string CSettingArchive::GetStringDelayValue(int decimals) const {
  return GetStringDelayPartsTime(static_cast<int16_t>(decimals));
}

std::string CSettingArchive::GetChannelTriggerLevelString(int channel) const {
  const CChannel& record = channel == 0 ? m_Channel1 : m_Channel2;
  // The level is kept relative to the trace's position; the shown level is on the screen.
  const int level = record.m_bInvert ? record.m_nPosition - record.m_nTriggerLevel
                                     : record.m_nTriggerLevel + record.m_nPosition;
  std::string text;
  FormatUnitValue(text, record.m_nVoltIndex, level, static_cast<unsigned>(record.m_nProbe), static_cast<int16_t>(channel));
  return text;
}

std::string FormatChannelOffsetText(int channel) {
  const CChannel& record = *GetSettingArchive().ChannelRecord(channel);
  std::string text;
  FormatUnitValue(text, record.m_nVoltIndex, record.m_nPosition, static_cast<unsigned>(record.m_nProbe),
                  static_cast<int16_t>(channel));
  return text;
}
