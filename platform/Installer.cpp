#include "platform/Installer.h"

#include <dirent.h>
#include <fcntl.h>
#include <mspack.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Shell.h"
#include "platform/Text.h"

namespace platform {

namespace {

// ---- libmspack's file access, over the device file layer ----

struct CabFile {
  File file;
  bool written = false;
};

// An entry unpacks into a new file of the staging folder, never into one that stands
// there; it reaches the medium before it is moved into place.
mspack_file* CabOpen(mspack_system*, const char* filename, int mode) {
  static constexpr unsigned kFlags[] = {kOpenRead, kOpenWrite | kOpenCreate | kOpenExclusive, kOpenRead | kOpenWrite,
                                        kOpenWrite | kOpenCreate | kOpenAppend};
  if (mode < 0 || mode > MSPACK_SYS_OPEN_APPEND) return nullptr;
  auto cab = std::make_unique<CabFile>();
  if (cab->file.Open(filename, kFlags[mode]) != FileResult::Ok) return nullptr;
  cab->written = mode != MSPACK_SYS_OPEN_READ;
  return reinterpret_cast<mspack_file*>(cab.release());
}

CabFile* Cab(mspack_file* file) { return reinterpret_cast<CabFile*>(file); }

void CabClose(mspack_file* file) {
  if (Cab(file)->written && !Cab(file)->file.Flush()) DebugWrite("Installer: an unpacked file did not reach the medium\r\n");
  delete Cab(file);
}

int CabRead(mspack_file* file, void* buffer, int bytes) {
  if (bytes < 0) return -1;
  return static_cast<int>(Cab(file)->file.Read(buffer, static_cast<size_t>(bytes)));
}

int CabWrite(mspack_file* file, void* buffer, int bytes) {
  if (bytes < 0) return -1;
  const size_t written = Cab(file)->file.Write(buffer, static_cast<size_t>(bytes));
  return written == static_cast<size_t>(bytes) ? bytes : -1;
}

int CabSeek(mspack_file* file, off_t offset, int mode) {
  static constexpr int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (mode < 0 || mode > MSPACK_SYS_SEEK_END) return -1;
  return Cab(file)->file.Seek(offset, kOrigins[mode]) ? 0 : -1;
}

off_t CabTell(mspack_file* file) { return static_cast<off_t>(Cab(file)->file.Tell()); }

void CabMessage(mspack_file*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  DebugWrite("Installer: " + VFormat(format, args) + "\r\n");
  va_end(args);
}

void* CabAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void CabFree(void* ptr) { std::free(ptr); }
void CabCopy(void* src, void* dest, size_t bytes) { std::memmove(dest, src, bytes); }

mspack_system g_cabSystem = {CabOpen, CabClose, CabRead, CabWrite, CabSeek, CabTell, CabMessage,
                             CabAlloc, CabFree, CabCopy, nullptr};

// ---- the cabinet ----

class Cabinet {
 public:
  Cabinet() : m_decompressor(mspack_create_cab_decompressor(&g_cabSystem)) {}
  ~Cabinet() {
    if (m_cabinet) m_decompressor->close(m_decompressor, m_cabinet);
    if (m_decompressor) mspack_destroy_cab_decompressor(m_decompressor);
  }
  Cabinet(const Cabinet&) = delete;
  Cabinet& operator=(const Cabinet&) = delete;

  bool Open(const std::string& devicePath) {
    if (!m_decompressor) return false;
    m_cabinet = m_decompressor->open(m_decompressor, devicePath.c_str());
    return m_cabinet != nullptr;
  }
  // A package is one whole cabinet: no continuation from or into another file.
  bool SpansFiles() const { return (m_cabinet->flags & (MSCAB_HDR_PREVCAB | MSCAB_HDR_NEXTCAB)) != 0; }
  std::vector<mscabd_file*> Entries() const {
    std::vector<mscabd_file*> entries;
    for (mscabd_file* f = m_cabinet->files; f; f = f->next) entries.push_back(f);
    return entries;
  }
  int Extract(mscabd_file* entry, const std::string& devicePath) {
    return m_decompressor->extract(m_decompressor, entry, devicePath.c_str());
  }

 private:
  mscab_decompressor* m_decompressor;
  mscabd_cabinet* m_cabinet = nullptr;
};

// ---- entry names ----

constexpr std::string_view kRefusedCharacters = "<>:\"|?*";

bool IsSafeComponent(std::string_view part) {
  if (part.empty() || part == "." || part == ".." || part.size() > 255) return false;
  // The file system drops trailing dots and spaces, so "x." would be another name for "x".
  if (part.back() == '.' || part.back() == ' ') return false;
  return std::none_of(part.begin(), part.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || kRefusedCharacters.find(c) != std::string_view::npos;
  });
}

// The entry's name with "\" separators.
std::string DeviceName(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::string TargetPath(std::string_view name) { return std::string(kPackageTargetFolder) + DeviceName(name); }

std::string StagedPath(size_t index, const char* kind) {
  return Format("%s\\%s%zu", kPackageStagingFolder, kind, index);
}

// Creates the folders above a target file.
bool PrepareFolders(const std::string& target) {
  const size_t slash = target.rfind('\\');
  const std::string folder = target.substr(0, slash);
  if (DirectoryExists(folder)) return true;
  const FileResult r = CreateDirectory(folder);
  return r == FileResult::Ok || r == FileResult::AlreadyExists;
}

// The list of a commit's entries, one name per line in the order of the staged files:
// written whole, after every entry was staged and before the first move, so that a
// commit cut off can be finished. Removed last.
constexpr const char* kCommitListName = "Commit.lst";
const std::string kCommitList = std::string(kPackageStagingFolder) + "\\" + kCommitListName;
// A cabinet holds at most 65,535 files of at most 259 characters each.
constexpr uint64_t kMaxCommitListBytes = 65535u * 260u;

// The names in the staging folder (a link as a name), read from the open folder.
std::vector<std::string> NamesIn(int folder) {
  std::vector<std::string> names;
  const int copy = ::dup(folder);
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    ::close(copy);
    return names;
  }
  while (const dirent* entry = ::readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  ::closedir(dir);
  return names;
}

// Removes the staging folder and everything in it. The installer made every file there,
// so a file's read-only attribute (a calibration table the program marks so, moved
// aside when a package replaced it) does not keep it; the commit list goes last. True
// when no staging folder is left.
bool ClearStaging() {
  DeviceLocation staging;
  if (LocateDevicePath(kPackageStagingFolder, staging, PathUse::kChange) != FileResult::Ok) return false;
  if (!staging.exists) return true;
  if (!S_ISDIR(staging.stat.st_mode)) return DeleteName(kPackageStagingFolder) == FileResult::Ok;
  const UniqueFd folder(::openat(staging.folder.Get(), staging.name.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return false;
  std::vector<std::string> names = NamesIn(folder.Get());
  std::stable_partition(names.begin(), names.end(),
                        [](const std::string& n) { return !EqualsNoCase(n, kCommitListName); });
  for (const std::string& name : names) {
    struct stat st{};
    if (::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode))
      RemoveFolderTree(std::string(kPackageStagingFolder) + "\\" + name);
    else if (::unlinkat(folder.Get(), name.c_str(), 0) != 0)
      DebugPrintf("Installer: %s\\%s cannot be removed\r\n", kPackageStagingFolder, name.c_str());
  }
  return RemoveDirectory(kPackageStagingFolder) == FileResult::Ok;
}

// The names of a commit list, or nothing when there is no whole list.
std::optional<std::vector<std::string>> ReadCommitList() {
  std::string text;
  if (ReadFileBytes(kCommitList, text, kMaxCommitListBytes) != FileResult::Ok) return std::nullopt;
  std::vector<std::string> names;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) return std::nullopt;  // a list ends with its line break
    names.push_back(text.substr(start, end - start));
    if (!IsSafePackageEntryName(names.back())) return std::nullopt;
    start = end + 1;
  }
  return names;
}

bool Present(const std::string& devicePath) { return GetFileInfo(devicePath).has_value(); }

// Moves a staged file into its place, over whatever stands there but a folder.
FileResult PlaceStaged(const std::string& staged, const std::string& target) {
  if (GetFileAttributes(target) == FILE_ATTRIBUTE_READONLY) SetFileAttributes(target, FILE_ATTRIBUTE_NORMAL);
  return MoveFile(staged, target, true);
}

// Puts back what a commit replaced, the last entry first: the replaced file where one
// was moved aside, nothing where the entry's file is new.
void RollBack(const std::vector<std::string>& targets, size_t count) {
  while (count-- > 0) {
    const std::string old = StagedPath(count, "old");
    if (Present(old))
      PlaceStaged(old, targets[count]);
    else if (!Present(StagedPath(count, "new")))
      DeleteFile(targets[count]);
  }
}

// Completes the moves of a commit cut off; where a move fails, every entry is rolled
// back. Each entry is in one of three states: not begun (its new file staged, the old
// one in place), half done (the old one moved aside, the new one still staged) or done
// (the new one in place).
bool FinishCommit(const std::vector<std::string>& names) {
  std::vector<std::string> targets;
  for (const std::string& name : names) targets.push_back(TargetPath(name));
  for (size_t i = 0; i < targets.size(); ++i) {
    const std::string staged = StagedPath(i, "new"), old = StagedPath(i, "old");
    if (!Present(staged)) continue;
    bool moved = PrepareFolders(targets[i]);
    if (moved && FileExists(targets[i]) && !Present(old)) moved = MoveFile(targets[i], old, false) == FileResult::Ok;
    if (!moved || PlaceStaged(staged, targets[i]) != FileResult::Ok) {
      DebugPrintf("Installer: %s cannot be installed; the previous files are put back\r\n", names[i].c_str());
      RollBack(targets, targets.size());
      DeleteFile(kCommitList);  // rolled back: nothing is left to finish
      return false;
    }
  }
  return true;
}

// A staging folder left by an installation cut off: its commit, when it had begun, is
// finished or rolled back; then the folder goes.
bool RecoverStaging() {
  if (!NameTaken(kPackageStagingFolder)) return true;
  if (const std::optional<std::vector<std::string>> names = ReadCommitList()) {
    const bool finished = FinishCommit(*names);
    DebugPrintf(finished ? "Installer: an installation cut off is finished\r\n"
                         : "Installer: an installation cut off is rolled back\r\n");
  }
  const bool cleared = ClearStaging();
  if (!cleared) DebugPrintf("Installer: the staging folder %s cannot be removed\r\n", kPackageStagingFolder);
  return cleared;
}

InstallResult CheckNames(const std::vector<mscabd_file*>& entries) {
  std::set<std::string> seen;
  for (const mscabd_file* entry : entries) {
    const std::string name = entry->filename ? entry->filename : "";
    if (!IsSafePackageEntryName(name) || !seen.insert(ToLowerAscii(DeviceName(name))).second) {
      DebugPrintf("Installer: entry refused: %s\r\n", name.c_str());
      return InstallResult::BadEntryName;
    }
  }
  return InstallResult::Ok;
}

InstallResult Stage(Cabinet& cabinet, const std::vector<mscabd_file*>& entries) {
  if (!RecoverStaging()) return InstallResult::CannotStage;
  if (CreateDirectory(kPackageStagingFolder) != FileResult::Ok) return InstallResult::CannotStage;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (const int error = cabinet.Extract(entries[i], StagedPath(i, "new")); error != MSPACK_ERR_OK) {
      DebugPrintf("Installer: %s cannot be unpacked (error %d)\r\n", entries[i]->filename, error);
      return error == MSPACK_ERR_OPEN || error == MSPACK_ERR_WRITE ? InstallResult::CannotStage
                                                                   : InstallResult::Damaged;
    }
    const auto staged = GetFileInfo(StagedPath(i, "new"));
    if (!staged || staged->size != entries[i]->length) return InstallResult::Damaged;
  }
  return InstallResult::Ok;
}

// Moves the staged files into place, after the list of them reached the medium; a
// failure puts back every file moved so far.
InstallResult Commit(const std::vector<mscabd_file*>& entries) {
  std::vector<std::string> names;
  std::string list;
  for (const mscabd_file* entry : entries) {
    names.push_back(DeviceName(entry->filename));
    list += names.back() + "\n";
  }
  if (ReplaceFileBytes(kCommitList, list) != FileResult::Ok) return InstallResult::CannotStage;
  return FinishCommit(names) ? InstallResult::Ok : InstallResult::MoveFailed;
}

// Everything short of moving files into place: the cabinet opens as one whole file,
// its names are safe, its files fit, and every entry unpacks into the staging folder
// with its checksums and its length.
InstallResult Examine(Cabinet& cabinet, const std::string& devicePath, std::vector<mscabd_file*>& entries) {
  if (!FileExists(devicePath)) return InstallResult::CannotOpen;
  if (!cabinet.Open(devicePath)) return InstallResult::Damaged;
  if (cabinet.SpansFiles()) return InstallResult::Damaged;
  entries = cabinet.Entries();
  if (InstallResult r = CheckNames(entries); r != InstallResult::Ok) return r;
  uint64_t total = 0;
  for (const mscabd_file* entry : entries) total += entry->length;
  if (total > GetFreeDiskSpace(kPackageTargetFolder)) return InstallResult::NoRoom;
  return Stage(cabinet, entries);
}

// Examines the package, then (when commit) installs it; the staging folder is cleared.
InstallResult ExamineAndInstall(const std::string& devicePath, bool commit) {
  Cabinet cabinet;
  std::vector<mscabd_file*> entries;
  InstallResult result = Examine(cabinet, devicePath, entries);
  if (commit && result == InstallResult::Ok) result = Commit(entries);
  RecoverStaging();
  return result;
}

std::mutex& InstallationLock() {
  static std::mutex serialise;
  return serialise;
}

}  // namespace

const char* InstallResultText(InstallResult result) {
  static constexpr const char* kTexts[] = {"installed",          "no package named",     "package not found",
                                           "entry name refused", "package damaged",      "no room",
                                           "staging failed",     "files cannot be moved"};
  const auto index = static_cast<size_t>(result);
  return index < std::size(kTexts) ? kTexts[index] : "unknown";
}

bool IsSafePackageEntryName(std::string_view name) {
  if (name.empty() || std::string_view(kPackageTargetFolder).size() + name.size() > kMaxInstalledPathLength)
    return false;
  const std::string device = DeviceName(name);
  size_t start = 0;
  while (true) {
    const size_t end = device.find('\\', start);
    if (!IsSafeComponent(std::string_view(device).substr(start, end - start))) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

InstallResult InstallPackage(std::string_view devicePath) {
  std::lock_guard lock(InstallationLock());
  const InstallResult result = ExamineAndInstall(std::string(devicePath), true);
  DebugPrintf("Installer: %.*s: %s\r\n", static_cast<int>(devicePath.size()), devicePath.data(),
              InstallResultText(result));
  if (result == InstallResult::Ok) DeleteFile(devicePath);
  return result;
}

bool RecoverCutInstallation() {
  std::lock_guard lock(InstallationLock());
  return RecoverStaging();
}

InstallResult CheckPackage(std::string_view devicePath) {
  std::lock_guard lock(InstallationLock());
  const InstallResult result = ExamineAndInstall(std::string(devicePath), false);
  DebugPrintf("Installer: %.*s checked: %s\r\n", static_cast<int>(devicePath.size()), devicePath.data(),
              InstallResultText(result));
  return result;
}

DWORD RunPackageInstaller(const std::string& commandLine) {
  std::string path;
  for (size_t i = 0; i < commandLine.size();) {
    if (commandLine[i] == ' ') {
      ++i;
      continue;
    }
    const bool quoted = commandLine[i] == '"';
    const size_t start = i + (quoted ? 1 : 0);
    size_t end = commandLine.find(quoted ? '"' : ' ', start);
    if (end == std::string::npos) end = commandLine.size();
    std::string word = commandLine.substr(start, end - start);
    i = end + 1;
    if (quoted || word.front() != '/') path = word;
  }
  if (path.empty()) return static_cast<DWORD>(InstallResult::BadArguments);
  return static_cast<DWORD>(InstallPackage(path));
}

void RegisterPackageInstaller() { RegisterProgram(kPackageInstallerPath, RunPackageInstaller); }

}  // namespace platform
