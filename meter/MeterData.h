// The multimeter's own settings: the manual range of each ranged function, relative
// mode, the secondary readout and the thermocouple type. Embedded in the settings
// record and stored with it, so its layout is fixed (24 bytes). Each field holds the
// language string id of the chosen option; nothing checks that a stored id is one of
// the listed ones.
//
// Threads: used on the GUI thread and on the remote-control connection thread without
// a lock, as the settings record is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

class CMeterData {
 public:
  // Sets the six defaults.
  CMeterData();

  // The range suffix of the module's configuration command for the present range
  // (" 10k" for 10 kilohms, empty for the automatic range). An id of no range is
  // logged and gives the smallest fixed range's suffix.
  const char* GetStrVoltRange() const;
  const char* GetStrOhmRange() const;
  const char* GetStrCapRange() const;

  bool IsRelative() const { return m_nRelative == 1192; }
  bool IsSecondaryOn() const { return m_nSecondary != 1341; }

  // Relative mode on (1192: the present reading becomes the reference) or off (1191);
  // either way the meter statistics restart.
  void SetRelative(int id);
  // Store one field and apply the meter function again, so that the module is
  // reconfigured (and relative mode ends while no logger runs).
  void SetVoltRange(int id);
  void SetOhmRange(int id);
  void SetCapRange(int id);
  void SetThermocoupleType(int id);

  uint32_t m_nVoltRange;     // +0 voltage range (1194 automatic, 2100..2104)
  uint32_t m_nOhmRange;      // +4 resistance range (1194 automatic, 2105..2110)
  uint32_t m_nCapRange;      // +8 capacitance range (1194 automatic, 2111..2115)
  uint32_t m_nRelative;      // +12 relative mode: 1191 off, 1192 on
  uint32_t m_nSecondary;     // +16 secondary readout: 1341 off, 1342 frequency
  uint32_t m_nThermocouple;  // +20 thermocouple type: 1344 off, 1345 K, 1346 J

 private:
  void StoreAndReapply(uint32_t& field, int id);
};

static_assert(std::is_standard_layout_v<CMeterData> && std::is_trivially_copyable_v<CMeterData>);
static_assert(sizeof(CMeterData) == 24);
static_assert(offsetof(CMeterData, m_nVoltRange) == 0);
static_assert(offsetof(CMeterData, m_nOhmRange) == 4);
static_assert(offsetof(CMeterData, m_nCapRange) == 8);
static_assert(offsetof(CMeterData, m_nRelative) == 12);
static_assert(offsetof(CMeterData, m_nSecondary) == 16);
static_assert(offsetof(CMeterData, m_nThermocouple) == 20);
