#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Debug.h"
#include "platform/Registry.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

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

TEST(RegistryTest, StoreLinesThatCannotBeReadAreLeftOut) {
  const struct {
    const char* text;
    size_t entries;
    const char* firstData;
  } cases[] = {
      {"printers\r\n", 1, ""},
      {"printers\tport\t1\t4C50\r\n", 1, "LP"},
      {"printers\tport\t1\t4C5\n", 1, "L"},  // an odd digit is dropped
      {"printers\tport\n\tonly two\t\n", 0, ""},
      {"a\tb\t4\t\nc\n\n", 2, ""},
  };
  for (const auto& c : cases) {
    const std::vector<RegistryEntry> entries = ParseRegistryText(c.text);
    ASSERT_EQ(entries.size(), c.entries) << c.text;
    EXPECT_EQ(entries.empty() ? "" : entries[0].data, c.firstData) << c.text;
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
      EXPECT_EQ(read("Windows/Registry.dat"), "\\software\\quorlin\\service\n");
    }
  }
}

}  // namespace
