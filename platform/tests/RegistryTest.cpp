#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "platform/Debug.h"
#include "platform/Registry.h"
#include "platform/testing/KillPoints.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

namespace fs = std::filesystem;

// The access code as a boot reads it; empty when it is not found.
std::string AccessCode() {
  HKEY key = nullptr;
  std::string code;
  if (RegOpenKey("\\Software\\Quorlin\\Service", &key) != ERROR_SUCCESS) return code;
  if (RegQueryString(key, "HiddenMenuKeys", code) != ERROR_SUCCESS) code.clear();
  RegCloseKey(key);
  return code;
}

// Makes the next registry call read the store of the root again, as the next boot does.
void ReadTheStoreAgain() {
  test::TempRoot elsewhere;
  AccessCode();
}

// Runs a write on an open key; the open's error when the key is missing.
LONG OnKey(const char* path, LONG (*write)(HKEY)) {
  HKEY key = nullptr;
  if (const LONG r = RegOpenKey(path, &key); r != ERROR_SUCCESS) return r;
  const LONG r = write(key);
  RegCloseKey(key);
  return r;
}

TEST(RegistryTest, ValuesPersistUnderTheRoot) {
  test::TempRoot root;
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKey("Printers\\PCL Inkjet", &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegCreateKey("Printers\\PCL Inkjet", &key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetString(key, "Port", "LPT1:"), ERROR_SUCCESS);
  const unsigned char blob[] = {0, 1, 0xFF, '\n', '\t'};
  EXPECT_EQ(RegSetValue(key, "Blob", REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
  RegCloseKey(key);

  {
    test::TempRoot other;  // a different root has its own store
    EXPECT_EQ(RegOpenKey("Printers\\PCL Inkjet", &key), ERROR_FILE_NOT_FOUND);
  }

  ASSERT_EQ(RegOpenKey("printers/pcl inkjet\\", &key), ERROR_SUCCESS);
  std::string port;
  EXPECT_EQ(RegQueryString(key, "PORT", port), ERROR_SUCCESS);
  EXPECT_EQ(port, "LPT1:");
  DWORD type = 0, size = 2;
  unsigned char small[2];
  EXPECT_EQ(RegQueryValue(key, "Blob", &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof blob);
  unsigned char full[8];
  size = sizeof full;
  EXPECT_EQ(RegQueryValue(key, "Blob", &type, full, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(full), size), std::string(reinterpret_cast<const char*>(blob), 5));
  EXPECT_EQ(RegQueryValue(key, "Missing", &type, full, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValue(key, "Blob"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValue(key, "Blob", &type, full, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  EXPECT_EQ(RegSetString(nullptr, "x", "y"), ERROR_INVALID_HANDLE);
}

TEST(RegistryTest, OnlyWellFormedLinesAreEntriesAndTheFirstOtherLineIsNamed) {
  const struct {
    const char* text;
    size_t entries;
    const char* firstData;
    size_t badLine;
  } cases[] = {
      {"printers\r\n", 1, "", 0},
      {"printers\tport\t1\t4C50\r\nprinters\tempty\t3\t\n", 2, "LP", 0},
      {"printers\tport\t1\t4C5\n", 0, "", 1},              // an odd digit
      {"printers\tport\n\tonly two\t\n", 0, "", 1},        // a missing field
      {"a\tb\t4\t\nc\n\n", 2, "", 3},                     // a blank line
      {"a\tb\t4\t00\t\n", 0, "", 1},                       // a field too many
      {"a\tb\tx4\t00\nc\tb\t4\t0G\n", 0, "", 1},         // no number, no hex
      {"a\tb\t4294967296\t00\n", 0, "", 1},                 // a type over 32 bits
      {"\xC3\xA9t\xC3\xA9\tb\t1\t41\nk\x01\n", 1, "A", 2},  // UTF-8 text, then a control byte
      {"k\xFF\xFE\tb\t1\t00\n", 0, "", 1},                // no UTF-8
  };
  for (const auto& c : cases) {
    const RegistryText parsed = ParseRegistryText(c.text);
    ASSERT_EQ(parsed.entries.size(), c.entries) << c.text;
    EXPECT_EQ(parsed.entries.empty() ? "" : parsed.entries[0].data, c.firstData) << c.text;
    EXPECT_EQ(parsed.badLine, c.badLine) << c.text;
  }
}

// A store that is not read whole (a damaged line, bytes that are no text) is kept aside
// byte for byte before the next write replaces it, with a log line; the entries that
// were well formed stay in use and are what the new store holds.
TEST(RegistryTest, ADamagedStoreIsKeptAsideAndItsGoodEntriesStay) {
  const std::string code = "\\software\\quorlin\\service\thiddenmenukeys\t1\t46312C46322C46332C4634\n";
  std::string noise(64 << 10, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  const struct {
    const char* what;
    std::string store;
    bool codeKept;  // the access code's line was well formed
    bool hardLinked;  // the store is a second name of a shipped file
  } cases[] = {
      {"a tab missing in the code's line", "\\software\\quorlin\\service\thiddenmenukeys\t146312C46322C46332C4634\n",
       false, false},
      {"another line damaged", code + "printers\tport\t1\t4C5\n", true, false},
      {"random bytes", noise, false, false},
      {"a shipped file linked in", code + std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempRoot root;
    std::filesystem::create_directories(root.Host("Windows"));
    std::filesystem::create_directories(root.Host("NAND Flash"));
    const std::filesystem::path shipped = root.Host(c.hardLinked ? "NAND Flash/English.dll" : "Windows/Registry.dat");
    std::ofstream(shipped, std::ios::binary) << c.store;
    if (c.hardLinked) std::filesystem::create_hard_link(shipped, root.Host("Windows/Registry.dat"));
    DebugCapture log;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey("\\Printers\\PCL Inkjet", &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetString(key, "Port", "LPT1:"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(log.Contains("Registry: \\Windows\\Registry.dat cannot be read (damaged: line ")) << log.Text();
    EXPECT_EQ(test::ReadHostFile(root.Host("Windows/Registry.unreadable-1.dat")), c.store);
    if (c.hardLinked) {
      EXPECT_EQ(test::ReadHostFile(shipped), c.store);
    }
    key = nullptr;
    ASSERT_EQ(RegOpenKey("\\Software\\Quorlin\\Service", &key), c.codeKept ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    std::string value;
    if (key) {
      EXPECT_EQ(RegQueryString(key, "HiddenMenuKeys", value), ERROR_SUCCESS);
    }
    RegCloseKey(key);
    EXPECT_EQ(value, c.codeKept ? "F1,F2,F3,F4" : "");
    const std::string rewritten = test::ReadHostFile(root.Host("Windows/Registry.dat"));
    EXPECT_EQ(ParseRegistryText(rewritten).badLine, 0u);
    EXPECT_NE(rewritten.find("\\Printers\\PCL Inkjet\tPort\t1\t4C5054313A\n"), std::string::npos);
    EXPECT_EQ(rewritten.find("hiddenmenukeys") != std::string::npos, c.codeKept);
  }
}

// A store that cannot be read (here: longer than any store of ours) is never replaced by
// the next key written: it is kept aside under the first free name of its own, the
// program runs on the defaults, and the failure is logged. With no name free, nothing is
// saved over it.
TEST(RegistryTest, AStoreThatCannotBeReadIsKeptAsideNeverOverwritten) {
  std::string large = "\\software\\quorlin\\service\thiddenmenukeys\t1\t46312C46322C46332C4634\n";
  while (large.size() <= (1u << 20)) large += "\\software\\filler\tvalue\t1\t414243444546\n";
  const struct {
    int namesTaken;  // of the names for a store kept aside
    const char* keptAs;  // below the root; null: none free, the store stays where it was
  } cases[] = {{0, "Windows/Registry.unreadable-1.dat"}, {2, "Windows/Registry.unreadable-3.dat"}, {100, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.namesTaken);
    test::TempRoot root;
    std::filesystem::create_directories(root.Host("Windows"));
    std::ofstream(root.Host("Windows/Registry.dat"), std::ios::binary) << large;
    for (int n = 1; n <= c.namesTaken; ++n)
      std::ofstream(root.Host("Windows/Registry.unreadable-" + std::to_string(n) + ".dat")) << "older";
    DebugCapture log;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey("\\Software\\Quorlin\\Service", &key), c.keptAs ? ERROR_SUCCESS : ERROR_WRITE_FAULT);
    std::string value;
    if (key) {
      EXPECT_EQ(RegQueryString(key, "HiddenMenuKeys", value), ERROR_FILE_NOT_FOUND);  // the defaults
    }
    RegCloseKey(key);
    EXPECT_TRUE(log.Contains("Registry: \\Windows\\Registry.dat cannot be read (")) << log.Text();
    const auto read = [&](const char* relative) {
      std::ifstream in(root.Host(relative), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(c.keptAs ? c.keptAs : "Windows/Registry.dat"), large);
    if (c.keptAs) {
      EXPECT_EQ(read("Windows/Registry.dat"), "\\Software\\Quorlin\\Service\n");
    }
  }
}

// A boot that finds a damaged store keeps its bytes aside and writes the well-formed
// entries over it. Cut off at any change of a file on the way, the store or its
// successor stands under the name: the next boot finds the access code, and the damaged
// bytes are kept aside whole (under one name or, when the cut came between the copy and
// the store's replacement, two).
TEST(RegistryTest, AKeepAsideCutOffAtAnyChangeLosesNeitherTheEntriesNorTheDamagedBytes) {
  const std::string damaged =
      "\\Software\\Quorlin\\Service\tHiddenMenuKeys\t1\t46312C46322C46332C4634\nprinters\tport\t1\t4C5\n";
  std::optional<test::TempRoot> root;
  const test::KillPointRun run = test::RunKillPoints(
      [&](int) {
        root.reset();
        root.emplace();
        fs::create_directories(root->Host("Windows"));
        std::ofstream(root->Host("Windows/Registry.dat"), std::ios::binary) << damaged;
        return std::vector<std::string>{REGISTRY_CHILD, root->Path().string()};
      },
      [&](int n, test::ChildEnd) {
        SCOPED_TRACE("cut at change " + std::to_string(n));
        EXPECT_EQ(AccessCode(), "F1,F2,F3,F4");
        int kept = 0;
        for (const auto& entry : fs::directory_iterator(root->Host("Windows"))) {
          const std::string name = entry.path().filename().string();
          if (name.rfind("Registry.unreadable-", 0) != 0 || entry.path().extension() != ".dat") continue;
          ++kept;
          EXPECT_EQ(test::ReadHostFile(entry.path()), damaged) << name;
        }
        EXPECT_TRUE(kept == 1 || kept == 2) << kept;
        EXPECT_EQ(ParseRegistryText(test::ReadHostFile(root->Host("Windows/Registry.dat"))).badLine, 0u);
      },
      100);
  if (!run.cannotTrace.empty()) GTEST_SKIP() << run.cannotTrace;
  EXPECT_EQ(run.failure, "");
}

// The writers refuse what the reader would not take back, and the store stays as it was:
// read again, every other entry is there, and its file is what the writes before made
// it, byte for byte.
TEST(RegistryTest, TheWritersRefuseWhatTheReaderWouldNotTakeBack) {
  test::TempRoot root;
  HKEY service = nullptr;
  ASSERT_EQ(RegCreateKey("\\Software\\Quorlin\\Service", &service), ERROR_SUCCESS);
  ASSERT_EQ(RegSetString(service, "HiddenMenuKeys", "F1,F2,F3,F4"), ERROR_SUCCESS);
  const std::string filler(400000, '\x5A');  // the store then holds 800,000 of its 1 MiB
  ASSERT_EQ(RegSetValue(service, "Filler", REG_BINARY, filler.data(), static_cast<DWORD>(filler.size())), ERROR_SUCCESS);
  std::string fillerHex;
  for (size_t i = 0; i < filler.size(); ++i) fillerHex += "5A";
  const std::string store = "\\Software\\Quorlin\\Service\tFiller\t3\t" + fillerHex +
                            "\n\\Software\\Quorlin\\Service\tHiddenMenuKeys\t1\t46312C46322C46332C4634\n";
  // Compared whole, reported by length: the store is too long to show.
  const auto holds = [&](const std::string& expected) {
    const std::string bytes = test::ReadHostFile(root.Host("Windows/Registry.dat"));
    return bytes == expected ? ::testing::AssertionSuccess()
                             : ::testing::AssertionFailure() << "the store holds " << bytes.size() << " other bytes";
  };
  ASSERT_TRUE(holds(store));
  const struct {
    const char* what;
    std::string key;  // refused itself when the name is null
    const char* name;
    size_t bytes;
    LONG refusal;
  } cases[] = {
      {"an empty key", "", nullptr, 0, ERROR_INVALID_PARAMETER},
      {"a key of one backslash", "\\", nullptr, 0, ERROR_INVALID_PARAMETER},
      {"a key of one slash", "/", nullptr, 0, ERROR_INVALID_PARAMETER},
      {"a key of separators", "\\/\\\\", nullptr, 0, ERROR_INVALID_PARAMETER},
      {"a control character in a key", "\\Soft\x01ware", nullptr, 0, ERROR_INVALID_PARAMETER},
      {"a tab in a key", "\\Soft\tware", nullptr, 0, ERROR_INVALID_PARAMETER},
      {"a key that is no UTF-8", "\\Soft\xFFware", nullptr, 0, ERROR_INVALID_PARAMETER},
      {"a line break in a name", "\\Software\\Quorlin\\Service", "Hidden\nKeys", 1, ERROR_INVALID_PARAMETER},
      {"a tab in a name", "\\Software\\Quorlin\\Service", "Hidden\tKeys", 1, ERROR_INVALID_PARAMETER},
      {"a name that is no UTF-8", "\\Software\\Quorlin\\Service", "Hidden\xC3", 1, ERROR_INVALID_PARAMETER},
      {"a value past the store's length", "\\Software\\Quorlin\\Service", "Big", 600000, ERROR_NOT_ENOUGH_MEMORY},
      {"a value that takes the store past it", "\\Software\\Quorlin\\Service", "More", 200000,
       ERROR_NOT_ENOUGH_MEMORY},
      {"a key in a new key of a full store", "\\Software\\Quorlin\\Second", "More", 200000, ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY key = nullptr;
    const LONG created = RegCreateKey(c.key, &key);
    if (!c.name) {
      EXPECT_EQ(created, c.refusal);
      EXPECT_EQ(RegOpenKey(c.key, &key), c.refusal);
    } else {
      ASSERT_EQ(created, ERROR_SUCCESS);
      const std::string data(c.bytes, '\x41');
      EXPECT_EQ(RegSetValue(key, c.name, REG_BINARY, data.data(), static_cast<DWORD>(data.size())), c.refusal);
      RegCloseKey(key);
    }
    ReadTheStoreAgain();
    EXPECT_EQ(AccessCode(), "F1,F2,F3,F4");
    std::string kept;
    EXPECT_EQ(RegQueryString(service, "Filler", kept), ERROR_SUCCESS);
    EXPECT_TRUE(kept == filler);
  }
  // The new key of the last case stays, with no value.
  EXPECT_TRUE(holds("\\Software\\Quorlin\\Second\n" + store));
  RegCloseKey(service);
}

// A change whose store cannot be written is refused with ERROR_WRITE_FAULT and leaves the
// store as it was: read back at once it is not there, and once the store can be written
// again, the save of another change does not write it either. The store is kept from
// being written in ways that hold for every user, root too (file permissions do not).
TEST(RegistryTest, AChangeTheStoreCannotTakeIsUndoneAndNeverSavedLater) {
  const std::string printers = "\\Printers\\PCL Inkjet\tPort\t1\t4C5054313A\n";
  const std::string service = "\\Software\\Quorlin\\Service\tHiddenMenuKeys\t1\t46312C46322C46332C4634\n";
  const fs::path store = "Windows/Registry.dat", temporary = "Windows/Registry.dat.quorlin-save.tmp";
  const struct {
    const char* what;
    std::function<void(const test::TempRoot&)> block, unblock;
  } blocks[] = {
      {"a read-only store",
       [&](const test::TempRoot& root) { fs::permissions(root.Host(store), fs::perms::owner_read); },
       [&](const test::TempRoot& root) {
         fs::permissions(root.Host(store), fs::perms::owner_read | fs::perms::owner_write);
       }},
      {"a folder under the save's temporary name",
       [&](const test::TempRoot& root) {
         fs::create_directories(root.Host(temporary));
         std::ofstream(root.Host(temporary) / "inside") << "x";
       },
       [&](const test::TempRoot& root) { fs::remove_all(root.Host(temporary)); }},
  };
  const struct {
    const char* what;
    std::function<LONG()> change;
  } changes[] = {
      {"a value changed",
       [] {
         return OnKey("\\Software\\Quorlin\\Service", [](HKEY k) { return RegSetString(k, "HiddenMenuKeys", "F4"); });
       }},
      {"a value added",
       [] { return OnKey("\\Printers\\PCL Inkjet", [](HKEY k) { return RegSetString(k, "Queue", "lp"); }); }},
      {"a value deleted",
       [] { return OnKey("\\Printers\\PCL Inkjet", [](HKEY k) { return RegDeleteValue(k, "Port"); }); }},
      {"a key created",
       [] {
         HKEY key = nullptr;
         const LONG r = RegCreateKey("\\Software\\Refused", &key);
         RegCloseKey(key);
         return r;
       }},
  };
  // What a reader finds: the access code, the port, the added value, and the new key if it is there.
  const auto found = [] {
    std::string port = "(none)", queue = "(none)";
    HKEY key = nullptr;
    if (RegOpenKey("\\Printers\\PCL Inkjet", &key) == ERROR_SUCCESS) {
      if (RegQueryString(key, "Port", port) != ERROR_SUCCESS) port = "(none)";
      if (RegQueryString(key, "Queue", queue) != ERROR_SUCCESS) queue = "(none)";
      RegCloseKey(key);
    }
    const bool refusedKey = RegOpenKey("\\Software\\Refused", &key) == ERROR_SUCCESS;
    if (refusedKey) RegCloseKey(key);
    return AccessCode() + " " + port + " " + queue + (refusedKey ? " and the new key" : "");
  };
  const std::string unchanged = "F1,F2,F3,F4 LPT1: (none)";
  for (const auto& block : blocks) {
    for (const auto& change : changes) {
      SCOPED_TRACE(std::string(block.what) + ", " + change.what);
      test::TempRoot root;
      fs::create_directories(root.Host("Windows"));
      std::ofstream(root.Host(store), std::ios::binary) << printers + service;
      EXPECT_EQ(found(), unchanged);
      block.block(root);
      EXPECT_EQ(change.change(), ERROR_WRITE_FAULT);
      EXPECT_EQ(found(), unchanged);  // not even in memory
      block.unblock(root);
      HKEY other = nullptr;
      ASSERT_EQ(RegCreateKey("\\Software\\Other", &other), ERROR_SUCCESS);
      EXPECT_EQ(RegSetString(other, "Saved", "yes"), ERROR_SUCCESS);
      RegCloseKey(other);
      EXPECT_EQ(test::ReadHostFile(root.Host(store)), printers + "\\Software\\Other\tSaved\t1\t796573\n" + service);
      ReadTheStoreAgain();
      EXPECT_EQ(found(), unchanged);
    }
  }
}

// Key paths and value names are found regardless of case, as the platform finds them,
// in a store written in any case; a write keeps the case of the first one.
TEST(RegistryTest, NamesAreFoundRegardlessOfCaseAndKeepTheirFirstCase) {
  const struct {
    const char* store;      // holding the access code "F1,F2,F3,F4"
    const char* rewritten;  // after a write of "F4,F3,F2,F1" as "hiddenMENUkeys"
  } cases[] = {
      {"\\Software\\Quorlin\\Service\tHiddenMenuKeys\t1\t46312C46322C46332C4634\n",
       "\\Software\\Quorlin\\Service\tHiddenMenuKeys\t1\t46342C46332C46322C4631\n"},
      {"\\SOFTWARE\\QUORLIN\\SERVICE\tHIDDENMENUKEYS\t1\t46312C46322C46332C4634\r\n",
       "\\SOFTWARE\\QUORLIN\\SERVICE\tHIDDENMENUKEYS\t1\t46342C46332C46322C4631\n"},
      {"\\software\\quorlin\\service\thiddenmenukeys\t1\t46312C46322C46332C4634\n",
       "\\software\\quorlin\\service\thiddenmenukeys\t1\t46342C46332C46322C4631\n"},
      {"/Software/quorlin/Service/\tHiddenmenukeys\t1\t46312C46322C46332C4634\n",
       "\\Software\\quorlin\\Service\tHiddenmenukeys\t1\t46342C46332C46322C4631\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    test::TempRoot root;
    fs::create_directories(root.Host("Windows"));
    std::ofstream(root.Host("Windows/Registry.dat"), std::ios::binary) << c.store;
    EXPECT_EQ(AccessCode(), "F1,F2,F3,F4");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey("\\software\\QUORLIN\\service", &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetString(key, "hiddenMENUkeys", "F4,F3,F2,F1"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(test::ReadHostFile(root.Host("Windows/Registry.dat")), c.rewritten);
    EXPECT_FALSE(fs::exists(root.Host("Windows/Registry.unreadable-1.dat")));
  }
  test::TempRoot root;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKey("Printers\\PCL Inkjet", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKey("printers/pcl inkjet\\", &key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetString(key, "Port", "LPT1:"), ERROR_SUCCESS);
  EXPECT_EQ(RegSetString(key, "PORT", "LPT2:"), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(test::ReadHostFile(root.Host("Windows/Registry.dat")), "Printers\\PCL Inkjet\tPort\t1\t4C5054323A\n");
}

}  // namespace
