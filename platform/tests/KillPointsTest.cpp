#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/KillPoints.h"
#include "platform/testing/TestSupport.h"

using namespace platform;
using test::ChildEnd;

namespace {

// A shell command as the child; "$0" is the path after it.
std::vector<std::string> Shell(const std::string& command, const std::string& path = "") {
  return {"/bin/sh", "-c", command, path};
}

// Why this machine cannot trace a child at its file calls, or nothing.
std::string CannotTrace() {
  const test::ChildRun probe = test::KillAtFileCall(Shell(": > /dev/null"), 1000);
  return probe.end == ChildEnd::kCannotTrace ? probe.detail : "";
}

#define SKIP_WITHOUT_TRACING()                                     \
  if (const std::string why = CannotTrace(); !why.empty()) GTEST_SKIP() << why

// A child's end is told as it was: killed at its call, finished, failed, or crashed (a
// signal of its own, or a sanitizer's report even where the child then ends with 0).
TEST(KillPointsTest, AChildEndsAsItDid) {
  SKIP_WITHOUT_TRACING();
  test::TempRoot root;
  const std::string file = root.Host("written").string();
  const struct {
    const char* what;
    std::vector<std::string> argv;
    int n;
    ChildEnd end;
    const char* detail;
  } kCases[] = {
      {"killed at its second file call", Shell("echo one > \"$0\"; echo two >> \"$0\"", file), 2, ChildEnd::kKilled,
       "killed before file call 2"},
      {"finished", Shell("echo one > \"$0\"", file), 5, ChildEnd::kFinished, "ended with status 0"},
      {"failed", Shell("exit 3"), 5, ChildEnd::kFailed, "ended with status 3"},
      {"a signal of its own", Shell("kill -SEGV $$"), 5, ChildEnd::kCrashed, "killed by signal 11"},
      {"an address report", Shell("echo '==7==ERROR: AddressSanitizer: heap-use-after-free' >&2; exit 1"), 5,
       ChildEnd::kCrashed, "==7==ERROR: AddressSanitizer: heap-use-after-free"},
      {"an undefined-behaviour report, then status 0", Shell("echo 'a.cpp:3:5: runtime error: overflow' >&2"), 5,
       ChildEnd::kCrashed, "a.cpp:3:5: runtime error: overflow"},
      {"no program", {root.Host("missing").string()}, 1, ChildEnd::kCannotStart, "cannot be run"},
      // A leak check stops the threads with ptrace at the end, which a traced child cannot.
      {"without a leak check", Shell("case \"$ASAN_OPTIONS\" in *detect_leaks=0) exit 0;; esac; exit 4"), 5,
       ChildEnd::kFinished, "ended with status 0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const test::ChildRun run = test::KillAtFileCall(c.argv, c.n);
    EXPECT_EQ(run.end, c.end) << run.detail;
    EXPECT_NE(run.detail.find(c.detail), std::string::npos) << run.detail;
  }
  // The kill came before the second write did anything.
  EXPECT_EQ(test::ReadHostFile(file), "one\n");
}

// A run of kill points that never killed tested nothing: it fails, as a run fails whose
// child crashed or failed. One that killed and then finished passes.
TEST(KillPointsTest, ARunOfKillPointsFailsWithoutAKillAndAtACrash) {
  SKIP_WITHOUT_TRACING();
  test::TempRoot root;
  const std::string file = root.Host("written").string();
  const struct {
    const char* what;
    std::string command;
    int kills;
    const char* failure;  // null: none
  } kCases[] = {
      {"no file call", "exit 0", 0, "no kill was made"},
      {"two file calls", "echo one > \"$0\"; echo two >> \"$0\"", 2, nullptr},
      {"a crash after the file calls", "echo one > \"$0\"; kill -ABRT $$", 1, "killed by signal 6"},
      {"a failure after the file calls", "echo one > \"$0\"; exit 1", 1, "ended with status 1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<int> checked;
    const test::KillPointRun run = test::RunKillPoints([&](int) { return Shell(c.command, file); },
                                                       [&](int call, ChildEnd) { checked.push_back(call); });
    EXPECT_EQ(run.kills, c.kills);
    EXPECT_EQ(run.cannotTrace, "");
    if (c.failure)
      EXPECT_NE(run.failure.find(c.failure), std::string::npos) << run.failure;
    else
      EXPECT_EQ(run.failure, "");
    EXPECT_EQ(checked.size(), static_cast<size_t>(c.kills) + (c.failure && c.kills ? 0 : 1));
  }
}

// Where the kernel cannot report a stopped call's arguments (before 5.3), nothing is
// tried: the run says why, for the test to skip with it.
TEST(KillPointsTest, AKernelThatCannotReportTheCallEndsTheRunWithTheReason) {
  SKIP_WITHOUT_TRACING();
  test::TempRoot root;
  const std::string file = root.Host("written").string();
  test::UseSyscallInfoRequest(0x4FFF);  // a request no kernel knows
  const test::ChildRun child = test::KillAtFileCall(Shell("echo one > \"$0\"", file), 5);
  bool checked = false;
  const test::KillPointRun run =
      test::RunKillPoints([&](int) { return Shell("echo one > \"$0\"", file); }, [&](int, ChildEnd) { checked = true; });
  test::UseSyscallInfoRequest(0);
  EXPECT_EQ(child.end, ChildEnd::kCannotTrace);
  EXPECT_NE(child.detail.find("PTRACE_GET_SYSCALL_INFO"), std::string::npos) << child.detail;
  EXPECT_NE(run.cannotTrace.find("PTRACE_GET_SYSCALL_INFO"), std::string::npos) << run.cannotTrace;
  EXPECT_EQ(run.failure, "");
  EXPECT_FALSE(checked);
}

// A fault fails the call it chooses, by number or by its kind and file, with its error;
// the call does nothing and the child goes on. A change of mode counts as a file call.
// The child is one process (a shell would write through its standard streams, and run
// programs of its own, which are no longer traced): it creates the file, writes two
// lines and changes the file's mode, saying each failure.
TEST(KillPointsTest, AFaultFailsTheChosenCallsAndTheChildGoesOn) {
  SKIP_WITHOUT_TRACING();
  // The interpreter's own program (python3 may be a script that runs it).
  std::string python = test::RunCommand("python3 -c 'import sys; print(sys.executable)' 2>/dev/null");
  if (!python.empty() && python.back() == '\n') python.pop_back();
  if (python.empty()) GTEST_SKIP() << "no python3 here";
  test::TempRoot root;
  const std::string file = root.Host("written").string();
  const std::vector<std::string> child = {
      python, "-B", "-c",
      "import os, sys\n"
      "def tried(call, *args):\n"
      "  try:\n"
      "    return call(*args)\n"
      "  except OSError as e:\n"
      "    print(e.strerror, file=sys.stderr)\n"
      "fd = tried(os.open, sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)\n"
      "if fd is not None:\n"
      "  tried(os.write, fd, b'one\\n')\n"
      "  tried(os.write, fd, b'two\\n')\n"
      "  tried(os.fchmod, fd, 0o600)\n",
      file};
  const struct {
    const char* what;
    test::FileCallFault fault;
    const char* said;  // in the child's standard error stream
    const char* left;  // the file's bytes afterwards, or null: no file
    int fails;
    const char* failed;  // the first call failed, the file's path after it
  } kCases[] = {
      {"the create, by number", {1, EIO, ""}, "Input/output error", nullptr, 1, "open "},
      {"the second write, by number", {3, ENOSPC, ""}, "No space left on device", "one\n", 1, "write "},
      {"every write of the file", {0, ENOSPC, "write " + file}, "No space left on device", "", 2, "write "},
      {"the change of mode, by number", {4, EROFS, ""}, "Read-only file system", "one\ntwo\n", 1, "chmod "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(file);
    const test::FaultRun run = test::FailFileCalls(child, c.fault);
    EXPECT_EQ(run.end, ChildEnd::kFinished) << run.detail << run.errors;
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
    EXPECT_EQ(std::filesystem::exists(file), c.left != nullptr);
    EXPECT_EQ(test::ReadHostFile(file), c.left ? c.left : "");
    EXPECT_EQ(run.fails, c.fails);
    EXPECT_EQ(run.failed, std::string(c.failed) + file);
  }
}

// Refuses ptrace to this process and its children, as a container's call filter does.
void RefusePtrace() {
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ptrace, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
    ::_exit(100);
}

// Where ptrace is refused, the run says so.
TEST(KillPointsTest, WherePtraceIsRefusedTheRunSaysSo) {
  SKIP_WITHOUT_TRACING();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RefusePtrace();
        const test::KillPointRun run =
            test::RunKillPoints([](int) { return Shell(": > /dev/null"); }, [](int, ChildEnd) {});
        std::fprintf(stderr, "cannot trace: %s; failure: [%s]\n", run.cannotTrace.c_str(), run.failure.c_str());
        ::_exit(run.cannotTrace.empty() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "cannot trace: ptrace is refused here: Operation not permitted; failure: \\[\\]");
}

}  // namespace
