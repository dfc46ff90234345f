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
  uint64_t* discarded = nullptr;  // the checking pass: the bytes are counted here, never stored
};

// A cabinet's file access with the count of the bytes its last check unpacked.
struct CabSystem {
  mspack_system base;
  uint64_t discarded = 0;
};

// The name an entry is unpacked to when only its checksums and length are checked: no
// device path is spelled so.
constexpr const char kDiscardSink[] = "\x01" "check";

// An entry unpacks into a new file of the staging folder, never into one that stands
// there; it reaches the medium before it is moved into place.
mspack_file* CabOpen(mspack_system* system, const char* filename, int mode) {
  static constexpr unsigned kFlags[] = {kOpenRead, kOpenWrite | kOpenCreate | kOpenExclusive, kOpenRead | kOpenWrite,
                                        kOpenWrite | kOpenCreate | kOpenAppend};
  if (mode < 0 || mode > MSPACK_SYS_OPEN_APPEND) return nullptr;
  auto cab = std::make_unique<CabFile>();
  if (std::strcmp(filename, kDiscardSink) == 0) {
    if (mode != MSPACK_SYS_OPEN_WRITE) return nullptr;
    cab->discarded = &reinterpret_cast<CabSystem*>(system)->discarded;
    *cab->discarded = 0;
    return reinterpret_cast<mspack_file*>(cab.release());
  }
  if (cab->file.Open(filename, kFlags[mode]) != FileResult::Ok) return nullptr;
  cab->written = mode != MSPACK_SYS_OPEN_READ;
  return reinterpret_cast<mspack_file*>(cab.release());
}

CabFile* Cab(mspack_file* file) { return reinterpret_cast<CabFile*>(file); }

void CabClose(mspack_file* file) {
  if (Cab(file)->written && !Cab(file)->discarded && !Cab(file)->file.Flush()) DebugWrite("Installer: an unpacked file did not reach the medium\r\n");
  delete Cab(file);
}

int CabRead(mspack_file* file, void* buffer, int bytes) {
  if (bytes < 0) return -1;
  return static_cast<int>(Cab(file)->file.Read(buffer, static_cast<size_t>(bytes)));
}

int CabWrite(mspack_file* file, void* buffer, int bytes) {
  if (bytes < 0) return -1;
  if (Cab(file)->discarded) {
    *Cab(file)->discarded += static_cast<uint64_t>(bytes);
    return bytes;
  }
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

const mspack_system kCabSystem = {CabOpen, CabClose, CabRead, CabWrite, CabSeek, CabTell, CabMessage,
                             CabAlloc, CabFree, CabCopy, nullptr};

// ---- the cabinet ----

class Cabinet {
 public:
  Cabinet() : m_system{kCabSystem}, m_decompressor(mspack_create_cab_decompressor(&m_system.base)) {}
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
  // The bytes the last extraction to kDiscardSink gave.
  uint64_t Discarded() const { return m_system.discarded; }

 private:
  CabSystem m_system;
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

// The entry names of a package, in their order; none when it cannot be read whole.
std::vector<std::string> PackageEntryNames(const std::string& devicePath) {
  Cabinet cabinet;
  if (!FileExists(devicePath) || !cabinet.Open(devicePath) || cabinet.SpansFiles()) return {};
  const std::vector<mscabd_file*> entries = cabinet.Entries();
  if (CheckNames(entries) != InstallResult::Ok) return {};
  std::vector<std::string> names;
  for (const mscabd_file* entry : entries) names.push_back(DeviceName(entry->filename));
  return names;
}

// The list of a commit's entries, one name per line in the order of the staged files:
// written whole (a temporary synced, then renamed, the folder synced) after every entry
// was staged and before the first move, so that a commit cut off can be finished. A
// rollback first renames it, in one step, to the rollback list: a start that finds that
// one goes on undoing the moves and never finishes them. The lists go last.
constexpr const char* kCommitListName = "Commit.lst";
constexpr const char* kRollbackListName = "Rollback.lst";
const std::string kCommitList = std::string(kPackageStagingFolder) + "\\" + kCommitListName;
const std::string kRollbackList = std::string(kPackageStagingFolder) + "\\" + kRollbackListName;
// A cabinet holds at most 65,535 files of at most 259 characters each.
constexpr uint64_t kMaxCommitListBytes = 65535u * 260u;
// Where a staging folder that cannot be brought to an end is set aside: the first free
// one of "PackageStaging.kept", "PackageStaging.kept2", ...
constexpr int kMaxKeptFolders = 999;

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

bool IsList(const std::string& name) {
  return EqualsNoCase(name, kCommitListName) || EqualsNoCase(name, kRollbackListName);
}

// True when anything (a folder, a file, a link) stands under the staging folder's name.
bool StagingPresent() {
  DeviceLocation staging;
  const FileResult r = LocateDevicePath(kPackageStagingFolder, staging, PathUse::kChange);
  return r == FileResult::Ok && staging.exists;
}

// The names in the staging folder, or nothing when it is no folder (or cannot be read).
std::optional<std::vector<std::string>> StagingNames() {
  DeviceLocation staging;
  if (LocateDevicePath(kPackageStagingFolder, staging, PathUse::kChange) != FileResult::Ok || !staging.exists ||
      !S_ISDIR(staging.stat.st_mode))
    return std::nullopt;
  const UniqueFd folder(::openat(staging.folder.Get(), staging.name.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return std::nullopt;
  return NamesIn(folder.Get());
}

// Removes the staging folder and everything in it. The installer made every file there,
// so a file's read-only attribute (a calibration table the program marks so, moved
// aside when a package replaced it) does not keep it. The lists go last, and only when
// everything else went. True when no staging folder is left.
bool ClearStaging() {
  const std::optional<std::vector<std::string>> names = StagingNames();
  if (!names) return !StagingPresent();
  bool cleared = true;
  for (const bool lists : {false, true}) {
    for (const std::string& name : *names) {
      if (IsList(name) != lists) continue;
      const std::string path = std::string(kPackageStagingFolder) + "\\" + name;
      const FileResult r = DirectoryExists(path) ? RemoveFolderTree(path) : DeleteName(path);
      if (r != FileResult::Ok && SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL) == FileResult::Ok &&
          DeleteName(path) == FileResult::Ok)
        continue;
      if (r != FileResult::Ok) {
        DebugPrintf("Installer: %s cannot be removed\r\n", path.c_str());
        cleared = false;
      }
    }
    if (!cleared) return false;
  }
  return RemoveDirectory(kPackageStagingFolder) == FileResult::Ok;
}

// What a list holds: the names of its whole lines up to the first fault (a line cut
// off, a name the installer would refuse, a name twice), and whether that was all.
struct ListNames {
  bool present = false;
  bool whole = false;
  std::vector<std::string> names;
};

ListNames ReadList(const std::string& path) {
  ListNames list;
  std::string text;
  const FileResult r = ReadFileBytes(path, text, kMaxCommitListBytes);
  list.present = r != FileResult::NotFound;
  if (r != FileResult::Ok) return list;
  std::set<std::string> seen;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) return list;  // a list ends with its line break
    std::string name = text.substr(start, end - start);
    if (!IsSafePackageEntryName(name) || !seen.insert(ToLowerAscii(DeviceName(name))).second) return list;
    list.names.push_back(DeviceName(name));
    start = end + 1;
  }
  list.whole = true;
  return list;
}

bool Present(const std::string& devicePath) { return GetFileInfo(devicePath).has_value(); }

// Moves a staged file into its place, over whatever stands there but a folder.
FileResult PlaceStaged(const std::string& staged, const std::string& target) {
  if (GetFileAttributes(target) == FILE_ATTRIBUTE_READONLY) SetFileAttributes(target, FILE_ATTRIBUTE_NORMAL);
  return MoveFile(staged, target, true);
}

// Brings an entry back to where it was before its moves: the new file staged again, the
// one it replaced under its name. Each step leaves a state read the same way again (not
// begun, or half done with the old file aside), so that a rollback cut anywhere and run
// again never takes a file it put back for one the package added. False when the
// replaced file cannot be put back.
bool UndoEntry(size_t index, const std::string& target) {
  const std::string staged = StagedPath(index, "new"), old = StagedPath(index, "old");
  if (!Present(staged) && FileExists(target) && MoveFile(target, staged, false) != FileResult::Ok)
    DebugPrintf("Installer: %s cannot be staged again\r\n", target.c_str());
  if (!Present(old) || (PrepareFolders(target) && PlaceStaged(old, target) == FileResult::Ok)) return true;
  DebugPrintf("Installer: %s cannot be put back\r\n", target.c_str());
  return false;
}

// Undoes a commit, the last entry first, after marking its list as rolled back. True
// when every replaced file is back; the list then goes.
bool RollBack(const std::vector<std::string>& names) {
  if (Present(kCommitList) && MoveFile(kCommitList, kRollbackList, true) != FileResult::Ok)
    DebugPrintf("Installer: the list of moves cannot be marked as rolled back\r\n");
  bool undone = true;
  for (size_t i = names.size(); i-- > 0;) undone = UndoEntry(i, TargetPath(names[i])) && undone;
  if (!undone) return false;
  for (const std::string& list : {kCommitList, kRollbackList})
    if (Present(list)) DeleteFile(list);
  return true;
}

enum class CommitEnd { kInstalled, kRolledBack, kUnsettled };

// Completes the moves of a commit; where a move fails, every entry is rolled back. Each
// entry is in one of three states: not begun (its new file staged, the old one in
// place), half done (the old one moved aside, the new one still staged) or done (the
// new one in place). A done entry whose file is gone gets the file it replaced back.
CommitEnd FinishCommit(const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string target = TargetPath(names[i]), staged = StagedPath(i, "new"), old = StagedPath(i, "old");
    if (!Present(staged)) {
      if (!NameTaken(target) && Present(old) && PlaceStaged(old, target) == FileResult::Ok)
        DebugPrintf("Installer: %s was missing: the file it replaced is put back\r\n", target.c_str());
      continue;
    }
    bool moved = PrepareFolders(target);
    if (moved && FileExists(target) && !Present(old)) moved = MoveFile(target, old, false) == FileResult::Ok;
    if (!moved || PlaceStaged(staged, target) != FileResult::Ok) {
      DebugPrintf("Installer: %s cannot be installed; the previous files are put back\r\n", names[i].c_str());
      return RollBack(names) ? CommitEnd::kRolledBack : CommitEnd::kUnsettled;
    }
  }
  return CommitEnd::kInstalled;
}

// True when the staging folder holds nothing but new files and the list's temporary:
// the installation was cut off before its first move.
bool OnlyStagedFiles(const std::vector<std::string>& names) {
  const std::string listTemporary = ReplacingFile::TemporaryPath(kCommitListName);
  return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
    if (EqualsNoCase(name, listTemporary)) return true;
    return name.size() > 3 && name.compare(0, 3, "new") == 0 &&
           std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
  });
}


// Where the start knows the names of the staged files (the readable part of a list, or
// the package still present), a file moved aside goes back under its name when the unit
// has none there.
void PutBackMovedAside(const std::vector<std::string>& packages) {
  std::vector<std::string> names = ReadList(kRollbackList).names;
  if (names.empty()) names = ReadList(kCommitList).names;
  for (auto package = packages.begin(); names.empty() && package != packages.end(); ++package)
    names = PackageEntryNames(*package);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string old = StagedPath(i, "old"), target = TargetPath(names[i]);
    if (!FileExists(old) || NameTaken(target) || !PrepareFolders(target)) continue;
    if (MoveFile(old, target, false) == FileResult::Ok)
      DebugPrintf("Installer: %s was missing: put back from %s\r\n", target.c_str(), old.c_str());
  }
}

// Sets the staging folder aside under the first free kept name; that name, or nothing.
std::string SetStagingAside() {
  for (int n = 1; n <= kMaxKeptFolders; ++n) {
    const std::string kept = std::string(kPackageStagingFolder) + ".kept" + (n == 1 ? "" : std::to_string(n));
    if (NameTaken(kept)) continue;
    const FileResult r = MoveFile(kPackageStagingFolder, kept, false);
    if (r == FileResult::Ok) return kept;
    DebugPrintf("Installer: %s cannot be set aside: %s\r\n", kPackageStagingFolder, FileResultText(r));
    if (r != FileResult::AlreadyExists) break;
  }
  return "";
}

// A staging folder left by an installation cut off: its commit, when it had begun, is
// finished or rolled back and the folder goes. One that cannot be read as a whole list
// (none after the first move, a list cut off, garbage) or whose rollback cannot put a
// file back is never removed: what can be put back is, and the folder is set aside.
CutInstallation RecoverStaging(bool found, const std::vector<std::string>& packages = {}) {
  CutInstallation outcome;
  if (!StagingPresent()) return outcome;
  const std::optional<std::vector<std::string>> names = StagingNames();
  const ListNames rollback = ReadList(kRollbackList), commit = ReadList(kCommitList);
  bool settled = false;
  if (!names) {
    settled = false;
  } else if (rollback.whole) {
    settled = RollBack(rollback.names);
    if (found) DebugPrintf("Installer: an installation cut off is rolled back\r\n");
  } else if (!rollback.present && commit.whole) {
    const CommitEnd end = FinishCommit(commit.names);
    settled = end != CommitEnd::kUnsettled;
    if (found)
      DebugPrintf(end == CommitEnd::kInstalled ? "Installer: an installation cut off is finished\r\n"
                                               : "Installer: an installation cut off is rolled back\r\n");
  } else {
    settled = !rollback.present && !commit.present && OnlyStagedFiles(*names);
  }
  if (settled) {
    outcome.stagingLeft = !ClearStaging();
    if (outcome.stagingLeft) DebugPrintf("Installer: the staging folder %s cannot be removed\r\n", kPackageStagingFolder);
    return outcome;
  }
  PutBackMovedAside(packages);
  outcome.keptAs = SetStagingAside();
  outcome.stagingLeft = outcome.keptAs.empty();
  if (!outcome.stagingLeft)
    DebugPrintf("Installer: an installation cut off could not be brought to an end: %s is set aside as %s\r\n",
                kPackageStagingFolder, outcome.keptAs.c_str());
  return outcome;
}

// Unpacks every entry without storing it: its checksums and its length are checked.
InstallResult CheckEntries(Cabinet& cabinet, const std::vector<mscabd_file*>& entries) {
  for (mscabd_file* entry : entries) {
    const int error = cabinet.Extract(entry, kDiscardSink);
    if (error != MSPACK_ERR_OK || cabinet.Discarded() != entry->length) {
      DebugPrintf("Installer: %s is damaged (error %d)\r\n", entry->filename, error);
      return InstallResult::Damaged;
    }
  }
  return InstallResult::Ok;
}

InstallResult Stage(Cabinet& cabinet, const std::vector<mscabd_file*>& entries) {
  if (RecoverStaging(true).stagingLeft) return InstallResult::CannotStage;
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
  if (FinishCommit(names) != CommitEnd::kInstalled) return InstallResult::MoveFailed;
  if (!ClearStaging()) DebugPrintf("Installer: the staging folder %s cannot be removed\r\n", kPackageStagingFolder);
  return InstallResult::Ok;
}

// Everything short of moving files into place: the cabinet opens as one whole file,
// its names are safe, every entry unpacks with its checksums and its length (before the
// sizes are judged: a damaged length is damage, not a lack of room), its files fit, and
// every entry unpacks into the staging folder.
InstallResult Examine(Cabinet& cabinet, const std::string& devicePath, std::vector<mscabd_file*>& entries) {
  if (!FileExists(devicePath)) return InstallResult::CannotOpen;
  if (!cabinet.Open(devicePath)) return InstallResult::Damaged;
  if (cabinet.SpansFiles()) return InstallResult::Damaged;
  entries = cabinet.Entries();
  if (InstallResult r = CheckNames(entries); r != InstallResult::Ok) return r;
  if (InstallResult r = CheckEntries(cabinet, entries); r != InstallResult::Ok) return r;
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
  RecoverStaging(false);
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

CutInstallation RecoverCutInstallation(const std::vector<std::string>& packages) {
  std::lock_guard lock(InstallationLock());
  return RecoverStaging(true, packages);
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
