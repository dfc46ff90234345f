// The channel and front-end commands: IFCH (a channel's vertical settings) and 8370 (the
// gain code of the channel's amplifier at its present range).
#include <algorithm>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "platform/Debug.h"
#include "remote/CorvantaSock.h"
#include "remote/CorvantaSockFields.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

using namespace remote_fields;

namespace {

// Volts/div wire bytes 10..23 stand for the ranges 13..0.
constexpr int kVoltWireSum = 23, kVoltWireLow = 10;
// The position in this list is the wire code, read both ways through IdOf and CodeOf: code 2 sets
// factor 100. Reordering the list would change the protocol.
constexpr int kProbeFactors[] = {1, 10, 100, 1000};

// Request byte 12: 0 channel 1, any other value channel 2.
int ChannelOf(const char* req) { return req[12] == 0 ? 0 : 1; }

}  // namespace

// Each field is checked on its own, so a bad one is logged and keeps its old setting while the
// others still apply. The dispatcher runs ReplyIfch on the same request afterwards, which then
// reports the values as stored.
void CCorvantaSock::SetIfch(const char* req) {
  CSettingArchive& s = GetSettingArchive();
  const int channel = ChannelOf(req);
  CChannel& record = *s.ChannelRecord(channel);
  if (const auto shown = OnOff(req, 14))
    s.SetChannelShow(channel, *shown);
  else
    LOG_EXCEPTION("RecvPacket");
  if (const int wire = Byte(req, 16); wire >= kVoltWireLow && wire <= kVoltWireSum) {
    // Wire byte 15 gives range 8, for example.
    s.SetVoltDivisionHw(channel, kVoltWireSum - wire, 0);
    // The channel's key index has to follow the range set here, or the two would disagree.
    CScopeView& view = GetScopeView();
    (channel == 0 ? view.m_nKeyCh1VoltDivIndex : view.m_nKeyCh2VoltDivIndex) = kVoltWireSum - wire;
  } else {
    LOG_EXCEPTION("RecvPacket");
  }
  if (const int coupling = Byte(req, 18); coupling == 0 || coupling == 1) {
    record.m_nCoupling = 1 - coupling;
    s.SetHC595(1, 0);
  } else {
    LOG_EXCEPTION("RecvPacket");
  }
  if (const auto probe = IdOf(kProbeFactors, Byte(req, 20)))
    s.SetChannelProbeValue(channel, *probe);
  else
    LOG_EXCEPTION("RecvPacket");
  if (const int inverted = Byte(req, 22); inverted == 0 || inverted == 1)
    record.m_bInvert = inverted;
  else
    LOG_EXCEPTION("RecvPacket");
  if (const int bandwidth = Byte(req, 24); bandwidth >= 0 && bandwidth <= 2) {
    record.m_nBandwidth = bandwidth;
    s.SetHC595(1, 0);
  } else {
    LOG_EXCEPTION("RecvPacket");
  }
  // The position gets no range check here; a field without digits reads as 0.
  s.SetChannelPosition(channel, Signed(req, 26, 6), 1);
  GetMenuManager().RedrawSoftKeyBar();
  GetScopeView().UpdateStatusBar();
  s.RefreshHardware();
}

void CCorvantaSock::ReplyIfch(const char* req) {
  const CSettingArchive& s = GetSettingArchive();
  const CChannel& record = *s.ChannelRecord(ChannelOf(req));
  TemplateReply reply("$XQVRR,IFCH,?,?,?,?,?,?,?,??????,;;;;;;;;;;;");
  reply.Put(12, req[12]);
  reply.Put(14, record.m_bShow);
  reply.Put(16, kVoltWireSum - record.m_nVoltIndex);
  reply.Put(18, 1 - record.m_nCoupling);
  // Factor 100 goes out as code 2; a factor outside the list goes out as its own low byte.
  reply.Put(20, CodeOf(kProbeFactors, record.m_nProbe).value_or(record.m_nProbe));
  reply.Put(22, record.m_bInvert ? 0 : 1);
  reply.Put(24, record.m_nBandwidth);
  PutSigned5(record.m_nPosition, reply.At(26));
  // The offset text starts at byte 33 and may outgrow the template; the extra byte sent is the
  // closing semicolon.
  const size_t end = reply.Text(33, FormatChannelOffsetText(ChannelOf(req)));
  reply.Send(*this, end + 1);
}

void CCorvantaSock::Set8370(const char* req) {
  CSettingArchive& s = GetSettingArchive();
  const int channel = ChannelOf(req);
  CChannel& record = *s.ChannelRecord(channel);
  // Out-of-range numbers are clamped, not refused: 300 becomes 255 and -5 becomes 0.
  const auto code = static_cast<uint8_t>(std::clamp(Signed(req, 14, 6), 0, 255));
  record.SetGainCode(record.m_nVoltIndex, code);
  // The amplifier gets the code read back from the record, not the request's number, and Reply8370
  // reports that same active code.
  const uint8_t active = record.GetActiveGainCode(record.m_nVoltIndex);
  if (channel == 0)
    GetHardware().SetCh1AD8370Raw(active);
  else
    GetHardware().SetCh2AD8370Raw(active);
  GetMenuManager().RedrawSoftKeyBar();
}

void CCorvantaSock::Reply8370(const char* req) {
  const CChannel& record = *GetSettingArchive().ChannelRecord(ChannelOf(req));
  TemplateReply reply("$XQVRR,8370,?,??????,;;;;;;;;;;;");
  reply.Put(12, req[12]);
  PutSigned5(record.GetActiveGainCode(record.m_nVoltIndex), reply.At(14));
  reply.Send(*this, 20);
}
