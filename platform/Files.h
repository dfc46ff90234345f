// The device file system. The program names files as the board does
// ("\NAND Flash\QuorlinEnv.dat", "\Hard Disk\...", "\Temp\1.bmp"); every such path
// maps under one host folder, the device root. Components match existing names
// without regard to ASCII case, new names keep the case the caller gave, and a path
// that would leave the root ("..", or a symlink pointing out) is refused.
#pragma once
#include <sys/stat.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform {

enum class FileResult {
  Ok,
  InvalidPath,   // empty, or holds a ".." component
  OutsideRoot,   // resolves outside the device root (through a symlink)
  NotFound,
  AlreadyExists,
  ReadOnly,      // the read-only attribute forbids writing or deleting
  IsDirectory,
  IoError,
  TooLarge,      // longer than its format can be
  Link,          // a change whose path goes through a link (even one inside the root)
};
const char* FileResultText(FileResult result);

// The device root: --root DIR, else $QUORLIN_ROOT, else ./device.
std::filesystem::path ChooseDeviceRoot(int argc, char** argv);
// Sets the device root (creating the folder unless create is false); later calls
// resolve under it.
bool SetDeviceRoot(const std::filesystem::path& hostFolder, bool create = true);
std::filesystem::path DeviceRoot();

// An open file descriptor, closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int Get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }
  void Reset();

 private:
  int m_fd = -1;
};

// Where a device path leads: an open folder beneath the root and the entry's name in
// it. Calls on the entry go through the folder (the *at system calls) and never follow
// a link, so the entry cannot be swapped for a way out of the root in between.
// The USB stick is this folder of the root: present means inserted. Only the stick's
// arrival makes it: the file layer never creates it, so that a write to an absent stick
// fails instead of making a folder that the storage watch would take for a stick.
constexpr std::string_view kStickFolder = "Hard Disk";

struct DeviceLocation {
  UniqueFd folder;             // the folder that holds the entry (or would)
  std::string name;            // as stored when it exists, as given when not; empty: the folder itself
  bool exists = false;
  bool parentMissing = false;  // a folder on the way does not exist
  bool stickFolder = false;    // the missing entry is the stick's own folder
  struct stat stat {};         // the entry's own (never a link's target outside the root)
  std::filesystem::path host;  // for messages
};
// What a path is resolved for. A read follows links inside the root. A change (a file
// written, created, replaced, renamed or removed, a folder made) follows none: a link
// planted on a medium (the USB stick above all) could otherwise lead a save onto a file
// of another medium, so a link on its way refuses it (Link, or OutsideRoot when the
// link leads out of the root).
enum class PathUse { kRead, kChange };
// Resolves a device path; a link that leads out of the root refuses the path
// (OutsideRoot) whether its target exists or not. With createFolders, the missing
// folders on the way are made, except the stick's own.
FileResult LocateDevicePath(std::string_view devicePath, DeviceLocation& location, PathUse use = PathUse::kRead,
                            bool createFolders = false);
// Opens a file of the device as open(2) would with these O_ flags (O_CREAT makes it
// in an existing folder); -1 with the reason in result. An open that may write or
// create follows no link (PathUse::kChange).
int OpenDeviceFile(std::string_view devicePath, int oflags, FileResult& result);

// Maps a device path to its host path, or explains why it cannot. The host path is
// only for display and for tools: opening it by name again is not protected.
FileResult ResolveDevicePath(std::string_view devicePath, std::filesystem::path& hostPath);
std::optional<std::filesystem::path> ResolveDevicePath(std::string_view devicePath);

// Open flags. kText writes "\n" as "\r\n" and reads "\r\n" as "\n".
enum OpenFlags : unsigned {
  kOpenRead = 1u << 0,
  kOpenWrite = 1u << 1,
  kOpenCreate = 1u << 2,     // create when missing
  kOpenTruncate = 1u << 3,   // empty an existing file
  kOpenAppend = 1u << 4,     // every write goes to the end
  kOpenExclusive = 1u << 5,  // fail when the file exists
  kOpenText = 1u << 6,
};
constexpr unsigned kOpenCreateAlways = kOpenWrite | kOpenCreate | kOpenTruncate;

class File {
 public:
  File() = default;
  ~File() { Close(); }
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  FileResult Open(std::string_view devicePath, unsigned flags);
  bool IsOpen() const { return m_file != nullptr; }
  void Close();

  // Reads up to size bytes; fewer at the end of the file or where a read failed. A read
  // interrupted by a signal (EINTR) is made again.
  size_t Read(void* buffer, size_t size);
  // The errno of the read that failed, 0 while none did.
  int ReadError() const { return m_readError; }
  size_t Write(const void* data, size_t size);
  bool WriteString(std::string_view text) { return Write(text.data(), text.size()) == text.size(); }
  bool Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Reads one line without its "\n" or "\r\n"; false at end of file. A line longer
  // than maxBytes is cut there and the rest of it skipped.
  bool ReadLine(std::string& line, size_t maxBytes = kMaxLineBytes);
  static constexpr size_t kMaxLineBytes = 64 << 10;

  bool Seek(int64_t offset, int origin = SEEK_SET);
  int64_t Tell() const;
  int64_t Size() const;
  // Pushes buffered data to the operating system and then to the medium.
  bool Flush();

 private:
  int NextChar();
  bool Interrupted();

  std::FILE* m_file = nullptr;
  bool m_text = false;
  int m_readError = 0;
};

// The ending of the temporary name of every save that replaces a file whole
// ("<target>.quorlin-save.tmp"): no user names a file so, so that one left by a kill can
// be known for the program's own even on a medium that holds the user's files.
inline constexpr std::string_view kSaveTemporarySuffix = ".quorlin-save.tmp";

// A save that replaces a file whole: the data goes to a temporary file beside the
// target ("<target>" + kSaveTemporarySuffix), and Commit puts it in the target's place in
// one step after it reached the medium. A save that fails or is abandoned leaves the old
// file and removes its temporary; one cut off by a kill or a power cut leaves the old file
// or the new one (and at most a temporary that the next save of the target replaces).
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile() { Abandon(); }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Opens the temporary for writing (flags may add kOpenText). A read-only target or a
  // folder of that name refuses the save as opening it would. Whatever stands under the
  // temporary name (a file, a link, even a dangling one) is removed first, never followed;
  // one that cannot be removed (a folder) refuses the save.
  FileResult Open(std::string_view devicePath, unsigned flags = kOpenCreateAlways);
  bool IsOpen() const { return m_file.IsOpen(); }
  File* operator->() { return &m_file; }
  File& operator*() { return m_file; }
  // Flushes the data to the medium and renames the temporary over the target; false
  // (temporary removed, old file kept) when any write or this step failed.
  bool Commit();
  // Drops the temporary; the target keeps what it held.
  void Abandon();
  static std::string TemporaryPath(std::string_view devicePath) {
    return std::string(devicePath) + std::string(kSaveTemporarySuffix);
  }

 private:
  File m_file;
  std::string m_target;
};

// Writes a whole file through a ReplacingFile.
FileResult ReplaceFileBytes(std::string_view devicePath, std::string_view data);
// The same for a file of the host (a screen dump, a picture the build makes), named by
// whoever runs the program, not by the device. Only a plain file, a link or nothing is
// replaced: a device, a pipe or a socket under the name, there before the write or come
// while fill writes the new file, refuses the write (IoError) and keeps its place.
FileResult ReplaceHostFile(const std::filesystem::path& hostPath, const std::function<FileResult(int out)>& fill);
FileResult ReplaceHostFileBytes(const std::filesystem::path& hostPath, std::string_view data);
// Opens a host folder one step at a time, from "/" (or the working folder, for a relative
// path), each step opened as a folder with no link followed: a link anywhere on the path
// refuses it, so a link that comes in place of a folder never leads elsewhere. An empty
// handle on failure, with errno (ELOOP or ENOTDIR for a link).
UniqueFd OpenHostFolderThroughNoLink(const std::filesystem::path& folder);
// True when a new file cannot be made under this name: something stands there (a file,
// a folder, a link, even a dangling one) or the path goes through a link.
bool NameTaken(std::string_view devicePath);

struct FileInfo {
  std::string name;  // as stored on the medium
  bool isDirectory = false;
  bool readOnly = false;
  uint64_t size = 0;
  int64_t modifiedEpochMs = 0;
};

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

bool FileExists(std::string_view devicePath);
bool DirectoryExists(std::string_view devicePath);
std::optional<FileInfo> GetFileInfo(std::string_view devicePath);
DWORD GetFileAttributes(std::string_view devicePath);
// Only the read-only bit is kept; it holds even for a program running as root.
FileResult SetFileAttributes(std::string_view devicePath, DWORD attributes);

FileResult DeleteFile(std::string_view devicePath);
// True when DeleteFile could remove the file now, once its read-only attribute is
// cleared; nothing is changed. False for a folder, or where the name cannot go: a medium
// mounted read-only, a folder this program may not change or that is marked immutable
// or append-only, a file so marked, or a read-only attribute it cannot clear.
bool CanDeleteFile(std::string_view devicePath);
// Removes the name itself, whatever file or link (even a dangling one) stands there,
// never what a link points to; NotFound when nothing does, IsDirectory for a folder,
// ReadOnly for a read-only file.
FileResult DeleteName(std::string_view devicePath);
// The copy goes to a temporary file beside the target (a save's temporary name) and is renamed
// into place when it reached the medium whole; a failed copy removes its temporary and
// leaves the target as it was.
FileResult CopyFile(std::string_view from, std::string_view to, bool failIfExists);
// Renames or moves; replaceExisting swaps in the new file in one step. The folders are
// synced after the rename, so that it survives a power cut.
FileResult MoveFile(std::string_view from, std::string_view to, bool replaceExisting = false);
// Puts the folder `from` in the place of the folder `to` in one step, so that `to` holds
// the old content or the new, never neither; the old folder is left under from's name
// for the caller to remove. A `to` that does not exist is simply renamed into.
FileResult SwapInFolder(std::string_view from, std::string_view to);
FileResult CreateDirectory(std::string_view devicePath);  // creates missing parents too
FileResult RemoveDirectory(std::string_view devicePath);  // empty folders only

// Removes the temporaries of saves cut off by a kill or a power cut ("*.tmp" files and
// links) from one of the program's own folders and, down to depth levels, its subfolders.
// For the start-up, before any save. Folders named so ("*.tmp", the new content of a
// swapped-in folder) go with all they hold. No link is followed.
void RemoveSaveLeftovers(std::string_view deviceFolder, int depth = 4);
// The same on a medium that holds the user's files (the USB stick), when it mounts: only
// the names that end in kSaveTemporarySuffix go, never a folder, so that the user's own
// "*.tmp" files stay. The user may choose any folder of the stick as the save location,
// and the saves write up to four levels below it; a device path holds at most 260
// characters, so no save writes deeper than some 130 levels. The walk goes down twice
// as far: its bound only keeps a runaway tree (and the walk's open folders) in check.
inline constexpr int kStickSweepDepth = 256;
void RemoveStickSaveLeftovers(std::string_view deviceFolder, int depth = kStickSweepDepth);
// Removes a folder with everything in it, down to depth levels; no link is followed.
FileResult RemoveFolderTree(std::string_view deviceFolder, int depth = 4);

// Whole-file helpers. A file longer than maxBytes is refused (TooLarge) before anything
// is allocated for it; a read that ends before the file's size is a failure (IoError).
FileResult ReadFileBytes(std::string_view devicePath, std::string& data, uint64_t maxBytes = UINT64_MAX);

// Entries of one folder whose names match a wildcard ("*" and "?", case ignored),
// e.g. "\NAND Flash\SlotNo*.dat"; sorted by name.
std::vector<FileInfo> FindFiles(std::string_view devicePattern);

// find-first/find-next over FindFiles.
class FileFinder {
 public:
  bool FindFirst(std::string_view devicePattern, FileInfo& info);
  bool FindNext(FileInfo& info);

 private:
  std::vector<FileInfo> m_entries;
  size_t m_next = 0;
};

bool WildcardMatch(std::string_view pattern, std::string_view name);

// Free bytes on the medium that holds the folder. Tests can impose a limit.
uint64_t GetFreeDiskSpace(std::string_view devicePath);
void SetFreeDiskSpaceLimit(std::optional<uint64_t> bytes);

}  // namespace platform
