#include "platform/ElfImage.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/Text.h"

namespace platform {

namespace {

static_assert(sizeof(void*) == 8, "libraries are checked for 64-bit hosts only");
#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
constexpr uint32_t kRelNone = R_X86_64_NONE, kRelAbsolute = R_X86_64_64, kRelGlobData = R_X86_64_GLOB_DAT,
                   kRelJumpSlot = R_X86_64_JUMP_SLOT, kRelRelative = R_X86_64_RELATIVE;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
constexpr uint32_t kRelNone = R_AARCH64_NONE, kRelAbsolute = R_AARCH64_ABS64, kRelGlobData = R_AARCH64_GLOB_DAT,
                   kRelJumpSlot = R_AARCH64_JUMP_SLOT, kRelRelative = R_AARCH64_RELATIVE;
#else
#error "no library check for this machine"
#endif

constexpr uint64_t kPage = 4096;
constexpr uint64_t kMaxSpan = uint64_t{1} << 30;  // the memory one library may ask for
constexpr uint16_t kMaxHeaders = 256;             // program headers
constexpr uint64_t kMaxVersions = 4096;           // version entries of either kind

// [offset, offset + size) inside [0, limit), without overflow.
bool Inside(uint64_t offset, uint64_t size, uint64_t limit) { return offset <= limit && size <= limit - offset; }

template <typename T>
T Read(const BYTE* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The dynamic entries this check knows; any other refuses the library. Some are
// refused outright: they load other files or run code the check cannot see.
enum class Tag { Known, Refused };
const std::map<int64_t, Tag>& DynamicTags() {
  static const std::map<int64_t, Tag> tags = {
      {DT_NEEDED, Tag::Known},       {DT_PLTRELSZ, Tag::Known},     {DT_PLTGOT, Tag::Known},
      {DT_HASH, Tag::Known},         {DT_STRTAB, Tag::Known},       {DT_SYMTAB, Tag::Known},
      {DT_RELA, Tag::Known},         {DT_RELASZ, Tag::Known},       {DT_RELAENT, Tag::Known},
      {DT_STRSZ, Tag::Known},        {DT_SYMENT, Tag::Known},       {DT_INIT, Tag::Known},
      {DT_FINI, Tag::Known},         {DT_SONAME, Tag::Known},       {DT_SYMBOLIC, Tag::Known},
      {DT_PLTREL, Tag::Known},       {DT_DEBUG, Tag::Known},        {DT_JMPREL, Tag::Known},
      {DT_BIND_NOW, Tag::Known},     {DT_INIT_ARRAY, Tag::Known},   {DT_FINI_ARRAY, Tag::Known},
      {DT_INIT_ARRAYSZ, Tag::Known}, {DT_FINI_ARRAYSZ, Tag::Known}, {DT_FLAGS, Tag::Known},
      {DT_GNU_HASH, Tag::Known},     {DT_VERSYM, Tag::Known},       {DT_RELACOUNT, Tag::Known},
      {DT_FLAGS_1, Tag::Known},      {DT_VERDEF, Tag::Known},       {DT_VERDEFNUM, Tag::Known},
      {DT_VERNEED, Tag::Known},      {DT_VERNEEDNUM, Tag::Known},   {DT_RPATH, Tag::Refused},
      {DT_RUNPATH, Tag::Refused},    {DT_TEXTREL, Tag::Refused},    {DT_PREINIT_ARRAY, Tag::Refused},
      {DT_REL, Tag::Refused},        {DT_AUXILIARY, Tag::Refused},  {DT_FILTER, Tag::Refused},
      {DT_AUDIT, Tag::Refused},      {DT_DEPAUDIT, Tag::Refused},
  };
  return tags;
}

}  // namespace

bool ElfImage::Fail(std::string why) {
  m_error = std::move(why);
  return false;
}

bool ElfImage::Check(std::span<const BYTE> file, std::span<const char* const> exports) {
  *this = ElfImage();
  m_file = file;
  if (!CheckHeader() || !CheckSegments() || !CheckSections() || !CheckDynamic() || !CheckHashTables() ||
      !CheckSymbols() || !CheckVersions() || !CheckRelocations() || !CheckStartFunctions())
    return false;
  for (const char* name : exports) {
    const Symbol* symbol = FindSymbol(name);
    const unsigned type = symbol ? ELF64_ST_TYPE(symbol->info) : STT_NOTYPE;
    if (!symbol || (type != STT_FUNC && type != STT_OBJECT)) return Fail(std::string("no export ") + name);
  }
  return true;
}

bool ElfImage::CheckHeader() {
  if (m_file.size() < sizeof(Elf64_Ehdr)) return Fail("shorter than an ELF header");
  const auto h = Read<Elf64_Ehdr>(m_file.data());
  if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0) return Fail("not an ELF file");
  if (h.e_ident[EI_CLASS] != ELFCLASS64 || h.e_ident[EI_DATA] != ELFDATA2LSB || h.e_ident[EI_VERSION] != EV_CURRENT ||
      h.e_machine != kMachine || h.e_version != EV_CURRENT)
    return Fail("not a library of this machine");
  if ((h.e_ident[EI_OSABI] != ELFOSABI_SYSV && h.e_ident[EI_OSABI] != ELFOSABI_GNU) || h.e_ident[EI_ABIVERSION] != 0 ||
      std::any_of(h.e_ident + EI_PAD, h.e_ident + EI_NIDENT, [](unsigned char c) { return c != 0; }))
    return Fail("not a library of this system");
  if (h.e_type != ET_DYN) return Fail("not a shared library");
  if (h.e_ehsize != sizeof(Elf64_Ehdr) || h.e_phentsize != sizeof(Elf64_Phdr) || h.e_phnum == 0 ||
      h.e_phnum > kMaxHeaders || !Inside(h.e_phoff, uint64_t{h.e_phnum} * sizeof(Elf64_Phdr), m_file.size()))
    return Fail("program headers outside the file");
  if (h.e_shnum != 0 && (h.e_shentsize != sizeof(Elf64_Shdr) || h.e_shstrndx >= h.e_shnum ||
                         !Inside(h.e_shoff, uint64_t{h.e_shnum} * sizeof(Elf64_Shdr), m_file.size())))
    return Fail("section headers outside the file");
  m_sectionCount = h.e_shnum;
  return true;
}

bool ElfImage::CheckSegments() {
  const auto h = Read<Elf64_Ehdr>(m_file.data());
  std::vector<Elf64_Phdr> others;
  int dynamics = 0;
  for (uint16_t i = 0; i < h.e_phnum; ++i) {
    const auto p = Read<Elf64_Phdr>(m_file.data() + h.e_phoff + i * sizeof(Elf64_Phdr));
    if (!Inside(p.p_offset, p.p_filesz, m_file.size())) return Fail("segment outside the file");
    switch (p.p_type) {
      case PT_LOAD: {
        if (p.p_filesz > p.p_memsz || p.p_memsz > kMaxSpan || p.p_vaddr > kMaxSpan - p.p_memsz)
          return Fail("loaded segment too large");
        if (p.p_align < kPage || (p.p_align & (p.p_align - 1)) || (p.p_vaddr - p.p_offset) % p.p_align)
          return Fail("loaded segment misaligned");
        if (!m_loads.empty() && p.p_vaddr < m_loads.back().vaddr + m_loads.back().memsz)
          return Fail("loaded segments overlap or are out of order");
        m_loads.push_back({p.p_vaddr, p.p_memsz, p.p_offset, p.p_filesz, p.p_flags});
        break;
      }
      case PT_DYNAMIC: ++dynamics; [[fallthrough]];
      case PT_NOTE:
      case PT_GNU_EH_FRAME:
      case PT_GNU_RELRO:
      case PT_GNU_PROPERTY: others.push_back(p); break;
      case PT_GNU_STACK:
        if (p.p_flags & PF_X) return Fail("asks for an executable stack");
        break;
      default: return Fail(Format("segment type 0x%x not allowed", p.p_type));
    }
  }
  if (m_loads.empty() || dynamics != 1) return Fail("no loaded segment or no single dynamic segment");
  for (const Elf64_Phdr& p : others) {
    // Each lies inside a loaded segment; the ones the loader reads, in the file part of it.
    const bool read = p.p_type != PT_GNU_RELRO;
    if (read ? !Mapped(p.p_vaddr, p.p_memsz) : !InSegment(p.p_vaddr, p.p_memsz, PF_W))
      return Fail(Format("segment type 0x%x outside the loaded segments", p.p_type));
    if (p.p_type == PT_DYNAMIC) {
      // The loader adjusts the entries in place: they must be writable.
      if (!InSegment(p.p_vaddr, p.p_memsz, PF_W)) return Fail("dynamic segment not writable");
      m_dynamicVaddr = p.p_vaddr, m_dynamicSize = p.p_memsz;
    }
    if ((p.p_type == PT_NOTE || p.p_type == PT_GNU_PROPERTY) && !CheckNotes(p.p_vaddr, p.p_memsz, p.p_align))
      return false;
  }
  return true;
}

// Note entries: header and name, then the description, each padded to the segment's
// alignment.
bool ElfImage::CheckNotes(uint64_t vaddr, uint64_t size, uint64_t align) {
  if (align != 4 && align != 8) return Fail("note segment misaligned");
  const BYTE* notes = Mapped(vaddr, size);
  const auto pad = [align](uint64_t n) { return (n + align - 1) & ~(align - 1); };
  for (uint64_t at = 0; at < size;) {
    if (!Inside(at, sizeof(Elf64_Nhdr), size)) return Fail("note outside its segment");
    const auto n = Read<Elf64_Nhdr>(notes + at);
    const uint64_t length = pad(pad(sizeof(Elf64_Nhdr) + uint64_t{n.n_namesz}) + n.n_descsz);
    if (!Inside(at, length, size)) return Fail("note outside its segment");
    at += length;
  }
  return true;
}

bool ElfImage::CheckSections() {
  if (m_sectionCount == 0) return true;
  const auto h = Read<Elf64_Ehdr>(m_file.data());
  const auto section = [&](uint16_t i) { return Read<Elf64_Shdr>(m_file.data() + h.e_shoff + i * sizeof(Elf64_Shdr)); };
  const Elf64_Shdr names = section(h.e_shstrndx);
  for (uint16_t i = 0; i < m_sectionCount; ++i) {
    const Elf64_Shdr s = section(i);
    if (s.sh_type != SHT_NOBITS && s.sh_type != SHT_NULL && !Inside(s.sh_offset, s.sh_size, m_file.size()))
      return Fail(Format("section %u outside the file", i));
    if (s.sh_link >= m_sectionCount || (i != 0 && s.sh_name >= names.sh_size))
      return Fail(Format("section %u refers outside the tables", i));
  }
  return true;
}

bool ElfImage::CheckDynamic() {
  const BYTE* dynamic = Mapped(m_dynamicVaddr, m_dynamicSize);
  std::map<int64_t, int> seen;
  uint64_t syment = 0, relaent = 0, pltrel = 0, relacount = 0, flags = 0;
  bool ended = false;
  for (uint64_t at = 0; !ended; at += sizeof(Elf64_Dyn)) {
    if (!Inside(at, sizeof(Elf64_Dyn), m_dynamicSize)) return Fail("dynamic entries without an end");
    const auto d = Read<Elf64_Dyn>(dynamic + at);
    if (d.d_tag == DT_NULL) {
      ended = true;
      continue;
    }
    const auto known = DynamicTags().find(d.d_tag);
    if (known == DynamicTags().end() || known->second == Tag::Refused)
      return Fail(Format("dynamic entry 0x%llx not allowed", static_cast<unsigned long long>(d.d_tag)));
    if (d.d_tag != DT_NEEDED && seen[d.d_tag]++) return Fail("dynamic entry repeated");
    const uint64_t v = d.d_un.d_val;
    switch (d.d_tag) {
      case DT_NEEDED: m_needed.push_back(v); break;
      case DT_SONAME: m_soname = v, m_hasSoname = true; break;
      case DT_STRTAB: m_strtab = v; break;
      case DT_STRSZ: m_strsz = v; break;
      case DT_SYMTAB: m_symtab = v; break;
      case DT_SYMENT: syment = v; break;
      case DT_HASH: m_hash = v; break;
      case DT_GNU_HASH: m_gnuHash = v; break;
      case DT_RELA: m_rela = v; break;
      case DT_RELASZ: m_relasz = v; break;
      case DT_RELAENT: relaent = v; break;
      case DT_RELACOUNT: relacount = v; break;
      case DT_JMPREL: m_jmprel = v; break;
      case DT_PLTRELSZ: m_pltrelsz = v; break;
      case DT_PLTREL: pltrel = v; break;
      case DT_PLTGOT: m_pltgot = v; break;
      case DT_INIT: m_init = v; break;
      case DT_FINI: m_fini = v; break;
      case DT_INIT_ARRAY: m_initArray = v; break;
      case DT_INIT_ARRAYSZ: m_initArraySize = v; break;
      case DT_FINI_ARRAY: m_finiArray = v; break;
      case DT_FINI_ARRAYSZ: m_finiArraySize = v; break;
      case DT_VERSYM: m_versym = v; break;
      case DT_VERNEED: m_verneed = v; break;
      case DT_VERNEEDNUM: m_verneedNum = v; break;
      case DT_VERDEF: m_verdef = v; break;
      case DT_VERDEFNUM: m_verdefNum = v; break;
      case DT_FLAGS: flags = v; break;
      default: break;
    }
  }
  if (flags & (DF_TEXTREL | DF_STATIC_TLS)) return Fail("asks for text relocations or static TLS");
  if (!seen.count(DT_STRTAB) || !seen.count(DT_STRSZ) || !seen.count(DT_SYMTAB) || syment != sizeof(Elf64_Sym))
    return Fail("no symbol or string table");
  m_strings = reinterpret_cast<const char*>(Mapped(m_strtab, m_strsz));
  if (!m_strings || m_strsz == 0) return Fail("string table outside the loaded segments");
  if ((m_relasz || seen.count(DT_RELA)) && (relaent != sizeof(Elf64_Rela) || m_relasz % sizeof(Elf64_Rela)))
    return Fail("relocation entries of a wrong size");
  if (relacount > m_relasz / sizeof(Elf64_Rela)) return Fail("more relative relocations than relocations");
  if ((m_pltrelsz || seen.count(DT_JMPREL)) && (pltrel != DT_RELA || m_pltrelsz % sizeof(Elf64_Rela)))
    return Fail("call relocations of a wrong kind");
  if ((m_relasz && !Mapped(m_rela, m_relasz)) || (m_pltrelsz && !Mapped(m_jmprel, m_pltrelsz)))
    return Fail("relocations outside the loaded segments");
  if (seen.count(DT_PLTGOT) && !InSegment(m_pltgot, 3 * sizeof(uint64_t), PF_W))
    return Fail("call table outside the writable segments");
  // Needed libraries come from the system's folders, never from a path the file names.
  for (uint64_t name : m_needed)
    if (String(name).empty() || String(name).find('/') != std::string_view::npos)
      return Fail("needed library name outside the string table, or a path");
  if (m_hasSoname && String(m_soname).empty()) return Fail("library name outside the string table");
  // The first relative relocations are applied without looking at their type.
  for (uint64_t k = 0; k < relacount; ++k)
    if (ELF64_R_TYPE(Read<Elf64_Rela>(Mapped(m_rela, m_relasz) + k * sizeof(Elf64_Rela)).r_info) != kRelRelative)
      return Fail("relative relocation count wrong");
  return true;
}

bool ElfImage::CheckHashTables() {
  if (!m_hash && !m_gnuHash) return Fail("no symbol hash table");
  uint64_t fromHash = 0, fromGnuHash = 0;
  if (m_hash) {
    const BYTE* header = Mapped(m_hash, 8);
    if (!header) return Fail("hash table outside the loaded segments");
    const uint32_t buckets = Read<uint32_t>(header), chains = Read<uint32_t>(header + 4);
    const BYTE* table = Mapped(m_hash, 8 + 4 * (uint64_t{buckets} + chains));
    if (!table || buckets == 0) return Fail("hash table outside the loaded segments");
    for (uint64_t i = 0; i < uint64_t{buckets} + chains; ++i)
      if (Read<uint32_t>(table + 8 + 4 * i) >= chains) return Fail("hash table refers past the symbols");
    fromHash = chains;
  }
  if (m_gnuHash) {
    const BYTE* header = Mapped(m_gnuHash, 16);
    if (!header) return Fail("hash table outside the loaded segments");
    const uint32_t buckets = Read<uint32_t>(header), offset = Read<uint32_t>(header + 4);
    const uint32_t bloom = Read<uint32_t>(header + 8), shift = Read<uint32_t>(header + 12);
    if (buckets == 0 || bloom == 0 || (bloom & (bloom - 1)) || shift >= 64) return Fail("hash table malformed");
    const uint64_t bucketsAt = 16 + 8 * uint64_t{bloom};
    const BYTE* table = Mapped(m_gnuHash, bucketsAt + 4 * uint64_t{buckets});
    if (!table) return Fail("hash table outside the loaded segments");
    fromGnuHash = offset;
    const uint64_t chainsAt = m_gnuHash + bucketsAt + 4 * uint64_t{buckets};
    // The symbols are sorted by bucket: each chain starts after the one before it ends,
    // so the walks together read each link once.
    uint64_t walked = offset;
    for (uint32_t b = 0; b < buckets; ++b) {
      const uint32_t first = Read<uint32_t>(table + bucketsAt + 4 * b);
      if (first == 0) continue;
      if (first < offset) return Fail("hash table refers before its symbols");
      if (first < walked) return Fail("hash chains overlap");
      // Walk the chain to its end mark; every link lies inside the segments.
      for (uint64_t index = first;; ++index) {
        const BYTE* link = Mapped(chainsAt + 4 * (index - offset), 4);
        if (!link || index >= kMaxSpan / sizeof(Elf64_Sym)) return Fail("hash chain without an end");
        fromGnuHash = std::max(fromGnuHash, index + 1);
        walked = index + 1;
        if (Read<uint32_t>(link) & 1) break;
      }
    }
  }
  if (m_hash && m_gnuHash && fromHash != fromGnuHash) return Fail("hash tables disagree on the symbol count");
  const uint64_t count = m_gnuHash ? fromGnuHash : fromHash;
  const BYTE* symbols = Mapped(m_symtab, count * sizeof(Elf64_Sym));
  if (!symbols || count == 0) return Fail("symbol table outside the loaded segments");
  m_symbols.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    const auto s = Read<Elf64_Sym>(symbols + i * sizeof(Elf64_Sym));
    m_symbols.push_back({s.st_name, s.st_info, s.st_other, s.st_shndx, s.st_value, s.st_size});
  }
  return true;
}

bool ElfImage::CheckSymbols() {
  for (size_t i = 1; i < m_symbols.size(); ++i) {
    const Symbol& s = m_symbols[i];
    if (s.name >= m_strsz || !std::memchr(m_strings + s.name, 0, m_strsz - s.name))
      return Fail(Format("symbol %zu: name outside the string table", i));
    const unsigned type = ELF64_ST_TYPE(s.info), bind = ELF64_ST_BIND(s.info);
    if (type > STT_FILE || (bind != STB_LOCAL && bind != STB_GLOBAL && bind != STB_WEAK))
      return Fail(Format("symbol %zu: kind not allowed", i));  // resolver functions, thread data, ...
    // A reference to another library's symbol is global and of default visibility: the
    // dynamic linker binds a local or hidden reference to the library itself, at the
    // address the undefined entry gives (0), and a call through it jumps to the file's
    // first byte.
    if (s.section == SHN_UNDEF && (bind == STB_LOCAL || ELF64_ST_VISIBILITY(s.other) != STV_DEFAULT))
      return Fail(Format("symbol %zu: a reference bound to the library itself", i));
    if (s.section == SHN_UNDEF || s.section == SHN_ABS) continue;
    if (m_sectionCount && s.section >= m_sectionCount) return Fail(Format("symbol %zu: section unknown", i));
    if (type == STT_FUNC && !InSegment(s.value, std::max<uint64_t>(s.size, 1), PF_X))
      return Fail(Format("symbol %zu: function outside the code", i));
    if (type == STT_OBJECT && !InSegment(s.value, s.size, 0)) return Fail(Format("symbol %zu: object outside", i));
  }
  return true;
}

bool ElfImage::CheckVersions() {
  uint64_t highest = 1;  // 0 and 1 are the local and the global version
  if (m_verneedNum > kMaxVersions || m_verdefNum > kMaxVersions) return Fail("too many versions");
  if ((m_verneed != 0) != (m_verneedNum != 0) || (m_verdef != 0) != (m_verdefNum != 0))
    return Fail("version table without its count");
  // Needed versions: a list of files, each with a list of versions.
  uint64_t at = m_verneed, entries = 0;
  for (uint64_t k = 0; k < m_verneedNum; ++k) {
    const BYTE* need = Mapped(at, sizeof(Elf64_Verneed));
    if (!need) return Fail("version needs outside the loaded segments");
    const auto n = Read<Elf64_Verneed>(need);
    if (n.vn_version != 1 || String(n.vn_file).empty()) return Fail("version need malformed");
    uint64_t auxAt = at + n.vn_aux;
    for (uint16_t j = 0; j < n.vn_cnt; ++j) {
      const BYTE* aux = Mapped(auxAt, sizeof(Elf64_Vernaux));
      if (!aux || ++entries > kMaxVersions) return Fail("version needs outside the loaded segments");
      const auto a = Read<Elf64_Vernaux>(aux);
      if (String(a.vna_name).empty()) return Fail("version name outside the string table");
      highest = std::max<uint64_t>(highest, a.vna_other & 0x7fff);
      auxAt += a.vna_next;
    }
    at += n.vn_next;
  }
  // Defined versions: each with its names.
  at = m_verdef;
  for (uint64_t k = 0; k < m_verdefNum; ++k) {
    const BYTE* def = Mapped(at, sizeof(Elf64_Verdef));
    if (!def) return Fail("version definitions outside the loaded segments");
    const auto d = Read<Elf64_Verdef>(def);
    if (d.vd_version != 1 || d.vd_cnt == 0) return Fail("version definition malformed");
    uint64_t auxAt = at + d.vd_aux;
    for (uint16_t j = 0; j < d.vd_cnt; ++j) {
      const BYTE* aux = Mapped(auxAt, sizeof(Elf64_Verdaux));
      if (!aux || ++entries > kMaxVersions) return Fail("version definitions outside the loaded segments");
      const auto a = Read<Elf64_Verdaux>(aux);
      if (String(a.vda_name).empty()) return Fail("version name outside the string table");
      auxAt += a.vda_next;
    }
    highest = std::max<uint64_t>(highest, d.vd_ndx & 0x7fff);
    at += d.vd_next;
  }
  if (!m_versym) return true;
  const BYTE* versions = Mapped(m_versym, m_symbols.size() * sizeof(uint16_t));
  if (!versions) return Fail("symbol versions outside the loaded segments");
  for (size_t i = 0; i < m_symbols.size(); ++i)
    if ((Read<uint16_t>(versions + 2 * i) & 0x7fff) > highest) return Fail("symbol version unknown");
  return true;
}

bool ElfImage::CheckRelocations() {
  const auto table = [&](uint64_t vaddr, uint64_t size) -> bool {
    const BYTE* entries = Mapped(vaddr, size);
    for (uint64_t at = 0; at < size; at += sizeof(Elf64_Rela)) {
      const auto r = Read<Elf64_Rela>(entries + at);
      const uint32_t type = ELF64_R_TYPE(r.r_info);
      const uint64_t symbol = ELF64_R_SYM(r.r_info);
      if (type == kRelNone) continue;
      if (type != kRelAbsolute && type != kRelGlobData && type != kRelJumpSlot && type != kRelRelative)
        return Fail(Format("relocation type %u not allowed", type));
      if (symbol >= m_symbols.size() || (type != kRelRelative && type != kRelAbsolute && symbol == 0))
        return Fail("relocation symbol outside the symbol table");
      if (!InSegment(r.r_offset, sizeof(uint64_t), PF_W)) return Fail("relocation outside the writable segments");
    }
    return true;
  };
  return table(m_rela, m_relasz) && table(m_jmprel, m_pltrelsz);
}

// The start-up and close-down functions the loader calls: DT_INIT, DT_FINI and the
// entries of the two arrays, which the relocations fill in. Each must lie in the code.
// Every slot needs a relocation of its own, so the arrays hold no more slots than there
// are relocations; the relocations are looked up by the address they fill.
bool ElfImage::CheckStartFunctions() {
  if ((m_init && !InSegment(m_init, 1, PF_X)) || (m_fini && !InSegment(m_fini, 1, PF_X)))
    return Fail("start-up function outside the code");
  const BYTE* relocations = m_relasz ? Mapped(m_rela, m_relasz) : nullptr;
  const uint64_t relocationCount = m_relasz / sizeof(Elf64_Rela);
  std::multimap<uint64_t, Elf64_Rela> filling;
  for (auto [array, size] : {std::pair{m_initArray, m_initArraySize}, std::pair{m_finiArray, m_finiArraySize}}) {
    if (size % sizeof(uint64_t) || (size && !InSegment(array, size, PF_W)))
      return Fail("start-up array outside the writable segments");
    if (size / sizeof(uint64_t) > relocationCount) return Fail("start-up function not relocated");
  }
  for (uint64_t at = 0; at < m_relasz; at += sizeof(Elf64_Rela)) {
    const auto r = Read<Elf64_Rela>(relocations + at);
    // A relocation of no type fills nothing.
    if (ELF64_R_TYPE(r.r_info) != kRelNone) filling.emplace(r.r_offset, r);
  }
  for (auto [array, size] : {std::pair{m_initArray, m_initArraySize}, std::pair{m_finiArray, m_finiArraySize}}) {
    for (uint64_t slot = array; slot < array + size; slot += sizeof(uint64_t)) {
      const auto [first, last] = filling.equal_range(slot);
      if (first == last) return Fail("start-up function not relocated");
      for (auto entry = first; entry != last; ++entry) {
        const Elf64_Rela& r = entry->second;
        const bool relative = ELF64_R_TYPE(r.r_info) == kRelRelative;
        const uint64_t symbol = ELF64_R_SYM(r.r_info);
        if (!relative && symbol >= m_symbols.size()) return Fail("relocation symbol outside the symbol table");
        const uint64_t address = relative ? r.r_addend : m_symbols[symbol].value + r.r_addend;
        const bool defined = relative || m_symbols[symbol].section != SHN_UNDEF;
        if (!defined || !InSegment(address, 1, PF_X)) return Fail("start-up function outside the code");
      }
    }
  }
  return true;
}

const BYTE* ElfImage::Mapped(uint64_t vaddr, uint64_t size) const {
  for (const Segment& s : m_loads)
    if (vaddr >= s.vaddr && Inside(vaddr - s.vaddr, size, s.filesz)) return m_file.data() + s.offset + (vaddr - s.vaddr);
  return nullptr;
}

bool ElfImage::InSegment(uint64_t vaddr, uint64_t size, uint32_t flags) const {
  for (const Segment& s : m_loads)
    if (vaddr >= s.vaddr && Inside(vaddr - s.vaddr, size, s.memsz)) return (s.flags & flags) == flags;
  return false;
}

std::string_view ElfImage::String(uint64_t offset) const {
  if (!m_strings || offset >= m_strsz) return {};
  const void* end = std::memchr(m_strings + offset, 0, m_strsz - offset);
  return end ? std::string_view(m_strings + offset, static_cast<const char*>(end) - (m_strings + offset))
             : std::string_view();
}

const ElfImage::Symbol* ElfImage::FindSymbol(std::string_view name) const {
  for (size_t i = 1; i < m_symbols.size(); ++i) {
    const Symbol& s = m_symbols[i];
    const unsigned bind = ELF64_ST_BIND(s.info);
    if (s.section != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK) && String(s.name) == name) return &s;
  }
  return nullptr;
}

std::span<const BYTE> ElfImage::ObjectBytes(std::string_view name) const {
  const Symbol* s = FindSymbol(name);
  if (!s || ELF64_ST_TYPE(s->info) != STT_OBJECT || s->size == 0) return {};
  const BYTE* bytes = Mapped(s->value, s->size);
  return bytes ? std::span<const BYTE>(bytes, s->size) : std::span<const BYTE>();
}

}  // namespace platform
