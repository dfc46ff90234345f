// A fixture for the hardware object's acquisition arithmetic: the settings record of a
// fresh start on the 2 GS/s model with boot complete, and setters that put the record
// into the running or stopped state that a case needs.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "hardware/Hardware.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

namespace hwtest {

constexpr int kSingle = 1155, kAuto = 1156, kNormal = 1157;
constexpr int kMain = 110, kZoom = 111, kRoll = 112;

class AcquisitionSettings {
 protected:
  AcquisitionSettings() {
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&s), fresh.get(), sizeof(CSettingArchive));
    s.m_nModelFlag = 1;
    s.m_nStopTriggerOverrun = 0;
    s.m_nTimeReference = 1;  // centre
    GetHardware().m_bBootComplete = 1;
  }
  ~AcquisitionSettings() { GetHardware().m_bBootComplete = 0; }

  void Model(bool is2G) { s.m_nModelFlag = is2G ? 1 : 0; }
  void Running(int index) {
    s.m_bRunning = 1;
    s.m_nTimeBaseIndex = index;
  }
  void Stopped(int recordIndex, int shownIndex) {
    s.m_bRunning = 0;
    s.m_nStopTimeBaseIndex = recordIndex;
    s.m_nTimeBaseIndex = shownIndex;
  }
  // The sweep selected now and the one latched at the last run/stop change.
  void Sweep(int current, int latched) {
    s.m_nTriggerMode = current;
    s.m_nRunTriggerMode = latched;
  }
  void Sweep(int both) { Sweep(both, both); }
  void Shown(bool ch1, bool ch2) {
    s.m_Channel1.m_bShow = ch1;
    s.m_Channel2.m_bShow = ch2;
  }

  CSettingArchive& s = GetSettingArchive();
};

class AcquisitionTest : public ::testing::Test, public AcquisitionSettings {
 protected:
  platform::DebugCapture m_log;
  CHardware hw;
};

}  // namespace hwtest
