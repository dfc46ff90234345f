// Helpers shared by the settings archive tests.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/Debug.h"
#include "settings/SettingArchive.h"

namespace settings_test {

// A record as the program starts with it, independent of the single instance.
inline std::unique_ptr<CSettingArchive> NewRecord() { return std::make_unique<CSettingArchive>(); }

inline std::string ReadHost(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteHost(const std::filesystem::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

struct DecodeResult {
  int status = -1;
  std::string output;
};

// Runs the independent reader on a settings image file; overrides are "NAME=VALUE"
// arguments naming the fields that differ from a new record.
inline DecodeResult DecodeSettingsFile(const std::filesystem::path& file, const std::string& overrides = {}) {
  std::string command = std::string("python3 '") + DECODE_SETTINGS_SCRIPT + "' '" + file.string() + "' " + overrides + " 2>&1";
  DecodeResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace settings_test
