// Text helpers: printf-style formatting into std::string and UTF-8/UTF-16 conversion.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// printf semantics of the device's C library: "%X" of a negative int32 gives eight
// hex digits, "%.2f" rounds as printf does.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* fmt, va_list args);

// Invalid UTF-8 sequences become U+FFFD; lone surrogates in UTF-16 likewise.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// The values that repeated reads of "%X" take from a text file's contents: each skips
// white space and reads an optionally signed hexadecimal number (with or without
// "0x"), kept to its low 32 bits. The first token that is not such a number ends the
// reading, as it ends every later read of the C library. At most maxCount values.
std::vector<uint32_t> ScanHexValues(std::string_view text, size_t maxCount);
// The longest value file that is read whole (calibration and relay tables, a few
// hundred short lines at most): a longer one is not such a file.
constexpr uint64_t kMaxValueFileBytes = 64 << 10;

// ASCII case folding, as the device file system compares names.
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view text);

}  // namespace platform
