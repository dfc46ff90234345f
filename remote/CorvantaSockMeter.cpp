// The multimeter commands: configuration, status and statistics texts, calibration pass-through.
#include "remote/CorvantaSock.h"

// placeholder: the multimeter command is built in its own step.
void CCorvantaSock::CommandConf(const char*) {}

// placeholder: the multimeter command is built in its own step.
void CCorvantaSock::CommandStat(const char*) {}

// placeholder: the multimeter command is built in its own step.
void CCorvantaSock::CommandCalc(const char*) {}

// placeholder: the multimeter command is built in its own step.
void CCorvantaSock::CommandCal(const char*) {}
