// The dispatcher: bare commands at byte 0, set and query sentences, then the reply stage.
// The tables keep the order in which the keywords are tested; the first match wins.
// A request whose command or set sentence may change what the instrument shows wakes a
// resting stopped instrument; queries, data packets and production records do not.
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
  bool changes = false;  // may change what a stopped pass or frame works from
};

using S = CCorvantaSock;

constexpr char kSetHeader[] = "$XQVRS";
constexpr char kQueryHeader[] = "$XQVRQ";
constexpr uint8_t kKeywordAt = 7;
constexpr bool kChanges = true, kReads = false;

// Bare commands, keyword at byte 0. "CALC" before "CAL"; a read form before its set form.
constexpr Keyword kCommands[] = {
    {"CONF?", 0, 5, &S::CommandConf, kReads},  {"CONF", 0, 4, &S::CommandConf, kChanges},
    {"STAT?", 0, 5, &S::CommandStat, kReads},  {"CALC", 0, 4, &S::CommandCalc, kReads},
    {"CAL", 0, 3, &S::CommandCal, kChanges},   {"SYSS", 0, 4, &S::CommandSyss, kReads},
    {"SYSQ", 0, 4, &S::CommandSysq, kReads},   {"MODL", 0, 4, &S::CommandModl, kReads},
    {"PROS", 0, 4, &S::CommandPros, kReads},   {"PROQ", 0, 4, &S::CommandProq, kReads},
    {"DATS", 0, 4, &S::CommandDats, kChanges}, {"DATQ", 0, 4, &S::CommandDatq, kReads},
    {"ADCS", 0, 4, &S::CommandAdcs, kChanges}, {"SELF", 0, 4, &S::CommandSelf, kChanges},
    {"SELQ", 0, 4, &S::CommandSelq, kReads},   {"SELP", 0, 4, &S::CommandSelp, kReads},
    {"FLAT", 0, 4, &S::CommandFlat, kReads},   {"FLAS", 0, 4, &S::CommandFlas, kChanges},
    {"FILE", 0, 4, &S::CommandFile, kReads},
};

// Set sentences, keyword at byte 7.
constexpr Keyword kSetKeywords[] = {
    {"IFCH", kKeywordAt, 4, &S::SetIfch, kChanges}, {"FWST", kKeywordAt, 4, &S::SetFwst, kChanges},
    {"FWUP", kKeywordAt, 4, &S::SetFwup, kReads}, {"FWND", kKeywordAt, 4, &S::SetFwnd, kChanges},
    {"FWCC", kKeywordAt, 4, &S::SetFwcc, kChanges}, {"LSST", kKeywordAt, 4, &S::SetLsst, kChanges},
    {"LSUP", kKeywordAt, 4, &S::SetLsup, kReads}, {"LSND", kKeywordAt, 4, &S::SetLsnd, kChanges},
    {"SVST", kKeywordAt, 4, &S::SetSvst, kReads}, {"8370", kKeywordAt, 4, &S::Set8370, kChanges},
    {"MEAS", kKeywordAt, 4, &S::SetMeas, kChanges}, {"TIME", kKeywordAt, 4, &S::SetTime, kChanges},
    {"TEMP", kKeywordAt, 4, &S::SetTemp, kChanges}, {"ACQU", kKeywordAt, 4, &S::SetAcqu, kChanges},
    {"CALS", kKeywordAt, 4, &S::SetCals, kChanges}, {"CALI", kKeywordAt, 4, &S::SetCali, kChanges},
    {"TRIG", kKeywordAt, 4, &S::SetTrig, kChanges}, {"HOLDOFF", kKeywordAt, 7, &S::SetHoldoff, kChanges},
    {"TRIE", kKeywordAt, 4, &S::SetTrie, kChanges}, {"TRIP", kKeywordAt, 4, &S::SetTrip, kChanges},
    {"TRIT", kKeywordAt, 4, &S::SetTrit, kChanges}, {"TRIN", kKeywordAt, 4, &S::SetTrin, kChanges},
    {"TRIC", kKeywordAt, 4, &S::SetTric, kChanges}, {"TRIL", kKeywordAt, 4, &S::SetTril, kChanges},
    {"CRIF", kKeywordAt, 4, &S::SetCrif, kChanges}, {"KEYS", kKeywordAt, 4, &S::SetKeys, kChanges},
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
  const Keyword* handled = nullptr;
  if ((handled = Find(kCommands, req))) {
    (this->*handled->handler)(req);
  } else if (Matches(req, kSetHeader, 0, 6)) {
    ClearCalibrationFinished();
    if ((handled = Find(kSetKeywords, req))) (this->*handled->handler)(req);
  } else if (Matches(req, kQueryHeader, 0, 6)) {
    if (const Keyword* query = Find(kQueryKeywords, req)) (this->*query->handler)(req);
  }
  if (const Keyword* reply = Find(kReplies, req)) (this->*reply->handler)(req);
  // What the request changed shows at once on a stopped instrument too; a request that
  // only reads lets it rest.
  if (handled && handled->changes) GetHardware().NotifyViewChanged();
}
