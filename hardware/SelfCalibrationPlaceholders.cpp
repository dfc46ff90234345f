#include "hardware/SelfCalibration.h"
#include "settings/SettingArchive.h"

// placeholder: the check is not built; the check mode ends at once.
void CSelfCalibration::CheckCalibrationResult(int tdcCount) {
  (void)tdcCount;
  GetSettingArchive().m_bTdcCalDone = 0;
}
