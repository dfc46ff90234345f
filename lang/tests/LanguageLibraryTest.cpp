/*
 * Checks the built language libraries and the code that switches, reads and refuses them. Each
 * test works on a fresh device root holding copies of the libraries. One fixture loads all of them
 * and measures every language against a fixed id list and against German; another overwrites the
 * root's German copy with damaged bytes and loads it through the same switch the program uses.
 * Since a library stays mapped until its handle is freed, tests that look at the process's
 * mappings must first let go of the handles their fixture holds.
 */
#include <gtest/gtest.h>

#include <elf.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <vector>

#include "LanguageFixture.h"
#include "lang/LanguageText.h"
#include "platform/Debug.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/testing/ElfLayout.h"

using namespace platform;

namespace {

// The string ids every language library holds.
std::vector<UINT> ListedIds() {
  // Both ends of a range are included, so {3000, 3000} is a single id. The gaps matter as much as
  // the ranges: 1378 lies between the first two and must not resolve.
  static constexpr std::pair<UINT, UINT> kRanges[] = {
      {1000, 1377}, {1379, 1561}, {2000, 2010}, {2026, 2042}, {2070, 2234}, {3000, 3000}, {3010, 3010},
      {3020, 3022}, {3030, 3035}, {3040, 3043}, {3050, 3054}, {3060, 3061}, {3070, 3078}, {3080, 3089},
      {3100, 3110}, {3120, 3120}, {3200, 3213}, {3300, 3325}, {4896, 4896}, {5001, 5012}, {5021, 5032}};
  std::vector<UINT> ids;
  for (auto [first, last] : kRanges)
    for (UINT id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

// The raw table a library exports, uncut.
std::span<const BYTE> RawTable(HMODULE module) {
  // The library exports the table and, under a second symbol, a word with its length. If either is
  // missing the span is empty, which the caller has to check before indexing. The span points into
  // the mapped library and ends with its handle.
  const auto* table = static_cast<const BYTE*>(GetProcAddress(module, kStringTableSymbol));
  const auto* size = static_cast<const unsigned*>(GetProcAddress(module, kStringTableSizeSymbol));
  return table && size ? std::span<const BYTE>(table, *size) : std::span<const BYTE>();
}

// Counts without overlap: "&&&" holds "&&" once and "&" three times. part must not be empty, or
// the search would stay on the same spot for ever.
size_t Count(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Holds every built library loaded for the length of a test, so that a test can compare any
// language with German.
class LanguageLibraryTest : public LanguageRootTest {
 protected:
  void SetUp() override {
    // The base has to run first, as it copies the files that are loaded below.
    LanguageRootTest::SetUp();
    for (const BuiltLanguage& language : kBuiltLanguages) {
      HMODULE module = LoadLibrary(DevicePath(language.name));
      ASSERT_NE(module, nullptr) << LastLibraryError();
      m_modules[language.name] = module;
    }
    // Tests fetch German with operator[], which would quietly insert a null handle if the name
    // were missing. A failure here skips the test body, while TearDown still frees what was
    // loaded.
    ASSERT_TRUE(m_modules.count("German"));
  }
  void TearDown() override {
    for (auto& [name, module] : m_modules) FreeLibrary(module);
  }
  // Library name to handle. A test that frees the handles itself must also clear the map, or
  // TearDown frees them a second time.
  std::map<std::string, HMODULE> m_modules;
};

TEST_F(LanguageLibraryTest, EveryListedIdResolvesAndNoOtherDoes) {
  const std::vector<UINT> ids = ListedIds();
  // Guards the list itself: the ranges add up to 872 ids, the number each table is compared with
  // below.
  ASSERT_EQ(ids.size(), 872u);
  for (auto& [name, module] : m_modules) {
    for (UINT id : ids) EXPECT_FALSE(LoadString(module, id).empty()) << name << " " << id;
    for (UINT id : {0u, 999u, 1378u, 2011u, 3001u, 3214u, 5013u, 5033u, 61440u})
      EXPECT_EQ(LoadString(module, id), "") << name << " " << id;
    // Probing a few absent ids cannot prove that there are no others, but the count can: all 872
    // listed ids resolve, so a table of 872 entries has no room for more. The count is read low
    // byte first, 0x68 and 0x03, giving 104 + 768 = 872.
    std::span<const BYTE> table = RawTable(module);
    ASSERT_GE(table.size(), kStringTableHeaderBytes);
    EXPECT_EQ(table[8] | table[9] << 8, 872) << name << ": the table holds ids outside the list";
  }
}

TEST_F(LanguageLibraryTest, TextsFitTheLoadBuffer) {
  for (auto& [name, module] : m_modules) {
    for (UINT id : ListedIds()) {
      // Reads the raw table because LoadString cuts a long text to its buffer, which would hide
      // the very excess looked for here.
      std::optional<std::string_view> text = FindTableString(RawTable(module), id);
      ASSERT_TRUE(text) << name << " " << id;
      // The limit is in UTF-16 units, not bytes: 'ü' takes two bytes in the table but one unit in
      // the buffer.
      EXPECT_LT(Utf8ToUtf16(*text).size(), kStringBufferChars) << name << " " << id;
      EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(*text)), *text) << name << " " << id << ": not UTF-8";
      // A zero inside a text would end it early wherever it is used as a C string.
      EXPECT_EQ(text->find('\0'), std::string_view::npos) << name << " " << id;
    }
  }
}

// Placeholders in number, order and type; "&&"; two-line captions keep their line feed.
TEST_F(LanguageLibraryTest, TranslationsKeepEachIdsContract) {
  HMODULE german = m_modules["German"];
  for (auto& [name, module] : m_modules) {
    for (UINT id : ListedIds()) {
      std::string reference = LoadString(german, id), text = LoadString(module, id);
      // Two texts that are both no valid format compare equal, as both give nullopt. An id whose
      // German text is no format therefore requires the same of every translation.
      EXPECT_EQ(lang::PlaceholderTypes(text), lang::PlaceholderTypes(reference)) << name << " " << id << ": " << text;
      EXPECT_EQ(Count(text, "&&"), Count(reference, "&&")) << name << " " << id << ": " << text;
      // Each "&&" accounts for two '&', so a lone one breaks the equation: "A && B" gives 2 and 2,
      // "A && B & C" gives 3 and 2.
      EXPECT_EQ(Count(text, "&"), 2 * Count(text, "&&")) << name << " " << id << ": a single '&'";
      // Length, in bytes, tells captions from messages. "Datum && Uhrzeit\neinstellen" has 27
      // bytes and one line feed, so its translations need exactly one; a longer message such as
      // 3040 may break its lines differently.
      bool twoLineCaption = reference.size() < 40 && Count(reference, "\n") == 1;
      if (twoLineCaption) {
        EXPECT_EQ(Count(text, "\n"), 1u) << name << " " << id << ": " << text;
      }
    }
  }
}

// Rows whose texts are part of the product (option values, titles, verbatim rows).
TEST_F(LanguageLibraryTest, GermanRowsAreByteExact) {
  static const std::pair<UINT, const char*> kRows[] = {
      {1155, "Einzeln"},
      {1156, "Autom."},
      {1157, "Normal"},
      {1158, "  Holdoff-Wert"},
      {1182, "d/dt(Kanal1) "},
      {1174, "∫(Kanal1)dt"},
      {1205, "Sprache"},
      {1206, "Englisch"},
      {1207, "Espanol"},
      {1208, "Francais"},
      {1209, "Italiano"},
      {1210, "Deutsch"},
      {1211, "Portugues"},
      {1212, "简体中文"},
      {1213, "繁體中文"},
      {1214, "日本語"},
      {1215, "한국어"},
      {1221, "Datum && Uhrzeit\neinstellen"},
      {1260, "Vornisket-Nr."},
      {1331, ">\u00A0"},
      {1334, "<>\u00A0"},
      {1400, "Keine Flanken"},
      {1401, "Kein Signal"},
      {1402, "Undefiniert"},
      {1424, "OK"},
      {1425, "Abbrechen"},
      {1427, "MMM dd,yyyy HH:mm:ss"},
      {1560, "There is already a file in the selected slot, do you want to replace it?"},
      {2095, "Δ"},
      {2120, "KEINER"},
      {2214, "Einstellung"},
      {2215, "Verlauf"},
      {2216, "Verl. && Einstel."},
      {3030, "Offset-Abgleich fehlgeschlagen, Kanal1-Offset : 0x4000"},
      {3031, "Offset-Abgleich fehlgeschlagen, Kanal1-Offset : 0x4FFF"},
      {3032, "Offset-Abgleich fehlgeschlagen, Kanal2-Offset : 0x8000"},
      {3033, "Offset-Abgleich fehlgeschlagen, Kanal2-Offset : 0x8FFF"},
      {3040, "Kanal 1 ist ausgeschaltet. \nDer Vorgang kann für Kanal1 nicht ausgeführt werden."},
      {3041, "Kanal 2 ist ausgeschaltet. \nDer Vorgang kann für Kanal2 nicht ausgeführt werden."},
      {3075, "Die Einstellung wurde aufgrund von Unterschieden bei Sonden, \nOptionen, Instrumentmodell oder \n"
             "Firmware-Version nicht vollständig wiederhergestellt"},
      {3076, "Einstellung wurde erfolgreich aufgerufen."},
      {3109, "Kopieren der Firmware-Update-Datei war erfolgreich. \n\nFühren Sie einen Neustart durch, um das Update zu starten."},
      {3200, "Analyzer Message"},
      {3201, "Auto Scale Message"},
      {3202, "Battery Charge Message"},
      {3203, "Critical Battery Message"},
      {3204, "Low Battery Message"},
      {3205, "Calibration Message"},
      {3206, "Firmware Update"},
      {3207, "Logger Message"},
      {3208, "Save/Recall Message"},
      {3209, "System Information"},
      {3210, "XY Mode Message"},
      {3211, "Zoom Message"},
      {3212, "Bitte versuchen Sie es später erneut."},
      {3213, "Logger Message"},
      {3301, "Verstärkungsabgleich für Kanal%d abgeschlossen, \nGrobverstärkungswert : 0x%X, Feinverstärkungswert : 0x%X"},
      {3303, "Verstärkungsabgleich für Kanal%d abgeschlossen, \nDC-Verstärkung --> Feinverstärkungswert : 0x%X"},
      {3304, "Nullabgleich für externen Trigger abgeschlossen, \nTrigger-Nullwert : 0x%X, Positiver Trigger-Wert : 0x%X, \n"
             "Negativer Trigger-Wert : 0x%X"},
      {3316, "Offset-Abgleich für Kanal%d abgeschlossen, \n+3 Divisionswert : 0x%X, -3 Divisionswert : 0x%X"},
      {3317, "Offset-Abgleich für Kanal%d abgeschlossen, \n+4 Divisionswert : 0x%X, -4 Divisionswert : 0x%X"},
      {3318, "Systeminformation\n\nSoftware : %s\nPCB : %s\nFPGA : %s\nSeriennummer: %s\nKernel-Version : %s\n"
             "Kalibriertemperatur: %d C\n"},
      {3319, "Abgleich für negativen Trigger abgeschlossen, \nTrigger-Wert : 0x%X"},
      {3320, "Abgleich für positiven Trigger abgeschlossen,\n Trigger-Wert : 0x%X"},
      {3321, "Nullabgleich für Trigger abgeschlossen, Trigger-Wert : 0x%X"},
      {3322, "Nullabgleich für Kanal%d abgeschlossen, Nullwert : 0x%X"},
  };
  static const char* const kMonths[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                        "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  static const char* const kShortMonths[] = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                             "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  HMODULE german = m_modules["German"];
  for (auto [id, text] : kRows) EXPECT_EQ(LoadString(german, id), text) << id;
  // Month k, counted from 0, has its long name at 5001 + k and its short one at 5021 + k: March is
  // k = 2, so 5003 is "März" and 5023 "Mär".
  for (UINT k = 0; k < 12; ++k) {
    EXPECT_EQ(LoadString(german, 5001 + k), kMonths[k]);
    EXPECT_EQ(LoadString(german, 5021 + k), kShortMonths[k]);
  }
}

// Titles, language names and format rows stay as the German library has them.
TEST_F(LanguageLibraryTest, VerbatimRowsAreTheSameInEveryLanguage) {
  std::vector<UINT> verbatim = {1427, 1560};
  // Starts at 1207 because 1206 is translated: the German library calls it "Englisch".
  for (UINT id = 1207; id <= 1215; ++id) verbatim.push_back(id);  // names in their own language
  // 3212 sits among the titles but is an ordinary sentence, so it is left to the translators.
  for (UINT id = 3200; id <= 3213; ++id)
    if (id != 3212) verbatim.push_back(id);
  for (auto& [name, module] : m_modules)
    for (UINT id : verbatim) EXPECT_EQ(LoadString(module, id), LoadString(m_modules["German"], id)) << name << " " << id;
}

TEST_F(LanguageLibraryTest, SwitchingLanguageKeepsExactlyOneLibraryLoaded) {
  // The fixture's own handles would keep all the files mapped and spoil the count of one below.
  // Clearing the map keeps TearDown from freeing them again.
  for (auto& [name, module] : m_modules) FreeLibrary(module);
  m_modules.clear();
  const UINT other = 1215;  // Korean
  HMODULE language = nullptr;
  // Going back to 1210 shows that a library that was freed can be loaded again.
  for (UINT id : {1210u, other, 1210u}) {
    language = lang::SwitchLanguageLibrary(language, id);
    ASSERT_NE(language, nullptr) << LastLibraryError();
    EXPECT_EQ(ModulePath(language), lang::LanguageLibraryPath(id));
    // The set holds file names, so a library mapped in several segments still counts once. A count
    // of two would mean that the switch had left the previous library loaded.
    EXPECT_EQ(MappedLibraries().size(), 1u);
    {
      // Captions load while the library is the resource handle; the old handle returns after.
      ResourceHandleScope captions(language);
      EXPECT_EQ(GetResourceHandle(), language);
      EXPECT_FALSE(LoadResourceString(1205).empty());
    }
    // No handle was set before the scope, so null is what it restores, and captions are empty
    // again.
    EXPECT_EQ(GetResourceHandle(), nullptr);
    EXPECT_EQ(LoadResourceString(1205), "");
  }
  EXPECT_EQ(LoadString(language, 1205), "Sprache");
  // A value that names no language frees the library and loads none.
  language = lang::SwitchLanguageLibrary(language, 1216);
  EXPECT_EQ(language, nullptr);
  EXPECT_TRUE(MappedLibraries().empty());
}

TEST_F(LanguageRootTest, LibraryPathsOfTheLanguageSettings) {
  static const std::pair<UINT, const char*> kPaths[] = {
      {1206, "English"},    {1207, "Espanol"},  {1208, "French"},   {1209, "Italian"},  {1210, "German"},
      {1211, "Portuguese"}, {1212, "ChineseA"}, {1213, "ChineseB"}, {1214, "Japanese"}, {1215, "Korean"}};
  for (auto [id, name] : kPaths) EXPECT_EQ(lang::LanguageLibraryPath(id), DevicePath(name));
  // The nearest ids on either side of the ten settings; 1205 is a valid string id, but names no
  // language.
  EXPECT_EQ(lang::LanguageLibraryPath(1205), nullptr);
  EXPECT_EQ(lang::LanguageLibraryPath(1216), nullptr);
  // With nothing loaded and an unknown id, the switch has neither a library to free nor one to
  // load.
  EXPECT_EQ(lang::SwitchLanguageLibrary(nullptr, 0), nullptr);
}

// Works from an intact image of the German library and puts altered copies in its place in the
// root.
class DamagedLanguageTest : public LanguageRootTest {
 protected:
  static std::string LibraryPath(const std::string& name) {
    for (const BuiltLanguage& language : kBuiltLanguages)
      if (name == language.name) return language.path;
    return {};
  }
  // Replaces German.dll of the root with bytes (a new file) and switches to German.
  HMODULE SwitchToGerman(const std::string& bytes) {
    const auto host = m_root.Host("NAND Flash/Font/German.dll");
    // Removing the file first gives the path a new file. Writing into the old one would change
    // bytes under any mapping that is still in use.
    std::filesystem::remove(host);
    // The stream is a temporary and closes at the end of this statement, so all bytes are written
    // before the library is loaded.
    std::ofstream(host, std::ios::binary) << bytes;
    return lang::SwitchLanguageLibrary(nullptr, 1210);
  }
  const test::ElfLayout good{test::ElfLayout::Read(LibraryPath("German"))};
};

TEST_F(DamagedLanguageTest, DamagedCopiesAreRefusedAndTheProgramRunsOnWithoutThem) {
  // Symbol gives the file offset of the symbol's entry, not of its data; the entry's st_value and
  // st_size then lead to the table.
  const size_t table = good.Symbol(kStringTableSymbol), size = good.Symbol(kStringTableSizeSymbol);
  ASSERT_NE(table, std::string::npos);
  ASSERT_NE(size, std::string::npos);
  const size_t strings = good.FileOffset(good.DynamicValue(DT_STRTAB));
  // The end of the table in the file, so that the cut at tableEnd - 100 falls among its last
  // bytes.
  const size_t tableEnd = good.FileOffset(good.Get<Elf64_Sym>(table).st_value) + good.Get<Elf64_Sym>(table).st_size;
  using test::ElfLayout;
  // Flip takes a byte offset and a bit number. In these little-endian fields byte 2, bit 4 is bit
  // 20 of the value, so such a flip moves an address or a size by 1 MiB.
  const ElfLayout::Damage cases[] = {
      ElfLayout::Cut("cut to nothing", 0),
      ElfLayout::Cut("cut inside the header", 40),
      ElfLayout::Cut("cut inside the table", tableEnd - 100),
      ElfLayout::Cut("cut by one byte", good.Bytes().size() - 1),
      ElfLayout::Flip("32-bit class", EI_CLASS, 0),
      ElfLayout::Flip("program headers past the end", offsetof(Elf64_Ehdr, e_phoff) + 2, 4),
      ElfLayout::Flip("segment past the end", good.Segment(PT_LOAD) + offsetof(Elf64_Phdr, p_filesz) + 3, 0),
      ElfLayout::Flip("symbol table moved", good.Dynamic(DT_SYMTAB) + 10, 4),
      ElfLayout::Flip("string table too long", good.Dynamic(DT_STRSZ) + 10, 4),
      ElfLayout::Flip("table outside the segments", table + offsetof(Elf64_Sym, st_value) + 2, 4),
      ElfLayout::Flip("table longer than the file", table + offsetof(Elf64_Sym, st_size) + 2, 4),
      ElfLayout::Flip("table made a function", table + offsetof(Elf64_Sym, st_info), 1),
      ElfLayout::Flip("table renamed", strings + good.Get<Elf64_Sym>(table).st_name, 5),
      ElfLayout::Flip("size word renamed", strings + good.Get<Elf64_Sym>(size).st_name + 4, 0),
      ElfLayout::Flip("size word outside the segments", size + offsetof(Elf64_Sym, st_value) + 2, 4),
  };
  for (const auto& c : cases) {
    const std::string bytes = good.Damaged(c);
    // Declared inside the loop so that a refusal logged for one case cannot satisfy the check of
    // the next.
    DebugCapture log;
    HMODULE german = SwitchToGerman(bytes);
    EXPECT_EQ(german, nullptr) << c.what;
    EXPECT_TRUE(log.Contains("Library \\NAND Flash\\Font\\German.dll refused")) << c.what;
    // As without the library: the captions stay empty, and another language loads.
    ResourceHandleScope captions(german);
    EXPECT_EQ(LoadResourceString(1205), "") << c.what;
    // german is null here, so this switch frees nothing and shows that a refused library does not
    // stand in the way of the next one.
    HMODULE english = lang::SwitchLanguageLibrary(german, 1206);
    ASSERT_NE(english, nullptr) << c.what;
    EXPECT_EQ(LoadString(english, 1205), "Language") << c.what;
    FreeLibrary(english);
  }
}

// A bit flipped every 7th byte of the file's structure and every 101st byte of its
// texts: the library is refused or read, its texts are looked up, and nothing reads
// outside it.
TEST_F(DamagedLanguageTest, NoBitFlipCrashesTheReader) {
  // Where the table lies in the file, taken from the intact copy; the flips do not move it, so the
  // bounds hold for the whole sweep.
  const auto symbol = good.Get<Elf64_Sym>(good.Symbol(kStringTableSymbol));
  const size_t textsBegin = good.FileOffset(symbol.st_value), textsEnd = textsBegin + symbol.st_size;
  int loaded = 0, refused = 0;
  DebugCapture quiet;
  // The step depends on the current position, and the bit moves on with each round: bytes 0, 7 and
  // 14 get bits 0, 1 and 2. The library is loaded in this process, so a crash would end the whole
  // test program.
  for (size_t at = 0, n = 0; at < good.Bytes().size(); at += at >= textsBegin && at < textsEnd ? 101 : 7, ++n) {
    const std::string bytes = good.Damaged(test::ElfLayout::Flip("", at, static_cast<int>(n % 8)));
    HMODULE german = SwitchToGerman(bytes);
    (german ? loaded : refused)++;
    // The results are ignored, since a flip may well change a text; only coming back counts. The
    // ids include the first and the last of the list, and german is null after a refusal.
    for (UINT id : {1000u, 1205u, 3212u, 5032u}) LoadString(german, id);
    FreeLibrary(german);
  }
  // Both outcomes must occur. Without a single load the lookups above would have had no damaged
  // table to read.
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
  RecordProperty("loaded", loaded);
  RecordProperty("refused", refused);
}

TEST_F(LanguageRootTest, LongTextsAreCutToTheLoadBuffer) {
  // Loaded by its path, as no language setting names this library.
  HMODULE tampered = LoadLibrary(DevicePath("Tampered"));
  ASSERT_NE(tampered, nullptr) << LastLibraryError();
  EXPECT_EQ(LoadString(tampered, 9000), std::string(1023, 'x'));
  // The cut never splits a surrogate pair: the emoji that would straddle it goes whole.
  EXPECT_EQ(LoadString(tampered, 9001), std::string(1022, 'x'));
  // Here 1022 units fit before the emoji, which needs two more; 1024 would exceed the 1023 that
  // the first text shows to be the limit.
  FreeLibrary(tampered);
}

}  // namespace
