// A firmware transfer cut off by kill -9 while it joins the package: the package in NAND
// flash is afterwards the one there before or the new one, whole, and the next boot
// installs it and comes up.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "launcher/Launcher.h"
#include "launcher/tests/CabinetMaker.h"
#include "platform/Device.h"
#include "platform/Installer.h"
#include "platform/Shell.h"
#include "platform/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteWhole(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A program file of the package, large enough that the join takes a while.
std::string Program(char version) {
  std::mt19937 random(static_cast<unsigned>(version));
  std::string bytes(1200000, version);
  for (size_t i = 0; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(random());
  return bytes;
}

class TransferKillTest : public ::testing::Test {
 protected:
  TransferKillTest() {
    for (const char* folder : {"NAND Flash/SETUP", "Temp", "Windows", "packages"})
      fs::create_directories(m_root.Host(folder));
    for (int version = 0; version < 2; ++version) {
      m_packages[version] = launcher::test::MakeCabinet({{"Quorlin.exe", Program(static_cast<char>('a' + version))}});
      WriteWhole(PackagePath(version), m_packages[version]);
    }
    platform::RegisterPackageInstaller();
  }
  ~TransferKillTest() override { platform::UnregisterProgram(platform::kPackageInstallerPath); }

  fs::path PackagePath(int version) const { return m_root.Host("packages/" + std::to_string(version) + ".cab"); }

  // Starts the child; its standard output on a pipe.
  pid_t Start(const char* mode, int& out) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      // Its debug lines would only crowd the test's output.
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, STDERR_FILENO);
      ::execl(TRANSFER_CHILD, TRANSFER_CHILD, m_root.Path().c_str(), PackagePath(0).c_str(), PackagePath(1).c_str(),
              mode, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    out = fds[0];
    return pid;
  }
  static int Finish(pid_t pid, int out) {
    int status = -1;
    ::waitpid(pid, &status, 0);
    ::close(out);
    return status;
  }

  // The launcher's update at the next boot: a waiting package is installed, the
  // setups stay when there is none, and the boot ends in the reboot.
  void NextBoot() {
    platform::ClearRebootRequests();
    launcher::ResetLauncherState();
    launcher::RunUpdate();
    EXPECT_EQ(platform::RebootRequestCount(), 1);
  }

  platform::test::TempRoot m_root;
  platform::test::VirtualClock m_clock{platform::test::VirtualClock::DefaultStart(), true};
  std::string m_packages[2];
};

TEST_F(TransferKillTest, AJoinKilledAtAnyPointLeavesTheOldOrTheWholeNewPackageAndTheNextBootRuns) {
  // A package received whole waits for the next boot.
  int first = -1;
  const pid_t whole = Start("1", first);
  ASSERT_EQ(Finish(whole, first), 0);
  ASSERT_EQ(ReadWhole(m_root.Host("NAND Flash/UPDATE.bin")), m_packages[1]);
  std::mt19937 random(20261213);
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE(run);
    const std::string before = ReadWhole(m_root.Host("NAND Flash/UPDATE.bin"));
    const std::string setup = "setup " + std::to_string(run);
    WriteWhole(m_root.Host("NAND Flash/SETUP/SlotNo01.dat"), setup);
    int out = -1;
    const pid_t pid = Start("loop", out);
    // The first end shows how long a join takes; the second is killed somewhere on its way.
    char marks[3];
    ASSERT_EQ(::read(out, &marks[0], 1), 1);
    const auto joinStart = std::chrono::steady_clock::now();
    ASSERT_EQ(::read(out, &marks[1], 1), 1);
    const auto joinMicroseconds = std::max<int64_t>(
        1, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - joinStart).count());
    ASSERT_EQ(::read(out, &marks[2], 1), 1);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % static_cast<uint64_t>(joinMicroseconds)));
    ::kill(pid, SIGKILL);
    Finish(pid, out);

    const std::string now = ReadWhole(m_root.Host("NAND Flash/UPDATE.bin"));
    const bool intact = now == before || now == m_packages[0] || now == m_packages[1];
    EXPECT_TRUE(intact) << now.size() << " bytes";
    NextBoot();
    EXPECT_FALSE(fs::exists(m_root.Host("NAND Flash/UPDATE.bin")));
    const std::string program = ReadWhole(m_root.Host("NAND Flash/Quorlin.exe"));
    EXPECT_TRUE(program == Program('a') || program == Program('b'));
    // An installed package took the setups with it; without one they stay.
    EXPECT_EQ(fs::exists(m_root.Host("NAND Flash/SETUP/SlotNo01.dat")), now.empty());
  }
}

}  // namespace
