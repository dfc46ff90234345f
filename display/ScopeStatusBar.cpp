// Status bar and information line: the fixed texts and their lookup tables.
#include "display/ScopeStatusBar.h"

#include <array>

#include "platform/Debug.h"
#include "settings/SettingArchive.h"

namespace {

// Both counts serve as array lengths and as index limits. A table with fewer entries than its
// length would still compile, and a missing text would then be a null pointer.
constexpr int kTimeBases = 32, kRanges = 14;

// Three steps make a factor of ten: index 2 is "10 ns/", index 5 "100 ns/" and index 8 "1 us/".
constexpr std::array<const char*, kTimeBases> kTimeDiv = {
    "2 ns/",   "5 ns/",   "10 ns/",  "20 ns/",  "50 ns/",  "100 ns/", "200 ns/", "500 ns/",
    "1 us/",   "2 us/",   "5 us/",   "10 us/",  "20 us/",  "50 us/",  "100 us/", "200 us/",
    "500 us/", "1 ms/",   "2 ms/",   "5 ms/",   "10 ms/",  "20 ms/",  "50 ms/",  "100 ms/",
    "200 ms/", "500 ms/", "1 s/",    "2 s/",    "5 s/",    "10 s/",   "20 s/",   "50 s/"};

// The value of every range at probe factor 1, in millivolts per division.
constexpr std::array<long long, kRanges> kBaseMilli = {50000, 20000, 10000, 5000, 2000, 1000, 500,
                                                       200,   100,   50,    20,   10,   5,    2};
constexpr std::array<int, 6> kProbeFactors = {1, 10, 20, 100, 200, 1000};

// "500mV/", "1kV/", "40mV/": the value in milli-units with the fitting prefix.
std::string ScaleText(long long milli, char unit) {
  // The divisions drop any remainder, so 1500 would read as 1. The scales ScaleOf builds are a
  // single digit followed by zeros, so nothing is lost for them.
  if (milli >= 1000000) return std::to_string(milli / 1000000) + "k" + unit + "/";
  if (milli >= 1000) return std::to_string(milli / 1000) + unit + "/";
  return std::to_string(milli) + "m" + unit + "/";
}

// The scale of a range at a probe factor: the range's value times the factor, except
// that factors 20 and 200 count 1.25 times at ranges 1, 4, 7 and 10 ("500V/" for range 1
// at factor 20), the scale the trace conversion and the cursor texts use.
std::string ScaleOf(int range, int probe, char unit, const char* where) {
  // Factor and range are both checked before the table is indexed. On failure the log gets the
  // name of the calling method and the caller gets an empty text.
  bool known = false;
  for (int factor : kProbeFactors) known = known || factor == probe;
  if (!known || range < 0 || range >= kRanges) {
    LOG_EXCEPTION(where);
    return {};
  }
  long long milli = kBaseMilli[static_cast<size_t>(range)] * probe;
  // Doubling a 2 would give a 4, which is no 1-2-5 step, and the 5/4 lifts it to 5: range 4 at
  // factor 20 is 2000 x 20 = 40000, then 50000, "50V/". Range 13 is not in the list and stays at
  // "40mV/". Multiplying before dividing keeps the integer result exact.
  if ((probe == 20 || probe == 200) && (range == 1 || range == 4 || range == 7 || range == 10)) milli = milli * 5 / 4;
  return ScaleText(milli, unit);
}

// Sample-rate tables: [2 GS/s model][Single][one channel], by time-base index.
using RateTable = std::array<const char*, kTimeBases>;

// The first topCount time bases share the top rate, and the rest walk down tail from its first
// entry. With 12 and kFrom500 + 1, indices 0..11 give "500MSa/s", index 12 gives "250MSa/s" and
// index 31 gives "100Sa/s". The tail must hold kTimeBases - topCount entries; as the tables are
// constexpr, a shorter one fails to compile.
constexpr RateTable Ladder(const char* const* top, int topCount, const char* const* tail) {
  RateTable t{};
  for (int i = 0; i < kTimeBases; ++i) t[static_cast<size_t>(i)] = i < topCount ? top[0] : tail[i - topCount];
  return t;
}

constexpr const char* kG1[] = {"1GSa/s"};
constexpr const char* kG2[] = {"2GSa/s"};
constexpr const char* kM500[] = {"500MSa/s"};

// The steps below the top rate, from 500 MSa/s down to 100 Sa/s in the order each
// table uses them.
constexpr const char* kFrom500[] = {"500MSa/s", "250MSa/s", "100MSa/s", "50MSa/s", "25MSa/s", "10MSa/s",
                                    "5MSa/s",   "2.5MSa/s", "1MSa/s",   "500kSa/s", "250kSa/s", "100kSa/s",
                                    "50kSa/s",  "25kSa/s",  "10kSa/s",  "5kSa/s",   "2.5kSa/s", "1kSa/s",
                                    "500Sa/s",  "250Sa/s",  "100Sa/s"};
// Each entry is twice the one at the same place in kFrom500, and kFrom2G doubles this list again.
// The three lists must stay aligned, since kRates relies on equal offsets into them.
constexpr const char* kFrom1G[] = {"1GSa/s",  "500MSa/s", "200MSa/s", "100MSa/s", "50MSa/s",  "20MSa/s",
                                   "10MSa/s", "5MSa/s",   "2MSa/s",   "1MSa/s",   "500kSa/s", "200kSa/s",
                                   "100kSa/s", "50kSa/s", "20kSa/s",  "10kSa/s",  "5kSa/s",   "2kSa/s",
                                   "1kSa/s",  "500Sa/s",  "200Sa/s"};
constexpr const char* kFrom2G[] = {"2GSa/s",  "1GSa/s",   "400MSa/s", "200MSa/s", "100MSa/s", "40MSa/s",
                                   "20MSa/s", "10MSa/s",  "4MSa/s",   "2MSa/s",   "1MSa/s",   "400kSa/s",
                                   "200kSa/s", "100kSa/s", "40kSa/s", "20kSa/s",  "10kSa/s",  "4kSa/s",
                                   "2kSa/s",  "1kSa/s",   "400Sa/s"};

// In each pair the one-channel table has twice the rate of the two-channel table at every index.
// Single keeps the top rate for one more time base, and below the top it runs at twice the rate of
// the table without Single.
constexpr RateTable kRates[2][2][2] = {
    // 1 GS/s models
    {{Ladder(kM500, 12, kFrom500 + 1), Ladder(kG1, 12, kFrom1G + 1)},
     {Ladder(kM500, 13, kFrom1G + 2), Ladder(kG1, 13, kFrom2G + 2)}},
    // 2 GS/s model
    {{Ladder(kG1, 14, kFrom500), Ladder(kG2, 14, kFrom1G)},
     {Ladder(kG1, 15, kFrom1G + 1), Ladder(kG2, 15, kFrom2G + 1)}},
};

// The value of m_nRunTriggerMode that selects the Single tables.
constexpr int kSingle = 1155;

}  // namespace

// ===== CScopeStatusBar texts

CScopeStatusBar::CScopeStatusBar() {
  m_fontLarge.CreatePointFont(120, "Arial Unicode MS");
  m_fontSmall.CreatePointFont(80, "Arial Unicode MS");
}

CScopeStatusBar::~CScopeStatusBar() {
  // The fonts made in the constructor are released here; copying is deleted, so no second object
  // can release them again.
  m_fontLarge.DeleteObject();
  m_fontSmall.DeleteObject();
}

std::string CScopeStatusBar::GetStrTimeDiv(int index) {
  std::string text = "2 ns/";
  if (index < 0 || index >= kTimeBases) {
    LOG_EXCEPTION("CScopeStatusBar::GetStrTimeDiv");
    return text;
  }
  return kTimeDiv[static_cast<size_t>(index)];
}

// Volts and amps share the same numbers and differ only in the unit letter. Each passes its own
// name, so the log tells which of the two was asked.
std::string CScopeStatusBar::GetStrVolt(int range, int probe) {
  return ScaleOf(range, probe, 'V', "CScopeStatusBar::GetStrVolt");
}

std::string CScopeStatusBar::GetStrAmps(int range, int probe) {
  return ScaleOf(range, probe, 'A', "CScopeStatusBar::GetStrAmps");
}

// field must be one of the texts guarded by m_textMutex. A probe unit other than 0 or 1 leaves the
// old text standing, while a bad range or factor replaces it with an empty one. The text is built
// before the lock is taken, so a reader waits only for the assignment.
void CScopeStatusBar::SetScaleText(std::string& field, int channel, int range) {
  const CChannel& ch = channel == 0 ? GetSettingArchive().m_Channel1 : GetSettingArchive().m_Channel2;
  std::string text;
  if (ch.m_nProbeUnit == 0)
    text = GetStrVolt(range, ch.m_nProbe);
  else if (ch.m_nProbeUnit == 1)
    text = GetStrAmps(range, ch.m_nProbe);
  else
    return;
  std::lock_guard lock(m_textMutex);
  field = text;
}

void CScopeStatusBar::SetCh1ScaleText(int range) { SetScaleText(m_strCh1Scale, 0, range); }
void CScopeStatusBar::SetCh2ScaleText(int range) { SetScaleText(m_strCh2Scale, 1, range); }

void CScopeStatusBar::SetTimeDivText(int index) {
  // Model flag 1 allows index 0; any other model starts at index 1, so 0 and negative indices read
  // "5 ns/". An index above 31 is not lowered here and gets the fallback of GetStrTimeDiv.
  const int floor = GetSettingArchive().GetModelFlag() == 1 ? 0 : 1;
  const std::string text = GetStrTimeDiv(index < floor ? floor : index);
  std::lock_guard lock(m_textMutex);
  m_strZoomTimeDiv = text;
}

void CScopeStatusBar::SetMainTimeDivText(const std::string& text) {
  std::lock_guard lock(m_textMutex);
  m_strMainTimeDiv = text;
}

// field is taken by reference so that the copy is made under the lock; by value it would be copied
// before the lock is held. The mutex is not recursive, so code that already holds it must not call
// this.
std::string CScopeStatusBar::Get(const std::string& field) const {
  std::lock_guard lock(m_textMutex);
  return field;
}
// Each getter locks on its own, so two calls in a row may see texts from before and after a
// change.
std::string CScopeStatusBar::MainTimeDiv() const { return Get(m_strMainTimeDiv); }
std::string CScopeStatusBar::ZoomTimeDiv() const { return Get(m_strZoomTimeDiv); }
std::string CScopeStatusBar::Ch1Scale() const { return Get(m_strCh1Scale); }
std::string CScopeStatusBar::Ch2Scale() const { return Get(m_strCh2Scale); }

// ===== CScopeInfoLine texts

CScopeInfoLine::CScopeInfoLine() { m_font.CreatePointFont(100, "Arial Unicode MS"); }

CScopeInfoLine::~CScopeInfoLine() { m_font.DeleteObject(); }

// While running, the live time base and the channels' show flags count; when stopped, the
// separately stored index and channel flags do, so later changes to the live ones don't alter the
// rate shown.
std::string CScopeInfoLine::GetStrSampleRate() {
  const CSettingArchive& s = GetSettingArchive();
  const bool running = s.m_bRunning != 0;
  const int index = running ? s.m_nTimeBaseIndex : s.m_nStopTimeBaseIndex;
  const bool ch1 = (running ? s.m_Channel1.m_bShow : s.m_bCh1Running) != 0;
  const bool ch2 = (running ? s.m_Channel2.m_bShow : s.m_bCh2Running) != 0;
  const int model = s.GetModelFlag() == 1 ? 1 : 0;
  // No channel on: the two-channel table without Single, whatever the sweep.
  const bool single = (ch1 || ch2) && s.m_nRunTriggerMode == kSingle;
  // True for exactly one channel; both and none share the two-channel table. For example, model
  // flag 1 with one channel and no Single gives "2GSa/s" at index 13 and "1GSa/s" at index 14.
  const bool one = ch1 != ch2;
  if (index < 0 || index >= kTimeBases) {
    LOG_EXCEPTION("CScopeInfoLine::GetStrSampleRate");
    return {};
  }
  return kRates[model][single ? 1 : 0][one ? 1 : 0][static_cast<size_t>(index)];
}

// ===== Math texts by the math function

namespace {

// One row covers the math functions first..last, both inclusive, and names the settings methods
// that format their texts.
struct MathTexts {
  int first, last;
  std::string (CSettingArchive::*offset)(int) const;
  std::string (CSettingArchive::*scale)() const;
};
// The ranges don't overlap, so the order of the rows doesn't matter. A new math function needs a
// row here, or both of its texts stay empty.
constexpr MathTexts kMathTexts[] = {
    {1080, 1082, &CSettingArchive::GetMathAddOffsetString, &CSettingArchive::GetMathAddScaleString},
    {1083, 1083, &CSettingArchive::GetMathMulOffsetString, &CSettingArchive::GetMathMulScaleString},
    {1084, 1085, &CSettingArchive::GetMathDivOffsetString, &CSettingArchive::GetMathDivScaleString},
    {1174, 1175, &CSettingArchive::GetMathIntegOffsetString, &CSettingArchive::GetMathIntegScaleString},
    {1182, 1183, &CSettingArchive::GetMathDiffOffsetString, &CSettingArchive::GetMathDiffScaleString}};

// Gives null for a number in a gap, such as 1086; both callers turn that into an empty text.
const MathTexts* MathTextsOf(int function) {
  for (const MathTexts& m : kMathTexts)
    if (function >= m.first && function <= m.last) return &m;
  return nullptr;
}

}  // namespace

std::string MathOffsetText(int index) {
  const CSettingArchive& s = GetSettingArchive();
  const MathTexts* m = MathTextsOf(s.m_nMathFunction);
  // The inner parentheses are needed because a call binds tighter than ".*". index is handed on
  // unchecked.
  return m ? (s.*(m->offset))(index) : std::string();
}

std::string MathScaleText() {
  const CSettingArchive& s = GetSettingArchive();
  const MathTexts* m = MathTextsOf(s.m_nMathFunction);
  return m ? (s.*(m->scale))() : std::string();
}
