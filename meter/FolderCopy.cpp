/*
 * Walks a folder with a "\*" search and handles its entries one by one, either copying the plain
 * files or deleting everything depth first. Finder and entry are locals, so each level of the
 * recursive delete keeps its own search position.
 */
#include "meter/FolderCopy.h"

#include <string>

#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

// The search pattern and the entries' paths must fit into 260 characters.
constexpr size_t kMaxFolderPath = 257;

// Measured in UTF-16 units, not UTF-8 bytes: 257 units plus "\*" and the terminator make exactly
// 260.
bool FitsSearch(std::string_view path) { return platform::Utf8ToUtf16(path).size() <= kMaxFolderPath; }

}  // namespace

int CopyFolderFiles(platform::CWnd* /*owner*/, std::string_view source, std::string_view destination) {
  if (!FitsSearch(source)) return 0;
  platform::FileFinder finder;
  platform::FileInfo entry;
  if (!finder.FindFirst(std::string(source) + "\\*", entry)) return 0;
  do {
    const std::string from = std::string(source) + "\\" + entry.name;
    if (entry.isDirectory) {
      platform::DebugPrintf("Copy File: Directory found - %s\r\n", from.c_str());
      // In a do-while loop this jumps to FindNext, so the search still advances past the folder.
      continue;
    }
    // The precision bounds the read, since a string_view need not end in a null character.
    const std::string to = platform::Format("%.*s\\%s", static_cast<int>(destination.size()), destination.data(),
                                            entry.name.c_str());
    const bool copied = platform::CopyFile(from, to, false) == platform::FileResult::Ok;
    platform::DebugPrintf("Copy File: %d \r\nFrom: %s \r\nTo: %s\r\n", copied ? 1 : 0, from.c_str(), to.c_str());
    if (!copied) return 0;
  } while (finder.FindNext(entry));
  return 1;
}

int DeleteFolderTree(platform::CWnd* owner, std::string_view folder) {
  if (!FitsSearch(folder)) return 0;
  platform::FileFinder finder;
  platform::FileInfo entry;
  if (!finder.FindFirst(std::string(folder) + "\\*", entry)) return 0;
  do {
    const std::string path = std::string(folder) + "\\" + entry.name;
    if (entry.isDirectory) {
      // The contents go first, because a directory can only be removed once it is empty.
      DeleteFolderTree(owner, path);
      platform::RemoveDirectory(path);
    } else {
      platform::DeleteFile(path);
    }
  } while (finder.FindNext(entry));
  return 1;
}
