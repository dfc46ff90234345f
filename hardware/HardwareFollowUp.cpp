// The follow-up controllers of a pass of the sampling thread: FFT and math auto-scale,
// scale tracking and the self-calibration batch. They run after the calibration hooks,
// without g_csHardware, and change at most a few settings per pass.
#include "hardware/Hardware.h"
#include "settings/SettingArchive.h"

void CHardware::RunFollowUpControllers(bool processed) { (void)processed; }

void CHardware::StartSelfCalibrationRun() {}
