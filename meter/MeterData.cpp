/*
 * Turns the stored option ids of the multimeter into range suffixes and puts changed options into
 * effect. The three getters share one table lookup. The range and thermocouple setters share one
 * path that stores the id and then sets the meter function again, while relative mode goes to the
 * meter view instead.
 */
#include "meter/MeterData.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "meter/MeterView.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

namespace {

using SuffixEntry = std::pair<uint32_t, const char*>;

// Each table starts with the automatic range; its second entry is the fallback for an
// id of no range.
constexpr SuffixEntry kVoltSuffixes[] = {{1194, ""},     {2101, " 1"},   {2100, " 0.1"},
                                         {2102, " 10"},  {2103, " 100"}, {2104, " 1000"}};
constexpr SuffixEntry kOhmSuffixes[] = {{1194, ""},     {2105, " 1000"}, {2106, " 10k"}, {2107, " 100k"},
                                        {2108, " 1M"},  {2109, " 10M"},  {2110, " 100M"}};
// The 10 mF range is sent as " 10M", as the module reads it.
constexpr SuffixEntry kCapSuffixes[] = {{1194, ""},      {2111, " 1000n"}, {2112, " 10u"},
                                        {2113, " 100u"}, {2114, " 1000u"}, {2115, " 10M"}};

template <size_t N>
const char* SuffixOf(const SuffixEntry (&table)[N], uint32_t id, const char* where) {
  // In the resistance table 2106 gives " 10k". A capacitance id such as 2111 is not found there,
  // so it is logged and gives " 1000". The log line number is the same for all tables, so only the
  // where text tells which getter failed.
  const auto* found = std::find_if(std::begin(table), std::end(table), [&](const SuffixEntry& e) { return e.first == id; });
  if (found != std::end(table)) return found->second;
  platform::LogException("MeterData.cpp", __LINE__, where);
  return table[1].second;
}

}  // namespace

CMeterData::CMeterData()
    : m_nVoltRange(1194),
      m_nOhmRange(1194),
      m_nCapRange(1194),
      m_nRelative(1191),
      m_nSecondary(1341),
      m_nThermocouple(1345) {}

const char* CMeterData::GetStrVoltRange() const {
  return SuffixOf(kVoltSuffixes, m_nVoltRange, "CMeterData::GetStrVoltRange");
}

const char* CMeterData::GetStrOhmRange() const { return SuffixOf(kOhmSuffixes, m_nOhmRange, "CMeterData::GetStrOhmRange"); }

const char* CMeterData::GetStrCapRange() const { return SuffixOf(kCapSuffixes, m_nCapRange, "CMeterData::GetStrCapRange"); }

void CMeterData::SetRelative(int id) {
  m_nRelative = static_cast<uint32_t>(id);
  // Only 1192 takes a new reference. Another id is stored as it is and counts as off in
  // IsRelative.
  if (id == 1192) GetMeterView()->CaptureReference();
  GetMeterView()->ResetMeterStatistics();
}

void CMeterData::StoreAndReapply(uint32_t& field, int id) {
  // The field is stored first, so that the new value is already in the settings when the unchanged
  // function is set again.
  field = static_cast<uint32_t>(id);
  CSettingArchive& settings = GetSettingArchive();
  settings.SetMeterFunction(settings.GetMeterFunction());
}

void CMeterData::SetVoltRange(int id) { StoreAndReapply(m_nVoltRange, id); }
void CMeterData::SetOhmRange(int id) { StoreAndReapply(m_nOhmRange, id); }
void CMeterData::SetCapRange(int id) { StoreAndReapply(m_nCapRange, id); }
void CMeterData::SetThermocoupleType(int id) { StoreAndReapply(m_nThermocouple, id); }
