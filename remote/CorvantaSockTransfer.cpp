// The firmware and settings-file transfers.
#include "remote/CorvantaSock.h"

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::SetFwst(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::SetFwup(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::SetFwnd(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::SetFwcc(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::SetLsst(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::SetLsup(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::SetLsnd(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::SetSvst(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::ReplyFwst(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::ReplyFwup(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::ReplyFwnd(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::ReplyFwcc(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::ReplyLsst(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::ReplyLsup(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::ReplyLsnd(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::ReplyRdvr(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::ReplySvst(const char*) {}

// placeholder: the transfer command is built in its own step.
void CCorvantaSock::ReplySvdn(const char*) {}
