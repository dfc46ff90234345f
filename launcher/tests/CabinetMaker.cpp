#include "launcher/tests/CabinetMaker.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "platform/testing/TestSupport.h"

namespace fs = std::filesystem;

namespace launcher::test {

namespace {

// A stand-in name of the same length: one letter per entry, "/" every 100 characters
// (gcab stores it as "\"), so that long names fit the host's name limit.
std::string Placeholder(size_t length, size_t index) {
  std::string name(length, static_cast<char>('a' + index));
  for (size_t i = 100; i + 1 < length; i += 101) name[i] = '/';
  return name;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::string MakeCabinet(const std::vector<Entry>& entries, bool zip, bool utf8Names) {
  const fs::path dir = fs::temp_directory_path() / ("cabmaker-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string names;
  std::vector<std::string> stored;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string name = Placeholder(entries[i].first.size(), i);
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << entries[i].second;
    names += " '" + name + "'";
    std::string inCab = name;
    for (char& c : inCab)
      if (c == '/') c = '\\';
    stored.push_back(inCab);
  }
  platform::test::RunCommand("cd '" + dir.string() + "' && gcab -c " + (zip ? "-z " : "") + "out.cab" + names);
  std::string cab = ReadAll(dir / "out.cab");
  fs::remove_all(dir);
  EXPECT_FALSE(cab.empty()) << "gcab made no cabinet";
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t at = cab.find(stored[i] + '\0');
    EXPECT_NE(at, std::string::npos) << stored[i];
    if (at == std::string::npos) continue;
    cab.replace(at, stored[i].size(), entries[i].first);
    // The entry's attributes (16 bits, low byte first) stand right before its name.
    if (utf8Names) cab[at - 2] = static_cast<char>(cab[at - 2] | 0x80);
  }
  return cab;
}

}  // namespace launcher::test
