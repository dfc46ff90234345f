// A controller at the far end of a serial line whose answers a test scripts: it
// keeps every write it receives and answers a write that equals a scripted command.
// The multimeter module on "COM4:" (MultimeterModule.h) and the power/battery
// controller on "COM2:" (PowerController.h) build on it.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Comm.h"

namespace board {

class ScriptedPeer : public platform::SerialPeer {
 public:
  void OnBytesFromPort(std::string_view bytes) override;

  // From now on a write equal to `command` is answered with `answer`.
  void Reply(std::string command, std::string answer);
  // Sends unasked bytes; false while the port is closed.
  bool Send(std::string_view bytes) { return SendToPort(bytes); }
  // Every write received, one entry each, in order.
  std::vector<std::string> Writes() const;
  void ClearWrites();

 protected:
  // Keeps the write and answers it when it is scripted; true when it was.
  bool RecordAndAnswer(std::string_view bytes);

 private:
  mutable std::mutex m_mutex;
  std::map<std::string, std::string, std::less<>> m_replies;
  std::vector<std::string> m_writes;
};

}  // namespace board
