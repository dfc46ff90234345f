/*
 * Keeps a table of handlers keyed by folded device path and runs a handler on a detached thread
 * when its program is started. One mutex guards the table and the list of starts; the handler is
 * copied out under it and runs without it, so it may itself register or start programs. The new
 * thread and the caller's handle share one Process, whose exit code GetExitCodeProcess reads.
 */
#include "platform/Shell.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Error.h"
#include "platform/Text.h"

namespace platform {

class Process {
 public:
  std::atomic<DWORD> exitCode{STILL_ACTIVE};
};

namespace {

// Device paths compare folded: case ignored, "/" taken as "\".
std::string ProgramKey(std::string_view path) {
  // "/NAND Flash/Quorlin.exe" becomes "\nand flash\quorlin.exe".
  std::string key = ToLowerAscii(path);
  for (char& c : key)
    if (c == '/') c = '\\';
  return key;
}

struct Programs {
  std::mutex mutex;
  std::map<std::string, ProgramMain> byPath;
  std::vector<ProgramStart> started;
};

Programs& ThePrograms() {
  static Programs programs;
  return programs;
}

}  // namespace

void RegisterProgram(std::string_view devicePath, ProgramMain program) {
  std::lock_guard lock(ThePrograms().mutex);
  ThePrograms().byPath[ProgramKey(devicePath)] = std::move(program);
}

void UnregisterProgram(std::string_view devicePath) {
  std::lock_guard lock(ThePrograms().mutex);
  ThePrograms().byPath.erase(ProgramKey(devicePath));
}

std::vector<ProgramStart> StartedPrograms() {
  std::lock_guard lock(ThePrograms().mutex);
  return ThePrograms().started;
}

void ClearStartedPrograms() {
  std::lock_guard lock(ThePrograms().mutex);
  ThePrograms().started.clear();
}

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!info->lpVerb.empty() && !EqualsNoCase(info->lpVerb, "open")) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  ProgramMain program;
  {
    std::lock_guard lock(ThePrograms().mutex);
    // Recorded after the verb check, so a call refused above leaves no entry.
    ThePrograms().started.push_back({info->lpFile, info->lpParameters});
    auto it = ThePrograms().byPath.find(ProgramKey(info->lpFile));
    if (it != ThePrograms().byPath.end()) program = it->second;
  }
  if (!program) {
    DebugPrintf("ShellExecuteEx: no program %s\r\n", info->lpFile.c_str());
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  auto process = std::make_shared<Process>();
  // The thread owns its copies of the handler and parameters, and its share of the Process keeps
  // that alive when the caller takes no handle.
  std::thread([process, program = std::move(program), parameters = info->lpParameters] {
    const DWORD code = program(parameters);
    Clock::Instance().Notify([&] { process->exitCode = code; });
  }).detach();
  // Without the flag, hProcess keeps whatever the caller had in it.
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = process;
  return TRUE;
}

BOOL GetExitCodeProcess(const ProcessHandle& process, DWORD* exitCode) {
  if (!process || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = process->exitCode;
  return TRUE;
}

}  // namespace platform
