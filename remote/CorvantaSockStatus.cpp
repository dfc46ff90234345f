// The status report.
#include "remote/CorvantaSock.h"

// placeholder: the status report is built in its own step.
void CCorvantaSock::ReplyStat(const char*) {}
