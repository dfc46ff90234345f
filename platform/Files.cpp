#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/Text.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

std::mutex g_rootMutex;
fs::path g_root;                    // canonical host folder, empty until chosen
std::optional<uint64_t> g_freeLimit;  // test override of the free disk space

fs::path DefaultRoot() {
  const char* env = std::getenv("QUORLIN_ROOT");
  return env && *env ? fs::path(env) : fs::path("device");
}

bool IsReadOnlyHost(const fs::path& host) {
  struct stat st{};
  if (::stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Finds the name in folder that equals want without regard to case; an exact match wins.
std::optional<std::string> MatchEntry(const fs::path& folder, const std::string& want) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(folder / want, ec))) return want;
  std::optional<std::string> best;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (EqualsNoCase(name, want) && (!best || name < *best)) best = name;
  }
  return best;
}

FileResult FromErrno(int err) {
  switch (err) {
    case ENOENT: return FileResult::NotFound;
    case EEXIST: return FileResult::AlreadyExists;
    case EISDIR: return FileResult::IsDirectory;
    case EACCES:
    case EPERM:
    case EROFS: return FileResult::ReadOnly;
    default: return FileResult::IoError;
  }
}

// Resolves a path that must exist; the common first step of the file operations.
FileResult ResolveExisting(std::string_view devicePath, fs::path& host) {
  FileResult r = ResolveDevicePath(devicePath, host);
  if (r != FileResult::Ok) return r;
  std::error_code ec;
  return fs::exists(host, ec) ? FileResult::Ok : FileResult::NotFound;
}

}  // namespace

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

FileResult ResolveDevicePath(std::string_view devicePath, fs::path& hostPath) {
  if (devicePath.empty() || devicePath.find('\0') != std::string_view::npos) return FileResult::InvalidPath;
  const fs::path root = DeviceRoot();
  if (root.empty()) return FileResult::IoError;
  fs::path current = root;
  bool matching = true;  // stays true while every component so far exists
  size_t pos = 0;
  while (pos <= devicePath.size()) {
    size_t end = devicePath.find_first_of("\\/", pos);
    if (end == std::string_view::npos) end = devicePath.size();
    std::string component(devicePath.substr(pos, end - pos));
    pos = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") return FileResult::InvalidPath;
    if (matching) {
      auto existing = MatchEntry(current, component);
      matching = existing.has_value();
      current /= existing ? *existing : component;
    } else {
      current /= component;
    }
  }
  std::error_code ec;
  fs::path real = fs::weakly_canonical(current, ec);
  if (ec) return FileResult::IoError;
  fs::path relative = real.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return FileResult::OutsideRoot;
  hostPath = current;
  return FileResult::Ok;
}

std::optional<fs::path> ResolveDevicePath(std::string_view devicePath) {
  fs::path host;
  if (ResolveDevicePath(devicePath, host) != FileResult::Ok) return std::nullopt;
  return host;
}

// ---------------------------------------------------------------------------- File

File::File(File&& other) noexcept : m_file(other.m_file), m_text(other.m_text) { other.m_file = nullptr; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    m_file = other.m_file;
    m_text = other.m_text;
    other.m_file = nullptr;
  }
  return *this;
}

FileResult File::Open(std::string_view devicePath, unsigned flags) {
  Close();
  fs::path host;
  if (FileResult r = ResolveDevicePath(devicePath, host); r != FileResult::Ok) return r;
  std::error_code ec;
  const bool exists = fs::exists(host, ec);
  const bool writing = flags & (kOpenWrite | kOpenAppend | kOpenTruncate);
  if (exists && fs::is_directory(host, ec)) return FileResult::IsDirectory;
  if (exists && (flags & kOpenExclusive)) return FileResult::AlreadyExists;
  if (!exists && !(flags & kOpenCreate)) return FileResult::NotFound;
  if (exists && writing && IsReadOnlyHost(host)) return FileResult::ReadOnly;

  const bool reading = flags & kOpenRead;
  int oflags = O_CLOEXEC | (writing ? (reading ? O_RDWR : O_WRONLY) : O_RDONLY);
  if (flags & kOpenCreate) oflags |= O_CREAT;
  if (flags & kOpenTruncate) oflags |= O_TRUNC;
  if (flags & kOpenAppend) oflags |= O_APPEND;
  if (flags & kOpenExclusive) oflags |= O_EXCL;
  int fd = ::open(host.c_str(), oflags, 0666);
  if (fd < 0) return FromErrno(errno);
  const char* mode = !writing ? "rb" : (flags & kOpenAppend) ? (reading ? "a+b" : "ab") : (reading ? "r+b" : "wb");
  m_file = ::fdopen(fd, mode);
  if (!m_file) {
    ::close(fd);
    return FileResult::IoError;
  }
  m_text = flags & kOpenText;
  return FileResult::Ok;
}

void File::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

size_t File::Read(void* buffer, size_t size) {
  if (!m_file) return 0;
  if (!m_text) return std::fread(buffer, 1, size, m_file);
  auto* out = static_cast<char*>(buffer);
  size_t n = 0;
  while (n < size) {
    int c = std::getc(m_file);
    if (c == EOF) break;
    if (c == '\r') {
      int next = std::getc(m_file);
      if (next == '\n') c = '\n';
      else if (next != EOF) std::ungetc(next, m_file);
    }
    out[n++] = static_cast<char>(c);
  }
  return n;
}

size_t File::Write(const void* data, size_t size) {
  if (!m_file) return 0;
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

bool File::ReadLine(std::string& line) {
  line.clear();
  if (!m_file) return false;
  int c;
  bool any = false;
  while ((c = std::getc(m_file)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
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

bool File::Flush() { return m_file && std::fflush(m_file) == 0 && ::fsync(::fileno(m_file)) == 0; }

// ---------------------------------------------------------------------------- operations

namespace {

// The entry at a host path already resolved under the root.
std::optional<FileInfo> HostFileInfo(const fs::path& host) {
  struct stat st{};
  if (::stat(host.c_str(), &st) != 0) return std::nullopt;
  FileInfo info;
  info.name = host.filename().string();
  info.isDirectory = S_ISDIR(st.st_mode);
  info.readOnly = !info.isDirectory && IsReadOnlyHost(host);
  info.size = info.isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
  info.modifiedEpochMs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return info;
}

}  // namespace

std::optional<FileInfo> GetFileInfo(std::string_view devicePath) {
  fs::path host;
  if (ResolveExisting(devicePath, host) != FileResult::Ok) return std::nullopt;
  return HostFileInfo(host);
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
  fs::path host;
  if (FileResult r = ResolveExisting(devicePath, host); r != FileResult::Ok) return r;
  struct stat st{};
  if (::stat(host.c_str(), &st) != 0) return FromErrno(errno);
  if (S_ISDIR(st.st_mode)) return FileResult::Ok;
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  return ::chmod(host.c_str(), mode) == 0 ? FileResult::Ok : FromErrno(errno);
}

FileResult DeleteFile(std::string_view devicePath) {
  fs::path host;
  if (FileResult r = ResolveExisting(devicePath, host); r != FileResult::Ok) return r;
  std::error_code ec;
  if (fs::is_directory(host, ec)) return FileResult::IsDirectory;
  if (IsReadOnlyHost(host)) return FileResult::ReadOnly;
  return ::unlink(host.c_str()) == 0 ? FileResult::Ok : FromErrno(errno);
}

namespace {

// Common checks of copy and move: source exists, target may be replaced.
FileResult PrepareTransfer(std::string_view from, std::string_view to, bool replace, fs::path& src,
                           fs::path& dst) {
  if (FileResult r = ResolveExisting(from, src); r != FileResult::Ok) return r;
  if (FileResult r = ResolveDevicePath(to, dst); r != FileResult::Ok) return r;
  std::error_code ec;
  if (fs::exists(dst, ec)) {
    if (!replace) return FileResult::AlreadyExists;
    if (fs::is_directory(dst, ec)) return FileResult::IsDirectory;
    if (IsReadOnlyHost(dst)) return FileResult::ReadOnly;
  }
  return FileResult::Ok;
}

}  // namespace

FileResult CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
  fs::path src, dst;
  if (FileResult r = PrepareTransfer(from, to, !failIfExists, src, dst); r != FileResult::Ok) return r;
  std::error_code ec;
  if (fs::is_directory(src, ec)) return FileResult::IsDirectory;
  fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
  return ec ? FromErrno(ec.value()) : FileResult::Ok;
}

FileResult MoveFile(std::string_view from, std::string_view to, bool replaceExisting) {
  fs::path src, dst;
  if (FileResult r = PrepareTransfer(from, to, replaceExisting, src, dst); r != FileResult::Ok) return r;
  if (::rename(src.c_str(), dst.c_str()) == 0) return FileResult::Ok;
  if (errno != EXDEV) return FromErrno(errno);
  std::error_code ec;
  fs::copy(src, dst, fs::copy_options::overwrite_existing | fs::copy_options::recursive, ec);
  if (!ec) fs::remove_all(src, ec);
  return ec ? FromErrno(ec.value()) : FileResult::Ok;
}

FileResult CreateDirectory(std::string_view devicePath) {
  fs::path host;
  if (FileResult r = ResolveDevicePath(devicePath, host); r != FileResult::Ok) return r;
  std::error_code ec;
  if (fs::exists(host, ec)) return fs::is_directory(host, ec) ? FileResult::AlreadyExists : FileResult::IoError;
  fs::create_directories(host, ec);
  return ec ? FromErrno(ec.value()) : FileResult::Ok;
}

FileResult RemoveDirectory(std::string_view devicePath) {
  fs::path host;
  if (FileResult r = ResolveExisting(devicePath, host); r != FileResult::Ok) return r;
  return ::rmdir(host.c_str()) == 0 ? FileResult::Ok : FromErrno(errno);
}

FileResult ReadFileBytes(std::string_view devicePath, std::string& data) {
  File file;
  if (FileResult r = file.Open(devicePath, kOpenRead); r != FileResult::Ok) return r;
  data.resize(static_cast<size_t>(std::max<int64_t>(file.Size(), 0)));
  data.resize(file.Read(data.data(), data.size()));
  return FileResult::Ok;
}

FileResult WriteFileBytes(std::string_view devicePath, std::string_view data) {
  File file;
  if (FileResult r = file.Open(devicePath, kOpenCreateAlways); r != FileResult::Ok) return r;
  return file.Write(data.data(), data.size()) == data.size() && file.Flush() ? FileResult::Ok : FileResult::IoError;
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
  fs::path host;
  if (ResolveExisting(folder, host) != FileResult::Ok) return found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(host, ec)) {
    std::string name = entry.path().filename().string();
    if (!WildcardMatch(pattern, name)) continue;
    // A plain entry is read where it stands; a link is resolved again, so that one
    // pointing out of the root is left out.
    std::error_code linkError;
    auto info = entry.is_symlink(linkError) ? GetFileInfo(std::string(folder) + name) : HostFileInfo(entry.path());
    if (info) found.push_back(*info);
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
  fs::path host;
  if (ResolveDevicePath(devicePath, host) != FileResult::Ok) return 0;
  std::error_code ec;
  while (!fs::exists(host, ec) && host.has_parent_path() && host != host.parent_path()) host = host.parent_path();
  struct statvfs vfs{};
  uint64_t free = ::statvfs(host.c_str(), &vfs) == 0 ? uint64_t{vfs.f_bavail} * vfs.f_frsize : 0;
  std::lock_guard lock(g_rootMutex);
  return g_freeLimit ? std::min(free, *g_freeLimit) : free;
}

void SetFreeDiskSpaceLimit(std::optional<uint64_t> bytes) {
  std::lock_guard lock(g_rootMutex);
  g_freeLimit = bytes;
}

}  // namespace platform
