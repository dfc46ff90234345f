// Test support: reads where the parts of a shared library file lie, with the
// system's own ELF definitions, so that tests can damage a copy at a chosen place.
#pragma once
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace platform::test {

class ElfLayout {
 public:
  explicit ElfLayout(std::string bytes) : m_bytes(std::move(bytes)) {}
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const std::string& Bytes() const { return m_bytes; }
  template <typename T>
  T Get(size_t at) const {
    T value{};
    std::memcpy(&value, m_bytes.data() + at, sizeof value);
    return value;
  }
  // A damaged copy: the first `cut` bytes, then one bit flipped at `at` (npos: neither).
  struct Damage {
    const char* what;
    size_t cut;
    size_t at;
    int bit;
  };
  static Damage Cut(const char* what, size_t cut) { return {what, cut, std::string::npos, 0}; }
  static Damage Flip(const char* what, size_t at, int bit) { return {what, std::string::npos, at, bit}; }
  std::string Damaged(const Damage& d) const {
    std::string bytes = m_bytes.substr(0, d.cut);
    if (d.at < bytes.size()) bytes[d.at] = static_cast<char>(bytes[d.at] ^ (1 << d.bit));
    return bytes;
  }

  Elf64_Ehdr Header() const { return Get<Elf64_Ehdr>(0); }
  // File offset of the first program header of a type.
  size_t Segment(uint32_t type) const {
    for (size_t i = 0; i < Header().e_phnum; ++i) {
      const size_t at = Header().e_phoff + i * sizeof(Elf64_Phdr);
      if (Get<Elf64_Phdr>(at).p_type == type) return at;
    }
    return std::string::npos;
  }
  size_t FileOffset(uint64_t vaddr) const {
    for (size_t i = 0; i < Header().e_phnum; ++i) {
      const auto p = Get<Elf64_Phdr>(Header().e_phoff + i * sizeof(Elf64_Phdr));
      if (p.p_type == PT_LOAD && vaddr >= p.p_vaddr && vaddr < p.p_vaddr + p.p_filesz) return p.p_offset + (vaddr - p.p_vaddr);
    }
    return std::string::npos;
  }
  // File offset of the dynamic entry with a tag.
  size_t Dynamic(int64_t tag) const {
    const size_t first = FileOffset(Get<Elf64_Phdr>(Segment(PT_DYNAMIC)).p_vaddr);
    for (size_t at = first; Get<Elf64_Dyn>(at).d_tag != DT_NULL; at += sizeof(Elf64_Dyn))
      if (Get<Elf64_Dyn>(at).d_tag == tag) return at;
    return std::string::npos;
  }
  uint64_t DynamicValue(int64_t tag) const { return Get<Elf64_Dyn>(Dynamic(tag)).d_un.d_val; }
  // File offset of the dynamic symbol with a name.
  size_t Symbol(const std::string& name) const {
    const size_t symbols = FileOffset(DynamicValue(DT_SYMTAB)), strings = FileOffset(DynamicValue(DT_STRTAB));
    for (size_t at = symbols + sizeof(Elf64_Sym); at < strings; at += sizeof(Elf64_Sym))
      if (m_bytes.compare(strings + Get<Elf64_Sym>(at).st_name, name.size() + 1, name.c_str(), name.size() + 1) == 0)
        return at;
    return std::string::npos;
  }
  // File offset of the relocation that fills an address.
  size_t RelocationAt(uint64_t vaddr) const {
    const size_t first = FileOffset(DynamicValue(DT_RELA));
    for (size_t at = first; at < first + DynamicValue(DT_RELASZ); at += sizeof(Elf64_Rela))
      if (Get<Elf64_Rela>(at).r_offset == vaddr) return at;
    return std::string::npos;
  }
  // The file parts of the loaded segments.
  std::vector<std::pair<size_t, size_t>> Loaded() const {
    std::vector<std::pair<size_t, size_t>> parts;
    for (size_t i = 0; i < Header().e_phnum; ++i) {
      const auto p = Get<Elf64_Phdr>(Header().e_phoff + i * sizeof(Elf64_Phdr));
      if (p.p_type == PT_LOAD) parts.emplace_back(p.p_offset, p.p_offset + p.p_filesz);
    }
    return parts;
  }

 private:
  std::string m_bytes;
};

}  // namespace platform::test
