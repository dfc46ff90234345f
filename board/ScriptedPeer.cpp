/*
 * Records each write and answers it when the whole write equals a scripted command; an unscripted
 * write is only kept.
 */
#include "board/ScriptedPeer.h"

namespace board {

void ScriptedPeer::OnBytesFromPort(std::string_view bytes) { RecordAndAnswer(bytes); }

bool ScriptedPeer::RecordAndAnswer(std::string_view bytes) {
  std::string answer;
  {
    std::lock_guard lock(m_mutex);
    m_writes.emplace_back(bytes);
    auto it = m_replies.find(bytes);
    if (it == m_replies.end()) return false;
    answer = it->second;
  }
  // The copied answer goes out with the lock released, so code reached by the send can use this
  // peer without a deadlock.
  SendToPort(answer);
  return true;
}

void ScriptedPeer::Reply(std::string command, std::string answer) {
  std::lock_guard lock(m_mutex);
  m_replies[std::move(command)] = std::move(answer);
}

std::vector<std::string> ScriptedPeer::Writes() const {
  std::lock_guard lock(m_mutex);
  return m_writes;
}

void ScriptedPeer::ClearWrites() {
  std::lock_guard lock(m_mutex);
  m_writes.clear();
}

}  // namespace board
