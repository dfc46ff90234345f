/*
 * Builds string tables byte by byte and checks that lookups by id return the right text, or
 * nothing when the id is absent or the table is damaged. Table serializes id and text pairs
 * through PutWord, and SetWord then overwrites single words to damage a good copy. The later tests
 * copy a plugin library into a temporary root and load it from there, to check string loading
 * without a table and the nesting of resource handle scopes.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/Files.h"
#include "platform/Resources.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

// Appends the low byte first, so 1000 (0x3E8) becomes E8 03 00 00.
void PutWord(std::vector<BYTE>& out, DWORD v) {
  for (int k = 0; k < 4; ++k) out.push_back(BYTE(v >> (8 * k)));
}

// Overwrites four bytes in place without growing the vector, so at + 4 must not exceed its size.
void SetWord(std::vector<BYTE>& out, size_t at, DWORD v) {
  for (int k = 0; k < 4; ++k) out[at + k] = BYTE(v >> (8 * k));
}

// A serialized table as a string library exports it.
std::vector<BYTE> Table(const std::vector<std::pair<UINT, std::string>>& entries) {
  std::vector<BYTE> out;
  PutWord(out, kStringTableMagic);
  PutWord(out, kStringTableVersion);
  PutWord(out, DWORD(entries.size()));
  // Offsets count from the start of the table, so the first text follows the last entry. With
  // kEntries, 12 bytes of header and three entries of 12 put the texts at 48, 55 and 62.
  DWORD offset = DWORD(kStringTableHeaderBytes + kStringTableEntryBytes * entries.size());
  for (const auto& [id, text] : entries) {
    PutWord(out, id);
    PutWord(out, offset);
    PutWord(out, DWORD(text.size()));
    offset += DWORD(text.size());
  }
  // The texts must follow in entry order, as the offsets above were summed in that order.
  for (const auto& [id, text] : entries) out.insert(out.end(), text.begin(), text.end());
  return out;
}

const std::vector<std::pair<UINT, std::string>> kEntries = {{1000, "Kanal 1"}, {1205, "Sprache"}, {5012, "Dezember"}};

TEST(StringTableTest, FindsTextsById) {
  std::vector<BYTE> table = Table(kEntries);
  for (const auto& [id, text] : kEntries) EXPECT_EQ(FindTableString(table, id), text) << id;
  // Ids below the first entry, between entries and above the last.
  for (UINT id : {0u, 999u, 1001u, 1378u, 5013u}) EXPECT_EQ(FindTableString(table, id), std::nullopt) << id;
  EXPECT_EQ(FindTableString(Table({}), 1000), std::nullopt);
}

// Damaged tables give no text and never a read outside the table.
TEST(StringTableTest, DamagedTablesGiveNoText) {
  const std::vector<BYTE> good = Table(kEntries);
  const size_t firstEntry = kStringTableHeaderBytes;
  struct Damage {
    const char* what;
    size_t at;
    DWORD value;
  };
  // Id 1000 is looked up because the last two cases damage the first entry. The length also
  // catches a 32-bit sum: 48 + 0xFFFFFFFF wraps to 47, which would seem to lie inside the table.
  static const Damage kDamages[] = {
      {"magic", 0, 0x12345678},
      {"version", 4, 2},
      {"count beyond the table", 8, 0x10000000},
      {"offset beyond the table", firstEntry + 4, 0xFFFFFFF0},
      {"length beyond the table", firstEntry + 8, 0xFFFFFFFF},
  };
  for (const Damage& d : kDamages) {
    std::vector<BYTE> table = good;
    SetWord(table, d.at, d.value);
    EXPECT_EQ(FindTableString(table, 1000), std::nullopt) << d.what;
  }
  // An empty table, a header one byte short, and a last text, that of 5012, one byte short.
  for (size_t cut : {size_t(0), size_t(11), good.size() - 1}) {
    std::vector<BYTE> table(good.begin(), good.begin() + cut);
    EXPECT_EQ(FindTableString(table, 5012), std::nullopt) << "cut at " << cut;
  }
}

TEST(StringTableTest, LoadsNothingFromLibrariesWithoutTable) {
  EXPECT_EQ(LoadString(nullptr, 1000), "");
  test::TempRoot root;
  std::filesystem::copy_file(TEST_PLUGIN_PATH, root.Host("Plugin.dll"));
  HMODULE plugin = LoadLibrary("\\Plugin.dll");
  ASSERT_NE(plugin, nullptr) << LastLibraryError();
  EXPECT_EQ(LoadString(plugin, 1000), "");
  FreeLibrary(plugin);
}

TEST(ResourceHandleTest, ScopesRestoreThePreviousHandle) {
  test::TempRoot root;
  std::filesystem::copy_file(TEST_PLUGIN_PATH, root.Host("A.dll"));
  std::filesystem::copy_file(TEST_PLUGIN_PATH, root.Host("B.dll"));
  HMODULE a = LoadLibrary("\\A.dll"), b = LoadLibrary("\\B.dll");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetResourceHandle(), nullptr);
  EXPECT_EQ(LoadResourceString(1000), "");
  {
    ResourceHandleScope outer(a);
    EXPECT_EQ(GetResourceHandle(), a);
    {
      // The inner scope must give back a, not null, when it ends.
      ResourceHandleScope inner(b);
      EXPECT_EQ(GetResourceHandle(), b);
    }
    EXPECT_EQ(GetResourceHandle(), a);
  }
  EXPECT_EQ(GetResourceHandle(), nullptr);
  FreeLibrary(a);
  FreeLibrary(b);
}

}  // namespace
