/*
 * Lets tests replace state that belongs to the whole process and undo that by scope: constructors
 * switch the device root, the clock or the file size limit, and destructors switch them back.
 * Because this state is shared, two tests changing the same part at once would disturb each other.
 * The free functions watch threads through /proc, run code in a forked child and reach host files
 * and commands. Marked files resist removal, so a FileMarks must be cleared before the TempRoot
 * holding them ends; declaring it after the root gives that order.
 */
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/Files.h"

namespace platform::test {

TempRoot::TempRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorlin-root-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  // mkdtemp wrote the made name into pattern itself; canonical then resolves links in the
  // temporary folder's own path.
  m_path = std::filesystem::canonical(pattern);
  m_previous = DeviceRoot();
  SetDeviceRoot(m_path);
}

TempRoot::~TempRoot() {
  SetDeviceRoot(m_previous, false);
  std::error_code ec;
  // Read-only files and folders are removable by their owner once write bits return.
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Changing permissions follows a link, so a link is skipped lest its target, perhaps outside
    // the root, be changed.
    if (!it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(m_path, ec);
}

void InsertStick() { std::filesystem::create_directories(DeviceRoot() / std::string(kStickFolder)); }

pid_t CurrentThreadId() { return static_cast<pid_t>(::gettid()); }

// Polls the thread's stat line; a failed open or read leaves the text empty, which counts as an
// ended thread.
bool AwaitBlocked(pid_t tid) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
  const long ticks = ::sysconf(_SC_CLK_TCK);
  for (;;) {
    // (read by the call: a stream's read of a thread that ends meanwhile throws)
    std::string stat(512, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd < 0 ? -1 : ::read(fd, stat.data(), stat.size());
    if (fd >= 0) ::close(fd);
    stat.resize(got > 0 ? static_cast<size_t>(got) : 0);
    // The name stands in parentheses and may hold some itself, so the last one is sought: in "7
    // (a) b) S 1" the state is S.
    const size_t name = stat.rfind(')');
    if (name == std::string::npos) return false;  // the thread ended
    // After the name: state, then 10 fields up to the user and system times in ticks.
    std::istringstream fields(stat.substr(name + 2));
    char state = 0;
    std::string skip;
    long user = 0, system = 0;
    fields >> state;
    for (int i = 0; i < 10; ++i) fields >> skip;
    fields >> user >> system;
    if (state == 'S' || state == 'D') return true;
    if (user + system > ticks) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

VirtualClock::VirtualClock(const SystemTime& start, bool autoSleep) {
  Clock::Instance().UseVirtual(start, autoSleep);
}

VirtualClock::~VirtualClock() { Clock::Instance().UseReal(); }

// Measures its ten seconds on the steady clock, as virtual time stands still until advanced. More
// than n waiters also satisfy it.
bool VirtualClock::AwaitWaiters(int n) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Clock::Instance().Waiters() < n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

SystemTime VirtualClock::DefaultStart() {
  SystemTime t;
  t.wYear = 2024;
  t.wMonth = 3;
  t.wDay = 15;
  t.wDayOfWeek = 5;
  t.wHour = 10;
  t.wMinute = 30;
  return t;
}

std::filesystem::path BuildDir() {
  const char* dir = std::getenv("QUORLIN_BUILD_DIR");
  return dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path();
}

std::filesystem::path TestScript(const std::string& name) {
  return std::filesystem::path(QUORLIN_SOURCE_DIR) / "platform" / "testing" / name;
}

int RunInChild(const std::function<int()>& fn) {
  // Output still buffered at the fork would exist in both processes and could appear twice.
  std::fflush(nullptr);
  // The child hands its result over a pipe once fn has come back: an exit on the way
  // (a sanitizer ends the process so after its report, with a status of its own) leaves
  // the pipe empty.
  int result[2];
  // Close-on-exec keeps a program started by fn from holding the write end open, which would delay
  // the parent's end of file.
  if (::pipe2(result, O_CLOEXEC) != 0) return -1;
  // Only the calling thread lives on in the child, so fn must not need a lock another thread may
  // hold.
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(result[0]);
    ::close(result[1]);
    return -1;
  }
  if (child == 0) {
    ::close(result[0]);
    // Just the low byte travels: 256 arrives as 0, and -1 as 255.
    const auto value = static_cast<unsigned char>(fn() & 0xFF);
    ::_exit(::write(result[1], &value, 1) == 1 ? 0 : 1);
  }
  ::close(result[1]);
  unsigned char value = 0;
  ssize_t got = 0;
  while ((got = ::read(result[0], &value, 1)) < 0 && errno == EINTR) {
  }
  ::close(result[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The signal is looked at first, since an exit status means something only after a normal exit:
  // a child ended by signal 11 gives -11.
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return got == 1 && WEXITSTATUS(status) == 0 ? value : kChildEndedWithoutResult;
}

std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  // Ignored before the limit is set, because the signal's default action ends the process;
  // ignored, the write fails with an error instead. The destructor undoes both in reverse order.
  m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ::getrlimit(RLIMIT_FSIZE, &m_previous);
  // Only the soft limit drops; a lowered hard limit could not be raised again without privilege.
  const rlimit limit{bytes, m_previous.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &m_previous);
  std::signal(SIGXFSZ, m_previousHandler);
}

namespace {

// Sets or clears a mark of a host file or folder; the reason when it cannot.
std::string SetMark(const std::filesystem::path& path, int flag, bool on) {
  // Without O_NONBLOCK, opening a pipe by name would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return path.string() + ": " + std::strerror(errno);
  int flags = 0;
  std::string reason;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    reason = std::string("the file system keeps no marks: ") + std::strerror(errno);
  } else {
    // Starts from the flags just read, so the file's other marks stay as they are.
    flags = on ? (flags | flag) : (flags & ~flag);
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) reason = std::string("the mark cannot be set: ") + std::strerror(errno);
  }
  ::close(fd);
  return reason;
}

}  // namespace

std::string FileMarks::Mark(const std::filesystem::path& path, int flag) {
  std::string reason = SetMark(path, flag, true);
  // Only marks that were set are remembered, so ClearAll leaves a path whose marking failed alone.
  if (reason.empty()) m_marked.emplace_back(path, flag);
  return reason;
}

void FileMarks::ClearAll() {
  for (const auto& [path, flag] : m_marked) SetMark(path, flag, false);
  m_marked.clear();
}

}  // namespace platform::test
