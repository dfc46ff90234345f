/*
 * Makes file names that fit the target: dated names are probed against the names already there,
 * and record bytes are cleaned one at a time.
 */
#include "storage/StoragePaths.h"

#include <cstdio>
#include <string>

#include "platform/Files.h"

namespace storage {

namespace {

constexpr int kMaxSameSecondSaves = 999;

}  // namespace

std::string DatedUsbFileName(std::string_view prefix, const platform::SystemTime& time, std::string_view extension) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%d_%d_%d-%d_%d_%d", time.wMonth, time.wDay, time.wYear, time.wHour, time.wMinute,
                time.wSecond);
  const std::string base = std::string(prefix) + stamp;
  std::string name = base + std::string(extension);
  for (int n = 2; platform::NameTaken(name); ++n) {
    // Suffixes run from _2 to _999, so with the plain name 999 names are tried before giving up.
    if (n > kMaxSameSecondSaves) return {};
    name = base + "_" + std::to_string(n) + std::string(extension);
  }
  return name;
}

std::string FileNameFromRecord(std::string_view bytes) {
  std::string name;
  for (const char c : bytes) {
    if (c == '\0') break;
    const auto byte = static_cast<unsigned char>(c);
    // The unsigned byte keeps values from 0x80 up from comparing as negative. "MON SEP 22
    // 14:05:03" becomes "MON-SEP-22-14-05-03".
    const bool allowed = byte > 0x20 && byte < 0x7F && std::string_view(":\\/*?\"<>|").find(c) == std::string_view::npos;
    name += allowed ? c : '-';
  }
  return name;
}

}  // namespace storage
