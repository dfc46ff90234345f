// Texts that the status bar and the overlay read, which the neighbouring subsystems
// format in full.
#include <cstdio>

#include "platform/Debug.h"
#include "settings/SettingArchive.h"

// placeholder: the delay in columns, negated, with the decimals asked for.
std::string CSettingArchive::GetStringDelayValue(int decimals) const {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, -m_dDelay);
  return text;
}

// placeholder: the channel's trigger-level word.
std::string CSettingArchive::GetChannelTriggerLevelString(int channel) const {
  return std::to_string(channel == 0 ? m_Channel1.m_nTriggerLevel : m_Channel2.m_nTriggerLevel);
}

// placeholder: the position in screen codes.
std::string FormatChannelOffsetText(int channel) {
  const CSettingArchive& s = GetSettingArchive();
  return std::to_string(channel == 0 ? s.m_Channel1.m_nPosition : s.m_Channel2.m_nPosition);
}
