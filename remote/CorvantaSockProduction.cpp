// The production records: serial number, production record, model, calibration date.
#include "remote/CorvantaSock.h"

// placeholder: the production record command is built in its own step.
void CCorvantaSock::CommandSyss(const char*) {}

// placeholder: the production record command is built in its own step.
void CCorvantaSock::CommandSysq(const char*) {}

// placeholder: the production record command is built in its own step.
void CCorvantaSock::CommandModl(const char*) {}

// placeholder: the production record command is built in its own step.
void CCorvantaSock::CommandPros(const char*) {}

// placeholder: the production record command is built in its own step.
void CCorvantaSock::CommandProq(const char*) {}

// placeholder: the production record command is built in its own step.
void CCorvantaSock::CommandDats(const char*) {}

// placeholder: the production record command is built in its own step.
void CCorvantaSock::CommandDatq(const char*) {}
