// Kills a child program at a chosen file call, for the tests of what a kill or a power
// cut leaves on the medium, or makes chosen file calls fail (FailFileCalls below), for
// those of a medium that is full, read-only or failing: the child runs traced, is
// stopped as it enters its n-th call that changes a file (an open for writing, a write,
// a sync, a rename, a removal, a new folder or link, a cut to length) and is killed
// there, before that call does anything. Every thread of the child counts. Writes to the standard streams are no
// file calls.
//
// Where this machine cannot trace the child (ptrace or the call filter refused, as in
// many containers, or a kernel older than 5.3 without PTRACE_GET_SYSCALL_INFO), a run
// ends with kCannotTrace and the reason: a test then skips with it, never passes.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace platform::test {

enum class ChildEnd {
  kKilled,       // stopped and killed before its n-th file call
  kFinished,     // ended by itself with status 0 before it came to that call
  kFailed,       // ended by itself with another status
  kCrashed,      // ended by a signal of its own, or a sanitizer reported an error
  kCannotTrace,  // this machine does not let the child be traced as needed
  kCannotStart,  // no child (fork or exec failed)
};

struct ChildRun {
  ChildEnd end = ChildEnd::kCannotStart;
  std::string detail;  // what ended it, for messages: the status, the signal, the report
};

// Runs program with its arguments (standard input and output go nowhere, the standard
// error stream is read for a sanitizer's report) and kills it before its n-th file call,
// counted from 1.
ChildRun KillAtFileCall(const std::vector<std::string>& argv, int n);

// A fault in place of a kill: the child is stopped at its file calls as above, chmod
// and fchmod counted too, and only those on a file or folder (no pipe, no socket); the
// calls chosen return -1 with the error without doing anything, and the child goes on.
// A call is chosen by its number (counted from 1; 0 chooses none), or by its target:
// what the fault run gives as failed ("write /abs/path/of/file": open, write, fsync,
// truncate, rename, unlink, mkdir or chmod, and the file its descriptor holds or its
// path names), every call of that kind on that file failing. A target may name reads too
// ("read /abs/path": read, pread, readv of that file), which the child is then stopped at
// as well; reads are never counted among the file calls. With times, only the first that
// many calls chosen fail.
struct FileCallFault {
  int call = 0;
  int error = 0;
  std::string target;
  int times = 0;  // 0: every call chosen
};

struct FaultRun : ChildRun {
  int calls = 0;       // the file calls counted
  int fails = 0;       // the calls made to fail
  std::string failed;  // the target of the first call made to fail, or empty
  std::vector<std::string> targets;  // every file call counted, in order, as a target names it
  std::string errors;  // what the child wrote to its standard error stream
};

// Runs program with its arguments as KillAtFileCall does, failing the calls the fault
// chooses; the child ends by itself (kFinished, kFailed, kCrashed).
FaultRun FailFileCalls(const std::vector<std::string>& argv, const FileCallFault& fault);

// The outcome of RunKillPoints.
struct KillPointRun {
  int kills = 0;            // runs killed at a file call
  std::string cannotTrace;  // not empty: nothing was tried (skip the test with it)
  std::string failure;      // not empty: a run crashed or failed, none was killed, or none finished
};

// Runs the child again and again, killed before its 1st, 2nd, ... file call, until a run
// ends by itself. Before each run, start(call) lays out the files and gives the child's
// command line; after each run that was killed or finished, check(call, end) looks at
// what it left. Stops at a fatal failure of the test, or after maxCalls runs.
KillPointRun RunKillPoints(const std::function<std::vector<std::string>(int call)>& start,
                           const std::function<void(int call, ChildEnd end)>& check, int maxCalls = 2000);

// For the tests of this helper: the tracing request that reads a stopped call's number
// and arguments (PTRACE_GET_SYSCALL_INFO unless set); one the kernel does not know
// behaves as an older kernel does.
void UseSyscallInfoRequest(long request);

}  // namespace platform::test
