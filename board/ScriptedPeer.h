// A controller at the far end of a serial line whose answers a test scripts: it
// keeps every write it receives and answers a write that equals a scripted command.
// The board puts one on "COM4:" (multimeter module) until its command set is
// modelled; the power/battery controller on "COM2:" builds on it (PowerController.h).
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

 private:
  mutable std::mutex m_mutex;
  std::map<std::string, std::string, std::less<>> m_replies;
  std::vector<std::string> m_writes;
};

}  // namespace board
