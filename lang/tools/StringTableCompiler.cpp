// Turns a language's string file (lang/<Language>.txt) into C++ source holding the
// serialized table that platform/Resources.h reads.
//
//   StringTableCompiler library   <input.txt> <output.cpp>   the language library's table
//   StringTableCompiler reference <input.txt> <output.cpp>   the table compiled into the program
//
// Input: UTF-8, one entry a line: the decimal id, one space, the text in double quotes.
// Inside the quotes: \n line feed, \" double quote, \\ backslash, \uXXXX the character
// with that hexadecimal code (for invisible ones such as the no-break space U+00A0).
// Empty lines and lines starting with '#' are ignored. Ids must rise from line to line.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Resources.h"

namespace {

// Thrown for bad input or files. ReadTable adds the path and line number to errors found within a
// line, and main prints the message and returns 1.
struct Failure {
  std::string message;
};

void AppendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    // The number of continuation bytes the lead byte calls for. 9 marks a byte that cannot lead: a
    // stray continuation byte, C0 or C1 (overlong forms), or F5 and above.
    size_t extra = c < 0x80                        ? 0
                   : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 1
                   : (c & 0xF0) == 0xE0              ? 2
                   : (c & 0xF8) == 0xF0 && c < 0xF5  ? 3
                                                     : 9;
    if (extra == 9) return false;
    // The bounds test comes first, so a sequence cut off by the end of the line is refused without
    // reading past it.
    for (size_t k = 1; k <= extra; ++k)
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// Decodes the quoted text that starts at line[pos] (the opening quote).
std::string ParseText(const std::string& line, size_t pos) {
  if (pos >= line.size() || line[pos] != '"') throw Failure{"the text must start with a double quote"};
  std::string text;
  for (size_t i = pos + 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      if (line.find_first_not_of(" \t", i + 1) != std::string::npos) throw Failure{"characters after the closing quote"};
      return text;
    }
    // Without the cast, a signed char would make bytes from 0x80 up negative, and umlauts would be
    // refused as control characters. A raw tab is refused too.
    if (static_cast<unsigned char>(c) < 0x20) throw Failure{"control character in the text (write \\n for a line feed)"};
    if (c != '\\') {
      text += c;
      continue;
    }
    // A backslash at the very end of the line leaves the loop and is reported as a missing closing
    // quote.
    if (++i >= line.size()) break;
    switch (line[i]) {
      case 'n': text += '\n'; break;
      case '"': text += '"'; break;
      case '\\': text += '\\'; break;
      case 'u': {
        std::string hex = line.substr(i + 1, 4);
        // The digits are checked first because stoul is more lenient: it would take "0x1F" as a
        // prefixed number or stop quietly at the first wrong character. Near the end of the line
        // substr returns fewer than four characters, which the size test catches.
        if (hex.size() != 4 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
          throw Failure{"\\u needs four hexadecimal digits"};
        uint32_t cp = std::stoul(hex, nullptr, 16);
        // D800 to DFFF are halves of UTF-16 pairs, not characters. A character above U+FFFF
        // therefore has to stand in the file directly as UTF-8.
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) throw Failure{"\\u code not allowed"};
        AppendUtf8(cp, text);
        // Moves to the last digit; the loop's own increment then steps past it.
        i += 4;
        break;
      }
      default: throw Failure{std::string("unknown escape \\") + line[i]};
    }
  }
  throw Failure{"missing closing quote"};
}

std::map<uint32_t, std::string> ReadTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{path + ": cannot open"};
  std::map<uint32_t, std::string> table;
  std::string line;
  int number = 0;
  // Lies below every valid id, so that 0 may be the first one.
  long previous = -1;
  while (std::getline(in, line)) {
    ++number;
    try {
      // The file is opened in binary mode, so the carriage return of a CRLF line ending has to be
      // removed here.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      if (!ValidUtf8(line)) throw Failure{"not UTF-8"};
      size_t digits = line.find_first_not_of("0123456789");
      // Nine digits at most keep the id within a 32-bit long, so stol cannot overflow. A line of
      // digits alone gives npos and is refused before line[digits] is read.
      if (digits == 0 || digits == std::string::npos || digits > 9 || line[digits] != ' ')
        throw Failure{"expected: id, one space, the text in double quotes"};
      long id = std::stol(line.substr(0, digits));
      // Equal ids fail as well, so no entry can overwrite an earlier one.
      if (id <= previous) throw Failure{"ids must rise from line to line"};
      previous = id;
      table[uint32_t(id)] = ParseText(line, digits + 1);
    } catch (const Failure& f) {
      throw Failure{path + ":" + std::to_string(number) + ": " + f.message};
    }
  }
  return table;
}

// Least significant byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02
// 01.
void PutWord(std::vector<unsigned char>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

// Lays out three header words, then an id, offset and length for each text, then the texts end to
// end without terminators. The map's order makes the entries rise by id.
std::vector<unsigned char> Serialize(const std::map<uint32_t, std::string>& table) {
  std::vector<unsigned char> out;
  PutWord(out, platform::kStringTableMagic);
  PutWord(out, platform::kStringTableVersion);
  PutWord(out, uint32_t(table.size()));
  // Offsets count from the start of the table, so the first text begins right after the last
  // entry. The two size constants must equal what is written here, three words each; otherwise
  // every offset is wrong.
  uint32_t offset =
      uint32_t(platform::kStringTableHeaderBytes + platform::kStringTableEntryBytes * table.size());
  for (const auto& [id, text] : table) {
    PutWord(out, id);
    PutWord(out, offset);
    PutWord(out, uint32_t(text.size()));
    offset += uint32_t(text.size());
  }
  // Must follow the same order as the entries above, since the offsets were summed in that order.
  for (const auto& [id, text] : table) out.insert(out.end(), text.begin(), text.end());
  return out;
}

std::string ByteList(const std::vector<unsigned char>& bytes) {
  std::ostringstream out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
    out << (i % 16 == 0 ? "\n    " : " ") << hex;
  }
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::string(argv[1]) != "library" && std::string(argv[1]) != "reference")) {
    std::cerr << "usage: StringTableCompiler library|reference <input.txt> <output.cpp>\n";
    return 2;
  }
  try {
    // The input is read and checked completely before the output is opened, so a faulty text file
    // leaves an existing output untouched.
    std::vector<unsigned char> bytes = Serialize(ReadTable(argv[2]));
    std::ostringstream source;
    source << "// Generated from " << argv[2] << " by StringTableCompiler; edit the text file instead.\n";
    if (std::string(argv[1]) == "library") {
      // extern "C" keeps the symbol names unmangled and gives the const objects external linkage,
      // which a plain const at namespace scope would not have.
      source << "extern \"C\" const unsigned char " << platform::kStringTableSymbol << "[] = {" << ByteList(bytes)
             << "\n};\n"
             << "extern \"C\" const unsigned int " << platform::kStringTableSizeSymbol << " = " << bytes.size()
             << "u;\n";
    } else {
      source << "#include \"lang/ReferenceTable.h\"\n\nnamespace lang {\n\n"
             << "const unsigned char kReferenceTable[] = {" << ByteList(bytes) << "\n};\n"
             << "const size_t kReferenceTableSize = " << bytes.size() << "u;\n\n}  // namespace lang\n";
    }
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << source.str();
    if (!out) throw Failure{std::string(argv[3]) + ": cannot write"};
  } catch (const Failure& f) {
    std::cerr << "StringTableCompiler: " << f.message << "\n";
    return 1;
  }
  return 0;
}
