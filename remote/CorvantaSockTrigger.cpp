// The trigger and run-control commands: TRIG (sweep, trigger type, noise rejection,
// holdoff), HOLDOFF, one keyword per trigger type (TRIE edge, TRIP glitch, TRIT TV,
// TRIN Nth edge, TRIC CAN, TRIL LIN) and CRIF (run/stop and the triggered flag).
//
// Coded fields travel as their position in a code list of option ids. A set sentence
// checks each coded field against its list; a reply writes the code of the stored id,
// or repeats the code it sent last for a stored id the list lacks.
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "hardware/Hardware.h"
#include "menu/ButtonActionTrigger.h"
#include "menu/MenuManager.h"
#include "platform/Debug.h"
#include "remote/CorvantaSock.h"
#include "remote/CorvantaSockFields.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

using namespace remote_fields;

namespace {

// Stored sources: 1 channel 1, 0 channel 2, 2 external; on the wire 0, 1, 2.
constexpr int kSourceCh2 = 0, kSourceCh1 = 1, kSourceExternal = 2;
constexpr int kSources[] = {kSourceCh1, kSourceCh2, kSourceExternal};
constexpr int kChannelSources[] = {kSourceCh1, kSourceCh2};

constexpr int kSweeps[] = {1157, 1155, 1156};
constexpr int kTypeIds[] = {1103, 1104, 1105, 2002, 1428, 1433};
constexpr int kCouplings[] = {0, 1, 2, 3, 4};
constexpr int kEdgeSlopes[] = {1116, 1117, 1118, 1119};
constexpr int kPolarities[] = {1126, 1127};
constexpr int kQualifiers[] = {1331, 1332, 1333, 1334};
constexpr int kTvStandards[] = {1142, 1144, 1143, 2116};
constexpr int kTvModes[] = {1147, 1148, 1149, 1150, 1151, 1152};
constexpr int kNthSlopes[] = {2007, 2008};
constexpr int kCanSignals[] = {2159, 2160, 2157, 2158, 2161};
constexpr int kCanBauds[] = {2136, 2137, 2138, 2139, 2140, 2141, 2142, 2143, 2144, 2145, 2146};
constexpr int kCanSamplePoints[] = {2148, 2149, 2150, 2151, 2152, 2153, 2154};
constexpr int kCanStandards[] = {1461, 1470};
constexpr int kLinSyncs[] = {1449, 1448, 1447};
constexpr int kLinBauds[] = {1438, 1439, 1440, 1441, 1442, 1443};
constexpr int kLinSamplePoints[] = {1452, 1453, 1454, 1455, 1456, 1457, 1458};
constexpr int kLinStandards[] = {1445, 1446, 1459};

constexpr int32_t kHoldoffMin = 6, kHoldoffMax = 1000000000;
constexpr uint32_t kWidthMin = 9, kWidthMax = 2000000000, kIdleMin = 12, kIdleMax = 2000000000;
constexpr uint32_t kCountMin = 1, kCountMax = 65535;
constexpr int kLineMin = 1, kLineMax = 10000;

// The places of the codes the replies sent last (CCorvantaSock::SettingsReplyMemory).
enum Memory {
  kMemSweep,
  kMemEdgeSource, kMemEdgeSlope,
  kMemGlitchSource, kMemGlitchPolarity, kMemGlitchQualifier,
  kMemTvSource, kMemTvStandard, kMemTvMode,
  kMemNthSource,
  kMemCanSource, kMemCanSignal, kMemCanBaud, kMemCanSamplePoint, kMemCanStandard,
  kMemLinSource, kMemLinSync, kMemLinBaud, kMemLinSamplePoint, kMemLinStandard,
  kMemCount
};
static_assert(kMemCount <= sizeof(CCorvantaSock::SettingsReplyMemory::codes));

CSettingArchive& Settings() { return GetSettingArchive(); }

template <void (CSettingArchive::*Set)(int)>
void Call(CSettingArchive& s, int id) {
  (s.*Set)(id);
}
void StoreEdgeCoupling(CSettingArchive& s, int coupling) {
  s.m_nEdgeCoupling = coupling;
  s.SetHC595(1, 0);
}
void StoreGlitchCoupling(CSettingArchive& s, int coupling) {
  s.m_nGlitchCoupling = coupling;
  s.SetHC595(1, 0);
}

// A coded request field and the setter its option id goes to.
struct SetField {
  size_t at;
  std::span<const int> ids;
  void (*apply)(CSettingArchive&, int id);
};
// A coded reply field: the stored id and where the code sent last is kept.
struct ReplyField {
  size_t at;
  std::span<const int> ids;
  int (*stored)(const CSettingArchive&);
  Memory memory;
};

// A trigger type keyword: its type index, the source codes it takes, its coded fields in
// request order, its level field (0: none) with the clamp and the sign given to an
// external level, and its reply.
struct TypeKeyword {
  int index;
  std::span<const int> sources;
  void (*setSource)(CSettingArchive&, int id);
  std::array<SetField, 4> fields;
  size_t levelAt;
  int levelLimit;
  int externalSign;
  int (*storedSource)(const CSettingArchive&);
  Memory sourceMemory;
  std::array<ReplyField, 4> replies;
};

constexpr TypeKeyword kEdge{
    0, kSources, Call<&CSettingArchive::SetEdgeTriggerSource>,
    {{{14, kCouplings, StoreEdgeCoupling}, {16, kEdgeSlopes, Call<&CSettingArchive::SetEdgeSlope>}}},
    18, 576, -1,
    [](const CSettingArchive& s) { return s.m_nEdgeTriggerSource; }, kMemEdgeSource,
    {{{16, kEdgeSlopes, [](const CSettingArchive& s) { return s.GetEdgeSlope(); }, kMemEdgeSlope}}}};

constexpr TypeKeyword kGlitch{
    1, kSources, Call<&CSettingArchive::SetGlitchTriggerSource>,
    {{{14, kPolarities, Call<&CSettingArchive::SetGlitchTriggerPolarity>},
      {16, kCouplings, StoreGlitchCoupling},
      {18, kQualifiers, Call<&CSettingArchive::SetGlitchTriggerQualifier>}}},
    20, 288, 1,
    [](const CSettingArchive& s) { return int{s.m_nGlitchTriggerSource}; }, kMemGlitchSource,
    {{{14, kPolarities, [](const CSettingArchive& s) { return int{s.m_nGlitchTriggerPolarity}; }, kMemGlitchPolarity},
      {18, kQualifiers, [](const CSettingArchive& s) { return int{s.m_nGlitchTriggerQualifier}; },
       kMemGlitchQualifier}}}};

constexpr TypeKeyword kTv{
    2, kChannelSources, Call<&CSettingArchive::SetTVTriggerSource>,
    {{{14, kTvStandards, Call<&CSettingArchive::SetTVTriggerStandard>},
      {16, kTvModes, Call<&CSettingArchive::SetTVTriggerMode>}}},
    0, 0, 0,
    [](const CSettingArchive& s) { return int{s.m_nTVTriggerSource}; }, kMemTvSource,
    {{{14, kTvStandards, [](const CSettingArchive& s) { return int{s.m_nTVTriggerStandard}; }, kMemTvStandard},
      {16, kTvModes, [](const CSettingArchive& s) { return int{s.GetTVTriggerMode()}; }, kMemTvMode}}}};

constexpr TypeKeyword kNthEdge{
    3, kChannelSources, Call<&CSettingArchive::SetNthEdgeTriggerSource>,
    {{{14, kNthSlopes, Call<&CSettingArchive::SetNthEdgeSlope>}}},
    0, 0, 0,
    [](const CSettingArchive& s) { return int{s.m_nNthEdgeTriggerSource}; }, kMemNthSource,
    {}};

constexpr TypeKeyword kCan{
    4, kSources, Call<&CSettingArchive::SetCANTriggerSource>,
    {{{14, kCanSignals, Call<&CSettingArchive::SetCANSignal>},
      {16, kCanBauds, Call<&CSettingArchive::SetCANMoreBaud>},
      {18, kCanSamplePoints, Call<&CSettingArchive::SetCANMoreSmplPt>},
      {20, kCanStandards, Call<&CSettingArchive::SetCANMoreStandard>}}},
    22, 288, 1,
    [](const CSettingArchive& s) { return int{s.m_nCANTriggerSource}; }, kMemCanSource,
    {{{14, kCanSignals, [](const CSettingArchive& s) { return int{s.m_nCANSignal}; }, kMemCanSignal},
      {16, kCanBauds, [](const CSettingArchive& s) { return int{s.m_nCANBaud}; }, kMemCanBaud},
      {18, kCanSamplePoints, [](const CSettingArchive& s) { return int{s.m_nCANSamplePoint}; }, kMemCanSamplePoint},
      {20, kCanStandards, [](const CSettingArchive& s) { return int{s.m_nCANStandard}; }, kMemCanStandard}}}};

constexpr TypeKeyword kLin{
    5, kSources, Call<&CSettingArchive::SetLINTriggerSource>,
    {{{14, kLinSyncs, Call<&CSettingArchive::SetLINSync>},
      {16, kLinBauds, Call<&CSettingArchive::SetLINMoreBaud>},
      {18, kLinSamplePoints, Call<&CSettingArchive::SetLINMoreSmplPt>},
      {20, kLinStandards, Call<&CSettingArchive::SetLINMoreStandard>}}},
    22, 288, 1,
    [](const CSettingArchive& s) { return int{s.m_nLINTriggerSource}; }, kMemLinSource,
    {{{14, kLinSyncs, [](const CSettingArchive& s) { return int{s.m_nLINSync}; }, kMemLinSync},
      {16, kLinBauds, [](const CSettingArchive& s) { return int{s.m_nLINBaud}; }, kMemLinBaud},
      {18, kLinSamplePoints, [](const CSettingArchive& s) { return int{s.m_nLINSamplePoint}; }, kMemLinSamplePoint},
      {20, kLinStandards, [](const CSettingArchive& s) { return int{s.m_nLINStandard}; }, kMemLinStandard}}}};

// Opens the Trigger menu and presses the soft key now at `softKey` (0 = F1).
void OpenTriggerMenu(int softKey) {
  CMenuManager& menus = GetMenuManager();
  menus.PressButton(menus.GetPage(MenuPage::TriggerSettings), 0);
  menus.PressButton(menus.m_pScopeButton[softKey], 0);
}

void RefreshAfterSet() {
  GetMenuManager().RedrawSoftKeyBar();
  GetScopeView().UpdateStatusBar();
  Settings().RefreshHardware();
}

// Applies the coded field at its place: its option id through its setter, or the
// exception line for a code outside its list.
void ApplyField(const SetField& field, const char* req) {
  if (const auto id = IdOf(field.ids, Byte(req, field.at)))
    field.apply(Settings(), *id);
  else
    LOG_EXCEPTION("RecvPacket");
}

// The level of a type keyword by the request's source code: relative to the channel's
// position for a channel, the external level (with the keyword's sign) for code 2.
void ApplyLevel(const TypeKeyword& keyword, const char* req) {
  CSettingArchive& s = Settings();
  const int level = std::clamp(Signed(req, keyword.levelAt, 6), -keyword.levelLimit, keyword.levelLimit);
  switch (Byte(req, 12)) {
    case 0: s.SetTriggerLevelHw(0, level - s.m_Channel1.m_nPosition); break;
    case 1: s.SetTriggerLevelHw(1, level - s.m_Channel2.m_nPosition); break;
    case 2: s.SetTriggerLevelPosition(keyword.externalSign * level); break;
    default: break;
  }
}

// The common steps and the coded fields of a type keyword's set sentence.
void ApplyTypeKeyword(const TypeKeyword& keyword, const char* req) {
  CSettingArchive& s = Settings();
  s.m_nTriggerType = kTypeIds[keyword.index];
  s.SetTriggerSetting(keyword.index);
  if (const auto source = IdOf(keyword.sources, Byte(req, 12))) {
    keyword.setSource(s, *source);
    if (*source == kSourceExternal) GetHardware().NotifySettingChanged();
  } else {
    LOG_EXCEPTION("RecvPacket");
  }
  for (const SetField& field : keyword.fields)
    if (field.at) ApplyField(field, req);
  if (keyword.levelAt) ApplyLevel(keyword, req);
}

void FinishTypeKeyword() {
  RefreshAfterSet();
  OpenTriggerMenu(0);
}

// A trigger level as the type replies report it: the absolute level on the screen and
// its text by the stored source; nullopt (logged) for a source outside 0..2.
struct ReportedLevel {
  int32_t level;
  std::string text;
};
std::optional<ReportedLevel> LevelOfSource(int source) {
  const CSettingArchive& s = Settings();
  std::string text;
  switch (source) {
    case kSourceExternal: return ReportedLevel{-s.m_nTriggerLevelPosition, s.GetTriggerLevelString(text)};
    case kSourceCh1:
      return ReportedLevel{s.m_Channel1.m_nTriggerLevel + s.m_Channel1.m_nPosition, s.GetChannelOffsetString(text, 0)};
    case kSourceCh2:
      return ReportedLevel{s.m_Channel2.m_nTriggerLevel + s.m_Channel2.m_nPosition, s.GetChannelOffsetString(text, 1)};
    default: LOG_EXCEPTION("RecvPacket"); return std::nullopt;
  }
}

// ===== Reply coding

// The code of the stored id, kept for the next reply; the code kept when the list lacks it.
int ReplyCode(CCorvantaSock::SettingsReplyMemory& memory, Memory place, std::span<const int> ids, int id) {
  if (const auto code = CodeOf(ids, id)) memory.codes[place] = static_cast<uint8_t>(*code);
  return memory.codes[place];
}

// The source and coded fields of a type keyword's reply; the template is the caller's.
void PutTypeFields(CCorvantaSock::SettingsReplyMemory& memory, const TypeKeyword& keyword, TemplateReply& reply) {
  const CSettingArchive& s = Settings();
  reply.Put(12, ReplyCode(memory, keyword.sourceMemory, kSources, keyword.storedSource(s)));
  for (const ReplyField& field : keyword.replies)
    if (field.at) reply.Put(field.at, ReplyCode(memory, field.memory, field.ids, field.stored(s)));
}

// The level (signed, 6 bytes at levelAt) and, from textAt, its text; returns the length
// of the reply: behind the text's separator, or textAt without a text.
size_t PutLevel(const TypeKeyword& keyword, TemplateReply& reply, size_t levelAt, size_t textAt, bool negate) {
  const auto level = LevelOfSource(keyword.storedSource(Settings()));
  CCorvantaSock::PutSigned5(level ? (negate ? -level->level : level->level) : 0, reply.At(levelAt));
  return level ? reply.Text(textAt, level->text) + 1 : textAt;
}

}  // namespace

// ===== TRIG and HOLDOFF

void CCorvantaSock::SetTrig(const char* req) {
  CSettingArchive& s = Settings();
  if (const auto sweep = IdOf(kSweeps, Byte(req, 12)))
    s.SetTriggerMode(*sweep);
  else
    LOG_EXCEPTION("RecvPacket");
  if (const int index = Byte(req, 14); index >= 0 && index < static_cast<int>(std::size(kTypeIds))) {
    s.m_nTriggerType = kTypeIds[index];
    s.SetTriggerSetting(index);
    ReapplyTriggerTypeSettings(index);
  } else {
    LOG_EXCEPTION("RecvPacket");
  }
  OpenTriggerMenu(0);
  if (const int noise = Byte(req, 16); noise == 0 || noise == 1) {
    s.m_bNoiseRejection = noise;
    s.SetHC595(1, 0);
  }
  s.m_nHoldoff = std::clamp(Signed(req, 18, 10), kHoldoffMin, kHoldoffMax);
  RefreshAfterSet();
}

void CCorvantaSock::ReplyTrig(const char*) {
  const CSettingArchive& s = Settings();
  TemplateReply reply("$XQVRR,TRIG,?,?,?,??????????,;;;;;;;;;;;;");
  reply.Put(12, ReplyCode(m_settingsMemory, kMemSweep, kSweeps, s.GetTriggerMode()));
  reply.Put(14, s.GetTriggerSetting());
  reply.Put(16, s.m_bNoiseRejection);
  PutDec10(static_cast<uint32_t>(s.m_nHoldoff), reply.At(18));
  reply.Send(*this, reply.Text(29, s.GetStringHoldoff()) + 1);
}

void CCorvantaSock::SetHoldoff(const char* req) {
  Settings().m_nHoldoff = std::clamp(Signed(req, 16, 10), kHoldoffMin, kHoldoffMax);
  OpenTriggerMenu(2);
  RefreshAfterSet();
}

void CCorvantaSock::ReplyHoldoff(const char*) {
  const CSettingArchive& s = Settings();
  TemplateReply reply("$XQVRR,HOLDOFF,??????????,;;;;;;;;;;;;");
  PutDec10(static_cast<uint32_t>(s.m_nHoldoff), reply.At(16));
  reply.Send(*this, reply.Text(27, s.GetStringHoldoff()) + 1);
}

// ===== Trigger types

void CCorvantaSock::SetTrie(const char* req) {
  ApplyTypeKeyword(kEdge, req);
  FinishTypeKeyword();
}

void CCorvantaSock::ReplyTrie(const char*) {
  const CSettingArchive& s = Settings();
  TemplateReply reply("$XQVRR,TRIE,?,?,?,??????,;;;;;;;;;;;");
  PutTypeFields(m_settingsMemory, kEdge, reply);
  reply.Put(14, s.m_nEdgeCoupling);
  const int source = s.GetTriggerSource();
  const bool negate = (source == kSourceCh1 && s.m_Channel1.m_bInvert) || (source == kSourceCh2 && s.m_Channel2.m_bInvert);
  reply.Send(*this, PutLevel(kEdge, reply, 18, 25, negate));
}

void CCorvantaSock::SetTrip(const char* req) {
  CSettingArchive& s = Settings();
  ApplyTypeKeyword(kGlitch, req);
  s.SetGlitchTriggerQualifierMin(std::clamp(Unsigned(req, 27, 10), kWidthMin, kWidthMax));
  s.SetGlitchTriggerQualifierMax(std::clamp(Unsigned(req, 38, 10), kWidthMin, kWidthMax));
  FinishTypeKeyword();
}

void CCorvantaSock::ReplyTrip(const char*) {
  const CSettingArchive& s = Settings();
  TemplateReply reply("$XQVRR,TRIP,?,?,?,?,??????,??????????,??????????,;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;");
  PutTypeFields(m_settingsMemory, kGlitch, reply);
  reply.Put(16, s.m_nGlitchCoupling);
  PutDec10(static_cast<uint32_t>(s.GetGlitchTriggerQualifierMin()), reply.At(27));
  PutDec10(static_cast<uint32_t>(s.GetGlitchTriggerQualifierMax()), reply.At(38));
  size_t at = PutLevel(kGlitch, reply, 20, 49, false);
  if (at > 49) reply.Put(at - 1, ',');
  at = reply.Text(at, s.GetStringGlitchTriggerQualifierMin());
  reply.Put(at++, ',');
  at = reply.Text(at, s.GetStringGlitchTriggerQualifierMax());
  reply.Put(at++, ';');
  reply.Send(*this, at);
}

void CCorvantaSock::SetTrit(const char* req) {
  ApplyTypeKeyword(kTv, req);
  Settings().SetTVTriggerCustomLine(std::clamp(Signed(req, 18, 5), kLineMin, kLineMax));
  FinishTypeKeyword();
}

void CCorvantaSock::ReplyTrit(const char*) {
  TemplateReply reply("$XQVRR,TRIT,?,?,?,?????;");
  PutTypeFields(m_settingsMemory, kTv, reply);
  PutDec5(Settings().GetTVTriggerCustomLine(), reply.At(18));
  reply.Send(*this, 24);
}

void CCorvantaSock::SetTrin(const char* req) {
  CSettingArchive& s = Settings();
  ApplyTypeKeyword(kNthEdge, req);
  s.SetNthEdgeIdleTime(std::clamp(Unsigned(req, 16, 10), kIdleMin, kIdleMax));
  s.SetNthEdgeCount(static_cast<int>(std::clamp(Unsigned(req, 27, 5), kCountMin, kCountMax)));
  FinishTypeKeyword();
}

void CCorvantaSock::ReplyTrin(const char*) {
  const CSettingArchive& s = Settings();
  TemplateReply reply("$XQVRR,TRIN,?,?,??????????,?????,;;;;;;;;;;;;;;;;");
  PutTypeFields(m_settingsMemory, kNthEdge, reply);
  reply.Put(14, s.m_nNthEdgeSlope == kNthSlopes[0] ? 0 : 1);
  PutDec10(static_cast<uint32_t>(s.m_nNthEdgeIdleTime), reply.At(16));
  PutDec5(s.m_nNthEdgeCount, reply.At(27));
  reply.Send(*this, reply.Text(33, s.GetStringNthEdgeIdleTime()) + 1);
}

void CCorvantaSock::SetTric(const char* req) {
  ApplyTypeKeyword(kCan, req);
  FinishTypeKeyword();
}

void CCorvantaSock::ReplyTric(const char*) {
  TemplateReply reply("$XQVRR,TRIC,?,?,?,?,?,??????,;;;;;;;;;;;");
  PutTypeFields(m_settingsMemory, kCan, reply);
  reply.Send(*this, PutLevel(kCan, reply, 22, 29, false));
}

void CCorvantaSock::SetTril(const char* req) {
  ApplyTypeKeyword(kLin, req);
  FinishTypeKeyword();
}

void CCorvantaSock::ReplyTril(const char*) {
  TemplateReply reply("$XQVRR,TRIL,?,?,?,?,?,??????,;;;;;;;;;;;");
  PutTypeFields(m_settingsMemory, kLin, reply);
  reply.Send(*this, PutLevel(kLin, reply, 22, 29, false));
}

// ===== Run control

void CCorvantaSock::SetCrif(const char* req) { Settings().SetRunStop(req[12] == 0 ? 1 : 0); }

void CCorvantaSock::ReplyCrif(const char*) {
  TemplateReply reply("$XQVRR,CRIF,?,?;");
  reply.Put(12, Settings().m_bRunning ? 0 : 1);
  reply.Put(14, GetHardware().GetTriggeredFlag() ? 1 : 0);
  reply.Send(*this, 16);
}
