#include "platform/testing/KillPoints.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"

namespace platform::test {

namespace {

// Calls that change a file whatever their arguments.
constexpr long kChangingCalls[] = {
    SYS_renameat,  SYS_renameat2, SYS_unlinkat,   SYS_mkdirat,         SYS_linkat,         SYS_symlinkat,
    SYS_ftruncate, SYS_truncate,  SYS_fallocate,  SYS_fsync,           SYS_fdatasync,      SYS_syncfs,
    SYS_sync_file_range,          SYS_copy_file_range,
#ifdef SYS_rename
    SYS_rename,    SYS_unlink,    SYS_mkdir,      SYS_rmdir,           SYS_link,           SYS_symlink,
    SYS_creat,
#endif
};
// Calls that change the file their first argument names, unless it is a standard stream.
constexpr long kWritingCalls[] = {SYS_write, SYS_pwrite64, SYS_writev, SYS_pwritev, SYS_pwritev2, SYS_sendfile};
// Calls that change a file's mode: made to fail, never killed at (a kill before one is a
// kill after the call before it).
constexpr long kChmodCalls[] = {
    SYS_fchmod, SYS_fchmodat,
#ifdef SYS_chmod
    SYS_chmod,
#endif
};
// Reads: stopped at only for a fault that names a read (FileCallFault), never counted.
constexpr long kReadingCalls[] = {SYS_read, SYS_pread64, SYS_readv, SYS_preadv, SYS_preadv2};
// Opens: a change when they open for writing, create or cut.
constexpr long kOpeningCalls[] = {
    SYS_openat,
#ifdef SYS_open
    SYS_open,
#endif
};

template <size_t N>
bool In(const long (&calls)[N], long nr) {
  return std::find(std::begin(calls), std::end(calls), nr) != std::end(calls);
}

bool IsFileCall(long nr, const uint64_t* args) {
  if (In(kChangingCalls, nr)) return true;
  if (In(kWritingCalls, nr)) return args[0] > static_cast<uint64_t>(STDERR_FILENO);
  if (!In(kOpeningCalls, nr)) return false;
  const uint64_t flags = nr == SYS_openat ? args[2] : args[1];
  return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
}

// A number as the pointer-sized argument the tracing calls take.
void* Word(long value) { return reinterpret_cast<void*>(value); }

// The child's filter: the calls that may change a file (and with reads, every read) stop it
// for the tracer, which looks at their arguments; every other call runs without a stop.
class CallFilter {
 public:
  explicit CallFilter(bool reads) {
    m_code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    AddJumps(kChangingCalls);
    AddJumps(kWritingCalls);
    AddJumps(kOpeningCalls);
    AddJumps(kChmodCalls);
    if (reads) AddJumps(kReadingCalls);
    m_code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    m_code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    // Each jump goes to the last instruction on a match.
    for (size_t i = 1; i + 2 < m_code.size(); ++i) m_code[i].jt = static_cast<uint8_t>(m_code.size() - 2 - i);
    m_program.len = static_cast<unsigned short>(m_code.size());
    m_program.filter = m_code.data();
  }
  // In the child after fork: only calls that allocate nothing.
  bool Install() const {
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &m_program) == 0;
  }

 private:
  template <size_t N>
  void AddJumps(const long (&calls)[N]) {
    for (long nr : calls) m_code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 0));
  }
  std::vector<sock_filter> m_code;
  sock_fprog m_program{};
};

std::atomic<long> g_syscallInfoRequest{long{PTRACE_GET_SYSCALL_INFO}};

// Kills the child and takes the end of each of its threads, the leader's last.
void KillAll(pid_t child) {
  ::kill(child, SIGKILL);
  int status = 0;
  for (pid_t ended = 0; ended != child;) {
    ended = ::waitpid(-1, &status, __WALL);
    if (ended < 0) return;
  }
}

// What the child could not do before it ran the program, sent through a pipe that the
// program's start closes. Nothing more is sent once the call filter is in place: it
// holds every write back until the tracer takes it.
struct StartFailure {
  int step;  // 1: ptrace refused, 2: the call filter refused
  int error;
};

struct TracedChild {
  pid_t pid = -1;
  UniqueFd failures;  // the read end of the pipe
  UniqueFd errors;    // what the child writes to its standard error stream
};

TracedChild StartTraced(const std::vector<std::string>& argv, bool reads) {
  TracedChild traced;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The leak check of an address-sanitizer build stops the process's threads with ptrace
  // as it ends, which a traced process cannot: it would end every run with a failure.
  std::vector<std::string> environment;
  bool sanitizerOptions = false;
  for (char** entry = environ; *entry; ++entry) {
    environment.emplace_back(*entry);
    if (environment.back().rfind("ASAN_OPTIONS=", 0) == 0) {
      environment.back() += ":detect_leaks=0";
      sanitizerOptions = true;
    }
  }
  if (!sanitizerOptions) environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const CallFilter filter(reads);
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return traced;
  traced.failures = UniqueFd(pipeEnds[0]);
  UniqueFd report(pipeEnds[1]);
  traced.errors = UniqueFd(::memfd_create("kill-point-stderr", MFD_CLOEXEC));
  if (!traced.errors) return traced;
  traced.pid = ::fork();
  if (traced.pid != 0) return traced;
  const int nowhere = ::open("/dev/null", O_RDWR);
  for (int stream : {STDIN_FILENO, STDOUT_FILENO}) ::dup2(nowhere, stream);
  ::dup2(traced.errors.Get(), STDERR_FILENO);
  StartFailure failure{1, 0};
  if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0) {
    failure.step = 2;
    if (filter.Install()) ::execve(args[0], args.data(), envp.data());  // stops at once, for the tracer
  }
  // After a failed exec the filter holds this write back: the parent then sees status 127.
  failure.error = errno;
  [[maybe_unused]] const ssize_t sent = ::write(report.Get(), &failure, sizeof failure);
  ::_exit(127);
}

// What the child wrote to its standard error stream (at most 64 MiB of it).
std::string ErrorText(int errors) {
  struct stat st{};
  if (::fstat(errors, &st) != 0) return {};
  std::string text(std::min<size_t>(static_cast<size_t>(st.st_size), size_t{64} << 20), '\0');
  const ssize_t n = ::pread(errors, text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

// A sanitizer's report in what the child wrote to its standard error stream: its first
// line, or nothing.
std::string SanitizerReport(int errors) {
  const std::string text = ErrorText(errors);
  for (const char* mark : {"Sanitizer:", "runtime error:"}) {
    const size_t at = text.find(mark);
    if (at == std::string::npos) continue;
    const size_t begin = text.rfind('\n', at);
    const size_t from = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(from, text.find('\n', at) - from);
  }
  return {};
}

// A file call's name, for the fault's target.
std::string CallName(long nr) {
  constexpr std::pair<long, const char*> kNames[] = {
      {SYS_openat, "open"},     {SYS_write, "write"},       {SYS_pwrite64, "write"},   {SYS_writev, "write"},
      {SYS_pwritev, "write"},   {SYS_pwritev2, "write"},    {SYS_fsync, "fsync"},      {SYS_fdatasync, "fsync"},
      {SYS_renameat, "rename"}, {SYS_renameat2, "rename"},  {SYS_unlinkat, "unlink"},  {SYS_mkdirat, "mkdir"},
      {SYS_fchmod, "chmod"},    {SYS_fchmodat, "chmod"},    {SYS_ftruncate, "truncate"},
#ifdef SYS_open
      {SYS_open, "open"},       {SYS_rename, "rename"},     {SYS_unlink, "unlink"},    {SYS_mkdir, "mkdir"},
      {SYS_chmod, "chmod"},     {SYS_creat, "open"},        {SYS_rmdir, "unlink"},
#endif
  };
  for (const auto& [call, name] : kNames)
    if (call == nr) return name;
  return Format("call %ld", nr);
}

ChildRun Ended(ChildEnd end, std::string detail) { return ChildRun{end, std::move(detail)}; }

// How the child that ended by itself ended.
ChildRun EndOf(int status, int errors) {
  if (std::string report = SanitizerReport(errors); !report.empty()) return Ended(ChildEnd::kCrashed, report);
  if (WIFSIGNALED(status))
    return Ended(ChildEnd::kCrashed, Format("killed by signal %d (%s)", WTERMSIG(status), ::strsignal(WTERMSIG(status))));
  if (WEXITSTATUS(status) != 0) return Ended(ChildEnd::kFailed, Format("ended with status %d", WEXITSTATUS(status)));
  return Ended(ChildEnd::kFinished, "ended with status 0");
}

}  // namespace

void UseSyscallInfoRequest(long request) { g_syscallInfoRequest = request ? request : long{PTRACE_GET_SYSCALL_INFO}; }

namespace {

// What the tracer does with a file call the child is stopped at.
struct CallAction {
  enum { kGo, kKill, kFail } what = kGo;
  int error = 0;  // kFail: the call returns -1 with this error, doing nothing
};
using CallDecision = std::function<CallAction(pid_t thread, long nr, const uint64_t* args)>;

// Makes the stopped call return -error without running. False where this machine's
// registers are not known here.
bool SkipCall(pid_t thread, int error) {
#if defined(__x86_64__)
  user_regs_struct regs{};
  if (::ptrace(PTRACE_GETREGS, thread, nullptr, &regs) != 0) return false;
  regs.orig_rax = static_cast<unsigned long long>(-1);
  regs.rax = static_cast<unsigned long long>(-static_cast<long long>(error));
  return ::ptrace(PTRACE_SETREGS, thread, nullptr, &regs) == 0;
#else
  (void)thread;
  (void)error;
  return false;
#endif
}

// Runs the child traced, each call that may change a file (and with reads, each read) put
// to decide().
ChildRun TraceFileCalls(const std::vector<std::string>& argv, const CallDecision& decide, std::string* errorText,
                        bool reads = false) {
  if (argv.empty()) return Ended(ChildEnd::kCannotStart, "no program named");
  TracedChild traced = StartTraced(argv, reads);
  const pid_t child = traced.pid;
  if (child < 0) return Ended(ChildEnd::kCannotStart, Format("no child process: %s", std::strerror(errno)));
  const auto ended = [&](ChildRun run) {
    if (errorText) *errorText = ErrorText(traced.errors.Get());
    return run;
  };
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return Ended(ChildEnd::kCannotStart, "the child was lost");
  if (!WIFSTOPPED(status)) {
    StartFailure failure{};
    if (::read(traced.failures.Get(), &failure, sizeof failure) == static_cast<ssize_t>(sizeof failure))
      return Ended(ChildEnd::kCannotTrace, Format(failure.step == 1 ? "ptrace is refused here: %s"
                                                                    : "the call filter is refused here: %s",
                                                  std::strerror(failure.error)));
    return Ended(ChildEnd::kCannotStart, Format("%s cannot be run (status %d)", argv[0].c_str(),
                                                WIFEXITED(status) ? WEXITSTATUS(status) : -1));
  }
  constexpr long kOptions = PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL;
  if (::ptrace(PTRACE_SETOPTIONS, child, nullptr, Word(kOptions)) != 0) {
    const int error = errno;
    KillAll(child);
    return Ended(ChildEnd::kCannotTrace, Format("ptrace options are refused here: %s", std::strerror(error)));
  }
  pid_t thread = child;
  int pending = 0;  // the signal a stop held back, passed on as the thread goes on
  bool stopped = true;
  while (true) {
    if (stopped) ::ptrace(PTRACE_CONT, thread, nullptr, Word(pending));
    pending = 0;
    thread = ::waitpid(-1, &status, __WALL);
    if (thread < 0) return Ended(ChildEnd::kCannotStart, "the child was lost");
    stopped = WIFSTOPPED(status);
    if (!stopped) {
      if (thread == child) return ended(EndOf(status, traced.errors.Get()));  // the leader ends after every other thread
      continue;
    }
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8))) {
      __ptrace_syscall_info info{};
      const long got = ::syscall(SYS_ptrace, g_syscallInfoRequest.load(), thread, sizeof info, &info);
      if (got <= 0 || info.op != PTRACE_SYSCALL_INFO_SECCOMP) {
        const int error = errno;
        KillAll(child);
        return Ended(ChildEnd::kCannotTrace,
                     Format("this kernel does not report a stopped call's arguments (PTRACE_GET_SYSCALL_INFO: %s)",
                            got <= 0 ? std::strerror(error) : "no seccomp stop"));
      }
      const CallAction action = decide(thread, static_cast<long>(info.seccomp.nr), info.seccomp.args);
      if (action.what == CallAction::kKill) {
        KillAll(child);
        if (std::string report = SanitizerReport(traced.errors.Get()); !report.empty())
          return ended(Ended(ChildEnd::kCrashed, report));
        return ended(Ended(ChildEnd::kKilled, "killed"));
      }
      if (action.what == CallAction::kFail && !SkipCall(thread, action.error)) {
        KillAll(child);
        return Ended(ChildEnd::kCannotTrace, "a call cannot be made to fail on this machine's registers");
      }
    } else if (WSTOPSIG(status) != SIGTRAP && WSTOPSIG(status) != SIGSTOP) {
      pending = WSTOPSIG(status);  // events and a new thread's first stop hold no signal
    }
  }
}

// A text of the child's memory, up to its terminator (at most PATH_MAX bytes).
std::string ChildText(pid_t thread, uint64_t address) {
  std::string text;
  constexpr size_t kPage = 4096;
  while (address && text.size() < PATH_MAX) {
    char chunk[kPage];
    const size_t length = kPage - address % kPage;  // never across a page: the next may be unmapped
    iovec local{chunk, length}, remote{reinterpret_cast<void*>(address), length};
    const ssize_t got = ::process_vm_readv(thread, &local, 1, &remote, 1, 0);
    if (got <= 0) break;
    const char* end = static_cast<const char*>(std::memchr(chunk, '\0', static_cast<size_t>(got)));
    text.append(chunk, end ? static_cast<size_t>(end - chunk) : static_cast<size_t>(got));
    if (end) break;
    address += static_cast<uint64_t>(got);
  }
  return text;
}

// Where a link of the thread's /proc folder leads.
std::string ProcLink(pid_t thread, const std::string& name) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink(Format("/proc/%d/%s", static_cast<int>(thread), name.c_str()).c_str(), target,
                               sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

// The file a call names: the one its descriptor holds, or its path (below the folder its
// descriptor holds, for a path that is not absolute).
std::string CalledFile(pid_t thread, long nr, const uint64_t* args) {
  constexpr long kPathFirst[] = {
      -1,
#ifdef SYS_open
      SYS_open, SYS_unlink, SYS_mkdir, SYS_rename, SYS_rmdir, SYS_chmod, SYS_creat, SYS_truncate,
#endif
  };
  constexpr long kPathSecond[] = {SYS_openat, SYS_unlinkat, SYS_mkdirat, SYS_renameat, SYS_renameat2, SYS_fchmodat};
  if (In(kPathFirst, nr)) return ChildText(thread, args[0]);
  if (!In(kPathSecond, nr)) return ProcLink(thread, Format("fd/%d", static_cast<int>(args[0])));
  const std::string path = ChildText(thread, args[1]);
  if (path.starts_with('/')) return path;
  const int folder = static_cast<int>(args[0]);
  return (folder == AT_FDCWD ? ProcLink(thread, "cwd") : ProcLink(thread, Format("fd/%d", folder))) + "/" + path;
}

}  // namespace

ChildRun KillAtFileCall(const std::vector<std::string>& argv, int n) {
  int calls = 0;
  ChildRun run = TraceFileCalls(
      argv,
      [&](pid_t, long nr, const uint64_t* args) {
        return CallAction{IsFileCall(nr, args) && ++calls == n ? CallAction::kKill : CallAction::kGo};
      },
      nullptr);
  if (run.end == ChildEnd::kKilled) run.detail = Format("killed before file call %d", n);
  return run;
}

FaultRun FailFileCalls(const std::vector<std::string>& argv, const FileCallFault& fault) {
  FaultRun run;
  int calls = 0;
  const bool reads = fault.target.starts_with("read ");
  const auto fail = [&](std::string call) {
    if (fault.times != 0 && run.fails >= fault.times) return CallAction{};
    if (run.failed.empty()) run.failed = std::move(call);
    ++run.fails;
    return CallAction{CallAction::kFail, fault.error};
  };
  static_cast<ChildRun&>(run) = TraceFileCalls(
      argv,
      [&](pid_t thread, long nr, const uint64_t* args) {
        if (In(kReadingCalls, nr)) {
          std::string call = "read " + CalledFile(thread, nr, args);
          return call == fault.target ? fail(std::move(call)) : CallAction{};
        }
        if (!IsFileCall(nr, args) && !In(kChmodCalls, nr)) return CallAction{};
        // Only files and folders count: a pipe's write (a sanitizer's runtime probes
        // memory so) is none.
        const std::string file = CalledFile(thread, nr, args);
        if (!file.starts_with('/')) return CallAction{};
        ++calls;
        std::string call = CallName(nr) + " " + file;
        run.targets.push_back(call);
        if (!(fault.call != 0 && calls == fault.call) && (fault.target.empty() || call != fault.target))
          return CallAction{};
        return fail(std::move(call));
      },
      &run.errors, reads);
  run.calls = calls;
  return run;
}

KillPointRun RunKillPoints(const std::function<std::vector<std::string>(int call)>& start,
                           const std::function<void(int call, ChildEnd end)>& check, int maxCalls) {
  KillPointRun run;
  for (int call = 1; call <= maxCalls; ++call) {
    const ChildRun child = KillAtFileCall(start(call), call);
    switch (child.end) {
      case ChildEnd::kKilled:
        ++run.kills;
        check(call, child.end);
        break;
      case ChildEnd::kFinished:
        check(call, child.end);
        if (run.kills == 0) run.failure = "the child finished without a file call: no kill was made";
        return run;
      case ChildEnd::kCannotTrace:
        (call == 1 ? run.cannotTrace : run.failure) = child.detail;
        return run;
      default:
        run.failure = Format("the run to be killed at file call %d: %s", call, child.detail.c_str());
        return run;
    }
    if (::testing::Test::HasFatalFailure()) {
      run.failure = Format("stopped at a fatal failure after file call %d", call);
      return run;
    }
  }
  run.failure = Format("the child still ran after %d file calls", maxCalls);
  return run;
}

}  // namespace platform::test
