// Request fields and reply templates of the settings commands (channel, horizontal,
// trigger and status replies): one-byte fields read as signed bytes, decimal text
// fields read like atoi over a fixed width, and a template reply that grows behind its
// texts so that no text is ever written outside it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "remote/CorvantaSock.h"

namespace remote_fields {

// The byte at pos as a signed 8-bit value.
inline int Byte(const char* req, size_t pos) { return static_cast<int8_t>(req[pos]); }

// An on/off field that takes the raw values 0 and 1 and the digits "0" and "1".
inline std::optional<int> OnOff(const char* req, size_t pos) {
  const int value = Byte(req, pos);
  if (value == 0 || value == '0') return 0;
  if (value == 1 || value == '1') return 1;
  return std::nullopt;
}

// Up to `width` characters from pos read like atoi: optional sign, digits, stops at the
// first other character; 0 without digits. The magnitude saturates instead of overflowing.
inline int64_t Decimal(const char* req, size_t pos, size_t width) {
  size_t i = 0;
  bool negative = false;
  if (i < width && (req[pos] == '+' || req[pos] == '-')) negative = req[pos + i++] == '-';
  int64_t value = 0;
  for (; i < width && req[pos + i] >= '0' && req[pos + i] <= '9'; ++i)
    value = value < 100000000000LL ? value * 10 + (req[pos + i] - '0') : value;
  return negative ? -value : value;
}

// A decimal field as a signed 32-bit number (saturated at its ends).
inline int32_t Signed(const char* req, size_t pos, size_t width) {
  const int64_t value = Decimal(req, pos, width);
  return static_cast<int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

// A decimal field read as an unsigned 32-bit number: a negative text wraps ("-1" is
// 4294967295), a larger one saturates.
inline uint32_t Unsigned(const char* req, size_t pos, size_t width) {
  const int64_t value = Decimal(req, pos, width);
  if (value < 0) return static_cast<uint32_t>(static_cast<int32_t>(value < INT32_MIN ? INT32_MIN : value));
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

// The wire code of an option id: its position in the code list.
inline std::optional<int> CodeOf(std::span<const int> ids, int id) {
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id) return static_cast<int>(i);
  return std::nullopt;
}

// The option id of a wire code.
inline std::optional<int> IdOf(std::span<const int> ids, int code) {
  if (code < 0 || static_cast<size_t>(code) >= ids.size()) return std::nullopt;
  return ids[static_cast<size_t>(code)];
}

// A reply built on its template. Fields are written in place; a text is copied in the
// reply's code page and the reply grows (filled with ";") when the text needs more room
// than the template gives.
class TemplateReply {
 public:
  explicit TemplateReply(std::string_view text) : m_bytes(text) {}

  char* At(size_t pos) {
    Reserve(pos + 16);
    return m_bytes.data() + pos;
  }
  void Put(size_t pos, int value) { *At(pos) = static_cast<char>(value & 0xFF); }
  // Copies the text to pos; returns the position right behind it.
  size_t Text(size_t pos, const std::string& text) {
    const std::string bytes = CCorvantaSock::ToReplyText(text);
    Reserve(pos + bytes.size() + 1);
    m_bytes.replace(pos, bytes.size(), bytes);
    return pos + bytes.size();
  }
  // Sends the first `length` bytes.
  void Send(CCorvantaSock& server, size_t length) {
    Reserve(length);
    server.SendAll(m_bytes.data(), static_cast<int32_t>(length));
  }
  const std::string& Bytes() const { return m_bytes; }

 private:
  void Reserve(size_t size) {
    if (m_bytes.size() < size) m_bytes.resize(size, ';');
  }
  std::string m_bytes;
};

}  // namespace remote_fields
