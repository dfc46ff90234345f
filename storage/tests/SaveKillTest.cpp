// Saves cut off by kill -9 at random points, and saves that fail on a full medium:
// every file is afterwards the old one or the new one, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "platform/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A running save child, its standard output on a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child Start(const fs::path& root, const std::string& kind, const std::string& mode) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl(SAVE_CHILD, SAVE_CHILD, root.c_str(), kind.c_str(), mode.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

int Finish(Child& child) {
  int status = -1;
  ::waitpid(child.pid, &status, 0);
  ::close(child.out);
  return status;
}

// The files a kind's save writes (relative to the root).
struct SaveKind {
  const char* name;
  std::vector<const char*> files;
};

const SaveKind kKinds[] = {
    {"settings",
     {"NAND Flash/QuorlinEnv.dat", "NAND Flash/CalCh1.txt", "NAND Flash/CalCh2.txt", "NAND Flash/CalDual.txt"}},
    {"calinfo", {"NAND Flash/CalInfo.txt"}},
    {"bmp", {"NAND Flash/BMP24/Slot_1.bmp"}},
    {"png", {"NAND Flash/PNG/Slot_1.png"}},
    {"date", {"NAND Flash/SlotDateNo1.dat"}},
    {"large", {"NAND Flash/RAW/Slot_1/Raw_Slot_1.bin"}},
};

// A date record holds the time of its save: it is whole when it has its length and
// one of the two labels.
bool IsWholeDateRecord(const std::string& bytes) {
  return bytes.size() == 38 && (bytes.substr(0, 12) == "A           " || bytes.substr(0, 12) == "B           ");
}

TEST(SaveKillTest, ASaveKilledAtAnyPointLeavesTheOldOrTheNewFileWhole) {
  std::mt19937 random(20261213);
  for (const SaveKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    platform::test::TempRoot root;
    fs::create_directories(root.Host("NAND Flash"));
    // The two versions, saved whole.
    std::vector<std::set<std::string>> versions(kind.files.size());
    for (const char* version : {"0", "1"}) {
      Child child = Start(root.Path(), kind.name, version);
      ASSERT_EQ(Finish(child), 0);
      for (size_t f = 0; f < kind.files.size(); ++f) versions[f].insert(ReadWhole(root.Host(kind.files[f])));
    }
    for (int run = 0; run < 20; ++run) {
      Child child = Start(root.Path(), kind.name, "loop");
      char done;
      // Killed somewhere within the first saves of the loop.
      ASSERT_EQ(::read(child.out, &done, 1), 1);
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
      ::kill(child.pid, SIGKILL);
      Finish(child);
      for (size_t f = 0; f < kind.files.size(); ++f) {
        const std::string now = ReadWhole(root.Host(kind.files[f]));
        const bool whole = std::string_view(kind.name) == "date" ? IsWholeDateRecord(now) : versions[f].count(now) == 1;
        EXPECT_TRUE(whole) << kind.files[f] << " run " << run << ": " << now.size() << " bytes";
      }
    }
  }
}

// A medium that takes no more bytes (the file size limit of the child stands for a
// full disk): the save fails, the old file stays whole and no temporary is left.
TEST(SaveKillTest, ASaveThatFailsOnAFullMediumKeepsTheOldFileAndLeavesNoTemporary) {
  for (const SaveKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    platform::test::TempRoot root;
    fs::create_directories(root.Host("NAND Flash"));
    Child first = Start(root.Path(), kind.name, "0");
    ASSERT_EQ(Finish(first), 0);
    std::vector<std::string> old;
    for (const char* file : kind.files) old.push_back(ReadWhole(root.Host(file)));
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{8, 8};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::execl(SAVE_CHILD, SAVE_CHILD, root.Path().c_str(), kind.name, "1", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    for (size_t f = 0; f < kind.files.size(); ++f) EXPECT_EQ(ReadWhole(root.Host(kind.files[f])), old[f]) << kind.files[f];
    for (const auto& entry : fs::recursive_directory_iterator(root.Path()))
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

}  // namespace
