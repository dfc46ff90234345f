// The trigger and run-control commands.
#include "remote/CorvantaSock.h"

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::SetTrig(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::SetHoldoff(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::SetTrie(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::SetTrip(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::SetTrit(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::SetTrin(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::SetTric(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::SetTril(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::SetCrif(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::ReplyTrig(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::ReplyHoldoff(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::ReplyTrie(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::ReplyTrip(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::ReplyTrit(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::ReplyTrin(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::ReplyTric(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::ReplyTril(const char*) {}

// placeholder: the trigger command is built in its own step.
void CCorvantaSock::ReplyCrif(const char*) {}
