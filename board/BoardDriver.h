// Common ground of the board's stream drivers: every control request and write is
// recorded (tests read the log) and stamped with a board-wide order number, so a
// test can see the order of requests across drivers and register windows. The logs
// keep the most recent entries only, so a program that runs for hours stays small.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/Device.h"

namespace board {

// The board-wide order of requests and register writes.
class Sequence {
 public:
  uint64_t Next() { return ++m_last; }

 private:
  std::atomic<uint64_t> m_last{0};
};

// The last kCapacity entries of a log; older ones drop out.
template <class T>
class BoundedLog {
 public:
  static constexpr size_t kCapacity = 16384;
  void Add(T entry) {
    if (m_entries.size() == kCapacity) m_entries.pop_front();
    m_entries.push_back(std::move(entry));
  }
  std::vector<T> Entries() const { return {m_entries.begin(), m_entries.end()}; }
  void Clear() { m_entries.clear(); }
  size_t Size() const { return m_entries.size(); }

 private:
  std::deque<T> m_entries;
};

struct DriverRequest {
  uint64_t order = 0;
  DWORD code = 0;           // control code; 0 for a write
  std::vector<BYTE> input;  // the input bytes (empty when no buffer was given)
  DWORD inSize = 0;         // the input size the caller gave
  DWORD outSize = 0;
  bool write = false;  // a WriteFile rather than a control request
  // The input as little-endian 32-bit words.
  std::vector<DWORD> Words() const;
};

class BoardDriver : public platform::StreamDriver,
                    public platform::DeviceObject,
                    public std::enable_shared_from_this<BoardDriver> {
 public:
  explicit BoardDriver(std::shared_ptr<Sequence> sequence) : m_sequence(std::move(sequence)) {}

  // Every open shares the one device.
  std::shared_ptr<platform::DeviceObject> Open(DWORD, DWORD) override { return shared_from_this(); }
  BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) final;
  BOOL Write(const void* data, DWORD size, DWORD* written) final;

  std::vector<DriverRequest> Requests() const;
  void ClearRequests();

 protected:
  // Run under m_mutex. A refused request sets the last error and returns FALSE.
  virtual BOOL Handle(DWORD code, std::span<const BYTE> in, void* out, DWORD outSize, DWORD* returned) = 0;
  virtual BOOL HandleWrite(std::span<const BYTE> data);
  static BOOL Refuse();  // ERROR_INVALID_PARAMETER
  // A copy of a state field taken under the lock.
  template <class T>
  T Get(const T& field) const {
    std::lock_guard lock(m_mutex);
    return field;
  }

  mutable std::mutex m_mutex;

 private:
  std::shared_ptr<Sequence> m_sequence;
  BoundedLog<DriverRequest> m_requests;
};

// Word `index` of a request's input, or false when the input is too short.
bool InputWord(std::span<const BYTE> in, size_t index, DWORD& word);

// The value a register map holds for key, or `unset` when it has none.
template <class Map>
typename Map::mapped_type ValueOr(const Map& map, const typename Map::key_type& key,
                                  typename Map::mapped_type unset) {
  auto it = map.find(key);
  return it == map.end() ? unset : it->second;
}

}  // namespace board
