// The production calibration commands (keyword at byte 0): the ADC fine gain stepped by
// hand (ADCS), the user self-calibration started and its result words read (SELF, SELQ,
// SELP), the flatness measurement switched and read (FLAS, FLAT), and the
// non-interleaved trigger calibration file created (FILE).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/HardwareOverlay.h"
#include "hardware/Hardware.h"
#include "menu/CalibrationSetup.h"
#include "menu/MenuManager.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "remote/CorvantaSock.h"
#include "remote/CorvantaSockCalFiles.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

constexpr size_t kChannelAt = 5, kDirectionAt = 7, kStepAt = 9;
constexpr size_t kFlatReplyBytes = 26;
// The only file FILE empties: the name never comes from the request.
constexpr const char* kNonInterTrigCal = "\\Nand Flash\\NonInterTrigCal.txt";

CSettingArchive& Settings() { return GetSettingArchive(); }

int Field(const char* req, size_t at) { return static_cast<signed char>(req[at]); }

// "SELQ," or "SELP," with the low byte of a word.
void SendWordReply(CCorvantaSock& server, const char* keyword, int32_t word) {
  char reply[6];
  std::memcpy(reply, keyword, 4);
  reply[4] = ',';
  reply[5] = static_cast<char>(word & 0xFF);
  server.SendAll(reply, sizeof reply);
}

}  // namespace

void CCorvantaSock::CommandAdcs(const char* req) {
  CSettingArchive& s = Settings();
  cal_setup::SetCalFileAttributes(platform::FILE_ATTRIBUTE_NORMAL);
  const int channel = Field(req, kChannelAt);
  if (channel == 0 || channel == 1) {
    CChannel& record = *s.ChannelRecord(channel);
    const int range = ClampRange(record.m_nVoltIndex);
    const int direction = Field(req, kDirectionAt);
    const int step = Field(req, kStepAt);
    const int fine = record.GetActiveFineGain(range);
    const int total = direction == 0 ? fine + step : direction == 1 ? fine - step : 0;
    const int value = std::clamp(total, 1, 254);
    platform::DebugPrintf(channel == 0 ? "ADCS ch1 : %d total %d change %d IncDec %d int %d\r\n"
                                       : "ADCS ch2 : %d total %d change %d IncDec %d int %d\r\n",
                          fine, total, step, direction, IsInterleavingActive() ? 1 : 0);
    record.SetActiveFineGain(range, static_cast<uint8_t>(value));
    s.SetChannelGainFineHw(channel, record.GetActiveFineGain(range));
  }
  GetMenuManager().RedrawSoftKeyBar();
  GetScopeView().UpdateStatusBar();
  s.SaveEnv(kSettingsFilePath);
  remote_cal::RefreshCalBackups();
  cal_setup::SetCalFileAttributes(platform::FILE_ATTRIBUTE_READONLY);
}

void CCorvantaSock::CommandSelf(const char*) {
  CSettingArchive& s = Settings();
  if (!s.m_bRunning) s.SetRunStop(1);
  s.m_bCheckResultChanged = 0;  // the done word
  s.m_Reserved68 = 0;           // the pass word
  remote_cal::DeleteSelfCalResult("CCorvantaSock::CommandSelf");
  cal_setup::SetCalTableAttributes(platform::FILE_ATTRIBUTE_NORMAL);
  // The remote command latches the relays only when a latch changed.
  cal_setup::PrepareSelfCalibrationInputs(cal_setup::Latch::OnChange);
  s.SetChannelPosition(0, 0, 1);
  s.SetDelay(0.0);
  cal_setup::SweepAuto();
  cal_setup::ClearTimeCheck();
  cal_setup::StartSelfCalibrationPasses();
  cal_setup::ShowSelfCalibrationProgress();
}

void CCorvantaSock::CommandSelq(const char*) { SendWordReply(*this, "SELQ", Settings().m_bCheckResultChanged); }

void CCorvantaSock::CommandSelp(const char*) { SendWordReply(*this, "SELP", Settings().m_Reserved68); }

void CCorvantaSock::CommandFlat(const char* req) {
  // Room for any two floats: only the first 26 characters are sent.
  char text[128] = {};
  const int channel = Field(req, kChannelAt);
  const CHardwareOverlay& graph = GetHardware().m_Overlay;
  if (channel == 0) {
    std::snprintf(text, sizeof text, "MAX %f, MIN %f", static_cast<double>(graph.m_fFlatMaxCh1),
                  static_cast<double>(graph.m_fFlatMinCh1));
  } else if (channel == 1) {
    std::snprintf(text, sizeof text, "MAX %f, MIN %f", static_cast<double>(graph.m_fFlatMaxCh2),
                  static_cast<double>(graph.m_fFlatMinCh2));
  }
  SendAll(text, kFlatReplyBytes);
}

void CCorvantaSock::CommandFlas(const char* req) {
  const int on = Field(req, kChannelAt);
  if (on != 0 && on != 1) return;
  Settings().m_bDcTuning = on;
  GetMenuManager().RedrawSoftKeyBar();
}

void CCorvantaSock::CommandFile(const char*) {
  const bool created = platform::ReplaceFileBytes(kNonInterTrigCal, "") == platform::FileResult::Ok;
  const char reply[6] = {'F', 'I', 'L', 'E', ',', static_cast<char>(created ? 1 : 0)};
  SendAll(reply, sizeof reply);
}
