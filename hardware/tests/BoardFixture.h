// A simulated board installed for one test, with captured debug output and a
// virtual clock on which every pause passes at once.
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "board/Board.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/testing/TestSupport.h"

namespace hwtest {

// One driver request as a code and its input words.
struct Call {
  DWORD code;
  std::vector<DWORD> words;
  bool operator==(const Call&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Call& call) {
  out << "{" << call.code << ":";
  for (DWORD w : call.words) out << " " << w;
  return out << "}";
}

inline std::vector<Call> Calls(const board::BoardDriver& driver) {
  std::vector<Call> calls;
  for (const auto& r : driver.Requests()) calls.push_back({r.code, r.Words()});
  return calls;
}

class BoardFixture : public ::testing::Test {
 protected:
  explicit BoardFixture(board::BoardConfig config = {}) : m_board(std::move(config)) { m_board.Install(); }
  uint64_t Now() { return platform::Clock::Instance().NowMs(); }

  platform::test::VirtualClock m_clock{platform::test::VirtualClock::DefaultStart(), true};
  platform::DebugCapture m_log;
  board::Board m_board;
};

}  // namespace hwtest
