// Fixtures shared by the unit tests: a fresh device root and a virtual clock.
#pragma once
#include <sys/resource.h>
#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"

namespace platform::test {

// A fresh, empty device root in the system temporary folder for one test; removed
// (with the previous root restored) when it goes out of scope.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const std::filesystem::path& Path() const { return m_path; }
  // Host path of a file or folder under the root, joined as given (no case matching).
  std::filesystem::path Host(const std::string& relative) const { return m_path / relative; }

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_previous;
};

// Inserts the USB stick as its arrival does on the host: makes the root's stick folder,
// which the file layer never creates.
void InsertStick();

// The calling thread's kernel id, for AwaitBlocked.
pid_t CurrentThreadId();
// Waits until the thread of this process stands blocked in the kernel (asleep on a lock
// or a wait): true then, false once it ended or ran a second of its own processor time
// without blocking. A test that a thread waits for a lock looks at it this way rather
// than giving it a count of turns, which a loaded machine may never let it take.
bool AwaitBlocked(pid_t tid);

// Runs the platform clock on virtual time, starting at the given local time, while it lives.
class VirtualClock {
 public:
  explicit VirtualClock(const SystemTime& start = DefaultStart(), bool autoSleep = false);
  ~VirtualClock();
  void Advance(uint64_t ms) { Clock::Instance().Advance(ms); }
  // Waits (in real time, bounded) until n threads are blocked on the clock.
  bool AwaitWaiters(int n);
  static SystemTime DefaultStart();
};

// A medium that takes no file longer than bytes while it lives (the process's file
// size limit, its signal ignored): writes past it fail as on a full medium.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_previous{};
  void (*m_previousHandler)(int) = nullptr;
};

// Marks of host files and folders (FS_IMMUTABLE_FL, FS_APPEND_FL) set while it lives:
// names that cannot be removed, as a worn or locked medium has them.
class FileMarks {
 public:
  FileMarks() = default;
  ~FileMarks() { ClearAll(); }
  FileMarks(const FileMarks&) = delete;
  FileMarks& operator=(const FileMarks&) = delete;
  // Sets the mark; the reason when it cannot (a file system without marks, no right).
  std::string Mark(const std::filesystem::path& path, int flag);
  void ClearAll();

 private:
  std::vector<std::pair<std::filesystem::path, int>> m_marked;
};

// Folder of the build tree (where the shared libraries and programs are).
std::filesystem::path BuildDir();

// A helper script of platform/testing in the source tree (independent readers of the
// files the program writes, such as read_png.py).
std::filesystem::path TestScript(const std::string& name);
// What RunInChild gives for a child that ended by exit before fn came back: the way a
// sanitizer ends a process after its report (status 1, 66 or another of its options).
constexpr int kChildEndedWithoutResult = -256;
// Runs fn in a child process and gives its result (0..255); below 0 the child crashed:
// minus the signal that ended it, or kChildEndedWithoutResult.
int RunInChild(const std::function<int()>& fn);

// Runs a shell command and returns what it wrote to its standard output.
std::string RunCommand(const std::string& command);

// The bytes of a file of the host; empty when it cannot be read.
std::string ReadHostFile(const std::filesystem::path& path);

}  // namespace platform::test
