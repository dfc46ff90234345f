// The horizontal, acquisition and measurement commands: TIME (time base and delay),
// ACQU (acquisition type and average count), MEAS (one readout and its text), FMEA (the
// texts of every standard measurement of both channels) and TEMP (temperatures).
#include <mutex>

#include "hardware/Hardware.h"
#include "measure/Measurement.h"
#include "menu/MenuManager.h"
#include "platform/Debug.h"
#include "remote/CorvantaSock.h"
#include "remote/CorvantaSockFields.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

using namespace remote_fields;

namespace {

constexpr int kTimeBaseWireOffset = 10, kTimeBaseCount = 32;
constexpr int kTypeAverage = 4;
constexpr int kAverageCodes = 13;  // 2 .. 8192
constexpr int kMeasureIndexLast = 30, kResultTableSize = 33, kStandardResults = 26;

CSettingArchive& Settings() { return GetSettingArchive(); }

// Every measurement of the present record for the channel code (1 channel 1, 2 channel
// 2, 3 both).
void Measure(int channels) { GetHardware().MeasureShownTraces(channels); }

// The text of a result index of channel 1 (source 0) or channel 2; empty outside the table.
std::string ResultText(int source, int index) {
  if (index < 0 || index >= kResultTableSize) return {};
  CScopeView& view = GetScopeView();
  std::lock_guard lock(view.m_csResults);
  return view.ResultTable(source == 0 ? 0 : 1).Text(index);
}

}  // namespace

void CCorvantaSock::SetTime(const char* req) {
  CSettingArchive& s = Settings();
  CScopeView& view = GetScopeView();
  // The time base and the delay are one change: no record is taken between them.
  CHardware::SettingChange change(GetHardware());
  if (const int index = Byte(req, 12) - kTimeBaseWireOffset; index >= 0 && index < kTimeBaseCount) {
    // As the time/div key sets it: the traces and an average start anew.
    view.SetTimeBaseFromPort(index);
  } else {
    LOG_EXCEPTION("RecvPacket");
  }
  s.SetDelayTouched(-static_cast<double>(Signed(req, 14, 6)));
  s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.GetDelay());
  view.UpdateStatusBar();
  s.RefreshHardware();
}

void CCorvantaSock::ReplyTime(const char*) {
  const CSettingArchive& s = Settings();
  TemplateReply reply("$XQVRR,TIME,?,??????,;;;;;;;;;;;");
  reply.Put(12, s.m_nTimeBaseIndex + kTimeBaseWireOffset);
  PutSigned5(static_cast<int32_t>(-s.GetDelay()), reply.At(14));
  reply.Send(*this, reply.Text(21, s.GetTimeOffsetString(2)) + 1);
}

void CCorvantaSock::SetAcqu(const char* req) {
  CSettingArchive& s = Settings();
  if (const int type = Byte(req, 12); type >= 0 && type <= kTypeAverage) {
    s.m_nAcquireType = static_cast<int16_t>(type);
    // The record's points go with the type, as the Acquire menu's keys set them: High
    // resolution kept at 1,200 points drew a tenth of its record in steps ten columns wide
    // and read their edges as a frequency.
    s.m_nRecordLength = RecordLengthOfType(type);
  } else {
    LOG_EXCEPTION("RecvPacket");
  }
  s.m_bClearRequest = 1;
  if (const int code = Byte(req, 14); code >= 0 && code < kAverageCodes)
    s.m_nAverageCount = static_cast<int16_t>(2 << code);
  else
    LOG_EXCEPTION("RecvPacket");
  s.m_bRedrawRequest = 1;
  GetMenuManager().RedrawSoftKeyBar();
  s.RefreshHardware();
}

void CCorvantaSock::ReplyAcqu(const char*) {
  const CSettingArchive& s = Settings();
  TemplateReply reply("$XQVRR,ACQU,?,?;");
  reply.Put(12, s.m_nAcquireType);
  int code = 0;
  while (code < kAverageCodes && (2 << code) != s.m_nAverageCount) ++code;
  if (code == kAverageCodes) {
    LOG_EXCEPTION("RecvPacket");
    code = 0;
  }
  reply.Put(14, code);
  reply.Send(*this, 16);
  CMenuManager& menus = GetMenuManager();
  menus.PressButton(menus.GetPage(MenuPage::Acquire), 0);
}

void CCorvantaSock::SetMeas(const char* req) {
  CSettingArchive& s = Settings();
  CMenuManager& menus = GetMenuManager();
  menus.PressButton(menus.GetPage(MenuPage::Measure), 0);
  const int source = Byte(req, 14);
  if (source == 0 || source == 1)
    s.SetMeasureSource(source);
  else
    LOG_EXCEPTION("RecvPacket");
  if (const int index = Byte(req, 12); index >= 0 && index <= kMeasureIndexLast)
    m_settingsMemory.measureIndex = index;
  else
    LOG_EXCEPTION("RecvPacket");
  // Without a valid index on this server yet there is no readout to place.
  if (m_settingsMemory.measureIndex >= 0)
    GetScopeView().CreateMeasureReadout(source == 0 ? 0 : 1, static_cast<int16_t>(s.m_nMeasureSource2),
                                        m_settingsMemory.measureIndex, 0);
  const bool ch1 = s.m_Channel1.m_bShow != 0, ch2 = s.m_Channel2.m_bShow != 0;
  Measure(ch1 == ch2 ? 3 : ch1 ? 1 : 2);
}

void CCorvantaSock::ReplyMeas(const char* req) {
  TemplateReply reply("$XQVRR,MEAS,?,?,;;;;;;;;;;;;;;;;");
  reply.Put(12, req[12]);
  reply.Put(14, req[14]);
  if (Byte(req, 12) < 0 || Byte(req, 12) >= kResultTableSize) LOG_EXCEPTION("RecvPacket");
  reply.Send(*this, reply.Text(16, ResultText(req[14] == 0 ? 0 : 1, Byte(req, 12))) + 1);
  GetScopeView().UpdateStatusBar();
}

void CCorvantaSock::ReplyFmea(const char*) {
  std::string reply = "$XQVRR,FMEA,";
  {
    // Measured and read under the trace lock: no pass of the sampling thread measures
    // another record between, so every text is of the record the screen draws.
    std::lock_guard lock(g_csHardware);
    Measure(3);
    for (int source = 0; source < 2; ++source)
      for (int index = 1; index <= kStandardResults; ++index) reply += ToReplyText(ResultText(source, index)) + ",";
  }
  reply.back() = ';';
  SendAll(reply.data(), static_cast<int32_t>(reply.size()));
}

void CCorvantaSock::SetTemp(const char* req) {
  if (const auto on = OnOff(req, 12))
    GetHardware().SetShowTemperature(*on);
  else
    LOG_EXCEPTION("RecvPacket");
}

void CCorvantaSock::ReplyTemp(const char*) {
  const CHardware& hw = GetHardware();
  TemplateReply reply("$XQVRR,TEMP,???,???.??;");
  PutDec3(hw.GetBoardTemperature(), reply.At(12));
  PutDec3(hw.GetAdcTemperature(), reply.At(16));
  PutDec2(hw.GetAdcTemperatureFraction(), reply.At(20));
  reply.Send(*this, 23);
}
