// The production calibration commands.
#include "remote/CorvantaSock.h"

// placeholder: the production calibration command is built in its own step.
void CCorvantaSock::CommandAdcs(const char*) {}

// placeholder: the production calibration command is built in its own step.
void CCorvantaSock::CommandSelf(const char*) {}

// placeholder: the production calibration command is built in its own step.
void CCorvantaSock::CommandSelq(const char*) {}

// placeholder: the production calibration command is built in its own step.
void CCorvantaSock::CommandSelp(const char*) {}

// placeholder: the production calibration command is built in its own step.
void CCorvantaSock::CommandFlat(const char*) {}

// placeholder: the production calibration command is built in its own step.
void CCorvantaSock::CommandFlas(const char*) {}

// placeholder: the production calibration command is built in its own step.
void CCorvantaSock::CommandFile(const char*) {}
