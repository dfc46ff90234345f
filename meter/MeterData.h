// The multimeter's own settings: the manual range of each ranged function, relative
// mode, the secondary readout and the thermocouple type. Embedded in the settings
// record and stored with it, so its layout is fixed (24 bytes). Each field holds the
// language string id of the chosen option.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

class CMeterData {
 public:
  // Sets the six defaults.
  CMeterData();

  // placeholder: stores the relative-mode id (1191 off, 1192 on); capturing the
  // reference reading and resetting the statistics come with the multimeter issue.
  void SetRelative(int id) { m_nRelative = id; }

  int32_t m_nVoltRange;           // +0 voltage range (1194 automatic, 2100..2104)
  int32_t m_nOhmRange;            // +4 resistance range (1194 automatic, 2105..2110)
  int32_t m_nCapRange;            // +8 capacitance range (1194 automatic, 2111..2115)
  int32_t m_nRelative;            // +12 relative mode: 1191 off, 1192 on
  int32_t m_nSecondary;           // +16 secondary readout: 1341 off, 1342 frequency
  int32_t m_nThermocouple;        // +20 thermocouple type: 1344 off, 1345 K, 1346 J
};

static_assert(std::is_standard_layout_v<CMeterData> && std::is_trivially_copyable_v<CMeterData>);
static_assert(sizeof(CMeterData) == 24);
static_assert(offsetof(CMeterData, m_nVoltRange) == 0);
static_assert(offsetof(CMeterData, m_nOhmRange) == 4);
static_assert(offsetof(CMeterData, m_nCapRange) == 8);
static_assert(offsetof(CMeterData, m_nRelative) == 12);
static_assert(offsetof(CMeterData, m_nSecondary) == 16);
static_assert(offsetof(CMeterData, m_nThermocouple) == 20);
