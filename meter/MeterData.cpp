#include "meter/MeterData.h"

CMeterData::CMeterData()
    : m_nVoltRange(1194),
      m_nOhmRange(1194),
      m_nCapRange(1194),
      m_nRelative(1191),
      m_nSecondary(1341),
      m_nThermocouple(1345) {}
