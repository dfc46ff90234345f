// The calibration sentences.
#include "remote/CorvantaSock.h"

// placeholder: the calibration-finished flag comes with the calibration sentences.
void CCorvantaSock::ClearCalibrationFinished() {}

// placeholder: the calibration sentence is built in its own step.
void CCorvantaSock::SetCals(const char*) {}

// placeholder: the calibration sentence is built in its own step.
void CCorvantaSock::SetCali(const char*) {}

// placeholder: the calibration sentence is built in its own step.
void CCorvantaSock::QueryCali(const char*) {}

// placeholder: the calibration sentence is built in its own step.
void CCorvantaSock::ReplyCals(const char*) {}

// placeholder: the calibration sentence is built in its own step.
void CCorvantaSock::ReplyCali(const char*) {}
