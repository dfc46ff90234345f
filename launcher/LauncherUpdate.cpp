// The update thread: kernel image, firmware package, reboot; and the file helpers.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <optional>

#include "launcher/Launcher.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Device.h"
#include "platform/Digest.h"
#include "platform/Files.h"
#include "platform/Installer.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/Text.h"

namespace launcher {

using platform::DebugPrintf;
using platform::FileResult;

platform::HWND g_hProgressWnd = nullptr;
std::atomic<uint32_t> g_nKernelTotal{0};
std::atomic<uint32_t> g_nKernelDone{0};
std::atomic<uint32_t> g_nKernelPercent{0};

namespace {

std::mutex g_statusMutex;

// Update files are noted in the registry, one value per file name under the key of the
// note's kind: a stage word, then the file's stamp and digest. A boot that will apply a
// file notes it "planned" (nothing of the unit changed yet; the package's plan names it by
// its digest, read before its copy for the installer begins); a try notes it
// "applying" before its first change of the unit, once that copy is made (the copy goes at the try's end, whatever its outcome, so a copy beside an "applying"
// note tells a try cut off), or before the kernel image is given to the writer (every end
// of that try replaces the note, so the note alone tells one cut off); a file that stays
// after its try is noted "applied".
constexpr const char* kSpentUpdatesKey = "\\Software\\Brisvane\\SpentUpdates";
// A kernel image kept because the writer could not be opened or stood still: the boot
// after its failure starts the program instead of trying it again.
constexpr const char* kHeldUpdatesKey = "\\Software\\Brisvane\\HeldUpdates";
constexpr std::string_view kPlanned = "planned";
constexpr std::string_view kApplying = "applying";
constexpr std::string_view kApplied = "applied";
// The digest of a file whose bytes were not read.
constexpr std::string_view kNoDigest = "-";
// A plan's note holds its digest after dashes, as long as the try's note grows it (the
// longer stage word), so that a registry that takes the plan's note takes the try's too,
// and a try that could not be noted never begins. One with dashes alone holds no digest
// (a kernel image's, a package that could not be read, or an earlier launcher's).
constexpr size_t kDigestChars = 64;
constexpr size_t kPlannedDigestChars = kDigestChars + kApplying.size() - kPlanned.size();
// A unit of the medium's room: a file takes whole ones.
constexpr uint64_t kRoomBlock = 4096;

std::string NoteName(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

// What the file's status tells of it, cheap to read: device, file number, size, the time
// of its last change of bytes, then the time of its last change of any kind (which no
// one sets back). Empty when the file is not there.
std::string FileStamp(const std::string& path) {
  platform::DeviceLocation location;
  if (platform::LocateDevicePath(path, location) != FileResult::Ok || !location.exists) return "";
  const struct stat& st = location.stat;
  return platform::Format("%llu %llu %lld %lld.%09ld %lld.%09ld", static_cast<unsigned long long>(st.st_dev),
                          static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                          static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec),
                          static_cast<long long>(st.st_ctim.tv_sec), static_cast<long>(st.st_ctim.tv_nsec));
}

// The first four words of a stamp, without the time of the last change of any kind (a
// note written before that time was noted has only these).
std::string_view StampBase(std::string_view stamp) {
  size_t end = 0;
  for (int word = 0; word < 4 && end != std::string_view::npos; ++word) end = stamp.find(' ', end + (word ? 1 : 0));
  return stamp.substr(0, end);
}

std::string DigestText(const std::optional<platform::Sha256Digest>& digest) {
  if (!digest) return std::string(kNoDigest);
  std::string text;
  for (const uint8_t byte : *digest) text += platform::Format("%02x", byte);
  return text;
}

// The file's bytes read whole, as a digest ("-" where they cannot be).
std::string FileDigest(const std::string& path) { return DigestText(platform::FileSha256(path)); }

// The package's digest for its plan, as FileDigest; where a read fails, the debug output
// says why (its copy is then refused, as no digest names it).
std::string PlannedDigest(const std::string& path) {
  int readError = 0;
  const std::optional<platform::Sha256Digest> digest = platform::FileSha256(path, &readError);
  if (!digest)
    DebugPrintf("%s cannot be read whole for its plan: %s\r\n", path.c_str(),
                readError ? std::strerror(readError) : "it cannot be opened, or its size changed meanwhile");
  return DigestText(digest);
}

struct Note {
  std::string stage, stamp, digest;
  std::string Text() const {
    const size_t dashes = stage == kPlanned && digest.size() < kPlannedDigestChars ? kPlannedDigestChars - digest.size() : 0;
    return stage + " " + stamp + " " + std::string(dashes, '-') + digest;
  }
};

// The note of the file in the key; none when there is none, or not of this form.
std::optional<Note> ReadNote(const char* keyName, const std::string& path) {
  platform::HKEY key = nullptr;
  std::string text;
  if (platform::RegOpenKey(keyName, &key) != platform::ERROR_SUCCESS) return std::nullopt;
  const LONG r = platform::RegQueryString(key, NoteName(path), text);
  platform::RegCloseKey(key);
  const size_t first = text.find(' '), last = text.rfind(' ');
  if (r != platform::ERROR_SUCCESS || first == std::string::npos || last <= first) return std::nullopt;
  Note note{text.substr(0, first), text.substr(first + 1, last - first - 1), text.substr(last + 1)};
  // A plan's dashes go, down to the last one where it holds no digest.
  if (note.stage == kPlanned) note.digest.erase(0, std::min(note.digest.find_first_not_of('-'), note.digest.size() - 1));
  return note;
}

// Writes the note; the registry's result.
LONG WriteNote(const char* keyName, const std::string& path, const Note& note) {
  platform::HKEY key = nullptr;
  LONG r = platform::RegCreateKey(keyName, &key);
  if (r == platform::ERROR_SUCCESS) {
    r = platform::RegSetString(key, NoteName(path), note.Text());
    platform::RegCloseKey(key);
  }
  return r;
}

// Drops the note where there is one (a registry that cannot be written keeps it).
void DropNote(const char* keyName, const std::string& path) {
  platform::HKEY key = nullptr;
  if (platform::RegOpenKey(keyName, &key) != platform::ERROR_SUCCESS) return;
  platform::RegDeleteValue(key, NoteName(path));
  platform::RegCloseKey(key);
}

// True when the file of that stamp is the one noted: the same stamp; or, where only the
// time of its last change of any kind differs (a mark or an attribute changed, or bytes
// written back at the same size and time), the same bytes. Only then is it read whole.
bool IsNotedFile(const Note& note, const std::string& stamp, const std::string& path) {
  if (note.stamp == stamp) return true;
  if (StampBase(note.stamp) != StampBase(stamp) || note.digest == kNoDigest) return false;
  return FileDigest(path) == note.digest;
}

// The file's note of that stage with its stamp and digest (read whole where not given),
// or an error when it is not there.
LONG NoteUpdateFile(const char* keyName, const std::string& path, std::string_view stage,
                    std::optional<std::string> digest = std::nullopt) {
  const std::string stamp = FileStamp(path);
  if (stamp.empty()) return platform::ERROR_FILE_NOT_FOUND;
  return WriteNote(keyName, path, Note{std::string(stage), stamp, digest ? *digest : FileDigest(path)});
}

// True when a plain file (no folder, no link) stands under the name.
bool IsPlainFile(const std::string& path) {
  platform::DeviceLocation location;
  return platform::LocateDevicePath(path, location, platform::PathUse::kChange) == FileResult::Ok &&
         location.exists && S_ISREG(location.stat.st_mode);
}

// True when the text is a file's digest (a note without one holds "-", or a plan's dashes).
bool IsDigest(std::string_view text) {
  return text.size() == kDigestChars && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// True when the kernel-image writer's store holds the image of that digest: a write of
// it completed there (the writer replaces its store whole or not at all). False where the
// writer cannot tell (it cannot be opened, or does not answer).
bool KernelWriterHolds(const std::string& digest) {
  if (!IsDigest(digest)) return false;
  const platform::DeviceHandle device = platform::CreateFile(
      kKernelWriterDevice, platform::GENERIC_READ | platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING);
  if (!device) return false;
  platform::Sha256Digest stored{};
  DWORD returned = 0;
  const BOOL answered = platform::DeviceIoControl(device, IOCTL_NKUPDATE_STOREDDIGEST, nullptr, 0, stored.data(),
                                                  static_cast<DWORD>(stored.size()), &returned);
  platform::CloseHandle(device);
  const bool holds = answered && returned == stored.size() && DigestText(stored) == digest;
  if (holds) DebugPrintf("%s is the image the kernel writer holds: its write completed\r\n", kKernelImage);
  return holds;
}

// The digest of the kernel image, read whole, where the writer's store holds it; none for
// another file, or an image the writer does not hold.
std::optional<std::string> WrittenKernelImage(const std::string& path) {
  if (path != kKernelImage) return std::nullopt;
  std::string digest = FileDigest(path);
  if (!KernelWriterHolds(digest)) return std::nullopt;
  return digest;
}

// True when the try noted "applying" was cut off. The package's try is cut off where its
// copy for the installer is there: the copy stands from before the note until the try
// ends. A kernel image's try replaces its note at every end (held, noted "applied", or
// gone with the image), so its note still saying "applying" tells a try cut off, unless
// the writer holds the image: the write completed and only its end could not be noted.
bool TryWasCutOff(const std::string& path, const Note& note) {
  return path == kUpdatePackage ? FileExists(kPackageCopy) : !KernelWriterHolds(note.digest);
}

// An update file that can be noted no more is applied only where it is taken away first,
// so that no later boot finds it again: the package is renamed to its copy's name (the
// rename's own result decides; the install then reads the copy). A kernel image, which
// the writer reads under its own name, is applied where it can be deleted after its try.
bool TakeUnnotedFile(const std::string& path, bool& taken) {
  if (path != kUpdatePackage) return platform::CanDeleteFile(path);
  if (!IsPlainFile(path)) return false;
  const FileResult r = platform::MoveFile(path, kPackageCopy, true);
  if (r != FileResult::Ok) DebugPrintf("%s cannot be taken away: %s\r\n", path.c_str(), platform::FileResultText(r));
  taken = r == FileResult::Ok;
  return taken;
}

// The words of a stamp: device, file number, size, then the times.
std::vector<std::string_view> StampWords(std::string_view stamp) {
  std::vector<std::string_view> words;
  for (size_t start = 0; start < stamp.size();) {
    const size_t end = std::min(stamp.find(' ', start), stamp.size());
    words.push_back(stamp.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// True when the package's copy for the installer is a copy the launcher made of the
// package noted for a try (not the package itself taken away): the package was removed
// since, as its owner may, and the copy goes with its try. A try's note names its package
// by its bytes (the digest taken as it was copied), so a new package taken away for its
// try is never taken for the copy of a removed one. So does the plan's note, which the
// copy may stand beside alone (a cut before the try's note), and which names the package
// before its copy begins. A note without a digest (an earlier launcher wrote it, or the
// package could not be read at its plan, and then it is not copied) goes by size: a copy
// of the noted size is taken for its package's.
bool IsCopyOfARemovedPackage() {
  const std::optional<Note> note = ReadNote(kSpentUpdatesKey, kUpdatePackage);
  if (!note || note->stage == kApplied) return false;
  const std::string copyStamp = FileStamp(kPackageCopy);
  const std::vector<std::string_view> noted = StampWords(note->stamp), copy = StampWords(copyStamp);
  if (noted.size() < 3 || copy.size() < 3 || noted[2] != copy[2] || (noted[0] == copy[0] && noted[1] == copy[1]))
    return false;
  return !IsDigest(note->digest) || FileDigest(kPackageCopy) == note->digest;
}

uint64_t Blocks(uint64_t bytes) { return (bytes + kRoomBlock - 1) / kRoomBlock * kRoomBlock; }

// True when the medium holds the package's copy for the installer beside a save of the
// registry (which writes the store whole again before the old one goes): the try's notes
// after the copy then find their room. Those are the only writes from here to the try's
// note, which is as long as the plan's already in the store: no more room is asked.
bool CopyFits(const std::string& path) {
  const std::optional<platform::FileInfo> package = platform::GetFileInfo(path);
  const std::optional<platform::FileInfo> store = platform::GetFileInfo(platform::kRegistryStoreFile);
  const uint64_t needed = Blocks(package ? package->size : 0) + Blocks(store ? store->size : 0);
  return platform::GetFreeDiskSpace(kPackageCopy) >= needed;
}

// Deletes an update file whose try ended. A package goes only after its copy for the
// installer: a copy left beside no package is taken for a package taken away for a try
// cut off, and applied again. True when both are gone.
bool DeleteSpentFile(const std::string& path) {
  return (path != kUpdatePackage || !FileExists(kPackageCopy) || DeleteUpdateFile(kPackageCopy)) &&
         DeleteUpdateFile(path);
}

// An update file whose try ended: one that can be deleted now goes; one that cannot is
// known from now on by what is cheap to read (noted "applied" with its stamp, where the
// registry takes it).
UpdateFileUse EndSpentFile(const std::string& path, const std::string& stamp, const std::string& digest,
                           const Note* spent) {
  if (DeleteSpentFile(path)) {
    DropNote(kSpentUpdatesKey, path);
    return UpdateFileUse::kNone;
  }
  if (!spent || spent->stage != kApplied || spent->stamp != stamp)
    WriteNote(kSpentUpdatesKey, path, Note{std::string(kApplied), stamp, digest});
  return UpdateFileUse::kSpent;
}

// The rule of Launcher.h for one update file.
UpdateFileUse PlanUpdateFile(const std::string& path, bool& taken) {
  const std::string stamp = FileStamp(path);
  const std::optional<Note> held = ReadNote(kHeldUpdatesKey, path), spent = ReadNote(kSpentUpdatesKey, path);
  if (held) DropNote(kHeldUpdatesKey, path);  // held for this one boot only
  if (stamp.empty()) {
    if (spent) DropNote(kSpentUpdatesKey, path);
    return UpdateFileUse::kNone;
  }
  if (platform::FindFiles(path).size() > 1) return UpdateFileUse::kTwins;
  if (held && IsNotedFile(*held, stamp, path)) return UpdateFileUse::kHeld;
  const bool noted = spent && IsNotedFile(*spent, stamp, path);
  if (noted && spent->stage != kPlanned && (spent->stage != kApplying || !TryWasCutOff(path, *spent)))
    return EndSpentFile(path, stamp, spent->digest, &*spent);
  // A kernel image planned at an earlier boot whose write went on without its note of
  // the write (an image that could be deleted then) and completed: it is not written again.
  if (noted && spent->stage == kPlanned) {
    if (const std::optional<std::string> digest = WrittenKernelImage(path))
      return EndSpentFile(path, stamp, *digest, &*spent);
  }
  // A file not tried yet, or one whose try was cut off: noted before it is applied. The
  // package's note names it by its bytes, read whole here, before its copy for the
  // installer begins: a copy, whole or cut off at any byte, stands only beside a note that
  // names its package, never beside one that another package of its size could match.
  const std::string planned = path == kUpdatePackage ? PlannedDigest(path) : std::string(kNoDigest);
  const LONG r = WriteNote(kSpentUpdatesKey, path, Note{std::string(kPlanned), stamp, planned});
  // Nor is an image the writer holds that can be noted no more (the note of its end failed
  // with the registry, or its write took the medium's last room): it was written.
  if (r != platform::ERROR_SUCCESS) {
    if (const std::optional<std::string> digest = WrittenKernelImage(path))
      return EndSpentFile(path, stamp, *digest, noted ? &*spent : nullptr);
  }
  if (r == platform::ERROR_SUCCESS && path == kUpdatePackage && !CopyFits(path)) {
    // Without room for its copy the package is taken away for its try, or not applied.
    DebugPrintf("%s does not fit beside its copy\r\n", path.c_str());
    return TakeUnnotedFile(path, taken) ? UpdateFileUse::kApply : UpdateFileUse::kNoRoom;
  }
  if (r == platform::ERROR_SUCCESS || TakeUnnotedFile(path, taken)) return UpdateFileUse::kApply;
  if (path == kUpdatePackage && spent && spent->stage == kApplying && IsPlainFile(kPackageCopy) &&
      IsNotedFile(*spent, stamp, path)) {
    // A try cut off that can be noted no more is taken up through its copy, made whole
    // for it and gone at its end: no later boot applies it again.
    DebugPrintf("%s cannot be noted: its try cut off goes on with %s\r\n", path.c_str(), kPackageCopy);
    taken = true;
    return UpdateFileUse::kApply;
  }
  DebugPrintf("%s cannot be deleted, nor noted as applied (error %ld): not applied\r\n", path.c_str(),
              static_cast<long>(r));
  return UpdateFileUse::kUnnoted;
}

std::string g_strUpdateStatus;

constexpr size_t kCopyBlockBytes = 4096;
// The installer's exit code when it cannot be started at all.
constexpr DWORD kInstallerNotStarted = 0xFFFFFFFFu;
// The outcome of the package's check when the copy for the installer cannot be made.
constexpr DWORD kPackageNotCopied = 0xFFFFFFFEu;

// The cause code a file exception of the class library carries for a failure.
long FileCause(FileResult result) {
  constexpr std::array<std::pair<FileResult, long>, 7> kCauses = {{
      {FileResult::InvalidPath, 3},   // bad path
      {FileResult::OutsideRoot, 3},   // bad path
      {FileResult::NotFound, 2},      // file not found
      {FileResult::AlreadyExists, 5}, // access denied
      {FileResult::ReadOnly, 5},      // access denied
      {FileResult::IsDirectory, 5},   // access denied
      {FileResult::IoError, 10},      // hard I/O error
  }};
  for (const auto& [r, cause] : kCauses)
    if (r == result) return cause;
  return 1;  // generic
}

std::string FileErrorMessage(const std::string& path, FileResult result) {
  return "'" + path + "': " + platform::FileResultText(result);
}

// Waits for the kernel writer to report done equal to a non-zero total. False when
// its progress stands still for kKernelStallMs.
bool WaitForKernelWrite() {
  uint32_t lastTotal = g_nKernelTotal, lastDone = g_nKernelDone;
  DWORD lastChange = platform::GetTickCount();
  while (true) {
    const uint32_t total = g_nKernelTotal, done = g_nKernelDone;
    if (total == done && total != 0) return true;
    if (total != lastTotal || done != lastDone) {
      lastTotal = total;
      lastDone = done;
      lastChange = platform::GetTickCount();
    } else if (platform::GetTickCount() - lastChange >= kKernelStallMs) {
      DebugPrintf("NKUPDATE: no progress for %u ms at %u / %u\r\n", kKernelStallMs, done, total);
      return false;
    }
    platform::Sleep(kPollMs);
  }
}

// Notes the kernel image "applying" with its stamp and its bytes, read once here: the
// digest (kNoDigest where the image cannot be read; the writer then refuses it). None
// when the note cannot be written and the image cannot be deleted either: no later boot
// would know its write from one cut off.
std::optional<std::string> NoteKernelWriteStart() {
  const std::string stamp = FileStamp(kKernelImage);
  std::string digest = FileDigest(kKernelImage);
  if (stamp.empty() || FileStamp(kKernelImage) != stamp) {
    DebugPrintf("%s changed while it was read\r\n", kKernelImage);
    return std::nullopt;
  }
  if (const LONG r = WriteNote(kSpentUpdatesKey, kKernelImage, Note{std::string(kApplying), stamp, digest});
      r != platform::ERROR_SUCCESS && !platform::CanDeleteFile(kKernelImage)) {
    DebugPrintf("%s cannot be noted as being written (error %ld): not written\r\n", kKernelImage,
                static_cast<long>(r));
    return std::nullopt;
  }
  return digest;
}

// An update file whose try went no further than its note, which could not be written:
// noted as held (its copy gone, the room is back), so that the next boot starts the
// program and says so, and the boot after tries it again.
void HoldUnnotedFile(const std::string& path, const std::string& digest) {
  if (const LONG r = NoteUpdateFile(kHeldUpdatesKey, path, "held", digest); r != platform::ERROR_SUCCESS)
    DebugPrintf("%s cannot be noted as held either (error %ld)\r\n", path.c_str(), static_cast<long>(r));
}

// The kernel image's try goes no further: nothing was given to the writer, and the image
// stays, held for the boot after next.
void AbandonKernelWrite(const platform::DeviceHandle& device, const std::string& digest) {
  HoldUnnotedFile(kKernelImage, digest);
  SetUpdateStatus(kStatusKernelFailed);
  platform::Sleep(kKernelFailedPause);
  platform::CloseHandle(device);
}

void UpdateKernel() {
  SetUpdateStatus(kStatusKernelPreparing);
  DWORD pause = kKernelFailedPause;
  const platform::DeviceHandle device = platform::CreateFile(
      kKernelWriterDevice, platform::GENERIC_READ | platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING);
  if (!device) {
    HoldKernelImage();
    SetUpdateStatus(kStatusKernelFailed);
  } else {
    // Before the writer is given the image: a boot that finds this note for the same
    // image knows the write was cut off and writes it again whole.
    const std::optional<std::string> digest = NoteKernelWriteStart();
    if (!digest) return AbandonKernelWrite(device, std::string(kNoDigest));
    std::array<char, kKernelPathBufferBytes> buffer{};
    const size_t length = std::strlen(kKernelImage);
    std::memcpy(buffer.data(), kKernelImage, length);
    DebugPrintf("[APP] 1) 0x%x \r\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(g_hProgressWnd)));
    DebugPrintf("[APP] 2) 0x%x \r\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer.data())));
    platform::DeviceIoControl(device, IOCTL_NKUPDATE_SETFILE, buffer.data(), static_cast<DWORD>(length), nullptr, 0,
                              nullptr);
    // The writer refuses at the start an image it can never write (it cannot be opened,
    // or it is empty): kept, it would be refused again at every boot and the program
    // would never start. It goes; the writer gives the reason on the debug output.
    if (!platform::DeviceIoControl(device, IOCTL_NKUPDATE_START, &g_hProgressWnd, 0, nullptr, 0, nullptr)) {
      DebugPrintf("***********************Kernel image refused : error %ld***********************\r\n\r\n",
                  static_cast<long>(platform::GetLastError()));
      DeleteSpentUpdateFile(kKernelImage, *digest);
      SetUpdateStatus(kStatusKernelFailed);
    } else if (WaitForKernelWrite()) {
      DeleteSpentUpdateFile(kKernelImage, *digest);
      SetUpdateStatus(kStatusKernelDone);
      pause = kKernelDonePause;
    } else {
      HoldKernelImage();
      SetUpdateStatus(kStatusKernelFailed);
    }
  }
  platform::Sleep(pause);
  if (device) platform::CloseHandle(device);
}

DWORD RunInstaller() {
  platform::SHELLEXECUTEINFO info;
  info.fMask = platform::SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = "open";
  info.lpFile = kInstallerProgram;
  info.lpParameters = std::string(kInstallerOptions) + "\"" + kPackageCopy + "\"";
  info.nShow = platform::SW_SHOW;
  if (!platform::ShellExecuteEx(&info)) {
    // An installer that never ran has not installed anything.
    DebugPrintf("***********************Installer not started***********************\r\n\r\n");
    return kInstallerNotStarted;
  }
  DWORD exitCode = 0;
  platform::GetExitCodeProcess(info.hProcess, &exitCode);
  while (exitCode == platform::STILL_ACTIVE) {
    platform::Sleep(kPollMs);
    platform::GetExitCodeProcess(info.hProcess, &exitCode);
  }
  return exitCode;
}

// The package's copy for the installer, hashed as it is copied: the package's stamp and
// digest, or none when no whole copy of the package its plan noted could be made (it
// changed since, or a read or a write failed). A copy of other bytes than the noted ones
// is never put in place: the plan's note is the one a copy beside no package is known by.
std::optional<Note> CopyPackage() {
  const std::string stamp = FileStamp(kUpdatePackage);
  const std::optional<Note> plan = ReadNote(kSpentUpdatesKey, kUpdatePackage);
  platform::File from;
  if (const FileResult r = from.Open(kUpdatePackage, platform::kOpenRead); r != FileResult::Ok) {
    DebugPrintf("Couldn't open source file: %1024s", FileErrorMessage(kUpdatePackage, r).c_str());
    return std::nullopt;
  }
  platform::Sha256Stream digest;
  std::string copied;
  const auto isThePlannedPackage = [&] {
    copied = DigestText(digest.Finish());
    if (!stamp.empty() && FileStamp(kUpdatePackage) == stamp && plan && plan->stage == kPlanned &&
        plan->stamp == stamp && plan->digest == copied)
      return true;
    if (plan && plan->digest == kNoDigest)
      DebugPrintf("%s is not applied: its plan could not read it whole\r\n", kUpdatePackage);
    else
      DebugPrintf("%s is not the package its plan noted: it changed since\r\n", kUpdatePackage);
    return false;
  };
  if (!CopyOpenedFileBlocks(from, from.Size(), kPackageCopy, &digest, isThePlannedPackage)) return std::nullopt;
  DebugPrintf("end copy %s -> %s\r\n\r\n", kUpdatePackage, kPackageCopy);
  return Note{std::string(kApplying), stamp, copied};
}

// The package copy the installer gets is checked whole (every entry unpacked) before
// anything is deleted or replaced: a damaged package leaves the setups and settings.
// The installer's code for the check's outcome. A package taken away for its try is its
// own copy already.
DWORD CheckPackageCopy(bool taken, std::optional<Note>& copied) {
  if (!taken && !(copied = CopyPackage())) return kPackageNotCopied;  // never a copy of an earlier package
  const platform::InstallResult result = platform::CheckPackage(kPackageCopy);
  if (result != platform::InstallResult::Ok)
    DebugPrintf("***********************Package refused : %s***********************\r\n\r\n",
                platform::InstallResultText(result));
  return static_cast<DWORD>(result);
}

const char* FailureText(DWORD code) {
  if (code == kInstallerNotStarted) return "installer not started";
  if (code == kPackageNotCopied) return "package not copied";
  return platform::InstallResultText(static_cast<platform::InstallResult>(code));
}

// After any failed install the package and its copy go, whatever the reason: a package
// kept would be tried at every boot and keep the unit from ever starting its program.
void FirmwareFailed(DWORD code, bool taken, const std::optional<Note>& copied) {
  DeleteUpdateFile(kPackageCopy);
  DebugPrintf("***********************Package not installed : %s***********************\r\n\r\n", FailureText(code));
  SetUpdateStatus(kStatusFirmwareFailed);
  platform::Sleep(kFirmwareFailedPause);
  if (!taken) DeleteSpentUpdateFile(kUpdatePackage, copied ? copied->digest : std::string());
}

// The package's try goes no further when it cannot be noted as being applied before its
// first change of the unit: nothing changed, the package stays for a later boot, whose
// plan decides again.
void AbandonTry(const std::string& digest) {
  DeleteUpdateFile(kPackageCopy);
  DebugPrintf("%s cannot be noted as being applied: not applied\r\n", kUpdatePackage);
  HoldUnnotedFile(kUpdatePackage, digest);
  SetUpdateStatus(kStatusFirmwareFailed);
  platform::Sleep(kFirmwareFailedPause);
}

void UpdateFirmware(bool taken) {
  SetUpdateStatus(kStatusFirmwarePreparing);
  std::optional<Note> copied;
  if (const DWORD check = CheckPackageCopy(taken, copied); check != 0) return FirmwareFailed(check, taken, copied);
  if (!taken && WriteNote(kSpentUpdatesKey, kUpdatePackage, *copied) != platform::ERROR_SUCCESS)
    return AbandonTry(copied->digest);
  for (const std::string& path : SettingsFilesToDelete())
    if (FileExists(path)) DeleteFileLogged(path);

  DebugPrintf("***********************Rename brisvane***********************\r\n\r\n");
  if (const FileResult r = platform::MoveFile(kLauncherProgram, kLauncherBackup); r != FileResult::Ok)
    DebugPrintf("File  %ld cause \r\n\r\n", FileCause(r));
  // A copy that failed leaves no program under the launcher's name: the original goes back.
  if (!CopyFileBlocks(kLauncherBackup, kLauncherProgram)) platform::MoveFile(kLauncherBackup, kLauncherProgram);

  SetUpdateStatus(kStatusFirmwareUpdating);
  const DWORD exitCode = RunInstaller();
  DebugPrintf("***********************ExitCode : %d***********************\r\n\r\n", static_cast<int>(exitCode));
  if (exitCode != 0) {
    FirmwareFailed(exitCode, taken, copied);
  } else {
    if (!taken) DeleteSpentUpdateFile(kUpdatePackage, copied->digest);
    SetUpdateStatus(kStatusFirmwareDone);
    platform::Sleep(kFirmwareDonePause);
  }
  DebugPrintf("***********************end install***********************\r\n\r\n");
}

}  // namespace

void SetUpdateStatus(std::string_view text) {
  std::lock_guard lock(g_statusMutex);
  g_strUpdateStatus = text;
}

std::string GetUpdateStatus() {
  std::lock_guard lock(g_statusMutex);
  return g_strUpdateStatus;
}

void ResetLauncherState() {
  SetUpdateStatus("");
  g_hProgressWnd = nullptr;
  g_nKernelTotal = 0;
  g_nKernelDone = 0;
  g_nKernelPercent = 0;
}

std::vector<std::string> SettingsFilesToDelete() {
  std::vector<std::string> files;
  for (int slot = 1; slot <= 10; ++slot) files.push_back(platform::Format("\\NAND Flash\\SETUP\\SlotNo%02d.dat", slot));
  files.push_back("\\NAND Flash\\SETUP\\QuorlinEnv.dat");
  for (int slot = 1; slot <= 10; ++slot) files.push_back(platform::Format("\\NAND Flash\\SlotNo%02d.dat", slot));
  files.push_back("\\NAND Flash\\QuorlinEnv.dat");
  for (int slot = 1; slot <= 10; ++slot) files.push_back(platform::Format("\\NAND Flash\\SlotDateNo%d.dat", slot));
  for (int slot = 1; slot <= 10; ++slot)
    files.push_back(platform::Format("\\NAND Flash\\SETUP\\SlotDateNo%d.dat", slot));
  files.push_back("\\NAND Flash\\QuorlinEnv.dat");
  return files;
}

void RunUpdate(const UpdatePlan& plan) {
  if (plan.kernel == UpdateFileUse::kApply && FileExists(kKernelImage)) UpdateKernel();
  if (plan.firmware == UpdateFileUse::kApply && FileExists(plan.firmwareTaken ? kPackageCopy : kUpdatePackage))
    UpdateFirmware(plan.firmwareTaken);
  platform::KernelIoControl(platform::IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
}

void RunUpdate() { RunUpdate(PlanUpdates()); }

DWORD UpdateThreadProc(void* parameter) {
  if (parameter) RunUpdate(*static_cast<const UpdatePlan*>(parameter));
  else RunUpdate();
  return 0;
}

bool CopyFileBlocks(const std::string& source, const std::string& destination) {
  platform::File from;
  if (const FileResult r = from.Open(source, platform::kOpenRead); r != FileResult::Ok) {
    DebugPrintf("Couldn't open source file: %1024s", FileErrorMessage(source, r).c_str());
    return false;
  }
  if (!CopyOpenedFileBlocks(from, from.Size(), destination)) return false;
  DebugPrintf("end copy %s -> %s\r\n\r\n", source.c_str(), destination.c_str());
  return true;
}

// The copy goes through a replacing file: the destination gets the whole copy or keeps
// what it held.
bool CopyOpenedFileBlocks(platform::File& from, int64_t sourceBytes, const std::string& destination,
                          platform::Sha256Stream* digest, const std::function<bool()>& beforeCommit) {
  platform::ReplacingFile to;
  if (const FileResult r = to.Open(destination); r != FileResult::Ok) {
    DebugPrintf("Couldn't open dest file: %1024s", FileErrorMessage(destination, r).c_str());
    return false;
  }
  std::array<char, kCopyBlockBytes> block;
  int64_t copied = 0;
  while (const size_t count = from.Read(block.data(), block.size())) {
    if (digest) digest->Update(block.data(), count);
    if (to->Write(block.data(), count) != count) break;
    copied += static_cast<int64_t>(count);
  }
  // A read that failed or came short (a source that shrank) ends the loop as the end of
  // the file would: only a copy of every byte is committed.
  if (copied != sourceBytes) {
    DebugPrintf("Couldn't copy the whole source: %lld of %lld bytes -> %s%s%s\r\n", static_cast<long long>(copied),
                static_cast<long long>(sourceBytes), destination.c_str(), from.ReadError() ? ": " : "",
                from.ReadError() ? std::strerror(from.ReadError()) : "");
    return false;
  }
  if (beforeCommit && !beforeCommit()) return false;
  if (!to.Commit()) {
    DebugPrintf("Couldn't write dest file: %1024s", destination.c_str());
    return false;
  }
  return true;
}

FileResult DeleteFileLogged(const std::string& path) {
  const FileResult r = platform::DeleteFile(path);
  if (r != FileResult::Ok)
    DebugPrintf("***********************faile DelFile : %s***********************\r\n\r\n", path.c_str());
  DebugPrintf("***********************DelFile : %s***********************\r\n\r\n", path.c_str());
  return r;
}

bool FileExists(const std::string& path) { return platform::GetFileInfo(path).has_value(); }

bool DeleteUpdateFile(const std::string& path) {
  if (platform::GetFileAttributes(path) == platform::FILE_ATTRIBUTE_READONLY)
    platform::SetFileAttributes(path, platform::FILE_ATTRIBUTE_NORMAL);
  const FileResult r = DeleteFileLogged(path);
  return r == FileResult::Ok || r == FileResult::NotFound;
}

void DeleteSpentUpdateFile(const std::string& path, const std::string& digest) {
  if (DeleteSpentFile(path)) return DropNote(kSpentUpdatesKey, path);
  const LONG r = NoteUpdateFile(kSpentUpdatesKey, path, kApplied,
                                digest.empty() ? std::nullopt : std::optional<std::string>(digest));
  if (r == platform::ERROR_SUCCESS)
    DebugPrintf("%s cannot be deleted: it is not applied again while it stays\r\n", path.c_str());
  else
    DebugPrintf("%s cannot be deleted, nor noted as applied (error %ld)\r\n", path.c_str(), static_cast<long>(r));
}

UpdatePlan PlanUpdates() {
  UpdatePlan plan;
  bool taken = false;
  plan.kernel = PlanUpdateFile(kKernelImage, taken);
  // A package taken away for a try that was cut off waits again under its name; the copy
  // of a package removed since goes.
  if (FileStamp(kUpdatePackage).empty() && IsPlainFile(kPackageCopy)) {
    if (IsCopyOfARemovedPackage()) {
      if (DeleteUpdateFile(kPackageCopy))
        DebugPrintf("%s was removed after its try was cut off: not applied\r\n", kUpdatePackage);
    } else if (platform::MoveFile(kPackageCopy, kUpdatePackage) == FileResult::Ok) {
      DebugPrintf("%s put back from %s: its try was cut off\r\n", kUpdatePackage, kPackageCopy);
    }
  }
  plan.firmware = PlanUpdateFile(kUpdatePackage, plan.firmwareTaken);
  // A copy beside a package that cannot be noted nor taken away is of a try that had
  // changed nothing yet (one that had is taken up through its copy): it goes.
  if ((plan.firmware == UpdateFileUse::kUnnoted || plan.firmware == UpdateFileUse::kNoRoom) &&
      IsPlainFile(kPackageCopy) && DeleteUpdateFile(kPackageCopy))
    DebugPrintf("%s goes: its try had not begun\r\n", kPackageCopy);
  return plan;
}

std::string UpdateFileNotice(UpdateFileUse use, const std::string& path) {
  constexpr std::pair<UpdateFileUse, const char*> kNotices[] = {
      {UpdateFileUse::kHeld, kStatusUpdateHeld},
      {UpdateFileUse::kSpent, kStatusSpentUpdate},
      {UpdateFileUse::kUnnoted, kStatusUnnotedUpdate},
      {UpdateFileUse::kTwins, kStatusTwinUpdates},
      {UpdateFileUse::kNoRoom, kStatusNoRoomUpdate},
  };
  for (const auto& [u, format] : kNotices)
    if (u == use) return platform::Format(format, NoteName(path).c_str());
  return "";
}

std::vector<std::string> UpdatePlan::Notices() const {
  std::vector<std::string> notices;
  for (const auto& [use, path] : {std::pair{kernel, kKernelImage}, std::pair{firmware, kUpdatePackage}})
    if (std::string notice = UpdateFileNotice(use, path); !notice.empty()) notices.push_back(std::move(notice));
  return notices;
}

void HoldKernelImage() {
  const LONG r = NoteUpdateFile(kHeldUpdatesKey, kKernelImage, "held");
  if (r == platform::ERROR_SUCCESS) return DropNote(kSpentUpdatesKey, kKernelImage);
  // Kept without a note, it would be tried, and fail, at every boot.
  DebugPrintf("%s cannot be noted as held (error %ld): it goes\r\n", kKernelImage, static_cast<long>(r));
  DeleteSpentUpdateFile(kKernelImage);
}

std::string CutInstallationNotice(const platform::CutInstallation& cut) {
  if (!cut.keptAs.empty()) return platform::Format(kStatusCutUpdateKept, cut.keptAs.c_str());
  if (cut.stagingLeft) return platform::Format(kStatusCutUpdateLeft, platform::kPackageStagingFolder);
  return "";
}

bool RestoreLauncherProgram() {
  platform::DeviceLocation program, backup;
  // For a change: a link under either name is refused (Link), never followed.
  const FileResult p = platform::LocateDevicePath(kLauncherProgram, program, platform::PathUse::kChange);
  const FileResult b = platform::LocateDevicePath(kLauncherBackup, backup, platform::PathUse::kChange);
  const bool programThere = p == FileResult::Link || (p == FileResult::Ok && program.exists);
  if (b != FileResult::Ok || !backup.exists || !S_ISREG(backup.stat.st_mode) || backup.stat.st_size == 0)
    return programThere;  // no whole backup to put back
  const char* fault = nullptr;
  if (!programThere)
    fault = "missing";
  else if (p == FileResult::Link)
    fault = "a link";
  else if (S_ISDIR(program.stat.st_mode))
    fault = "a folder";
  else if (!S_ISREG(program.stat.st_mode))
    fault = "no plain file";
  else if (program.stat.st_dev == backup.stat.st_dev && program.stat.st_ino == backup.stat.st_ino)
    fault = "the backup under a second name";
  else if (program.stat.st_size == 0)
    fault = "empty";
  if (!fault) return true;
  // The program's name is cleared (an empty folder, a link or a file as a name, never
  // what a link points to), then the backup takes it.
  FileResult r = FileResult::Ok;
  if (programThere)
    r = p == FileResult::Ok && S_ISDIR(program.stat.st_mode) ? platform::RemoveDirectory(kLauncherProgram)
                                                              : platform::DeleteName(kLauncherProgram);
  if (r == FileResult::Ok) r = platform::MoveFile(kLauncherBackup, kLauncherProgram);
  if (r == FileResult::Ok)
    DebugPrintf("The launcher's program was %s: %s put back as %s\r\n", fault, kLauncherBackup, kLauncherProgram);
  else
    DebugPrintf("The launcher's program is %s and %s cannot be put back: %s\r\n", fault, kLauncherBackup,
                platform::FileResultText(r));
  return r == FileResult::Ok;
}

}  // namespace launcher
