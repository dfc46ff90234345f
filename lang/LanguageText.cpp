/*
 * Picks the library file of a language setting, swaps the loaded library and prints arguments into
 * its texts. A format is parsed to its end before anything is printed, and the resulting list of
 * conversions serves both the type string by which two texts are compared and the check against
 * the arguments. Printing then copies the literal stretches and handles one conversion at a time
 * with the directive rebuilt during parsing, so a library's text is never itself handed to printf.
 * Nothing is kept between calls; the caller holds the library handle.
 */
#include "lang/LanguageText.h"

#include <vector>

#include "lang/ReferenceTable.h"
#include "platform/Debug.h"
#include "platform/Resources.h"
#include "platform/Text.h"

namespace lang {

namespace {

// Language setting (string id of the language's name) -> library of "\NAND Flash\Font".
struct LanguageLibrary {
  UINT id;
  const char* path;
};
constexpr LanguageLibrary kLibraries[] = {
    {1206, "\\NAND Flash\\Font\\English.dll"},  {1207, "\\NAND Flash\\Font\\Espanol.dll"},
    {1208, "\\NAND Flash\\Font\\French.dll"},   {1209, "\\NAND Flash\\Font\\Italian.dll"},
    {1210, "\\NAND Flash\\Font\\German.dll"},   {1211, "\\NAND Flash\\Font\\Portuguese.dll"},
    {1212, "\\NAND Flash\\Font\\ChineseA.dll"}, {1213, "\\NAND Flash\\Font\\ChineseB.dll"},
    {1214, "\\NAND Flash\\Font\\Japanese.dll"}, {1215, "\\NAND Flash\\Font\\Korean.dll"},
};

// One parsed conversion: the directive rebuilt from its checked parts, its type code and
// the kind of argument it takes.
struct Conversion {
  // Half-open: begin is the '%' and end the first character after the type letter, 1 and 4 in
  // "a%5db". FormatChecked copies what lies between one end and the next begin.
  size_t begin, end;  // its place in the format
  std::string directive;  // "%-08.3lX"
  std::string type;   // "lx"
  FormatArg::Kind kind;
};

constexpr std::string_view kFlags = "-+ #0";
// Keeps padding to 99 characters at most. Leading zeros are taken as flags and not counted:
// "%008d" passes with the one digit 8, "%100d" is refused.
constexpr size_t kMaxNumberDigits = 2;

// Parses the conversion at format[pos] == '%'; nullopt when it is not allowed.
std::optional<Conversion> ParseConversion(std::string_view format, size_t pos) {
  Conversion c{pos, pos, "%", "", FormatArg::Kind::Integer};
  size_t i = pos + 1;
  while (i < format.size() && kFlags.find(format[i]) != std::string_view::npos) c.directive += format[i++];
  const auto digits = [&]() -> bool {
    size_t start = i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') c.directive += format[i++];
    return i - start <= kMaxNumberDigits;
  };
  if (!digits()) return std::nullopt;
  if (i < format.size() && format[i] == '.') {
    c.directive += format[i++];
    if (!digits()) return std::nullopt;
  }
  // At most two letters are taken here. "hl" is then refused as a pair, and the third 'l' of
  // "%llld" is left to be read as the type letter, which the switch refuses.
  std::string length;
  while (i < format.size() && (format[i] == 'h' || format[i] == 'l') && length.size() < 2) length += format[i++];
  if (!length.empty() && length != "h" && length != "hh" && length != "l" && length != "ll") return std::nullopt;
  if (i >= format.size()) return std::nullopt;
  char conv = format[i++];
  char code = 0;  // the type letter
  switch (conv) {
    case 'd': case 'i': code = 'd'; break;
    case 'u': code = 'u'; break;
    case 'x': case 'X': code = 'x'; break;
    case 'o': code = 'o'; break;
    case 'c': code = 'c'; break;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
      code = 'f';
      c.kind = FormatArg::Kind::Real;
      break;
    case 's':
      code = 's';
      c.kind = FormatArg::Kind::Text;
      break;
    default: return std::nullopt;  // %n, %p, '*', '$' and anything unknown
  }
  // A length goes with integers only: "%ls" would make printf read wide characters where FormatOne
  // passes a char pointer.
  if (!length.empty() && c.kind != FormatArg::Kind::Integer) return std::nullopt;
  if (conv == 'c' && !length.empty()) return std::nullopt;
  // Only the type code is folded: "%lX" gives the type "lx" but keeps its 'X' in the directive, so
  // two texts may differ in the case of the hex digits and still match.
  c.type = length;
  c.type += code;
  c.directive += length;
  c.directive += conv;
  c.end = i;
  return c;
}

// The conversions of a format in order ("%%" is skipped); nullopt when one is not allowed.
std::optional<std::vector<Conversion>> ParseFormat(std::string_view format) {
  std::vector<Conversion> list;
  for (size_t i = format.find('%'); i != std::string_view::npos; i = format.find('%', i)) {
    if (i + 1 < format.size() && format[i + 1] == '%') {
      i += 2;
      continue;
    }
    std::optional<Conversion> c = ParseConversion(format, i);
    if (!c) return std::nullopt;
    i = c->end;
    list.push_back(std::move(*c));
  }
  return list;
}

// Formats one checked conversion with its argument, in the C type its length asks for.
std::string FormatOne(const Conversion& c, const FormatArg& arg) {
  const char* directive = c.directive.c_str();
  switch (c.kind) {
    case FormatArg::Kind::Real: return platform::Format(directive, arg.real());
    case FormatArg::Kind::Text: return platform::Format(directive, arg.text());
    case FormatArg::Kind::Integer: break;
  }
  // printf must get the C type its directive reads, so the 64-bit value is cast back: -1 under
  // "%x" goes in as unsigned and prints ffffffff.
  int64_t v = arg.integer();
  bool isSigned = c.type.back() == 'd' || c.type.back() == 'c';
  // "ll" has to be tested before "l", which it also starts with. h and hh fall through to int,
  // since printf takes them promoted.
  if (c.type.starts_with("ll"))
    return isSigned ? platform::Format(directive, static_cast<long long>(v)) : platform::Format(directive, static_cast<unsigned long long>(v));
  if (c.type.starts_with("l"))
    return isSigned ? platform::Format(directive, static_cast<long>(v)) : platform::Format(directive, static_cast<unsigned long>(v));
  return isSigned ? platform::Format(directive, static_cast<int>(v)) : platform::Format(directive, static_cast<unsigned>(v));
}

}  // namespace

const char* LanguageLibraryPath(UINT languageId) {
  for (const LanguageLibrary& library : kLibraries)
    if (library.id == languageId) return library.path;
  return nullptr;
}

platform::HMODULE SwitchLanguageLibrary(platform::HMODULE current, UINT languageId) {
  // current is gone after this line even when no library follows, so the caller must replace its
  // handle with the result, null included.
  if (current) platform::FreeLibrary(current);
  const char* path = LanguageLibraryPath(languageId);
  // Read as a data file: a language library holds nothing but its table.
  return path ? platform::LoadLibraryEx(path, platform::LOAD_LIBRARY_AS_DATAFILE,
                                        {platform::kStringTableSymbol, platform::kStringTableSizeSymbol})
              : nullptr;
}

std::string_view ReferenceText(UINT id) {
  std::span<const BYTE> table(kReferenceTable, kReferenceTableSize);
  return platform::FindTableString(table, id).value_or(std::string_view());
}

std::optional<std::string> PlaceholderTypes(std::string_view text) {
  std::optional<std::vector<Conversion>> list = ParseFormat(text);
  if (!list) return std::nullopt;
  std::string types;
  for (const Conversion& c : *list) types += (types.empty() ? "" : " ") + c.type;
  return types;
}

// Number and kinds are checked before the first character is printed. An integer of any width fits
// any integer conversion, because FormatOne casts it. Example: "0x%X %%" with 255 copies "0x",
// prints "FF" and copies " %".
std::optional<std::string> FormatChecked(std::string_view format, std::span<const FormatArg> args) {
  std::optional<std::vector<Conversion>> list = ParseFormat(format);
  if (!list || list->size() != args.size()) return std::nullopt;
  for (size_t k = 0; k < args.size(); ++k)
    if ((*list)[k].kind != args[k].kind()) return std::nullopt;
  std::string out;
  size_t copied = 0;
  const auto copyLiteral = [&](size_t end) {
    for (size_t i = copied; i < end; ++i) {
      out += format[i];
      if (format[i] == '%') ++i;  // "%%" gives one '%'
    }
  };
  for (size_t k = 0; k < args.size(); ++k) {
    copyLiteral((*list)[k].begin);
    out += FormatOne((*list)[k], args[k]);
    copied = (*list)[k].end;
  }
  copyLiteral(format.size());
  return out;
}

std::string LoadStringFormatArgs(platform::HMODULE module, UINT id, std::span<const FormatArg> args) {
  std::string text = platform::LoadString(module, id);
  // Must come before the comparison, or an id missing from the library could count as a mismatch
  // and show the German text.
  if (text.empty()) return text;
  std::string_view reference = ReferenceText(id);
  std::optional<std::string> contract = PlaceholderTypes(reference);
  if (!contract) return text;  // the German text is no format: nothing is ever formatted
  // A text that is no valid format gives nullopt, which also differs from the contract here.
  if (PlaceholderTypes(text) != contract) {
    platform::DebugPrintf("String %u of %s does not match its placeholders; the German text is used\r\n", id,
                          platform::ModulePath(module).c_str());
    text = reference;
  }
  if (std::optional<std::string> formatted = FormatChecked(text, args)) return *formatted;
  LOG_EXCEPTION("LoadStringFormat");
  return text;
}

}  // namespace lang
