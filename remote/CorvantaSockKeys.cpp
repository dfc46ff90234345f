// Key injection and the screen and waveform dumps.
#include "remote/CorvantaSock.h"

#include <string>

#include "platform/Text.h"

// placeholder: the key and dump command is built in its own step.
void CCorvantaSock::SetKeys(const char*) {}

// placeholder: the key and dump command is built in its own step.
void CCorvantaSock::ReplyResc(const char*) {}

// placeholder: the key and dump command is built in its own step.
void CCorvantaSock::ReplyWave(const char*) {}

// placeholder: the key and dump command is built in its own step.
void CCorvantaSock::ReplyWav2(const char*) {}

void CCorvantaSock::ReplyKeys(const char* req) {
  // The echo is a C text: a zero byte among the four characters ends it there.
  const std::string reply = platform::Format("$XQVRR,KEYS,%c,%c,%c,%c;", req[12], req[14], req[16], req[18]);
  SendWideString(reply.substr(0, reply.find('\0')));
}
