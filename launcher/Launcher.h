// The boot launcher and updater: the files it looks for, the texts it shows, the
// words its dialog and its update thread share, and the update sequence.
//
// Threads: the GUI thread runs the dialog, its timers and the kernel writer's
// progress messages; one update thread runs RunUpdate. g_nKernelTotal and
// g_nKernelDone are written by the progress handler and polled by the update
// thread; g_strUpdateStatus is written by both and read by the animation timer
// through SetUpdateStatus / GetUpdateStatus, which hold a lock for the hand-over.
// g_hProgressWnd is set before the update thread starts and not changed after.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Window.h"

namespace platform {
class File;
class Sha256Stream;
struct CutInstallation;
enum class FileResult;
}  // namespace platform

namespace launcher {

struct UpdatePlan;

inline constexpr const char* kArialUnicodeFont = "\\Nand Flash\\ARIALUNI.ttf";
inline constexpr const char* kTahomaFont = "\\Nand Flash\\TAHOMA.TTF";
inline constexpr const char* kLauncherBackup = "\\NAND Flash\\brisvane.bak";
inline constexpr const char* kLauncherProgram = "\\NAND Flash\\brisvane.exe";
inline constexpr const char* kOldUpdateBackup = "\\NAND Flash\\update.bak";
// What a join of a received package cut off before its end leaves beside the package.
inline constexpr const char* kUnfinishedPackage = "\\NAND Flash\\UPDATE.bin.tmp";
inline constexpr const char* kKernelImage = "\\NAND Flash\\KERNEL.BIN";
inline constexpr const char* kUpdatePackage = "\\NAND Flash\\UPDATE.BIN";
inline constexpr const char* kPackageCopy = "\\NAND Flash\\QuorlinCab.CAB";
inline constexpr const char* kMainProgram = "\\NAND Flash\\Quorlin.exe";
inline constexpr const char* kInstallerProgram = "\\Windows\\wceload.exe";
inline constexpr const char* kInstallerOptions = "/noaskdest /noui /silent ";
inline constexpr const char* kKernelWriterDevice = "M2K0:";

inline constexpr DWORD IOCTL_NKUPDATE_SETFILE = 0x4E4B4656;
inline constexpr DWORD IOCTL_NKUPDATE_START = 0x4E4B4655;
// The board's writer answers this one too: the SHA-256 (32 bytes) of the image its store
// holds, which is the last image whose write completed. A writer that does not answer it
// tells nothing, and a try whose end is not noted is then taken as cut off.
inline constexpr DWORD IOCTL_NKUPDATE_STOREDDIGEST = 0x4E4B4657;
inline constexpr UINT WM_KERNEL_UPDATE_PROGRESS = 0x5248;
inline constexpr size_t kKernelPathBufferBytes = 200;

// The status line's texts.
inline constexpr const char* kStatusKernelPreparing = "preparing kernel update...";
inline constexpr const char* kStatusKernelFailed = "Kernel update failed.";
inline constexpr const char* kStatusKernelProgress = "Updating kernel...(%d%%) Do not turn off during the update.";
inline constexpr const char* kStatusKernelDone = "Kernel update has completed successfully.";
inline constexpr const char* kStatusFirmwarePreparing = "Preparing firmware update...";
inline constexpr const char* kStatusFirmwareUpdating = "Updating firmware... Do not turn off during the update.";
inline constexpr const char* kStatusFirmwareFailed = "firmware update failed.";
inline constexpr const char* kStatusFirmwareDone = "Firmware update has completed successfully.";
// What the start found of an installation cut off that it could not bring to an end.
inline constexpr const char* kStatusCutUpdateKept = "Unfinished update kept as %s";
inline constexpr const char* kStatusCutUpdateLeft = "Unfinished update left in %s";
// An update file noted as spent that is still there (the file's name).
inline constexpr const char* kStatusSpentUpdate = "%s cannot be deleted: not applied again";
// An update file that can be neither deleted nor noted as applied (the file's name).
inline constexpr const char* kStatusUnnotedUpdate = "%s cannot be deleted nor noted: not applied";
// An update file under more than one name that differ but for case (the file's name).
inline constexpr const char* kStatusTwinUpdates = "%s is there in more than one spelling: not applied";
// An update file kept at the boot before (a kernel image the writer could not take, or a
// file whose try could not be noted; the file's name).
inline constexpr const char* kStatusUpdateHeld = "%s kept: tried again at the next start";
// A package whose copy for the installer does not fit on the medium and that cannot be
// taken away for its try (the file's name).
inline constexpr const char* kStatusNoRoomUpdate = "%s does not fit beside its copy: not applied";

// Pauses and polls of the update thread, in milliseconds.
inline constexpr DWORD kKernelFailedPause = 5000;
inline constexpr DWORD kKernelDonePause = 2000;
inline constexpr DWORD kPollMs = 500;
inline constexpr DWORD kFirmwareFailedPause = 10000;
inline constexpr DWORD kFirmwareDonePause = 2000;
// A kernel write whose progress stands still this long has failed: the image stays
// for the next boot.
inline constexpr DWORD kKernelStallMs = 60000;

extern platform::HWND g_hProgressWnd;
extern std::atomic<uint32_t> g_nKernelTotal;
extern std::atomic<uint32_t> g_nKernelDone;
extern std::atomic<uint32_t> g_nKernelPercent;
void SetUpdateStatus(std::string_view text);
std::string GetUpdateStatus();
// Back to the start state (tests run the launcher more than once).
void ResetLauncherState();

// The files deleted before a firmware install, in order.
std::vector<std::string> SettingsFilesToDelete();

// The update thread's body: the kernel image and the firmware package as the plan says,
// then the reboot. Without a plan, it plans first (a caller that ran no start).
void RunUpdate(const UpdatePlan& plan);
void RunUpdate();
// The thread's start: parameter points to the plan, which outlives the thread.
DWORD UpdateThreadProc(void* parameter);
// Copies a file in 4096-byte blocks. The destination gets every byte the source held
// when it was opened, or keeps what it held: false then, with the failure logged.
bool CopyFileBlocks(const std::string& source, const std::string& destination);
// The same from a source opened already that held sourceBytes then; digest, when given,
// is fed every byte copied, and beforeCommit, when given, runs once every byte is copied,
// before the destination takes them: false keeps the destination as it was.
bool CopyOpenedFileBlocks(platform::File& from, int64_t sourceBytes, const std::string& destination,
                          platform::Sha256Stream* digest = nullptr, const std::function<bool()>& beforeCommit = {});
// Deletes a file and logs the outcome; never fails towards its caller, which may look at
// the deletion's result.
platform::FileResult DeleteFileLogged(const std::string& path);
bool FileExists(const std::string& path);
// Deletes an update file (or the package's copy) once it was applied or failed: its
// read-only attribute does not keep it (a package copied from a read-only file keeps the
// mark). True when it is gone: the deletion's own result decides.
bool DeleteUpdateFile(const std::string& path);
// The same for "KERNEL.BIN" and "UPDATE.BIN" after their try: one that still cannot be
// deleted stays noted as spent (in the registry), so that no later boot applies it
// again; one that goes takes its note with it. The package goes only after its copy for
// the installer (a copy beside no package is put back for a try cut off): while the copy
// stays, the package stays noted as spent. digest: the file's bytes as its try read them
// (read again where empty).
void DeleteSpentUpdateFile(const std::string& path, const std::string& digest = "");

// What a boot does with an update file. One rule decides, once at the start and before
// anything is applied: an update file is applied only where no later boot can apply it
// again without its owner's word, that is, where it is noted (in the registry) as being
// applied, the note written before its try changes anything, or else where it is taken
// away before its try (the package is renamed to its copy's name; a kernel image is
// applied where it can be deleted after its try). A try cut off is taken up again at the
// next boot (the package's copy beside its note tells one; a kernel image's note says so
// alone, as every end of its try replaces it), and only a try that ended is spent: a
// spent file that cannot be deleted is not applied again, one that can be goes. A kernel
// image the writer's store holds was written: a write that completed is never taken for
// one cut off, whether its end could be noted or not (the registry failed, or the write
// took the medium's last room), and the image is spent.
// A file noted is known again by its status, cheap to read, and by its bytes only where
// that is not enough. A name spelled in more than one way but for case is not applied,
// nor deleted. A kernel image kept because the writer could not be opened or stood still
// is not tried at two boots in a row (it is noted as held): a writer that never comes
// back cannot keep the unit rebooting. A held image is one whose write the launcher saw
// fail; a write cut off (the launcher ended with it) leaves no hold, and is done again.
// The plan's note is as long as the try's, so a registry that takes the one takes the
// other; a package is copied only where the medium holds its copy beside a save of the
// registry (else it is taken away, or not applied). A file whose try still cannot be
// noted (the registry failed between) is held as a kernel image is, its copy gone.
enum class UpdateFileUse {
  kNone,      // not there (or a spent file that could now be deleted, and went)
  kApply,     // applied at this boot
  kSpent,     // tried at an earlier boot and it cannot be deleted: not applied again
  kHeld,      // kept at the boot before (see above): tried at the next boot
  kNoRoom,    // a package without room for its copy that cannot be taken away: not applied
  kUnnoted,   // it can be neither noted nor taken away: never applied
  kTwins,     // more than one file under the name but for case: none applied
};
// What this boot does with the kernel image and the firmware package; the dialog and
// the update thread both follow it.
struct UpdatePlan {
  UpdateFileUse kernel = UpdateFileUse::kNone;
  UpdateFileUse firmware = UpdateFileUse::kNone;
  // The package was taken away for its try: the install reads its copy.
  bool firmwareTaken = false;
  bool Applies() const { return kernel == UpdateFileUse::kApply || firmware == UpdateFileUse::kApply; }
  // The status line's texts for the files this boot does not apply, in order.
  std::vector<std::string> Notices() const;
};
// Decides (and notes) what this boot does with its update files.
UpdatePlan PlanUpdates();
// The status line's text for an update file of that use and name; empty where there is
// nothing to say.
std::string UpdateFileNotice(UpdateFileUse use, const std::string& path);
// A kernel image the writer could not take is kept for the boot after next (see above);
// where it cannot be noted as held, it goes as a spent file does.
void HoldKernelImage();
// The launcher's program is in place where it is a plain file of its own (no link, not
// the backup under a second name) that is not empty. Whatever stands there is decided by
// what committed, never by its bytes: both writers of that name (the copy back from the
// backup, the install) put a whole file there in one step, so a program an install put in
// place stays, whatever its length, even where it is the first bytes of the old one.
// Otherwise (missing: an update cut off between its rename and the commit of its copy; a
// folder, a link, an empty file) a backup that is a whole file goes back under the
// program's name. True when the program
// is in place afterwards: only then may the backup be deleted, so that the only whole
// copy never is.
bool RestoreLauncherProgram();
// The status line's text for what the start found of an installation cut off; empty
// when it was finished or rolled back (or there was none).
std::string CutInstallationNotice(const platform::CutInstallation& cut);
// Starts the instrument program and closes the launcher's dialog.
void RunMainProgram();

}  // namespace launcher
