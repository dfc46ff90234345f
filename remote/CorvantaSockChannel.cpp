// The channel and front-end commands.
#include "remote/CorvantaSock.h"

// placeholder: the channel command is built in its own step.
void CCorvantaSock::SetIfch(const char*) {}

// placeholder: the channel command is built in its own step.
void CCorvantaSock::Set8370(const char*) {}

// placeholder: the channel command is built in its own step.
void CCorvantaSock::ReplyIfch(const char*) {}

// placeholder: the channel command is built in its own step.
void CCorvantaSock::Reply8370(const char*) {}
