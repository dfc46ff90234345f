// Language library texts: which library a language setting loads, and formatting of
// library texts that hold printf placeholders.
//
// A library lives on writable flash, so its texts are untrusted formats. A text is only
// formatted when its placeholders match the id's contract (the placeholders of the
// German text compiled into the program, in number, order and type) and the caller's
// arguments match them too; the conversions themselves are done one at a time with a
// checked argument each. A library cannot make formatting read or write memory.
#pragma once
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/DynamicLibrary.h"
#include "platform/Types.h"

namespace lang {

// "\NAND Flash\Font\German.dll" for the language setting 1210, and so on for
// 1206-1215; null for any other value.
const char* LanguageLibraryPath(UINT languageId);

// Frees current (when loaded) and loads the library of languageId; null when the id
// names no library or the file cannot be loaded.
platform::HMODULE SwitchLanguageLibrary(platform::HMODULE current, UINT languageId);

// One formatting argument with its kind.
class FormatArg {
 public:
  enum class Kind { Integer, Real, Text };
  template <std::integral T>
  FormatArg(T value) : m_kind(Kind::Integer) {
    if constexpr (std::is_signed_v<T>) m_integer = static_cast<int64_t>(value);
    else m_integer = static_cast<int64_t>(static_cast<uint64_t>(value));
  }
  FormatArg(double value) : m_kind(Kind::Real), m_real(value) {}
  FormatArg(const char* value) : m_kind(Kind::Text), m_text(value ? value : "") {}
  FormatArg(std::string value) : m_kind(Kind::Text), m_text(std::move(value)) {}
  Kind kind() const { return m_kind; }
  int64_t integer() const { return m_integer; }
  double real() const { return m_real; }
  const char* text() const { return m_text.c_str(); }

 private:
  Kind m_kind;
  int64_t m_integer = 0;
  double m_real = 0;
  std::string m_text;
};

// The placeholder types of a text in order, one code each separated by spaces
// ("d x x" for "%d ... 0x%X ... 0x%X"; "%%" is no placeholder). Codes: d (d, i),
// u, x (x, X), o, c, f (f, e, g and their capitals), s, each with its length modifier
// (h, hh, l, ll) in front. nullopt when a '%' starts no allowed conversion: '%n', '*'
// widths, positional arguments, widths or precisions over two digits, a lone '%'.
std::optional<std::string> PlaceholderTypes(std::string_view text);

// printf-style formatting with checked arguments; nullopt when the format is not
// allowed (see PlaceholderTypes) or the arguments do not fit its placeholders.
std::optional<std::string> FormatChecked(std::string_view format, std::span<const FormatArg> args);

// The text of id from a loaded language library, formatted with args (the menu
// manager's string formatting). An id missing from the library gives an empty text. A
// text whose placeholders differ from the German text's is replaced by the German
// text; when the German text itself is no valid format, or the arguments do not fit
// it, the text is returned unformatted.
std::string LoadStringFormatArgs(platform::HMODULE module, UINT id, std::span<const FormatArg> args);

template <typename... Args>
std::string LoadStringFormat(platform::HMODULE module, UINT id, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return LoadStringFormatArgs(module, id, {});
  } else {
    const FormatArg list[] = {FormatArg(args)...};
    return LoadStringFormatArgs(module, id, list);
  }
}

}  // namespace lang
