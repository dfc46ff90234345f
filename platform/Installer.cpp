#include "platform/Installer.h"

#include <dirent.h>
#include <fcntl.h>
#include <mspack.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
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
  bool discarded = false;      // the checking pass: the bytes are counted, never stored
  uint64_t* unpacked = nullptr;  // where an output file counts its bytes
  bool* lost = nullptr;          // where an output file tells that its bytes did not reach the medium
};

// A cabinet's file access with the count of the bytes its last extraction unpacked.
struct CabSystem {
  mspack_system base;
  uint64_t unpacked = 0;
  bool lost = false;  // the last extraction's file did not reach the medium whole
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
  cab->discarded = std::strcmp(filename, kDiscardSink) == 0;
  if (cab->discarded && mode != MSPACK_SYS_OPEN_WRITE) return nullptr;
  if (!cab->discarded && cab->file.Open(filename, kFlags[mode]) != FileResult::Ok) return nullptr;
  cab->written = mode != MSPACK_SYS_OPEN_READ;
  if (mode == MSPACK_SYS_OPEN_WRITE) {
    cab->unpacked = &reinterpret_cast<CabSystem*>(system)->unpacked;
    *cab->unpacked = 0;
    cab->lost = &reinterpret_cast<CabSystem*>(system)->lost;
    *cab->lost = false;
  }
  return reinterpret_cast<mspack_file*>(cab.release());
}

CabFile* Cab(mspack_file* file) { return reinterpret_cast<CabFile*>(file); }

// The decompressor learns nothing of a close: a file whose last bytes cannot be written
// out is marked lost for the extraction to fail.
void CabClose(mspack_file* file) {
  CabFile* cab = Cab(file);
  if (cab->written && !cab->discarded && !cab->file.Flush()) {
    DebugWrite("Installer: an unpacked file did not reach the medium\r\n");
    if (cab->lost) *cab->lost = true;
  }
  delete cab;
}

int CabRead(mspack_file* file, void* buffer, int bytes) {
  if (bytes < 0) return -1;
  return static_cast<int>(Cab(file)->file.Read(buffer, static_cast<size_t>(bytes)));
}

int CabWrite(mspack_file* file, void* buffer, int bytes) {
  if (bytes < 0) return -1;
  CabFile* cab = Cab(file);
  if (!cab->discarded && cab->file.Write(buffer, static_cast<size_t>(bytes)) != static_cast<size_t>(bytes)) return -1;
  if (cab->unpacked) *cab->unpacked += static_cast<uint64_t>(bytes);
  return bytes;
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

// The most a data block of a cabinet unpacks to.
constexpr uint64_t kCabBlockBytes = 32768;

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
  std::vector<mscabd_folder*> Folders() const {
    std::vector<mscabd_folder*> folders;
    for (mscabd_folder* f = m_cabinet->folders; f; f = f->next) folders.push_back(f);
    return folders;
  }
  // An unpacked file that did not reach the medium whole is a failed write.
  int Extract(mscabd_file* entry, const std::string& devicePath) {
    const int error = m_decompressor->extract(m_decompressor, entry, devicePath.c_str());
    return error == MSPACK_ERR_OK && m_system.lost ? MSPACK_ERR_WRITE : error;
  }
  // The bytes the last extraction gave.
  uint64_t Unpacked() const { return m_system.unpacked; }
  // True when the folder's data goes on past end: one byte more unpacks. The
  // decompressor goes on from where the entry before ended, so this costs no pass.
  bool DataPast(mscabd_folder* folder, uint64_t end) {
    static char probeName[] = "(data past the last entry)";
    mscabd_file probe{};
    probe.filename = probeName;
    probe.folder = folder;
    probe.offset = static_cast<unsigned>(end);
    probe.length = 1;
    return Extract(&probe, kDiscardSink) == MSPACK_ERR_OK && Unpacked() == 1;
  }

 private:
  CabSystem m_system;
  mscab_decompressor* m_decompressor;
  mscabd_cabinet* m_cabinet = nullptr;
};

// ---- entry names ----

constexpr std::string_view kRefusedCharacters = "<>:\"|?*";

// A control character: C0 or DEL, or C1 as UTF-8 spells it (the names are read as
// UTF-8). A bit flipped in a letter of a name can make one.
bool HoldsControl(std::string_view part) {
  for (size_t i = 0; i < part.size(); ++i) {
    const auto c = static_cast<unsigned char>(part[i]);
    const auto next = i + 1 < part.size() ? static_cast<unsigned char>(part[i + 1]) : 0u;
    if (c < 0x20 || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F)) return true;
  }
  return false;
}

// Text the file system keeps as it is: UTF-8 (a byte that is not, once on the medium,
// would be a name no other part of the system spells).
bool IsUtf8(std::string_view part) { return Utf16ToUtf8(Utf8ToUtf16(part)) == part; }

bool IsSafeComponent(std::string_view part) {
  if (part.empty() || part == "." || part == ".." || part.size() > 255 || HoldsControl(part) || !IsUtf8(part))
    return false;
  // The file system drops trailing dots and spaces, so "x." would be another name for "x".
  if (part.back() == '.' || part.back() == ' ') return false;
  return part.find_first_of(kRefusedCharacters) == std::string_view::npos;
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

// The entry's name, as UTF-8 with "\\" separators. A cabinet names an entry without its
// UTF-8 mark in ISO-8859-1: each byte is the character of that number.
std::string EntryName(const mscabd_file* entry) {
  const std::string_view stored = entry->filename ? entry->filename : "";
  if (entry->attribs & MSCAB_ATTRIB_UTF_NAME) return DeviceName(stored);
  std::string name;
  for (const char c : stored) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      name += c;
    } else {
      name += static_cast<char>(0xC0 | (byte >> 6));
      name += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return DeviceName(name);
}

// Takes a name (a file's, or a folder's on the way to one) into the names seen, by its
// folded spelling. A file's name must be new; a folder's may come again, spelled the same.
bool TakeName(std::map<std::string, std::pair<std::string, bool>>& seen, const std::string& name, bool folder) {
  const auto [taken, added] = seen.try_emplace(ToLowerAscii(name), name, folder);
  return added || (folder && taken->second.second && taken->second.first == name);
}

// Names that differ only in case are one name on the unit: two entries for one file, a
// folder spelled two ways ("NewDir\\a.txt", "newdir\\b.txt"), or one name for an entry's
// file and another entry's folder refuse the package, as a name that leaves the target
// folder does.
InstallResult CheckNames(const std::vector<mscabd_file*>& entries) {
  std::map<std::string, std::pair<std::string, bool>> seen;  // folded: spelling, a folder
  for (const mscabd_file* entry : entries) {
    const std::string name = EntryName(entry);
    bool fine = IsSafePackageEntryName(name);
    for (size_t slash = name.find('\\'); fine && slash != std::string::npos; slash = name.find('\\', slash + 1))
      fine = TakeName(seen, name.substr(0, slash), true);
    if (!fine || !TakeName(seen, name, false)) {
      DebugPrintf("Installer: entry refused: %s\r\n", name.c_str());
      return InstallResult::BadEntryName;
    }
  }
  return InstallResult::Ok;
}

// The name as the unit spells it: each part that names a file or folder there takes
// that one's spelling, so that an install and its rollback keep the names of the files
// it replaces and of the folders it goes through.
std::string UnitSpelling(const std::string& name) {
  std::string spelled;
  for (size_t start = 0; start <= name.size();) {
    const size_t end = std::min(name.find('\\', start), name.size());
    const std::string part = name.substr(start, end - start);
    const std::string path = spelled.empty() ? part : spelled + "\\" + part;
    const std::optional<FileInfo> there = GetFileInfo(TargetPath(path));
    spelled = there ? path.substr(0, path.size() - part.size()) + there->name : path;
    start = end + 1;
  }
  return spelled;
}

// The entry names of a package as the unit spells them, in their order; none when it
// cannot be read whole.
std::vector<std::string> PackageEntryNames(const std::string& devicePath) {
  Cabinet cabinet;
  if (!FileExists(devicePath) || !cabinet.Open(devicePath) || cabinet.SpansFiles()) return {};
  const std::vector<mscabd_file*> entries = cabinet.Entries();
  if (CheckNames(entries) != InstallResult::Ok) return {};
  std::vector<std::string> names;
  for (const mscabd_file* entry : entries) names.push_back(UnitSpelling(EntryName(entry)));
  return names;
}

// The list of a commit: written whole (a temporary synced, then renamed, the folder
// synced) after every entry was staged and before the first move, so that a commit cut
// off can be finished. One line an entry in the order of the staged files, saying
// whether the install replaces a file ("replace NAME") or adds one ("add NAME"); then a
// line for each folder the install makes ("folder NAME", a parent before its
// sub-folders); last the end mark "end N", N the number of lines before it. A list
// without its end mark is not whole: the start never acts on it. A rollback first
// renames the list, in one step, to the rollback list: a start that finds that one goes
// on undoing the moves and never finishes them. The lists go last.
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

// One entry of a list, in the order of the staged files.
struct ListEntry {
  std::string name;  // with "\" separators
  bool added = false;
};

// What a list holds: its entries and folders up to the first fault (a line cut off or of
// no known form, a name the installer would refuse, a name twice), and whether it is
// whole: its end mark came last, with the count of the lines before it.
struct CommitList {
  bool present = false;
  bool whole = false;
  std::vector<ListEntry> entries;
  std::vector<std::string> folders;  // made by the install, a parent before its sub-folders
};

enum class ListLine { kReplace, kAdd, kFolder };
constexpr std::pair<std::string_view, ListLine> kListMarks[] = {
    {"replace ", ListLine::kReplace}, {"add ", ListLine::kAdd}, {"folder ", ListLine::kFolder}};
constexpr std::string_view kListEndMark = "end ";

std::string_view ListMark(ListLine kind) {
  for (const auto& [mark, k] : kListMarks)
    if (k == kind) return mark;
  return {};
}

std::string ListText(const CommitList& list) {
  std::string text;
  for (const ListEntry& entry : list.entries)
    text += std::string(ListMark(entry.added ? ListLine::kAdd : ListLine::kReplace)) + entry.name + "\n";
  for (const std::string& folder : list.folders) text += std::string(ListMark(ListLine::kFolder)) + folder + "\n";
  return text + std::string(kListEndMark) + std::to_string(list.entries.size() + list.folders.size()) + "\n";
}

// Takes one line (without its line break) into the list; false at a fault.
bool TakeListLine(std::string_view line, CommitList& list, std::set<std::string>& entries,
                  std::set<std::string>& folders) {
  for (const auto& [mark, kind] : kListMarks) {
    if (!line.starts_with(mark)) continue;
    const std::string name = DeviceName(line.substr(mark.size()));
    if (!IsSafePackageEntryName(name)) return false;
    if (kind == ListLine::kFolder) {
      if (!folders.insert(ToLowerAscii(name)).second) return false;
      list.folders.push_back(name);
      return true;
    }
    // Entries come first: their place gives the staged files' numbers.
    if (!list.folders.empty() || !entries.insert(ToLowerAscii(name)).second) return false;
    list.entries.push_back({name, kind == ListLine::kAdd});
    return true;
  }
  return false;
}

CommitList ReadList(const std::string& path) {
  CommitList list;
  std::string text;
  const FileResult r = ReadFileBytes(path, text, kMaxCommitListBytes);
  list.present = r != FileResult::NotFound;
  if (r != FileResult::Ok) return list;
  std::set<std::string> entries, folders;
  for (size_t start = 0, lines = 0; start < text.size(); ++lines) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) return list;  // a line cut off
    const std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    if (line.starts_with(kListEndMark)) {
      list.whole = start == text.size() && line.substr(kListEndMark.size()) == std::to_string(lines);
      return list;
    }
    if (!TakeListLine(line, list, entries, folders)) return list;
  }
  return list;  // no end mark
}

bool Present(const std::string& devicePath) { return GetFileInfo(devicePath).has_value(); }

// The folders above an entry that the install has to make, the outermost first.
void AddMissingFolders(const std::string& name, std::vector<std::string>& folders) {
  for (size_t slash = name.find('\\'); slash != std::string::npos; slash = name.find('\\', slash + 1)) {
    const std::string folder = name.substr(0, slash);
    if (!DirectoryExists(TargetPath(folder)) && std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
}

// Moves a staged file into its place, over whatever stands there but a folder.
FileResult PlaceStaged(const std::string& staged, const std::string& target) {
  if (GetFileAttributes(target) == FILE_ATTRIBUTE_READONLY) SetFileAttributes(target, FILE_ATTRIBUTE_NORMAL);
  return MoveFile(staged, target, true);
}

// The board's launcher: the unit cannot boot without it, so a rollback never takes it
// away unless it puts the file it replaced back.
constexpr const char* kLauncherEntry = "brisvane.exe";

// Brings an entry back to where it was before its moves: the new file staged again, the
// one it replaced under its name. Each step leaves a state read the same way again (not
// begun, or half done with the old file aside), so that a rollback cut anywhere and run
// again never takes a file it put back for one the package added. The file in place is
// taken only where the install put it there: over a file it moved aside, or where the
// list says the install added it. False when the replaced file cannot be put back.
bool UndoEntry(size_t index, const ListEntry& entry) {
  const std::string target = TargetPath(entry.name), staged = StagedPath(index, "new"), old = StagedPath(index, "old");
  const bool aside = Present(old);
  const bool installed = aside || (entry.added && !EqualsNoCase(entry.name, kLauncherEntry));
  if (installed && !Present(staged) && FileExists(target) && MoveFile(target, staged, false) != FileResult::Ok)
    DebugPrintf("Installer: %s cannot be staged again\r\n", target.c_str());
  if (!aside || (PrepareFolders(target) && PlaceStaged(old, target) == FileResult::Ok)) return true;
  DebugPrintf("Installer: %s cannot be put back\r\n", target.c_str());
  return false;
}

// Undoes a commit, the last entry first, after marking its list as rolled back; the
// folders it made go when they are empty. True when every replaced file is back; the
// list then goes.
bool RollBack(const CommitList& list) {
  if (Present(kCommitList) && MoveFile(kCommitList, kRollbackList, true) != FileResult::Ok)
    DebugPrintf("Installer: the list of moves cannot be marked as rolled back\r\n");
  bool undone = true;
  for (size_t i = list.entries.size(); i-- > 0;) undone = UndoEntry(i, list.entries[i]) && undone;
  if (!undone) return false;
  for (auto folder = list.folders.rbegin(); folder != list.folders.rend(); ++folder)
    if (DirectoryExists(TargetPath(*folder))) RemoveDirectory(TargetPath(*folder));  // only an empty one goes
  for (const std::string& path : {kCommitList, kRollbackList})
    if (Present(path)) DeleteFile(path);
  return true;
}

enum class CommitEnd { kInstalled, kRolledBack, kUnsettled };

// Completes the moves of a commit; where a move fails, every entry is rolled back. Each
// entry is in one of three states: not begun (its new file staged, the old one in
// place), half done (the old one moved aside, the new one still staged) or done (the
// new one in place). A done entry whose file is gone gets the file it replaced back.
CommitEnd FinishCommit(const CommitList& list) {
  for (size_t i = 0; i < list.entries.size(); ++i) {
    const std::string& name = list.entries[i].name;
    const std::string target = TargetPath(name), staged = StagedPath(i, "new"), old = StagedPath(i, "old");
    if (!Present(staged)) {
      if (!NameTaken(target) && Present(old) && PlaceStaged(old, target) == FileResult::Ok)
        DebugPrintf("Installer: %s was missing: the file it replaced is put back\r\n", target.c_str());
      continue;
    }
    bool moved = PrepareFolders(target);
    if (moved && FileExists(target) && !Present(old)) moved = MoveFile(target, old, false) == FileResult::Ok;
    if (!moved || PlaceStaged(staged, target) != FileResult::Ok) {
      DebugPrintf("Installer: %s cannot be installed; the previous files are put back\r\n", name.c_str());
      return RollBack(list) ? CommitEnd::kRolledBack : CommitEnd::kUnsettled;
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
  std::vector<std::string> names;
  for (const std::string& path : {kRollbackList, kCommitList})
    if (names.empty())
      for (const ListEntry& entry : ReadList(path).entries) names.push_back(entry.name);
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
// (none after the first move, a list cut off or without its end mark, garbage) or whose
// rollback cannot put a file back is never removed: what can be put back is, and the
// folder is set aside.
CutInstallation RecoverStaging(bool found, const std::vector<std::string>& packages = {}) {
  CutInstallation outcome;
  if (!StagingPresent()) return outcome;
  const std::optional<std::vector<std::string>> names = StagingNames();
  const CommitList rollback = ReadList(kRollbackList), commit = ReadList(kCommitList);
  bool settled = false;
  if (!names) {
    settled = false;
  } else if (rollback.whole) {
    settled = RollBack(rollback);
    if (found) DebugPrintf("Installer: an installation cut off is rolled back\r\n");
  } else if (!rollback.present && commit.whole) {
    const CommitEnd end = FinishCommit(commit);
    settled = end != CommitEnd::kUnsettled;
    outcome.installed = end == CommitEnd::kInstalled;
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

// The order in which the entries unpack: folder by folder, each folder's entries by their
// place in its data. None when they do not tile the data: in each folder the first starts
// at 0, each starts where the one before ends, and the last ends within the folder's
// blocks (the unpacking then finds that no data follows it). No checksum covers the
// lengths: a bit flipped in one is found so, before anything is written.
std::optional<std::vector<size_t>> UnpackOrder(const std::vector<mscabd_folder*>& folders,
                                               const std::vector<mscabd_file*>& entries) {
  std::vector<size_t> order;
  for (const mscabd_folder* folder : folders) {
    std::vector<size_t> in;
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i]->folder == folder) in.push_back(i);
    std::sort(in.begin(), in.end(), [&](size_t a, size_t b) {
      return std::pair(entries[a]->offset, entries[a]->length) < std::pair(entries[b]->offset, entries[b]->length);
    });
    uint64_t end = 0;
    for (const size_t i : in) {
      if (entries[i]->offset != end) return std::nullopt;
      end += entries[i]->length;
    }
    if (end > uint64_t{folder->num_blocks} * kCabBlockBytes) return std::nullopt;
    order.insert(order.end(), in.begin(), in.end());
  }
  if (order.size() != entries.size()) return std::nullopt;  // an entry of no folder
  return order;
}

// Unpacks every entry in that order, the cabinet's checksums verified on the way: into
// its staged file ("newN"), or only counted (stage false). Each gives its whole length,
// and no data follows the last entry of a folder.
InstallResult Unpack(Cabinet& cabinet, const std::vector<mscabd_file*>& entries, const std::vector<size_t>& order,
                     bool stage) {
  for (size_t k = 0; k < order.size(); ++k) {
    mscabd_file* entry = entries[order[k]];
    if (const int error = cabinet.Extract(entry, stage ? StagedPath(order[k], "new") : kDiscardSink);
        error != MSPACK_ERR_OK) {
      DebugPrintf("Installer: %s cannot be unpacked (error %d)\r\n", EntryName(entry).c_str(), error);
      return stage && (error == MSPACK_ERR_OPEN || error == MSPACK_ERR_WRITE) ? InstallResult::CannotStage
                                                                             : InstallResult::Damaged;
    }
    const bool lastOfFolder = k + 1 == order.size() || entries[order[k + 1]]->folder != entry->folder;
    if (cabinet.Unpacked() != entry->length ||
        (lastOfFolder && cabinet.DataPast(entry->folder, uint64_t{entry->offset} + entry->length))) {
      DebugPrintf("Installer: %s is damaged: its length does not match its folder's data\r\n",
                  EntryName(entry).c_str());
      return InstallResult::Damaged;
    }
  }
  return InstallResult::Ok;
}

// Moves the staged files into place, after the list of them reached the medium; a
// failure puts back every file moved so far and removes the folders it made. The package
// goes once its files are in place and while the list still stands: a cut before the
// package went leaves the list, whose recovery says the install was finished.
InstallResult Commit(const std::vector<mscabd_file*>& entries, const std::string& devicePath) {
  CommitList list;
  for (const mscabd_file* entry : entries) {
    const std::string name = UnitSpelling(EntryName(entry));
    list.entries.push_back({name, !Present(TargetPath(name))});
    AddMissingFolders(name, list.folders);
  }
  if (ReplaceFileBytes(kCommitList, ListText(list)) != FileResult::Ok) return InstallResult::CannotStage;
  if (FinishCommit(list) != CommitEnd::kInstalled) return InstallResult::MoveFailed;
  DeleteFile(devicePath);
  if (!ClearStaging()) DebugPrintf("Installer: the staging folder %s cannot be removed\r\n", kPackageStagingFolder);
  return InstallResult::Ok;
}

// Everything short of moving files into place, in one pass over the package's data: the
// cabinet opens as one whole file, its names are safe, its entries tile their folders'
// data (before the sizes are judged: a damaged length is damage, not a lack of room),
// its files fit, and every entry unpacks (into the staging folder when stage) with its
// checksums and its length.
InstallResult Examine(Cabinet& cabinet, const std::string& devicePath, bool stage,
                      std::vector<mscabd_file*>& entries) {
  if (!FileExists(devicePath)) return InstallResult::CannotOpen;
  if (!cabinet.Open(devicePath) || cabinet.SpansFiles()) return InstallResult::Damaged;
  entries = cabinet.Entries();
  if (InstallResult r = CheckNames(entries); r != InstallResult::Ok) return r;
  const std::optional<std::vector<size_t>> order = UnpackOrder(cabinet.Folders(), entries);
  if (!order) {
    DebugPrintf("Installer: the entries do not tile their folders' data\r\n");
    return InstallResult::Damaged;
  }
  uint64_t total = 0;
  for (const mscabd_file* entry : entries) total += entry->length;
  if (total > GetFreeDiskSpace(kPackageTargetFolder)) return InstallResult::NoRoom;
  if (stage && (RecoverStaging(true).stagingLeft || CreateDirectory(kPackageStagingFolder) != FileResult::Ok))
    return InstallResult::CannotStage;
  return Unpack(cabinet, entries, *order, stage);
}

// Examines the package, then (when commit) installs it; the staging folder is cleared.
InstallResult ExamineAndInstall(const std::string& devicePath, bool commit) {
  Cabinet cabinet;
  std::vector<mscabd_file*> entries;
  InstallResult result = Examine(cabinet, devicePath, commit, entries);
  if (commit && result == InstallResult::Ok) result = Commit(entries, devicePath);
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
