// Saves cut off by kill -9 at random points, and saves that fail on a full medium:
// every file is afterwards the old one or the new one, whole.
//
// A process stopped with SIGSTOP leaves its files as a kill at that point would: the
// kernel has done every write it asked for and does no more. So each boot of the save
// child is stopped at several random points of its saves, its files checked there, and
// only then killed: many cut-off points for few boots, which are what a sanitizer build
// pays for. The boots that follow start from what the kill left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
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

// A file's bytes; a folder's files (names and bytes, by name) and sub-folders, so that
// a folder saved as a whole compares as one.
std::string ReadWhole(const fs::path& path) {
  if (!fs::is_directory(path)) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) names.insert(entry.path().filename().string());
  std::string all;
  for (const std::string& name : names) all += name + '\0' + ReadWhole(path / name) + '\0';
  return all;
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

// A date record holds the time of its save: it is whole when it has its length and
// one of the two labels.
bool IsWholeDateRecord(const fs::path& file) {
  const std::string bytes = ReadWhole(file);
  return bytes.size() == 38 && (bytes.substr(0, 12) == "A           " || bytes.substr(0, 12) == "B           ");
}

// The spool gains a page with every print, each with the time it was made: every page
// there is a whole PDF.
bool IsSpoolOfWholePages(const fs::path& folder) {
  if (!fs::is_directory(folder)) return true;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".pdf") continue;
    const std::string bytes = ReadWhole(entry.path());
    if (bytes.rfind("%PDF-", 0) != 0 || bytes.find("%%EOF", bytes.size() > 16 ? bytes.size() - 16 : 0) == std::string::npos)
      return false;
  }
  return true;
}

// The files a kind's save writes (relative to the root), and for those whose content
// differs from save to save, what makes one whole.
struct SaveKind {
  const char* name;
  std::vector<const char*> files;
  bool (*whole)(const fs::path&) = nullptr;
};

const SaveKind kKinds[] = {
    {"settings",
     {"NAND Flash/QuorlinEnv.dat", "NAND Flash/CalCh1.txt", "NAND Flash/CalCh2.txt", "NAND Flash/CalDual.txt"}},
    {"calinfo", {"NAND Flash/CalInfo.txt"}},
    {"bmp", {"NAND Flash/BMP24/Slot_1.bmp"}},
    {"png", {"NAND Flash/PNG/Slot_1.png"}},
    {"date", {"NAND Flash/SlotDateNo1.dat"}, IsWholeDateRecord},
    {"large", {"NAND Flash/RAW/Slot_1/Raw_Slot_1.bin"}},
    {"copy", {"Hard Disk/Raw_Slot_1.bin"}},
    {"logger", {"NAND Flash/Log Data/Slot_1"}},
    {"production", {"NAND Flash/SysInfo.txt", "NAND Flash/Production.txt"}},
    {"spool", {"Spool"}, IsSpoolOfWholePages},
    {"registry", {"Windows/Registry.dat"}},
};

// Reads what the child has written so far (a byte per finished save), so that it never
// waits for room in the pipe.
void Drain(const Child& child) {
  char bytes[4096];
  while (::read(child.out, bytes, sizeof bytes) > 0) {
  }
}

// Stops the child where it is and waits until it has stopped: nothing, or what came
// instead (the child's end, a failed call).
std::string StopHere(const Child& child) {
  if (::kill(child.pid, SIGSTOP) != 0) return std::string("kill: ") + std::strerror(errno);
  int status = 0;
  pid_t got;
  while ((got = ::waitpid(child.pid, &status, WUNTRACED)) == -1 && errno == EINTR) {
  }
  if (got != child.pid) return std::string("waitpid: ") + std::strerror(errno);
  if (WIFSTOPPED(status)) return {};
  if (WIFEXITED(status)) return "the save child exited with status " + std::to_string(WEXITSTATUS(status));
  return "the save child was ended by signal " + std::to_string(WTERMSIG(status));
}

TEST(SaveKillTest, ASaveKilledAtAnyPointLeavesTheOldOrTheNewFileWhole) {
  constexpr int kBoots = 4, kStopsPerBoot = 5;  // 24 cut-off points a kind, 20 of them stops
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
    const auto expectWhole = [&](int boot, int point) {
      for (size_t f = 0; f < kind.files.size(); ++f) {
        const fs::path file = root.Host(kind.files[f]);
        const bool whole = kind.whole ? kind.whole(file) : versions[f].count(ReadWhole(file)) == 1;
        EXPECT_TRUE(whole) << kind.files[f] << " boot " << boot << " point " << point << ": "
                           << ReadWhole(file).size() << " bytes";
      }
    };
    for (int boot = 0; boot < kBoots; ++boot) {
      Child child = Start(root.Path(), kind.name, "loop");
      char done;
      // Cut off somewhere within the saves that follow the first.
      ASSERT_EQ(::read(child.out, &done, 1), 1);
      ::fcntl(child.out, F_SETFL, O_NONBLOCK);
      for (int point = 0; point <= kStopsPerBoot; ++point) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        Drain(child);
        if (point == kStopsPerBoot) {
          ::kill(child.pid, SIGKILL);
          Finish(child);
        } else {
          ASSERT_EQ(StopHere(child), "") << "boot " << boot << " point " << point;
        }
        expectWhole(boot, point);
        if (point < kStopsPerBoot) ::kill(child.pid, SIGCONT);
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
      const rlimit limit{4, 4};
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
