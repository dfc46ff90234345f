#include "platform/testing/KillPoints.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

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

// The child's filter: the calls that may change a file stop it for the tracer, which
// looks at their arguments; every other call runs without a stop.
class CallFilter {
 public:
  CallFilter() {
    m_code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    AddJumps(kChangingCalls);
    AddJumps(kWritingCalls);
    AddJumps(kOpeningCalls);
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

// Kills the child and takes the end of each of its threads, the leader's last.
void KillAll(pid_t child) {
  ::kill(child, SIGKILL);
  int status = 0;
  for (pid_t ended = 0; ended != child;) {
    ended = ::waitpid(-1, &status, __WALL);
    if (ended < 0) return;
  }
}

pid_t StartTraced(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const CallFilter filter;
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int nowhere = ::open("/dev/null", O_RDWR);
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(nowhere, stream);
  if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || !filter.Install()) ::_exit(127);
  ::execv(args[0], args.data());  // stops at once, for the tracer
  ::_exit(127);
}

}  // namespace

ChildEnd KillAtFileCall(const std::vector<std::string>& argv, int n) {
  if (argv.empty()) return ChildEnd::kFailed;
  const pid_t child = StartTraced(argv);
  if (child < 0) return ChildEnd::kFailed;
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return ChildEnd::kFailed;
  constexpr long kOptions = PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL;
  if (::ptrace(PTRACE_SETOPTIONS, child, nullptr, Word(kOptions)) != 0) {
    KillAll(child);
    return ChildEnd::kFailed;
  }
  int calls = 0;
  pid_t thread = child;
  int pending = 0;  // the signal a stop held back, passed on as the thread goes on
  bool stopped = true;
  while (true) {
    if (stopped) ::ptrace(PTRACE_CONT, thread, nullptr, Word(pending));
    pending = 0;
    thread = ::waitpid(-1, &status, __WALL);
    if (thread < 0) return ChildEnd::kFailed;
    stopped = WIFSTOPPED(status);
    if (!stopped) {
      if (thread == child) return ChildEnd::kFinished;  // the leader ends after every other thread
      continue;
    }
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8))) {
      __ptrace_syscall_info info{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, thread, Word(static_cast<long>(sizeof info)), &info) > 0 &&
          info.op == PTRACE_SYSCALL_INFO_SECCOMP &&
          IsFileCall(static_cast<long>(info.seccomp.nr), info.seccomp.args) && ++calls == n) {
        KillAll(child);
        return ChildEnd::kKilled;
      }
    } else if (WSTOPSIG(status) != SIGTRAP && WSTOPSIG(status) != SIGSTOP) {
      pending = WSTOPSIG(status);  // events and a new thread's first stop hold no signal
    }
  }
}

}  // namespace platform::test
