// The horizontal, acquisition and measurement commands.
#include "remote/CorvantaSock.h"

// placeholder: the horizontal, acquisition and measurement command is built in its own step.
void CCorvantaSock::SetMeas(const char*) {}

// placeholder: the horizontal, acquisition and measurement command is built in its own step.
void CCorvantaSock::SetTime(const char*) {}

// placeholder: the horizontal, acquisition and measurement command is built in its own step.
void CCorvantaSock::SetTemp(const char*) {}

// placeholder: the horizontal, acquisition and measurement command is built in its own step.
void CCorvantaSock::SetAcqu(const char*) {}

// placeholder: the horizontal, acquisition and measurement command is built in its own step.
void CCorvantaSock::ReplyMeas(const char*) {}

// placeholder: the horizontal, acquisition and measurement command is built in its own step.
void CCorvantaSock::ReplyTemp(const char*) {}

// placeholder: the horizontal, acquisition and measurement command is built in its own step.
void CCorvantaSock::ReplyTime(const char*) {}

// placeholder: the horizontal, acquisition and measurement command is built in its own step.
void CCorvantaSock::ReplyAcqu(const char*) {}

// placeholder: the horizontal, acquisition and measurement command is built in its own step.
void CCorvantaSock::ReplyFmea(const char*) {}
