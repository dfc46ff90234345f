// The package installer that the board runs as "\Windows\wceload.exe", as our own
// code. A package is a cabinet file (libmspack reads it) whose entries are named by
// their path below "\NAND Flash\" ("Quorlin.exe", "Font\English.dll"); each entry is
// installed there, replacing a file of the same name.
//
// A package is outside input. Every entry name is checked before anything is
// written: a name that could leave "\NAND Flash\" (absolute, drive or device names,
// "." and ".." components, empty components, characters the file system refuses,
// names too long for a device path, control characters, bytes that are not UTF-8: a
// name without the cabinet's UTF-8 mark is read as ISO-8859-1), and a name that spells
// a file or folder of another entry but for case, refuse the whole package. No
// checksum covers the entries' lengths and places, but the entries of a folder must
// tile its unpacked data (each starts where the one before ends, the last ends where
// the data ends): a package whose entries do not is damaged. The entries are then
// extracted, in one pass over the data, into a staging folder under "\Temp", the
// cabinet's checksums verified on the way; only when every entry is whole are the files
// moved into "\NAND Flash\", and a move that fails puts back what was replaced and
// removes the folders the install made. So a refused or damaged package leaves the
// installed files as they were. The list of the files to move (whether each replaces a
// file or adds one, the folders made, and an end mark) reaches the medium before the
// first move: an installation cut off by a kill or a power cut is finished (or rolled
// back) by the next one, or at the next start, so that every file it replaces is the
// old one or the new one under its name; a name the unit spells otherwise than the
// package keeps the unit's spelling. The installer removes the files it staged or
// moved aside whatever their attributes. Every file is reached through the device
// root's path resolution. No outside program is run.
//
// Threads: one installation at a time (installations are serialised); callable from
// any thread.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform {

inline constexpr const char* kPackageInstallerPath = "\\Windows\\wceload.exe";
inline constexpr const char* kPackageTargetFolder = "\\NAND Flash\\";
inline constexpr const char* kPackageStagingFolder = "\\Temp\\PackageStaging";
// The longest device path an installed file may have (the system's path buffers
// hold 260 characters with the terminator).
inline constexpr size_t kMaxInstalledPathLength = 259;

// The outcome of an installation; its value is the installer's exit code.
enum class InstallResult : DWORD {
  Ok = 0,
  BadArguments = 1,  // no package path on the command line
  CannotOpen = 2,    // the package file is missing or not a cabinet
  BadEntryName = 3,  // an entry would leave the target folder, or two entries collide
  Damaged = 4,       // truncated, a checksum fails, or the cabinet spans several files
  NoRoom = 5,        // the unpacked files do not fit on the medium
  CannotStage = 6,   // the staging folder cannot be prepared
  MoveFailed = 7,    // a file could not be moved into place (what was replaced is back)
};
const char* InstallResultText(InstallResult result);

// True when an entry name stays below the target folder (see above).
bool IsSafePackageEntryName(std::string_view name);

// Installs the cabinet at devicePath. On success the package file is removed, as
// the board's installer removes an installed package: once every file is in place, before
// the staging folder goes.
InstallResult InstallPackage(std::string_view devicePath);
// Every check of InstallPackage, the unpacking of every entry included (into no file),
// without installing anything: Ok when the package would install. The package stays.
InstallResult CheckPackage(std::string_view devicePath);

// What the start found of an installation cut off.
struct CutInstallation {
  // A staging folder that could not be brought to an end (no whole list of its moves, or
  // a file it cannot put back) is never removed: it is set aside under this name.
  std::string keptAs;
  // A staging folder remains under its own name (it could not be removed or set aside).
  bool stagingLeft = false;
  // An installation whose list of moves had reached the medium was finished: its package
  // was installed (it may still be there, where the cut came before its removal).
  bool installed = false;
};

// Finishes (or, where a move fails, rolls back) an installation cut off in its moves,
// and removes the staging folder it left. A rollback takes away only the files the
// install put in place (over a file it moved aside, or one its list says it added),
// never the board's launcher "brisvane.exe" without the file it replaced. Every installation and check does so first;
// the launcher's start calls it before anything else. Where a staging folder cannot be
// brought to an end, each file it moved aside whose name is known (from the readable
// part of its list, or else from the first of packages that can be read, the entries
// giving the order of the staged files) goes back where the unit has no file of that
// name, and the folder is set aside.
CutInstallation RecoverCutInstallation(const std::vector<std::string>& packages = {});

// The installer's command line: options starting with "/" (ignored; the installer
// never asks) and the package path, in double quotes when it holds spaces. Returns
// the exit code.
DWORD RunPackageInstaller(const std::string& commandLine);
// Registers RunPackageInstaller as the program kPackageInstallerPath (see Shell.h).
void RegisterPackageInstaller();

}  // namespace platform
