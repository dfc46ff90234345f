// Starting programs by their device path, as the shell's ShellExecuteEx does on the
// board. On the host no program file from the device root is ever run: a program is
// a handler that its provider registers under the path the callers start it by (the
// package installer under "\Windows\wceload.exe", the instrument program under
// "\NAND Flash\Quorlin.exe"). A started program runs on a thread of its own; its
// process handle reports STILL_ACTIVE until the handler returns its exit code.
//
// Threads: every call may come from any thread. A handler must not wait for the
// thread that started it.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform {

constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x00000040;

class Process;
using ProcessHandle = std::shared_ptr<Process>;

struct SHELLEXECUTEINFO {
  DWORD fMask = 0;
  std::string lpVerb;
  std::string lpFile;        // device path of the program
  std::string lpParameters;  // the command line after the program
  int nShow = 0;
  ProcessHandle hProcess;    // set with SEE_MASK_NOCLOSEPROCESS when the start succeeded
};

// Starts the program registered under info->lpFile. FALSE with ERROR_FILE_NOT_FOUND
// when no program is registered there, or ERROR_NOT_SUPPORTED for a verb other than
// "open" (or empty).
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);
// The program's exit code, or STILL_ACTIVE while it runs. FALSE for a null handle.
BOOL GetExitCodeProcess(const ProcessHandle& process, DWORD* exitCode);

// Every start made so far, in order, whether a program was registered or not (tests
// and the programs' own start-up read it).
struct ProgramStart {
  std::string path;
  std::string parameters;
};
std::vector<ProgramStart> StartedPrograms();
void ClearStartedPrograms();

// A program: gets the parameters and returns the exit code.
using ProgramMain = std::function<DWORD(const std::string& parameters)>;
// Paths compare as the file system compares them (case ignored, "\" separators).
void RegisterProgram(std::string_view devicePath, ProgramMain program);
void UnregisterProgram(std::string_view devicePath);

}  // namespace platform
