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
#include <string>
#include <string_view>
#include <vector>

#include "platform/Window.h"

namespace platform {
class File;
struct CutInstallation;
}  // namespace platform

namespace launcher {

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
// A kernel image kept at the boot before (the writer could not be opened or stood still).
inline constexpr const char* kStatusKernelHeld = "KERNEL.BIN kept: tried again at the next start";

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

// The update thread's body: kernel image, firmware package, reboot.
void RunUpdate();
DWORD UpdateThreadProc(void* parameter);
// Copies a file in 4096-byte blocks. The destination gets every byte the source held
// when it was opened, or keeps what it held: false then, with the failure logged.
bool CopyFileBlocks(const std::string& source, const std::string& destination);
// The same from a source opened already that held sourceBytes then.
bool CopyOpenedFileBlocks(platform::File& from, int64_t sourceBytes, const std::string& destination);
// Deletes a file and logs the outcome; never fails towards its caller.
void DeleteFileLogged(const std::string& path);
bool FileExists(const std::string& path);
// Deletes an update file (or the package's copy) once it was applied or failed: its
// read-only attribute does not keep it (a package copied from a read-only file keeps the
// mark). True when it is gone.
bool DeleteUpdateFile(const std::string& path);
// The same for "KERNEL.BIN" and "UPDATE.BIN": one that still cannot be deleted is noted
// as spent (in the registry), so that the next boot does not apply it again: a file
// that can never be deleted would otherwise be applied, or fail, at every boot and the
// instrument program would never start.
void DeleteSpentUpdateFile(const std::string& path);
// True when an update file waits to be applied: it is there, and it is not the very
// file noted as spent (a note of another file is dropped).
bool UpdateFileWaits(const std::string& path);
// A kernel image kept because the writer could not be opened or stood still is tried
// again, but not at two boots in a row: it is noted as held, and the boot after its
// failure says so and starts the instrument program, so that a writer that never comes
// back cannot keep the unit rebooting.
void HoldKernelImage();
// True when the kernel image is the one held at the boot before. The note goes, so the
// boot after this one tries the image again.
bool TakeHeldKernelImage();
// The status line's text for an update file noted as spent that is still there; empty
// otherwise.
std::string SpentUpdateNotice(const std::string& path);
// The launcher's program is in place where it is a plain file of its own (no link, not
// the backup under a second name) at least as long as its backup. Otherwise (missing: an
// install cut off between its rename and the commit of its copy; a folder, an empty or
// short file, a link) a backup that is a whole file goes back under the program's name.
// True when the program is in place afterwards: only then may the backup be deleted, so
// that the only whole copy never is.
bool RestoreLauncherProgram();
// The status line's text for what the start found of an installation cut off; empty
// when it was finished or rolled back (or there was none).
std::string CutInstallationNotice(const platform::CutInstallation& cut);
// Starts the instrument program and closes the launcher's dialog.
void RunMainProgram();

}  // namespace launcher
