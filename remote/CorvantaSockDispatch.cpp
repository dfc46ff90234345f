// The dispatcher: bare commands at byte 0, set and query sentences, then the reply stage.
// The tables keep the order in which the keywords are tested; the first match wins.
#include <algorithm>
#include <cstring>

#include "hardware/Hardware.h"
#include "remote/CorvantaSock.h"

namespace {

struct Keyword {
  const char* text;
  uint8_t position;  // first compared byte
  uint8_t length;    // compared bytes (case matters)
  CCorvantaSock::Handler handler;
};

using S = CCorvantaSock;

constexpr char kSetHeader[] = "$XQVRS";
constexpr char kQueryHeader[] = "$XQVRQ";
constexpr uint8_t kKeywordAt = 7;

// Bare commands, keyword at byte 0. "CALC" before "CAL".
constexpr Keyword kCommands[] = {
    {"CONF", 0, 4, &S::CommandConf},  {"STAT?", 0, 5, &S::CommandStat}, {"CALC", 0, 4, &S::CommandCalc},
    {"CAL", 0, 3, &S::CommandCal},    {"SYSS", 0, 4, &S::CommandSyss},  {"SYSQ", 0, 4, &S::CommandSysq},
    {"MODL", 0, 4, &S::CommandModl},  {"PROS", 0, 4, &S::CommandPros},  {"PROQ", 0, 4, &S::CommandProq},
    {"DATS", 0, 4, &S::CommandDats},  {"DATQ", 0, 4, &S::CommandDatq},  {"ADCS", 0, 4, &S::CommandAdcs},
    {"SELF", 0, 4, &S::CommandSelf},  {"SELQ", 0, 4, &S::CommandSelq},  {"SELP", 0, 4, &S::CommandSelp},
    {"FLAT", 0, 4, &S::CommandFlat},  {"FLAS", 0, 4, &S::CommandFlas},  {"FILE", 0, 4, &S::CommandFile},
};

// Set sentences, keyword at byte 7.
constexpr Keyword kSetKeywords[] = {
    {"IFCH", kKeywordAt, 4, &S::SetIfch}, {"FWST", kKeywordAt, 4, &S::SetFwst},
    {"FWUP", kKeywordAt, 4, &S::SetFwup}, {"FWND", kKeywordAt, 4, &S::SetFwnd},
    {"FWCC", kKeywordAt, 4, &S::SetFwcc}, {"LSST", kKeywordAt, 4, &S::SetLsst},
    {"LSUP", kKeywordAt, 4, &S::SetLsup}, {"LSND", kKeywordAt, 4, &S::SetLsnd},
    {"SVST", kKeywordAt, 4, &S::SetSvst}, {"8370", kKeywordAt, 4, &S::Set8370},
    {"MEAS", kKeywordAt, 4, &S::SetMeas}, {"TIME", kKeywordAt, 4, &S::SetTime},
    {"TEMP", kKeywordAt, 4, &S::SetTemp}, {"ACQU", kKeywordAt, 4, &S::SetAcqu},
    {"CALS", kKeywordAt, 4, &S::SetCals}, {"CALI", kKeywordAt, 4, &S::SetCali},
    {"TRIG", kKeywordAt, 4, &S::SetTrig}, {"HOLDOFF", kKeywordAt, 7, &S::SetHoldoff},
    {"TRIE", kKeywordAt, 4, &S::SetTrie}, {"TRIP", kKeywordAt, 4, &S::SetTrip},
    {"TRIT", kKeywordAt, 4, &S::SetTrit}, {"TRIN", kKeywordAt, 4, &S::SetTrin},
    {"TRIC", kKeywordAt, 4, &S::SetTric}, {"TRIL", kKeywordAt, 4, &S::SetTril},
    {"CRIF", kKeywordAt, 4, &S::SetCrif}, {"KEYS", kKeywordAt, 4, &S::SetKeys},
};

// Query sentences answered before the reply stage.
constexpr Keyword kQueryKeywords[] = {
    {"CALI", kKeywordAt, 4, &S::QueryCali},
};

// The reply stage, keyword at byte 7 whatever the header.
constexpr Keyword kReplies[] = {
    {"IFCH", kKeywordAt, 4, &S::ReplyIfch}, {"FWST", kKeywordAt, 4, &S::ReplyFwst},
    {"FWUP", kKeywordAt, 4, &S::ReplyFwup}, {"FWND", kKeywordAt, 4, &S::ReplyFwnd},
    {"FWCC", kKeywordAt, 4, &S::ReplyFwcc}, {"LSST", kKeywordAt, 4, &S::ReplyLsst},
    {"LSUP", kKeywordAt, 4, &S::ReplyLsup}, {"LSND", kKeywordAt, 4, &S::ReplyLsnd},
    {"RDVR", kKeywordAt, 4, &S::ReplyRdvr}, {"SVST", kKeywordAt, 4, &S::ReplySvst},
    {"SVDN", kKeywordAt, 4, &S::ReplySvdn}, {"8370", kKeywordAt, 4, &S::Reply8370},
    {"MEAS", kKeywordAt, 4, &S::ReplyMeas}, {"TEMP", kKeywordAt, 4, &S::ReplyTemp},
    {"TIME", kKeywordAt, 4, &S::ReplyTime}, {"ACQU", kKeywordAt, 4, &S::ReplyAcqu},
    {"CALS", kKeywordAt, 4, &S::ReplyCals}, {"CALI", kKeywordAt, 4, &S::ReplyCali},
    {"TRIG", kKeywordAt, 4, &S::ReplyTrig}, {"HOLDOFF", kKeywordAt, 7, &S::ReplyHoldoff},
    {"TRIE", kKeywordAt, 4, &S::ReplyTrie}, {"TRIP", kKeywordAt, 4, &S::ReplyTrip},
    {"TRIT", kKeywordAt, 4, &S::ReplyTrit}, {"TRIN", kKeywordAt, 4, &S::ReplyTrin},
    {"TRIC", kKeywordAt, 4, &S::ReplyTric}, {"TRIL", kKeywordAt, 4, &S::ReplyTril},
    {"RESC", kKeywordAt, 4, &S::ReplyResc}, {"WAVE", kKeywordAt, 4, &S::ReplyWave},
    {"WAV2", kKeywordAt, 4, &S::ReplyWav2}, {"KEYS", kKeywordAt, 4, &S::ReplyKeys},
    {"CRIF", kKeywordAt, 4, &S::ReplyCrif}, {"STAT", kKeywordAt, 4, &S::ReplyStat},
    {"FMEA", kKeywordAt, 4, &S::ReplyFmea},
};

bool Matches(const char* req, const char* text, uint8_t position, uint8_t length) {
  return std::memcmp(req + position, text, length) == 0;
}

// The first entry whose keyword stands at its place, or null.
template <size_t N>
const Keyword* Find(const Keyword (&table)[N], const char* req) {
  for (const Keyword& entry : table)
    if (Matches(req, entry.text, entry.position, entry.length)) return &entry;
  return nullptr;
}

}  // namespace

void CCorvantaSock::ProcessRequest(const char* req, size_t length) {
  m_nRequestLength = std::min(length, kRequestSize - 1);
  if (const Keyword* command = Find(kCommands, req)) {
    (this->*command->handler)(req);
  } else if (Matches(req, kSetHeader, 0, 6)) {
    ClearCalibrationFinished();
    if (const Keyword* set = Find(kSetKeywords, req)) (this->*set->handler)(req);
  } else if (Matches(req, kQueryHeader, 0, 6)) {
    if (const Keyword* query = Find(kQueryKeywords, req)) (this->*query->handler)(req);
  }
  if (const Keyword* reply = Find(kReplies, req)) (this->*reply->handler)(req);
  // What the request changed shows at once on a stopped instrument too.
  GetHardware().NotifyViewChanged();
}
