/*
 * Logs each control request and write with its board-wide order number, then passes it to the
 * derived driver's Handle or HandleWrite. One lock spans numbering, logging and handling, so a
 * driver's log shows the order in which its requests ran. Handlers must not call Get() or
 * Requests(), which take the same non-recursive lock.
 */
#include "board/BoardDriver.h"

#include <cstring>

namespace board {

std::vector<DWORD> DriverRequest::Words() const {
  // The division drops an incomplete last word: 10 bytes give 2 words.
  std::vector<DWORD> words(input.size() / 4);
  if (!words.empty()) std::memcpy(words.data(), input.data(), words.size() * 4);
  return words;
}

bool InputWord(std::span<const BYTE> in, size_t index, DWORD& word) {
  if (in.size() < (index + 1) * 4) return false;
  std::memcpy(&word, in.data() + index * 4, 4);
  return true;
}

BOOL BoardDriver::Refuse() {
  platform::SetLastError(platform::ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL BoardDriver::IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
  std::span<const BYTE> input;
  if (in) input = std::span(static_cast<const BYTE*>(in), inSize);
  std::lock_guard lock(m_mutex);
  // Logged before handling, so refused requests appear too; the size is kept as given even when
  // the buffer is null.
  m_requests.Add(DriverRequest{m_sequence->Next(), code, {input.begin(), input.end()}, inSize, outSize, false});
  return Handle(code, input, out, outSize, returned);
}

BOOL BoardDriver::Write(const void* data, DWORD size, DWORD* written) {
  std::span<const BYTE> bytes(static_cast<const BYTE*>(data), size);
  std::lock_guard lock(m_mutex);
  m_requests.Add(DriverRequest{m_sequence->Next(), 0, {bytes.begin(), bytes.end()}, size, 0, true});
  const BOOL ok = HandleWrite(bytes);
  if (ok && written) *written = size;
  return ok;
}

BOOL BoardDriver::HandleWrite(std::span<const BYTE>) {
  platform::SetLastError(platform::ERROR_NOT_SUPPORTED);
  return FALSE;
}

std::vector<DriverRequest> BoardDriver::Requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests.Entries();
}

void BoardDriver::ClearRequests() {
  std::lock_guard lock(m_mutex);
  m_requests.Clear();
}

}  // namespace board
