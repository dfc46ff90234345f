#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <limits.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/Debug.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

std::mutex g_rootMutex;
fs::path g_root;                    // canonical host folder, empty until chosen
std::optional<uint64_t> g_freeLimit;  // test override of the free disk space

constexpr int kMaxLinks = 40;  // links followed in one path, as the system allows

fs::path DefaultRoot() {
  const char* env = std::getenv("QUORLIN_ROOT");
  return env && *env ? fs::path(env) : fs::path("device");
}

bool IsReadOnlyMode(const struct stat& st) {
  return !S_ISDIR(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

FileResult FromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return FileResult::NotFound;
    case EEXIST: return FileResult::AlreadyExists;
    case EISDIR: return FileResult::IsDirectory;
    case EACCES:
    case EPERM:
    case EROFS: return FileResult::ReadOnly;
    case ELOOP: return FileResult::OutsideRoot;  // a link appeared where none was
    default: return FileResult::IoError;
  }
}

// The names in a folder, without "." and "..".
std::vector<std::string> FolderNames(int folder) {
  std::vector<std::string> names;
  int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Finds the name in a folder that equals want without regard to case; an exact match wins.
std::optional<std::string> MatchEntry(int folder, const std::string& want) {
  struct stat st{};
  if (::fstatat(folder, want.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return want;
  std::optional<std::string> best;
  for (std::string& name : FolderNames(folder))
    if (EqualsNoCase(name, want) && (!best || name < *best)) best = std::move(name);
  return best;
}

// Appends the components of text split at any of the separators, in order.
void SplitInto(std::string_view text, std::string_view separators, std::deque<std::string>& out, bool front) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find_first_of(separators, pos);
    if (end == std::string_view::npos) end = text.size();
    if (end > pos) parts.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  if (front) out.insert(out.begin(), parts.begin(), parts.end());
  else out.insert(out.end(), parts.begin(), parts.end());
}

// A link's target as components below the root; false when it points out of it.
bool LinkTargetBelowRoot(const std::string& target, const fs::path& root, std::deque<std::string>& pending,
                         std::vector<std::pair<UniqueFd, std::string>>& folders) {
  if (target.empty()) return false;
  if (target[0] == '/') {
    const std::string prefix = root.string();
    if (target.compare(0, prefix.size(), prefix) != 0 ||
        (target.size() > prefix.size() && target[prefix.size()] != '/'))
      return false;
    folders.resize(1);  // start again at the root
    SplitInto(std::string_view(target).substr(prefix.size()), "/", pending, true);
    return true;
  }
  SplitInto(target, "/", pending, true);
  return true;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Reset();
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

void UniqueFd::Reset() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

const char* FileResultText(FileResult result) {
  switch (result) {
    case FileResult::Ok: return "ok";
    case FileResult::InvalidPath: return "invalid path";
    case FileResult::OutsideRoot: return "path leaves the device root";
    case FileResult::NotFound: return "not found";
    case FileResult::AlreadyExists: return "already exists";
    case FileResult::ReadOnly: return "read-only";
    case FileResult::IsDirectory: return "is a folder";
    case FileResult::IoError: return "input/output error";
    case FileResult::TooLarge: return "larger than its format allows";
    case FileResult::Link: return "a link stands in the way of a change";
  }
  return "?";
}

fs::path ChooseDeviceRoot(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--root") == 0) return argv[i + 1];
  return DefaultRoot();
}

bool SetDeviceRoot(const fs::path& hostFolder, bool create) {
  std::error_code ec;
  if (create) fs::create_directories(hostFolder, ec);
  fs::path canonical = fs::weakly_canonical(fs::absolute(hostFolder, ec), ec);
  if (ec || canonical.empty()) return false;
  std::lock_guard lock(g_rootMutex);
  g_root = canonical;
  return true;
}

fs::path DeviceRoot() {
  {
    std::lock_guard lock(g_rootMutex);
    if (!g_root.empty()) return g_root;
  }
  SetDeviceRoot(DefaultRoot(), false);
  std::lock_guard lock(g_rootMutex);
  return g_root;
}

// Walks the path one component at a time from an open root folder: each step opens
// one name in the folder opened before, never following a link, so nothing that
// changes on the medium meanwhile can lead the walk out of the root. A link met on the
// way is read and its target walked the same way; one that leads out of the root (an
// absolute target elsewhere, or ".." above the root) refuses the path, whether the
// target exists or not; a change refuses any link.
FileResult LocateDevicePath(std::string_view devicePath, DeviceLocation& out, PathUse use, bool createFolders) {
  if (devicePath.empty() || devicePath.find('\0') != std::string_view::npos) return FileResult::InvalidPath;
  std::deque<std::string> pending;
  SplitInto(devicePath, "\\/", pending, false);
  for (const std::string& component : pending)
    if (component == "..") return FileResult::InvalidPath;
  const fs::path root = DeviceRoot();
  if (root.empty()) return FileResult::IoError;
  std::vector<std::pair<UniqueFd, std::string>> folders;  // the open folders from the root down
  folders.emplace_back(UniqueFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), std::string());
  if (!folders[0].first) return FileResult::IoError;
  out = DeviceLocation();
  int links = 0;
  bool throughLink = false;  // a change refuses it once the walk ended inside the root
  std::vector<std::string> missing;  // components below a folder that does not exist
  while (!pending.empty()) {
    std::string component = std::move(pending.front());
    pending.pop_front();
    if (component == ".") continue;
    if (component == "..") {  // only link targets hold it
      if (folders.size() == 1) return FileResult::OutsideRoot;
      folders.pop_back();
      continue;
    }
    const bool last = pending.empty();
    const int folder = folders.back().first.Get();
    if (!missing.empty()) {
      missing.push_back(std::move(component));
      continue;
    }
    std::optional<std::string> name = MatchEntry(folder, component);
    const bool stickFolder = !name && folders.size() == 1 && EqualsNoCase(component, kStickFolder);
    if (stickFolder) out.stickFolder = true;
    if (!name && createFolders && !last && !stickFolder && !throughLink) {
      if (::mkdirat(folder, component.c_str(), 0777) != 0 && errno != EEXIST) return FromErrno(errno);
      name = component;
    }
    if (!name) {
      missing.push_back(std::move(component));
      continue;
    }
    struct stat st{};
    if (::fstatat(folder, name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FromErrno(errno);
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return FileResult::IoError;
      std::string target(PATH_MAX, '\0');
      ssize_t n = ::readlinkat(folder, name->c_str(), target.data(), target.size());
      if (n < 0) return FromErrno(errno);
      target.resize(static_cast<size_t>(n));
      if (!LinkTargetBelowRoot(target, root, pending, folders)) return FileResult::OutsideRoot;
      throughLink = true;
      continue;
    }
    if (last) {
      out.name = std::move(*name);
      out.exists = true;
      out.stat = st;
      break;
    }
    UniqueFd next(::openat(folder, name->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      if (errno != ENOTDIR) return FromErrno(errno);
      missing.push_back(std::move(*name));  // a file where a folder should be
      continue;
    }
    folders.emplace_back(std::move(next), std::move(*name));
  }
  if (throughLink && use == PathUse::kChange) return FileResult::Link;
  if (missing.empty() && out.name.empty()) {  // the path names a folder itself (the root, or through a link)
    out.exists = true;
    ::fstat(folders.back().first.Get(), &out.stat);
  }
  out.host = root;
  for (size_t i = 1; i < folders.size(); ++i) out.host /= folders[i].second;
  if (!missing.empty()) {
    out.parentMissing = missing.size() > 1;
    out.exists = false;
    out.name = missing.back();
    for (const std::string& component : missing) out.host /= component;
  } else if (!out.name.empty()) {
    out.host /= out.name;
  }
  out.folder = std::move(folders.back().first);
  return FileResult::Ok;
}

FileResult ResolveDevicePath(std::string_view devicePath, fs::path& hostPath) {
  DeviceLocation location;
  if (FileResult r = LocateDevicePath(devicePath, location); r != FileResult::Ok) return r;
  hostPath = location.host;
  return FileResult::Ok;
}

std::optional<fs::path> ResolveDevicePath(std::string_view devicePath) {
  fs::path host;
  if (ResolveDevicePath(devicePath, host) != FileResult::Ok) return std::nullopt;
  return host;
}

namespace {

// Resolves a path that must exist; the common first step of the file operations.
FileResult LocateExisting(std::string_view devicePath, DeviceLocation& location, PathUse use = PathUse::kRead) {
  FileResult r = LocateDevicePath(devicePath, location, use);
  if (r != FileResult::Ok) return r;
  return location.exists ? FileResult::Ok : FileResult::NotFound;
}

// The entry of a location as its own open file ("." for the root itself).
int OpenEntry(const DeviceLocation& location, int flags, mode_t mode = 0) {
  const char* name = location.name.empty() ? "." : location.name.c_str();
  return ::openat(location.folder.Get(), name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

}  // namespace

int OpenDeviceFile(std::string_view devicePath, int oflags, FileResult& result) {
  const bool writing = (oflags & O_ACCMODE) != O_RDONLY || (oflags & O_TRUNC);
  DeviceLocation location;
  result = LocateDevicePath(devicePath, location, writing || (oflags & O_CREAT) ? PathUse::kChange : PathUse::kRead);
  if (result != FileResult::Ok) return -1;
  if (!location.exists)
    result = location.parentMissing || !(oflags & O_CREAT) ? FileResult::NotFound : FileResult::Ok;
  else if (S_ISDIR(location.stat.st_mode)) result = FileResult::IsDirectory;
  else if ((oflags & O_CREAT) && (oflags & O_EXCL)) result = FileResult::AlreadyExists;
  else if (!S_ISREG(location.stat.st_mode)) result = FileResult::IoError;
  else if (writing && IsReadOnlyMode(location.stat)) result = FileResult::ReadOnly;
  // A file with a second name could be a hard link planted to another medium's file:
  // writing into it would change that file too. Saves replace files whole instead.
  else if (writing && location.stat.st_nlink > 1) result = FileResult::Link;
  if (result != FileResult::Ok || location.name.empty()) {
    if (result == FileResult::Ok) result = FileResult::IsDirectory;
    return -1;
  }
  int fd = OpenEntry(location, oflags, 0666);
  if (fd < 0) result = FromErrno(errno);
  return fd;
}

// ---------------------------------------------------------------------------- File

File::File(File&& other) noexcept : m_file(other.m_file), m_text(other.m_text), m_readError(other.m_readError) {
  other.m_file = nullptr;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    m_file = other.m_file;
    m_text = other.m_text;
    m_readError = other.m_readError;
    other.m_file = nullptr;
  }
  return *this;
}

FileResult File::Open(std::string_view devicePath, unsigned flags) {
  Close();
  const bool writing = flags & (kOpenWrite | kOpenAppend | kOpenTruncate);
  const bool reading = flags & kOpenRead;
  int oflags = writing ? (reading ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (flags & kOpenCreate) oflags |= O_CREAT;
  if (flags & kOpenTruncate) oflags |= O_TRUNC;
  if (flags & kOpenAppend) oflags |= O_APPEND;
  if (flags & kOpenExclusive) oflags |= O_EXCL;
  FileResult result;
  int fd = OpenDeviceFile(devicePath, oflags, result);
  if (fd < 0) return result;
  const char* mode = !writing ? "rb" : (flags & kOpenAppend) ? (reading ? "a+b" : "ab") : (reading ? "r+b" : "wb");
  m_file = ::fdopen(fd, mode);
  if (!m_file) {
    ::close(fd);
    return FileResult::IoError;
  }
  m_text = flags & kOpenText;
  m_readError = 0;
  return FileResult::Ok;
}

void File::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

// True, and the stream's error cleared, where its read failed with EINTR: the read is
// made again. Another error is kept as the read's.
bool File::Interrupted() {
  if (!std::ferror(m_file)) return false;
  if (errno != EINTR) {
    if (m_readError == 0) m_readError = errno;
    return false;
  }
  std::clearerr(m_file);
  return true;
}

int File::NextChar() {
  int c;
  while ((c = std::getc(m_file)) == EOF && Interrupted()) {
  }
  return c;
}

size_t File::Read(void* buffer, size_t size) {
  if (!m_file) return 0;
  auto* out = static_cast<char*>(buffer);
  size_t n = 0;
  if (!m_text) {
    do {
      n += std::fread(out + n, 1, size - n, m_file);
    } while (n < size && Interrupted());
    return n;
  }
  while (n < size) {
    int c = NextChar();
    if (c == EOF) break;
    if (c == '\r') {
      int next = NextChar();
      if (next == '\n') c = '\n';
      else if (next != EOF) std::ungetc(next, m_file);
    }
    out[n++] = static_cast<char>(c);
  }
  return n;
}

size_t File::Write(const void* data, size_t size) {
  if (!m_file || size == 0) return 0;  // an empty write may come with no buffer at all
  if (!m_text) return std::fwrite(data, 1, size, m_file);
  const auto* in = static_cast<const char*>(data);
  size_t n = 0;
  for (; n < size; ++n) {
    if (in[n] == '\n' && std::fputc('\r', m_file) == EOF) break;
    if (std::fputc(in[n], m_file) == EOF) break;
  }
  return n;
}

bool File::Printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = VFormat(fmt, args);
  va_end(args);
  return WriteString(text);
}

bool File::ReadLine(std::string& line, size_t maxBytes) {
  line.clear();
  if (!m_file) return false;
  int c;
  bool any = false;
  while ((c = NextChar()) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.size() < maxBytes) line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool File::Seek(int64_t offset, int origin) { return m_file && ::fseeko(m_file, offset, origin) == 0; }

int64_t File::Tell() const { return m_file ? ::ftello(m_file) : -1; }

int64_t File::Size() const {
  if (!m_file) return -1;
  std::fflush(m_file);
  struct stat st{};
  return ::fstat(::fileno(m_file), &st) == 0 ? st.st_size : -1;
}

// A write that failed earlier (a full medium) fails the flush too.
bool File::Flush() {
  return m_file && std::fflush(m_file) == 0 && !std::ferror(m_file) && ::fsync(::fileno(m_file)) == 0;
}

// ---------------------------------------------------------------------------- operations

namespace {

// The entry at a location that exists.
FileInfo LocatedFileInfo(const DeviceLocation& location) {
  const struct stat& st = location.stat;
  FileInfo info;
  info.name = location.name.empty() ? location.host.filename().string() : location.name;
  info.isDirectory = S_ISDIR(st.st_mode);
  info.readOnly = IsReadOnlyMode(st);
  info.size = info.isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
  info.modifiedEpochMs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return info;
}

}  // namespace

std::optional<FileInfo> GetFileInfo(std::string_view devicePath) {
  DeviceLocation location;
  if (LocateExisting(devicePath, location) != FileResult::Ok) return std::nullopt;
  return LocatedFileInfo(location);
}

bool FileExists(std::string_view devicePath) {
  auto info = GetFileInfo(devicePath);
  return info && !info->isDirectory;
}

bool DirectoryExists(std::string_view devicePath) {
  auto info = GetFileInfo(devicePath);
  return info && info->isDirectory;
}

DWORD GetFileAttributes(std::string_view devicePath) {
  auto info = GetFileInfo(devicePath);
  if (!info) return INVALID_FILE_ATTRIBUTES;
  if (info->isDirectory) return FILE_ATTRIBUTE_DIRECTORY;
  return info->readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

FileResult SetFileAttributes(std::string_view devicePath, DWORD attributes) {
  DeviceLocation location;
  if (FileResult r = LocateExisting(devicePath, location, PathUse::kChange); r != FileResult::Ok) return r;
  if (S_ISDIR(location.stat.st_mode)) return FileResult::Ok;
  if (!S_ISREG(location.stat.st_mode)) return FileResult::IoError;
  UniqueFd fd(OpenEntry(location, O_RDONLY | O_NONBLOCK));
  if (!fd) return FromErrno(errno);
  mode_t mode = location.stat.st_mode & 07777;
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  return ::fchmod(fd.Get(), mode) == 0 ? FileResult::Ok : FromErrno(errno);
}

FileResult DeleteFile(std::string_view devicePath) {
  DeviceLocation location;
  if (FileResult r = LocateExisting(devicePath, location, PathUse::kChange); r != FileResult::Ok) return r;
  if (S_ISDIR(location.stat.st_mode)) return FileResult::IsDirectory;
  if (IsReadOnlyMode(location.stat)) return FileResult::ReadOnly;
  return ::unlinkat(location.folder.Get(), location.name.c_str(), 0) == 0 ? FileResult::Ok : FromErrno(errno);
}

namespace {

// True when an open file or folder carries a mark that keeps its names (immutable, or
// append-only). A file system without such marks has none.
bool MarkedUnchangeable(int fd) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  return (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

}  // namespace

// Asks the system what an unlink would: whether the folder may be changed (a medium
// mounted read-only, a folder without write permission or marked immutable are
// refused here as they would be there), then the marks the unlink would meet, the
// sticky folder's ownership rule, and whether the read-only attribute can be cleared.
bool CanDeleteFile(std::string_view devicePath) {
  DeviceLocation location;
  if (LocateExisting(devicePath, location, PathUse::kChange) != FileResult::Ok || location.name.empty() ||
      S_ISDIR(location.stat.st_mode))
    return false;
  if (::faccessat(location.folder.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return false;
  struct stat folder{};
  if (::fstat(location.folder.Get(), &folder) != 0 || MarkedUnchangeable(location.folder.Get())) return false;
  const uid_t self = ::geteuid();
  const bool owns = self == 0 || self == location.stat.st_uid;
  if ((folder.st_mode & S_ISVTX) && !owns && self != folder.st_uid) return false;
  if (S_ISREG(location.stat.st_mode)) {
    const UniqueFd file(OpenEntry(location, O_RDONLY | O_NONBLOCK));
    if (!file || MarkedUnchangeable(file.Get())) return false;
    if (IsReadOnlyMode(location.stat) && !owns) return false;
  }
  return true;
}

namespace {

// Removes the entry of an open folder as a name: a file or a link (never followed), not a
// folder, and not a read-only file (the attribute forbids deleting it). st: the entry's
// status, taken without following a link.
FileResult RemoveEntryAt(int folder, const std::string& name, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FileResult::IsDirectory;
  if (S_ISREG(st.st_mode) && IsReadOnlyMode(st)) return FileResult::ReadOnly;
  return ::unlinkat(folder, name.c_str(), 0) == 0 ? FileResult::Ok : FromErrno(errno);
}

}  // namespace

FileResult DeleteName(std::string_view devicePath) {
  const size_t slash = devicePath.find_last_of("\\/");
  const std::string leaf(slash == std::string_view::npos ? devicePath : devicePath.substr(slash + 1));
  if (leaf.empty() || leaf == "." || leaf == "..") return FileResult::InvalidPath;
  DeviceLocation parent;
  const std::string_view parentPath = slash == std::string_view::npos || slash == 0 ? "\\" : devicePath.substr(0, slash);
  if (FileResult r = LocateExisting(parentPath, parent, PathUse::kChange); r != FileResult::Ok) return r;
  if (!S_ISDIR(parent.stat.st_mode)) return FileResult::NotFound;
  UniqueFd folder(OpenEntry(parent, O_RDONLY | O_DIRECTORY));
  if (!folder) return FromErrno(errno);
  const std::optional<std::string> name = MatchEntry(folder.Get(), leaf);
  if (!name) return FileResult::NotFound;
  struct stat st{};
  if (::fstatat(folder.Get(), name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FromErrno(errno);
  return RemoveEntryAt(folder.Get(), *name, st);
}

namespace {

// Common checks of copy and move: the source exists and is a file, the target may be
// replaced. The source of a move is changed as well, so neither end follows a link.
FileResult PrepareTransfer(std::string_view from, std::string_view to, bool replace, PathUse sourceUse,
                           DeviceLocation& src, DeviceLocation& dst) {
  if (FileResult r = LocateExisting(from, src, sourceUse); r != FileResult::Ok) return r;
  if (FileResult r = LocateDevicePath(to, dst, PathUse::kChange); r != FileResult::Ok) return r;
  if (src.name.empty() || dst.name.empty()) return FileResult::InvalidPath;  // the root itself
  if (dst.parentMissing) return FileResult::NotFound;
  if (dst.exists) {
    if (!replace) return FileResult::AlreadyExists;
    if (S_ISDIR(dst.stat.st_mode)) return FileResult::IsDirectory;
    if (IsReadOnlyMode(dst.stat)) return FileResult::ReadOnly;
  }
  return FileResult::Ok;
}

// Makes the entries of a folder (a rename, a new or removed name) reach the medium. A
// file system that cannot sync a folder (EINVAL) keeps its entries as it can.
FileResult SyncFolder(int folder) {
  return ::fsync(folder) == 0 || errno == EINVAL ? FileResult::Ok : FromErrno(errno);
}

// The sync of folders after a change that took place there. The change is done whatever
// the sync's outcome: a caller told otherwise would take a file that moved for one that
// stayed, and build on what is not there. A failed sync is said; a cut before the
// entries reach the medium leaves them as a cut before the change would, which every
// writer allows for.
FileResult SyncChangedFolders(std::initializer_list<int> folders) {
  for (const int folder : folders)
    if (const FileResult r = SyncFolder(folder); r != FileResult::Ok)
      DebugPrintf("A folder's entries may not have reached the medium: %s\r\n", FileResultText(r));
  return FileResult::Ok;
}

// Renames an entry and syncs the folders it left and entered.
FileResult RenameSynced(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName,
                        bool replace) {
  if (::renameat2(fromFolder, fromName.c_str(), toFolder, toName.c_str(), replace ? 0 : RENAME_NOREPLACE) != 0)
    return FromErrno(errno);
  struct stat from{}, to{};
  const bool sameFolder =
      ::fstat(fromFolder, &from) == 0 && ::fstat(toFolder, &to) == 0 && from.st_dev == to.st_dev && from.st_ino == to.st_ino;
  return sameFolder ? SyncChangedFolders({toFolder}) : SyncChangedFolders({toFolder, fromFolder});
}

// Writes every byte of data to out.
FileResult WriteAll(int out, std::string_view data) {
  for (size_t done = 0; done < data.size();) {
    const ssize_t w = ::write(out, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return FromErrno(errno);
    done += static_cast<size_t>(w);
  }
  return FileResult::Ok;
}

// Copies every byte of in to out.
FileResult CopyBytes(int in, int out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FromErrno(errno);
    if (n == 0) return FileResult::Ok;
    if (FileResult r = WriteAll(out, std::string_view(buffer, static_cast<size_t>(n))); r != FileResult::Ok) return r;
  }
}

// Writes the entry name of a folder whole: fill writes a new temporary beside it (a
// save's temporary name), which takes the name only when it reached the medium, so that a full
// medium or a kill never leaves a short file under that name. The temporary is always a
// new file, never one that stands there (it could be a hard link to another file). A
// failed write removes its temporary. mayReplace looks at what stands under the name
// once the temporary is whole, right before the rename, and may refuse it.
FileResult AnythingReplaced() { return FileResult::Ok; }

template <class Fill, class Look = FileResult (*)()>
FileResult ReplaceEntry(int folder, const std::string& name, bool replace, Fill fill,
                        Look mayReplace = &AnythingReplaced) {
  const std::string temporary = name + std::string(kSaveTemporarySuffix);
  if (::unlinkat(folder, temporary.c_str(), 0) != 0 && errno != ENOENT) return FromErrno(errno);
  UniqueFd out(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!out) return FromErrno(errno);
  FileResult r = fill(out.Get());
  if (r == FileResult::Ok && ::fsync(out.Get()) != 0) r = FromErrno(errno);
  out.Reset();
  if (r == FileResult::Ok) r = mayReplace();
  if (r == FileResult::Ok) r = RenameSynced(folder, temporary, folder, name, replace);
  if (r != FileResult::Ok) ::unlinkat(folder, temporary.c_str(), 0);
  return r;
}

// Copies a file's bytes and permissions to dst.
FileResult CopyContents(const DeviceLocation& src, const DeviceLocation& dst, bool replace) {
  UniqueFd in(OpenEntry(src, O_RDONLY));
  if (!in) return FromErrno(errno);
  struct stat st{};
  if (::fstat(in.Get(), &st) != 0) return FromErrno(errno);
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? FileResult::IsDirectory : FileResult::IoError;
  return ReplaceEntry(dst.folder.Get(), dst.name, replace, [&](int out) {
    const FileResult r = CopyBytes(in.Get(), out);
    return r != FileResult::Ok || ::fchmod(out, st.st_mode & 07777) == 0 ? r : FromErrno(errno);
  });
}

}  // namespace

FileResult CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
  DeviceLocation src, dst;
  if (FileResult r = PrepareTransfer(from, to, !failIfExists, PathUse::kRead, src, dst); r != FileResult::Ok)
    return r;
  if (S_ISDIR(src.stat.st_mode)) return FileResult::IsDirectory;
  return CopyContents(src, dst, !failIfExists);
}

FileResult MoveFile(std::string_view from, std::string_view to, bool replaceExisting) {
  DeviceLocation src, dst;
  if (FileResult r = PrepareTransfer(from, to, replaceExisting, PathUse::kChange, src, dst); r != FileResult::Ok)
    return r;
  const int srcFolder = src.folder.Get();
  const FileResult renamed = RenameSynced(srcFolder, src.name, dst.folder.Get(), dst.name, replaceExisting);
  if (renamed != FileResult::IoError || errno != EXDEV) return renamed;
  // Another medium (the USB stick): copy, then remove the original. Folders do not
  // move between media.
  if (S_ISDIR(src.stat.st_mode)) return FileResult::IoError;
  if (FileResult r = CopyContents(src, dst, replaceExisting); r != FileResult::Ok) return r;
  if (::unlinkat(srcFolder, src.name.c_str(), 0) != 0) return FromErrno(errno);
  return SyncChangedFolders({srcFolder});
}

FileResult SwapInFolder(std::string_view from, std::string_view to) {
  DeviceLocation src, dst;
  if (FileResult r = LocateExisting(from, src, PathUse::kChange); r != FileResult::Ok) return r;
  if (FileResult r = LocateDevicePath(to, dst, PathUse::kChange); r != FileResult::Ok) return r;
  if (src.name.empty() || dst.name.empty() || !S_ISDIR(src.stat.st_mode)) return FileResult::InvalidPath;
  if (dst.parentMissing) return FileResult::NotFound;
  if (!dst.exists) return RenameSynced(src.folder.Get(), src.name, dst.folder.Get(), dst.name, false);
  if (!S_ISDIR(dst.stat.st_mode)) return FileResult::IoError;
  if (::renameat2(src.folder.Get(), src.name.c_str(), dst.folder.Get(), dst.name.c_str(), RENAME_EXCHANGE) != 0)
    return FromErrno(errno);
  return SyncChangedFolders({dst.folder.Get(), src.folder.Get()});
}

FileResult CreateDirectory(std::string_view devicePath) {
  DeviceLocation location;
  if (FileResult r = LocateDevicePath(devicePath, location, PathUse::kChange, true); r != FileResult::Ok) return r;
  if (location.exists) return S_ISDIR(location.stat.st_mode) ? FileResult::AlreadyExists : FileResult::IoError;
  if (location.parentMissing || location.stickFolder) return FileResult::NotFound;
  return ::mkdirat(location.folder.Get(), location.name.c_str(), 0777) == 0 ? FileResult::Ok : FromErrno(errno);
}

FileResult RemoveDirectory(std::string_view devicePath) {
  DeviceLocation location;
  if (FileResult r = LocateExisting(devicePath, location, PathUse::kChange); r != FileResult::Ok) return r;
  if (location.name.empty()) return FileResult::IoError;  // never the root
  return ::unlinkat(location.folder.Get(), location.name.c_str(), AT_REMOVEDIR) == 0 ? FileResult::Ok
                                                                                   : FromErrno(errno);
}

FileResult ReadFileBytes(std::string_view devicePath, std::string& data, uint64_t maxBytes) {
  File file;
  if (FileResult r = file.Open(devicePath, kOpenRead); r != FileResult::Ok) return r;
  const auto size = static_cast<uint64_t>(std::max<int64_t>(file.Size(), 0));
  if (size > maxBytes) return FileResult::TooLarge;
  data.resize(static_cast<size_t>(size));
  return file.Read(data.data(), data.size()) == data.size() ? FileResult::Ok : FileResult::IoError;
}

FileResult ReplacingFile::Open(std::string_view devicePath, unsigned flags) {
  Abandon();
  DeviceLocation target;
  if (FileResult r = LocateDevicePath(devicePath, target, PathUse::kChange); r != FileResult::Ok) return r;
  if (target.exists && S_ISDIR(target.stat.st_mode)) return FileResult::IsDirectory;
  if (target.exists && IsReadOnlyMode(target.stat)) return FileResult::ReadOnly;
  const std::string temporary = TemporaryPath(devicePath);
  // A new file, never one that stands there (it could be a hard link to another file).
  if (FileResult r = DeleteName(temporary); r != FileResult::Ok && r != FileResult::NotFound) {
    DebugPrintf("The temporary name %s cannot be cleared (%s): the save is refused\r\n", temporary.c_str(),
                FileResultText(r));
    return r;
  }
  if (FileResult r = m_file.Open(temporary, flags | kOpenCreateAlways | kOpenExclusive); r != FileResult::Ok) return r;
  m_target = devicePath;
  return FileResult::Ok;
}

bool ReplacingFile::Commit() {
  if (!m_file.IsOpen()) return false;
  const bool written = m_file.Flush();
  m_file.Close();
  if (written && MoveFile(TemporaryPath(m_target), m_target, true) == FileResult::Ok) {
    m_target.clear();
    return true;
  }
  Abandon();
  return false;
}

void ReplacingFile::Abandon() {
  if (m_target.empty()) return;
  m_file.Close();
  DeleteName(TemporaryPath(m_target));
  m_target.clear();
}

FileResult ReplaceFileBytes(std::string_view devicePath, std::string_view data) {
  ReplacingFile file;
  if (FileResult r = file.Open(devicePath); r != FileResult::Ok) return r;
  return file->Write(data.data(), data.size()) == data.size() && file.Commit() ? FileResult::Ok : FileResult::IoError;
}

FileResult ReplaceHostFile(const std::filesystem::path& hostPath, const std::function<FileResult(int out)>& fill) {
  const std::filesystem::path parent = hostPath.has_parent_path() ? hostPath.parent_path() : ".";
  UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return FromErrno(errno);
  // Whoever runs the program names the file, and may name a device, a pipe or a socket
  // (/dev/null): the new file would take its place in its folder. Only a plain file or a
  // link (the link goes, what it leads to stays) is replaced. The name is looked at before
  // anything is written and again right before the rename, so a node that takes the name
  // while the file is written and synced (or since the last dump) keeps its place too.
  const std::string name = hostPath.filename().string();
  auto mayReplace = [&] {
    struct stat st{};
    if (::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode) ||
        S_ISLNK(st.st_mode))
      return FileResult::Ok;
    return S_ISDIR(st.st_mode) ? FileResult::IsDirectory : FileResult::IoError;
  };
  if (FileResult r = mayReplace(); r != FileResult::Ok) return r;
  return ReplaceEntry(folder.Get(), name, true, fill, mayReplace);
}

FileResult ReplaceHostFileBytes(const std::filesystem::path& hostPath, std::string_view data) {
  return ReplaceHostFile(hostPath, [&](int out) { return WriteAll(out, data); });
}

UniqueFd OpenHostFolderThroughNoLink(const std::filesystem::path& folder) {
  constexpr int kStep = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  UniqueFd at(::open(folder.is_absolute() ? "/" : ".", kStep));
  for (const fs::path& step : folder.relative_path()) {
    if (!at) break;
    if (!step.empty()) at = UniqueFd(::openat(at.Get(), step.c_str(), kStep));  // empty: a closing "/"
  }
  return at;
}

bool NameTaken(std::string_view devicePath) {
  DeviceLocation location;
  return LocateDevicePath(devicePath, location, PathUse::kChange) != FileResult::Ok || location.exists;
}

namespace {

// Removes the folder `name` of an open folder with everything in it, down to depth levels;
// a link in it goes as a name, never followed.
FileResult RemoveTreeAt(int parent, const std::string& name, int depth) {
  UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return FromErrno(errno);
  for (const std::string& entry : FolderNames(folder.Get())) {
    struct stat st{};
    if (::fstatat(folder.Get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode)) RemoveEntryAt(folder.Get(), entry, st);
    else if (depth > 0) RemoveTreeAt(folder.Get(), entry, depth - 1);
  }
  return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 ? FileResult::Ok : FromErrno(errno);
}

// What a leftovers sweep takes: the names that match, and whether a folder so named goes.
struct LeftoverRule {
  std::string pattern;
  bool folders;
};

// Removes the leftovers of one open folder and walks its subfolders down to depth levels;
// nothing is followed through a link.
void RemoveLeftoversAt(int folder, const std::string& devicePath, const LeftoverRule& rule, int depth) {
  for (const std::string& name : FolderNames(folder)) {
    struct stat st{};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool isFolder = S_ISDIR(st.st_mode);
    const std::string path = devicePath + "\\" + name;
    if (WildcardMatch(rule.pattern, name) && (!isFolder || rule.folders)) {
      const FileResult removed = isFolder ? RemoveTreeAt(folder, name, depth) : RemoveEntryAt(folder, name, st);
      DebugPrintf(removed == FileResult::Ok ? "Removed the leftover of a save cut off: %s\r\n"
                                            : "The leftover of a save cut off cannot be removed: %s\r\n",
                  path.c_str());
    } else if (isFolder && depth > 0) {
      UniqueFd sub(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub) RemoveLeftoversAt(sub.Get(), path, rule, depth - 1);
    }
  }
}

void RemoveLeftovers(std::string_view deviceFolder, const LeftoverRule& rule, int depth) {
  DeviceLocation location;
  if (LocateExisting(deviceFolder, location, PathUse::kChange) != FileResult::Ok || !S_ISDIR(location.stat.st_mode))
    return;
  UniqueFd folder(OpenEntry(location, O_RDONLY | O_DIRECTORY));
  if (folder) RemoveLeftoversAt(folder.Get(), std::string(deviceFolder), rule, depth);
}

}  // namespace

FileResult RemoveFolderTree(std::string_view deviceFolder, int depth) {
  DeviceLocation location;
  if (FileResult r = LocateExisting(deviceFolder, location, PathUse::kChange); r != FileResult::Ok) return r;
  if (location.name.empty()) return FileResult::IoError;  // never the root
  if (!S_ISDIR(location.stat.st_mode)) return FileResult::IoError;
  return RemoveTreeAt(location.folder.Get(), location.name, depth);
}

void RemoveSaveLeftovers(std::string_view deviceFolder, int depth) {
  RemoveLeftovers(deviceFolder, {"*.tmp", true}, depth);
}

void RemoveStickSaveLeftovers(std::string_view deviceFolder, int depth) {
  RemoveLeftovers(deviceFolder, {"*" + std::string(kSaveTemporarySuffix), false}, depth);
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") pattern = "*";
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<FileInfo> FindFiles(std::string_view devicePattern) {
  size_t slash = devicePattern.find_last_of("\\/");
  std::string_view folder = slash == std::string_view::npos ? std::string_view("\\") : devicePattern.substr(0, slash + 1);
  std::string_view pattern = slash == std::string_view::npos ? devicePattern : devicePattern.substr(slash + 1);
  std::vector<FileInfo> found;
  DeviceLocation location;
  if (LocateExisting(folder, location) != FileResult::Ok || !S_ISDIR(location.stat.st_mode)) return found;
  UniqueFd folderFd(OpenEntry(location, O_RDONLY | O_DIRECTORY));
  if (!folderFd) return found;
  for (const std::string& name : FolderNames(folderFd.Get())) {
    if (!WildcardMatch(pattern, name)) continue;
    // A plain entry is read where it stands; a link is resolved again, so that one
    // pointing out of the root is left out.
    DeviceLocation entry;
    if (::fstatat(folderFd.Get(), name.c_str(), &entry.stat, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(entry.stat.st_mode)) {
      if (auto info = GetFileInfo(std::string(folder) + name)) {
        info->name = name;  // listed under the link's own name
        found.push_back(*info);
      }
      continue;
    }
    entry.name = name;
    found.push_back(LocatedFileInfo(entry));
  }
  std::sort(found.begin(), found.end(), [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
  return found;
}

bool FileFinder::FindFirst(std::string_view devicePattern, FileInfo& info) {
  m_entries = FindFiles(devicePattern);
  m_next = 0;
  return FindNext(info);
}

bool FileFinder::FindNext(FileInfo& info) {
  if (m_next >= m_entries.size()) return false;
  info = m_entries[m_next++];
  return true;
}

uint64_t GetFreeDiskSpace(std::string_view devicePath) {
  DeviceLocation location;
  if (LocateDevicePath(devicePath, location) != FileResult::Ok) return 0;
  // The folder itself when it exists, else the deepest folder on its way.
  UniqueFd entry(location.exists && S_ISDIR(location.stat.st_mode) ? OpenEntry(location, O_RDONLY | O_DIRECTORY) : -1);
  struct statvfs vfs{};
  const int fd = entry ? entry.Get() : location.folder.Get();
  uint64_t free = ::fstatvfs(fd, &vfs) == 0 ? uint64_t{vfs.f_bavail} * vfs.f_frsize : 0;
  std::lock_guard lock(g_rootMutex);
  return g_freeLimit ? std::min(free, *g_freeLimit) : free;
}

void SetFreeDiskSpaceLimit(std::optional<uint64_t> bytes) {
  std::lock_guard lock(g_rootMutex);
  g_freeLimit = bytes;
}

}  // namespace platform
