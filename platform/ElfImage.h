// A shared library file read as data. A library lives on writable flash or comes on a
// USB stick, so before the system's loader sees one, or before its data is read, the
// whole file is checked: an ELF shared object of this machine, whose headers, segments,
// sections, dynamic entries, symbol, string, hash and version tables and relocations
// all lie inside the file and inside the segments it maps, that asks the loader for
// nothing that runs code of its own before its entries are called (no resolver
// functions, no text relocations, start-up functions only inside its code), and that
// defines the exports its caller expects.
//
// A check cannot tell damaged code or data from the original: a library that passes
// is well-formed, not known to be good. Only 64-bit little-endian files of the host's
// machine are accepted.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform {

class ElfImage {
 public:
  // Checks a whole library file (which must outlive the image); false with the reason
  // in Error(). Each name of exports must be a defined, exported function or object.
  bool Check(std::span<const BYTE> file, std::span<const char* const> exports = {});
  const std::string& Error() const { return m_error; }

  // The bytes of a defined, exported object that the file holds (not a function, not
  // zero-filled data); empty when there is none.
  std::span<const BYTE> ObjectBytes(std::string_view name) const;

 private:
  struct Segment {
    uint64_t vaddr, memsz, offset, filesz;
    uint32_t flags;
  };
  struct Symbol {
    uint32_t name;
    unsigned char info, other;
    uint16_t section;
    uint64_t value, size;
  };

  bool Fail(std::string why);
  bool CheckHeader();
  bool CheckSegments();
  bool CheckNotes(uint64_t vaddr, uint64_t size, uint64_t align);
  bool CheckSections();
  bool CheckDynamic();
  bool CheckHashTables();
  bool CheckSymbols();
  bool CheckVersions();
  bool CheckRelocations();
  bool CheckStartFunctions();

  // The file bytes that back [vaddr, vaddr + size) of one loaded segment; null when
  // any of it lies outside the file or outside the segments.
  const BYTE* Mapped(uint64_t vaddr, uint64_t size) const;
  // Whether [vaddr, vaddr + size) lies inside one loaded segment with these flags.
  bool InSegment(uint64_t vaddr, uint64_t size, uint32_t flags) const;
  // A NUL-terminated name of the dynamic string table, or empty when there is none.
  std::string_view String(uint64_t offset) const;
  const Symbol* FindSymbol(std::string_view name) const;

  std::span<const BYTE> m_file;
  std::string m_error;
  std::vector<Segment> m_loads;
  uint64_t m_dynamicVaddr = 0, m_dynamicSize = 0;
  uint16_t m_sectionCount = 0;
  // Dynamic entries by tag (0 when absent), the ones the checks need.
  uint64_t m_strtab = 0, m_strsz = 0, m_symtab = 0, m_hash = 0, m_gnuHash = 0;
  uint64_t m_rela = 0, m_relasz = 0, m_jmprel = 0, m_pltrelsz = 0, m_pltgot = 0;
  uint64_t m_init = 0, m_fini = 0, m_initArray = 0, m_initArraySize = 0, m_finiArray = 0, m_finiArraySize = 0;
  uint64_t m_versym = 0, m_verneed = 0, m_verneedNum = 0, m_verdef = 0, m_verdefNum = 0;
  std::vector<uint64_t> m_needed;
  uint64_t m_soname = 0;
  bool m_hasSoname = false;
  const char* m_strings = nullptr;
  std::vector<Symbol> m_symbols;
};

}  // namespace platform
