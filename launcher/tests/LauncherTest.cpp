#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "board/Board.h"
#include "board/KernelWriter.h"
#include "launcher/Launcher.h"
#include "launcher/LauncherApp.h"
#include "launcher/LauncherDlg.h"
#include "launcher/tests/CabinetMaker.h"
#include "platform/Debug.h"
#include "platform/Device.h"
#include "platform/Digest.h"
#include "platform/Files.h"
#include "platform/Font.h"
#include "platform/Installer.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/testing/KillPoints.h"
#include "platform/testing/TestSupport.h"

using namespace platform;
using launcher::test::MakeCabinet;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
namespace fs = std::filesystem;

namespace {

// Puts the test's thread in a mount namespace of its own; the reason when it cannot.
std::string OwnMounts() {
  if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace here: ") + std::strerror(errno);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("no private mounts here: ") + std::strerror(errno);
  return "";
}

// The device root mounted read-only over itself (as worn flash ends up), in a mount
// namespace of the test's own thread, while it lives.
class ReadOnlyRoot {
 public:
  explicit ReadOnlyRoot(const fs::path& root) : m_root(root), m_reason(OwnMounts()) {
    if (!m_reason.empty()) {
    } else if (::mount(root.c_str(), root.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      m_reason = std::string("no bind mount here: ") + std::strerror(errno);
    } else if (::mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      m_reason = std::string("no read-only mount here: ") + std::strerror(errno);
      ::umount2(root.c_str(), MNT_DETACH);
    }
  }
  ~ReadOnlyRoot() {
    if (m_reason.empty()) ::umount2(m_root.c_str(), MNT_DETACH);
  }
  const std::string& Reason() const { return m_reason; }

 private:
  fs::path m_root;
  std::string m_reason;
};

// A file mounted over another (a mount point, which no unlink or rename takes away), in
// a mount namespace of the test's own thread, while it lives.
class BoundFile {
 public:
  BoundFile(const fs::path& source, const fs::path& target) : m_target(target), m_reason(OwnMounts()) {
    if (m_reason.empty() && ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
      m_reason = std::string("no bind mount here: ") + std::strerror(errno);
  }
  ~BoundFile() {
    if (m_reason.empty()) ::umount2(m_target.c_str(), MNT_DETACH);
  }
  const std::string& Reason() const { return m_reason; }

 private:
  fs::path m_target;
  std::string m_reason;
};

// Counts, by name, the passes that read a file of a folder (reads, then the file's close).
class ReadPasses {
 public:
  explicit ReadPasses(const fs::path& folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_fd < 0 || ::inotify_add_watch(m_fd, folder.c_str(), IN_ACCESS | IN_CLOSE) < 0)
      m_reason = std::string("no inotify here: ") + std::strerror(errno);
  }
  ~ReadPasses() {
    if (m_fd >= 0) ::close(m_fd);
  }
  const std::string& Reason() const { return m_reason; }
  // The passes over the file so far.
  int Of(const std::string& name) {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        const std::string file = event->len ? event->name : "";
        if (event->mask & IN_ACCESS) m_reading.insert(file);
        if ((event->mask & IN_CLOSE) && m_reading.erase(file)) ++m_passes[file];
        at += sizeof(inotify_event) + event->len;
      }
    }
    return m_passes[name];
  }

 private:
  int m_fd;
  std::string m_reason;
  std::set<std::string> m_reading;
  std::map<std::string, int> m_passes;
};

// How a package's try may find it: it can be deleted (and is noted), it cannot be
// deleted (noted, and it stays), or the registry takes no writes (it is taken away for its
// try, and a try cut off puts it back).
enum class PackageWay { kDeletable, kImmutable, kUnnoted };

struct Shown {
  uint64_t atMs;
  std::string text;
};

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;  // a case may leave a file where a folder belongs
    for (const char* folder : {"NAND Flash/SETUP", "Temp", "Windows"}) fs::create_directories(m_root.Host(folder), ec);
    launcher::ResetLauncherState();
    ReadTheRegistryAgain();
    ClearRebootRequests();
    ClearStartedPrograms();
    ClearFontResources();
    WindowSystem::Reset();
    WindowSystem::BindGuiThread();
    RegisterPackageInstaller();
  }
  void TearDown() override {
    if (HasFailure()) std::fprintf(stderr, "%s", m_log.Text().c_str());
    // An update thread still on its way to the reboot is let run to the end.
    for (int i = 0; m_dlg && RebootRequestCount() == 0 && launcher::g_hProgressWnd && i < 100000; ++i) {
      m_clock.Advance(1000);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    m_dlg.reset();
    if (m_writer) m_writer->Join();
    UnregisterStreamDriver("M2K0:");
    WindowSystem::Reset();
    UnregisterProgram(kPackageInstallerPath);
    ClearFontResources();
  }

  // A boot is a new process: it reads the registry from the medium, as another process (a
  // kill test's child) left it, not as this process last saw it.
  void ReadTheRegistryAgain() {
    SetDeviceRoot(m_root.Path() / "elsewhere", false);
    HKEY key = nullptr;
    if (RegOpenKey("\\Software", &key) == ERROR_SUCCESS) RegCloseKey(key);
    SetDeviceRoot(m_root.Path(), false);
  }

  // name as the device names it ("SETUP\\SlotNo01.dat").
  void WriteNand(std::string name, const std::string& bytes) {
    std::replace(name.begin(), name.end(), '\\', '/');
    fs::create_directories(m_root.Host("NAND Flash/" + name).parent_path());
    std::ofstream(m_root.Host("NAND Flash/" + name), std::ios::binary) << bytes;
  }
  std::string ReadNand(const std::string& name) {
    std::ifstream in(m_root.Host("NAND Flash/" + name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteHost(const std::string& relative, const std::string& bytes) {
    fs::create_directories(m_root.Host(relative).parent_path());
    std::ofstream(m_root.Host(relative), std::ios::binary) << bytes;
  }
  bool NandHas(const std::string& name) { return fs::exists(m_root.Host("NAND Flash/" + name)); }
  std::vector<std::string> NandFiles() {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(m_root.Host("NAND Flash")))
      if (e.is_regular_file() || fs::is_empty(e.path()))
        files.push_back(fs::relative(e.path(), m_root.Host("NAND Flash")).string());
    std::sort(files.begin(), files.end());
    return files;
  }

  // Every file of NAND Flash with its bytes (an empty folder with none).
  std::map<std::string, std::string> NandContents() {
    std::map<std::string, std::string> contents;
    for (const std::string& name : NandFiles())
      contents[name] = fs::is_directory(m_root.Host("NAND Flash/" + name)) ? "" : ReadNand(name);
    return contents;
  }

  // What a try leaves beside the unit's files: anything in Temp, a save's temporary anywhere.
  std::vector<std::string> LeftOfATry() {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(m_root.Host("Temp"))) left.push_back(e.path().string());
    for (const auto& e : fs::recursive_directory_iterator(m_root.Path()))
      if (e.is_regular_file() && e.path().filename().string().ends_with(kSaveTemporarySuffix))
        left.push_back(e.path().string());
    return left;
  }

  // Only the board's kernel-image writer is wired in: the update thread is then the
  // only thread that waits on the clock.
  void Start(const std::string& kernelWriter = "present") {
    UnregisterStreamDriver("M2K0:");
    m_writer.reset();
    if (kernelWriter != "absent") {
      m_writer = std::make_shared<board::KernelWriter>(std::make_shared<board::Sequence>(), kernelWriter == "stall");
      RegisterStreamDriver("M2K0:", m_writer);
    }
    m_dlg = std::make_unique<CLauncherDlg>();
    m_app.m_pMainWnd = m_dlg.get();
    ASSERT_TRUE(m_dlg->Open());
    WindowSystem::PumpPending();
  }
  // Lets the update thread run up to its next wait on the clock: a sleeper whose
  // time has come first leaves its wait (given a moment), then runs up to the next.
  void Settle() {
    using namespace std::chrono;
    const auto grace = steady_clock::now() + milliseconds(2);
    while (Clock::Instance().Waiters() >= 1 && steady_clock::now() < grace)
      std::this_thread::sleep_for(microseconds(100));
    const auto deadline = steady_clock::now() + seconds(10);
    while (launcher::g_hProgressWnd && RebootRequestCount() == 0 && Clock::Instance().Waiters() < 1 &&
           steady_clock::now() < deadline)
      std::this_thread::sleep_for(microseconds(100));
  }
  // Moves virtual time on in 50 ms steps until the reboot request; records every text
  // the status line shows. False when no reboot came within limitMs.
  bool RunUntilReboot(uint64_t limitMs = 120000) {
    for (uint64_t t = 0; t < limitMs; t += 50) {
      m_clock.Advance(50);
      Settle();
      WindowSystem::PumpPending();
      const std::string text = m_dlg->StatusLine().GetWindowText();
      if (m_shown.empty() || m_shown.back().text != text) m_shown.push_back({Clock::Instance().NowMs(), text});
      if (RebootRequestCount() > 0) {
        m_rebootMs = Clock::Instance().NowMs();
        m_dlg.reset();  // joins the update thread
        return true;
      }
    }
    return false;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Shown& s : m_shown) texts.push_back(s.text);
    return texts;
  }
  // Virtual time from the first showing of text to the reboot request.
  uint64_t ShownBeforeReboot(const std::string& text) const {
    for (const Shown& s : m_shown)
      if (s.text == text) return m_rebootMs - s.atMs;
    ADD_FAILURE() << "never shown: " << text;
    return 0;
  }
  // The next boot: the launcher as the board starts it again.
  void Reboot() {
    TearDown();
    m_shown.clear();
    SetUp();
  }
  void ExpectTheProgramStarted() {
    ASSERT_EQ(StartedPrograms().size(), 1u);
    EXPECT_EQ(StartedPrograms()[0].path, "\\NAND Flash\\Quorlin.exe");
  }
  // The start shows the notice for its time, and only then starts the program.
  void ExpectNoticeThenTheProgram(const std::string& notice) {
    EXPECT_TRUE(m_log.Contains(notice)) << m_log.Text();
    ExpectNoticesThenTheProgram({notice});
  }
  // The notices in order, each for its time, and only then the program.
  void ExpectNoticesThenTheProgram(const std::vector<std::string>& notices) {
    for (const std::string& notice : notices) {
      EXPECT_EQ(m_dlg->StatusLine().GetWindowText(), notice);
      m_clock.Advance(CLauncherDlg::kNoticeMs - 50);
      WindowSystem::PumpPending();
      EXPECT_TRUE(StartedPrograms().empty());
      m_clock.Advance(50);
      WindowSystem::PumpPending();
    }
    ExpectTheProgramStarted();
  }
  // One boot: it applies its update files up to the reboot (true), or says its notices,
  // each for its time, and starts the program (false). said: the status line at the start.
  bool BootOnce(std::string* said = nullptr) {
    Start();
    const std::string text = m_dlg->StatusLine().GetWindowText();
    if (said) *said = text;
    if (StartedPrograms().empty() && text.empty()) {
      EXPECT_TRUE(RunUntilReboot());
      return true;
    }
    for (int i = 0; i < 10 && StartedPrograms().empty(); ++i) {
      m_clock.Advance(CLauncherDlg::kNoticeMs);
      WindowSystem::PumpPending();
    }
    ExpectTheProgramStarted();
    return false;
  }
  // Three boots that apply nothing: each says the notices for their time, starts the
  // program, asks no reboot, writes no kernel image and changes no file of the unit.
  void ExpectBootsThatApplyNothing(const std::vector<std::string>& notices) {
    const std::map<std::string, std::string> before = NandContents();
    for (int boot = 0; boot < 3; ++boot) {
      SCOPED_TRACE(boot);
      Start();
      ExpectNoticesThenTheProgram(notices);
      EXPECT_EQ(RebootRequestCount(), 0);
      EXPECT_FALSE(WriterStarted());
      EXPECT_TRUE(NandContents() == before) << "a file of the unit changed";
      Reboot();
    }
  }
  // Empties the folders of the root (and lays out NAND Flash's SETUP folder).
  void EmptyFolders(std::initializer_list<const char*> folders) {
    for (const char* folder : folders) {
      fs::remove_all(m_root.Host(folder));
      fs::create_directories(m_root.Host(folder));
    }
    fs::create_directories(m_root.Host("NAND Flash/SETUP"));
  }
  // Three boots after a kill of an update's try: each completes the try (and shows done)
  // or shows the notice, where there is one, and starts the program; check() looks at the
  // unit after each, and nothing of the try may be left. At most maxCompleted boots (one,
  // or none for a try that ended) complete it.
  void ThreeBootsAfterAKill(const std::string& done, const std::string& notice, const std::function<void()>& check,
                            int maxCompleted = 1) {
    const std::vector<std::string> notices = notice.empty() ? std::vector<std::string>{} : std::vector{notice};
    int completed = 0;
    for (int boot = 0; boot < 3; ++boot) {
      SCOPED_TRACE(boot);
      Start();
      if (StartedPrograms().empty() && m_dlg->StatusLine().GetWindowText().empty()) {
        ++completed;
        ASSERT_TRUE(RunUntilReboot());
        EXPECT_THAT(Texts(), Contains(done));
      } else {
        ExpectNoticesThenTheProgram(notices);
      }
      check();
      EXPECT_THAT(LeftOfATry(), ElementsAre());
      Reboot();
    }
    EXPECT_LE(completed, maxCompleted);
  }
  // True when the boot gave the kernel-image writer an image to write (a question of
  // what its store holds is no write).
  bool WriterStarted() const {
    const std::vector<board::DriverRequest> requests = m_writer->Requests();
    return std::any_of(requests.begin(), requests.end(),
                       [](const board::DriverRequest& r) { return r.code == board::KernelWriter::kStart; });
  }
  // The kernel-image writer's store, read as a file of the root.
  std::string KernelStore() {
    std::ifstream in(m_root.Host("Board/Kernel.img"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every later change of the registry fails, as on a medium that no longer takes
  // writes: a folder with a file stands where each save writes its temporary.
  void BreakRegistryWrites() {
    std::error_code ec;  // a save's temporary, cut off, gives way; the folder of an earlier call stays
    fs::remove(m_root.Host("Windows/Registry.dat.quorlin-save.tmp"), ec);
    WriteHost("Windows/Registry.dat.quorlin-save.tmp/keep", "in the way");
  }
  // The files the log says were deleted, in order.
  std::vector<std::string> Deleted() const {
    std::vector<std::string> files;
    const std::string log = m_log.Text();
    const std::regex line(R"(\n\*{23}DelFile : ([^*]*)\*{23})");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) files.push_back((*it)[1]);
    return files;
  }

  // Kills the try of the package, laid out over oldFiles, at each file call in turn;
  // afterTheKill() looks at what each kill left.
  void KillAPackagesTryAtEveryFileCall(const std::string& package, const std::map<std::string, std::string>& oldFiles,
                                       PackageWay way, const std::function<void()>& afterTheKill);
  void KillAGoodPackagesTryAtEveryFileCall(const std::string& package,
                                           const std::map<std::string, std::string>& oldFiles,
                                           const std::map<std::string, std::string>& newFiles, PackageWay way);

  test::TempRoot m_root;
  test::VirtualClock m_clock;
  DebugCapture m_log;
  CLauncherApp m_app;
  std::shared_ptr<board::KernelWriter> m_writer;
  std::unique_ptr<CLauncherDlg> m_dlg;
  std::vector<Shown> m_shown;
  uint64_t m_rebootMs = 0;
};

TEST_F(LauncherTest, WithoutUpdateFilesStartsTheInstrumentProgramAndEnds) {
  for (const char* name : {"brisvane.bak", "update.bak", "UPDATE.bin.tmp", "brisvane.exe", "QuorlinEnv.dat",
                           "SlotNo01.dat", "SETUP/SlotNo01.dat", "CalCh1.txt"})
    WriteNand(name, "x");
  Start();
  EXPECT_FALSE(IsWindow(m_dlg->GetSafeHwnd()));
  ASSERT_EQ(StartedPrograms().size(), 1u);
  EXPECT_EQ(StartedPrograms()[0].path, "\\NAND Flash\\Quorlin.exe");
  EXPECT_EQ(StartedPrograms()[0].parameters, "");
  EXPECT_THAT(NandFiles(),
              ElementsAre("CalCh1.txt", "QuorlinEnv.dat", "SETUP/SlotNo01.dat", "SlotNo01.dat", "brisvane.exe"));
  EXPECT_THAT(Deleted(), ElementsAre("\\NAND Flash\\brisvane.bak", "\\NAND Flash\\update.bak",
                                     "\\NAND Flash\\UPDATE.bin.tmp"));
  m_clock.Advance(5000);
  WindowSystem::PumpPending();
  EXPECT_EQ(RebootRequestCount(), 0);
  EXPECT_TRUE(m_log.Contains("*                       RunQuorlin                        *\r\n"));
}

TEST_F(LauncherTest, RegistersTheFontFilesThatArePresent) {
  const std::string dejaVu = test::RunCommand("fc-match -f '%{file}' 'DejaVu Sans' 2>/dev/null || true");
  if (dejaVu.empty() || !fs::exists(dejaVu)) GTEST_SKIP() << "no DejaVu Sans font file";
  fs::copy_file(dejaVu, m_root.Host("NAND Flash/ARIALUNI.ttf"));
  Start();
  EXPECT_THAT(RegisteredFontFamilies(), Contains("dejavu sans"));
  EXPECT_FALSE(m_log.Contains("Failed to add Arial Unicode font"));
  EXPECT_TRUE(m_log.Contains("Failed to add Tahoma font\r\n"));
  BOOL smoothing = FALSE;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETFONTSMOOTHING, 0, &smoothing, 0));
  EXPECT_TRUE(smoothing);
  // Text in that face now comes from the registered file, in both weights, and the
  // program the launcher becomes finds the registration in its environment.
  for (int weight : {400, 700}) EXPECT_EQ(FontFace::Get("DejaVu Sans", 14, weight)->FileFor(U'A'), "ARIALUNI.ttf");
  const char* session = std::getenv("QUORLIN_FONT_RESOURCES");
  EXPECT_STREQ(session, "\\Nand Flash\\ARIALUNI.ttf");
}

TEST_F(LauncherTest, TheBoardSettingChoosesTheKernelWriter) {
  const struct {
    const char* value;
    bool accepted;
    bool opens;
  } kCases[] = {{"present", true, true}, {"stall", true, true}, {"absent", true, false}, {"broken", false, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    board::BoardConfig config;
    std::string error;
    EXPECT_EQ(board::ApplyBoardSetting(config, "kernel_writer", c.value, error), c.accepted);
    if (!c.accepted) continue;
    board::Board board(config);
    board.Install();
    const DeviceHandle device = CreateFile("M2K0:", GENERIC_READ | GENERIC_WRITE, 0);
    EXPECT_EQ(device != nullptr, c.opens);
    EXPECT_EQ(board.GetKernelWriter() != nullptr, c.opens);
  }
}

// The files a firmware install deletes, in the order it deletes them.
std::vector<std::string> SettingsFileOrder() {
  std::vector<std::string> order;
  auto add = [&](const char* format) {
    for (int slot = 1; slot <= 10; ++slot) order.push_back(std::string("\\NAND Flash\\") + Format(format, slot));
  };
  add("SETUP\\SlotNo%02d.dat");
  order.push_back("\\NAND Flash\\SETUP\\QuorlinEnv.dat");
  add("SlotNo%02d.dat");
  order.push_back("\\NAND Flash\\QuorlinEnv.dat");
  add("SlotDateNo%d.dat");
  add("SETUP\\SlotDateNo%d.dat");
  return order;  // the second try of the top QuorlinEnv.dat finds nothing left
}

TEST_F(LauncherTest, FirmwarePackageDeletesSettingsInstallsAndRebootsOnce) {
  for (const std::string& path : SettingsFileOrder()) WriteNand(path.substr(12), "setting");
  for (const char* kept : {"CalCh1.txt", "CalCh2.txt", "CalDual.txt", "CalCh1_bk.txt", "Trace\\Ref1.trc"})
    WriteNand(kept, "kept");
  WriteNand("brisvane.exe", "launcher");
  WriteNand("Quorlin.exe", "old program");
  WriteNand("UPDATE.BIN", MakeCabinet({{"Quorlin.exe", "new program"}, {"Font\\English.dll", "strings"}}));
  Start();
  ASSERT_TRUE(RunUntilReboot());

  std::vector<std::string> expected = SettingsFileOrder();
  expected.push_back("\\NAND Flash\\UPDATE.BIN");
  EXPECT_EQ(Deleted(), expected);
  EXPECT_EQ(RebootRequestCount(), 1);
  ASSERT_EQ(StartedPrograms().size(), 1u);
  EXPECT_EQ(StartedPrograms()[0].path, "\\Windows\\wceload.exe");
  EXPECT_EQ(StartedPrograms()[0].parameters, "/noaskdest /noui /silent \"\\NAND Flash\\QuorlinCab.CAB\"");
  EXPECT_THAT(NandFiles(), ElementsAre("CalCh1.txt", "CalCh1_bk.txt", "CalCh2.txt", "CalDual.txt", "Font/English.dll",
                                       "Quorlin.exe", "SETUP", "Trace/Ref1.trc", "brisvane.bak", "brisvane.exe"));
  EXPECT_EQ(ReadNand("Quorlin.exe"), "new program");
  EXPECT_EQ(ReadNand("brisvane.exe"), "launcher");
  EXPECT_EQ(ReadNand("brisvane.bak"), "launcher");
  EXPECT_GE(ShownBeforeReboot("Firmware update has completed successfully."), 1800u);
  EXPECT_TRUE(m_log.Contains("***********************ExitCode : 0***********************\r\n\r\n"));
  // Nothing was cut off.
  EXPECT_FALSE(m_log.Contains("an installation cut off")) << m_log.Text();
}

TEST_F(LauncherTest, AFailedInstallShowsTheFailureForTenSecondsAndChangesNothing) {
  WriteNand("Quorlin.exe", "old program");
  WriteNand("CalCh1.txt", "kept");
  WriteNand("UPDATE.BIN", MakeCabinet({{"Quorlin.exe", "new program"}, {"../escaped.txt", "hostile"}}));
  Start();
  ASSERT_TRUE(RunUntilReboot());
  EXPECT_GE(ShownBeforeReboot("firmware update failed."), 9800u);
  EXPECT_THAT(NandFiles(), ElementsAre("CalCh1.txt", "Quorlin.exe", "SETUP"));
  EXPECT_EQ(ReadNand("Quorlin.exe"), "old program");
  EXPECT_FALSE(fs::exists(m_root.Host("escaped.txt")));
  EXPECT_FALSE(fs::exists(m_root.Path().parent_path() / "escaped.txt"));
  EXPECT_EQ(RebootRequestCount(), 1);
}

// The package is checked whole before anything is deleted or replaced: a damaged one
// leaves the setups, the settings and the program, is itself removed, and the next boot
// starts the program with everything it had.
TEST_F(LauncherTest, ADamagedPackageLeavesSetupsSettingsAndProgramAndTheNextBootRuns) {
  const std::string cabinet = MakeCabinet({{"Quorlin.exe", std::string(300000, 'n')}, {"Font\\English.dll", "strings"}});
  std::string changed = cabinet;
  changed[changed.size() / 2] ^= 0x55;
  const struct {
    const char* name;
    std::string package;
  } kCases[] = {
      {"cut short", cabinet.substr(0, cabinet.size() * 5 / 6)},
      {"one byte changed", changed},
      {"no cabinet", std::string(1000, 'x')},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_log.Clear();
    for (const std::string& path : SettingsFileOrder()) WriteNand(path.substr(12), "setting " + path);
    WriteNand("Quorlin.exe", "old program");
    WriteNand("brisvane.exe", "launcher");
    std::map<std::string, std::string> before;
    for (const std::string& name : NandFiles()) before[name] = ReadNand(name);
    WriteNand("UPDATE.bin", c.package);
    Start();
    ASSERT_TRUE(RunUntilReboot());
    EXPECT_GE(ShownBeforeReboot("firmware update failed."), 9800u);
    EXPECT_THAT(Deleted(), ElementsAre("\\NAND Flash\\QuorlinCab.CAB", "\\NAND Flash\\UPDATE.BIN"));
    EXPECT_TRUE(StartedPrograms().empty());
    std::map<std::string, std::string> after;
    for (const std::string& name : NandFiles()) after[name] = ReadNand(name);
    EXPECT_EQ(after, before);
    EXPECT_EQ(RebootRequestCount(), 1);
    // The next boot.
    TearDown();
    m_shown.clear();
    SetUp();
    Start();
    ASSERT_EQ(StartedPrograms().size(), 1u);
    EXPECT_EQ(StartedPrograms()[0].path, "\\NAND Flash\\Quorlin.exe");
    TearDown();
    SetUp();
  }
}

// A copy whose source gives fewer bytes than it held when it was opened (a read that
// failed, a file cut short meanwhile) is never committed: the launcher's program keeps
// what it held and no temporary stays. A whole copy goes through.
TEST_F(LauncherTest, AShortLauncherCopyIsRefused) {
  const std::string program(10000, 'p');
  WriteNand("brisvane.bak", program);
  WriteNand("brisvane.exe", "the launcher as it was");
  File from;
  ASSERT_EQ(from.Open(launcher::kLauncherBackup, kOpenRead), FileResult::Ok);
  const int64_t opened = from.Size();
  fs::resize_file(m_root.Host("NAND Flash/brisvane.bak"), 4096);
  EXPECT_FALSE(launcher::CopyOpenedFileBlocks(from, opened, launcher::kLauncherProgram));
  EXPECT_TRUE(m_log.Contains("Couldn't copy the whole source: 4096 of 10000 bytes")) << m_log.Text();
  EXPECT_EQ(ReadNand("brisvane.exe"), "the launcher as it was");
  for (const std::string& file : NandFiles()) EXPECT_EQ(file.find(".tmp"), std::string::npos) << file;

  EXPECT_TRUE(launcher::CopyFileBlocks(launcher::kLauncherBackup, launcher::kLauncherProgram));
  EXPECT_EQ(ReadNand("brisvane.exe"), program.substr(0, 4096));
}

// A kill at any file call of a firmware install (a power cut, the runner killed) leaves
// the launcher's program for the next start: under its own name, or under the backup's
// only, and then the start puts it back before anything else, and its update installs
// the package.
TEST_F(LauncherTest, AKillAtAnyFileCallOfTheInstallLeavesTheLauncherProgramForTheNextStart) {
  const std::string program(10000, 'l');  // more than one copy block
  const std::string package = MakeCabinet({{"Quorlin.exe", "new program"}, {"Font\\English.dll", "strings"}});
  bool putBack = false;
  const test::KillPointRun run = test::RunKillPoints(
      [&](int) {
        fs::remove_all(m_root.Host("NAND Flash"));
        WriteNand("brisvane.exe", program);
        WriteNand("Quorlin.exe", "old program");
        WriteNand("QuorlinEnv.dat", "setting");
        WriteNand("UPDATE.BIN", package);
        return std::vector<std::string>{INSTALL_CHILD, m_root.Path().string()};
      },
      [&](int call, test::ChildEnd) {
        SCOPED_TRACE(call);
        const bool backupOnly = !NandHas("brisvane.exe");
        m_log.Clear();
        Start();
        EXPECT_TRUE(ReadNand("brisvane.exe") == program) << "no launcher program, backup only: " << backupOnly;
        EXPECT_FALSE(NandHas("brisvane.bak"));
        EXPECT_EQ(m_log.Contains("The launcher's program was missing: \\NAND Flash\\brisvane.bak put back"), backupOnly);
        if (backupOnly) {  // the update that the start runs again installs the package
          putBack = true;
          ASSERT_TRUE(RunUntilReboot());
          EXPECT_TRUE(ReadNand("brisvane.exe") == program) << "no launcher program after the update";
          EXPECT_EQ(ReadNand("Quorlin.exe"), "new program");
        }
        TearDown();
        m_shown.clear();
        SetUp();
      });
  if (!run.cannotTrace.empty()) GTEST_SKIP() << run.cannotTrace;
  EXPECT_EQ(run.failure, "");
  EXPECT_TRUE(putBack) << "no kill fell between the rename and the copy";
}

// The program marks the calibration tables read-only at every start. An update that
// replaces one leaves nothing of it behind, so the next update installs as well, and the
// next again.
TEST_F(LauncherTest, UpdatesThatReplaceAReadOnlyCalibrationTableInstallOneAfterAnother) {
  WriteNand("brisvane.exe", "launcher");
  WriteNand("Quorlin.exe", "old program");
  WriteNand("CalCh1.txt", "channel 1 table");
  WriteNand("CalCh2.txt", "the unit's own table");
  const struct {
    const char* program;
    const char* table;
  } kUpdates[] = {{"new program", "first new table"}, {"newer program", "second new table"}, {"newest", "third"}};
  for (const auto& update : kUpdates) {
    SCOPED_TRACE(update.program);
    for (const char* table : {"\\NAND Flash\\CalCh1.txt", "\\NAND Flash\\CalCh2.txt"})  // as the program's start does
      ASSERT_EQ(SetFileAttributes(table, FILE_ATTRIBUTE_READONLY), FileResult::Ok);
    WriteNand("UPDATE.BIN", MakeCabinet({{"CalCh2.txt", update.table}, {"Quorlin.exe", update.program}}));
    Start();
    ASSERT_TRUE(RunUntilReboot());
    EXPECT_GE(ShownBeforeReboot("Firmware update has completed successfully."), 1800u);
    EXPECT_EQ(ReadNand("Quorlin.exe"), update.program);
    EXPECT_EQ(ReadNand("CalCh2.txt"), update.table);
    EXPECT_EQ(ReadNand("CalCh1.txt"), "channel 1 table");
    EXPECT_FALSE(NandHas("UPDATE.BIN"));
    EXPECT_FALSE(fs::exists(m_root.Host("Temp/PackageStaging")));
    TearDown();  // the next boot
    m_shown.clear();
    SetUp();
  }
}

// A kill at any file call of an install that replaces a read-only calibration table
// leaves, for the next start, the old table or the new one under its name, byte for byte:
// the start finishes or rolls back the install cut off before anything else. The package
// is kept until it is installed, and the update the start runs installs it.
TEST_F(LauncherTest, AKillAtAnyFileCallOfAnInstallLeavesTheOldOrTheNewTableUnderItsName) {
  std::string oldTable, newTable;
  for (int i = 0; i < 900; ++i) {
    oldTable += Format("%d,%d\r\n", i, 1000 + i);
    newTable += Format("%d,%d\r\n", i, 2000 - i);
  }
  const std::string package = MakeCabinet({{"CalCh2.txt", newTable}, {"Quorlin.exe", "new program"}});
  const test::KillPointRun run = test::RunKillPoints(
      [&](int) {
        for (const char* folder : {"NAND Flash", "Temp"}) {
          fs::permissions(m_root.Host(folder), fs::perms::owner_all, fs::perm_options::add);
          fs::remove_all(m_root.Host(folder));
        }
        fs::create_directories(m_root.Host("Temp"));
        WriteNand("brisvane.exe", "launcher");
        WriteNand("Quorlin.exe", "old program");
        WriteNand("CalCh2.txt", oldTable);
        EXPECT_EQ(SetFileAttributes("\\NAND Flash\\CalCh2.txt", FILE_ATTRIBUTE_READONLY), FileResult::Ok);
        WriteNand("UPDATE.BIN", package);
        return std::vector<std::string>{INSTALL_CHILD, m_root.Path().string()};
      },
      [&](int call, test::ChildEnd) {
        SCOPED_TRACE(call);
        Start();
        const std::string table = ReadNand("CalCh2.txt");
        EXPECT_TRUE(table == oldTable || table == newTable) << "the table holds " << table.size() << " other bytes";
        const std::string program = ReadNand("Quorlin.exe");
        EXPECT_TRUE(program == "old program" || program == "new program") << program;
        if (NandHas("UPDATE.BIN")) {
          ASSERT_TRUE(RunUntilReboot());
          EXPECT_GE(ShownBeforeReboot("Firmware update has completed successfully."), 1800u);
        }
        EXPECT_TRUE(ReadNand("CalCh2.txt") == newTable) << "the package is not installed";
        EXPECT_EQ(ReadNand("Quorlin.exe"), "new program");
        EXPECT_FALSE(NandHas("UPDATE.BIN"));
        EXPECT_FALSE(fs::exists(m_root.Host("Temp/PackageStaging")));
        TearDown();
        m_shown.clear();
        SetUp();
      });
  if (!run.cannotTrace.empty()) GTEST_SKIP() << run.cannotTrace;
  EXPECT_EQ(run.failure, "");
}

// A staging folder the start cannot bring to an end is said on the launcher's screen for
// five seconds, then the program starts; the folder's files are kept, set aside or (no
// free name) where they are, and the next start does the same again or nothing.
TEST_F(LauncherTest, AStagingFolderSetAsideIsSaidOnTheScreenAndTheStartGoesOn) {
  const struct {
    const char* what;
    bool namesTaken;
    const char* shown;
    const char* kept;            // where the moved-aside file is afterwards
    const char* shownAgain;      // at the second start, or null: the program at once
  } kCases[] = {
      {"set aside", false, "Unfinished update kept as \\Temp\\PackageStaging.kept", "Temp/PackageStaging.kept/old0",
       nullptr},
      {"no free name", true, "Unfinished update left in \\Temp\\PackageStaging", "Temp/PackageStaging/old0",
       "Unfinished update left in \\Temp\\PackageStaging"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_root.Host("Temp"));
    if (c.namesTaken) {
      WriteHost("Temp/PackageStaging.kept", "");
      for (int n = 2; n <= 999; ++n) WriteHost("Temp/PackageStaging.kept" + std::to_string(n), "");
    }
    WriteNand("Quorlin.exe", "old program");
    WriteHost("Temp/PackageStaging/old0", "the unit's table");
    for (const char* shown : {c.shown, c.shownAgain}) {
      m_log.Clear();
      Start();
      if (shown) ExpectNoticeThenTheProgram(shown);
      ExpectTheProgramStarted();
      std::ifstream in(m_root.Host(c.kept), std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the unit's table");
      EXPECT_EQ(RebootRequestCount(), 0);
      TearDown();
      SetUp();
    }
  }
}

// A package whose install fails and is rolled back (a Help entry where the unit has its
// Help folder): a kill at any file call of it, or at any file call of the start's
// recovery after such a kill, then two starts: every file of the unit is the old one
// byte for byte, nothing is set aside, and the second start runs the program.
class FailedInstallKills : public LauncherTest {
 protected:
  void LayOut() {
    for (const char* folder : {"NAND Flash", "Temp"}) {
      fs::permissions(m_root.Host(folder), fs::perms::owner_all, fs::perm_options::add);
      fs::remove_all(m_root.Host(folder));
    }
    fs::create_directories(m_root.Host("Temp"));
    fs::create_directories(m_root.Host("NAND Flash/SETUP"));
    WriteNand("brisvane.exe", "launcher");
    WriteNand("Quorlin.exe", "old program");
    WriteNand("Font/English.dll", m_oldStrings);
    WriteNand("CalCh2.txt", "the unit's table");
    WriteNand("Help/English/page.bmp", "picture");
    EXPECT_EQ(SetFileAttributes("\\NAND Flash\\CalCh2.txt", FILE_ATTRIBUTE_READONLY), FileResult::Ok);
    m_before = NandContents();
    WriteNand("UPDATE.BIN", m_package);
  }
  // Two starts after a kill: the first may run the update again (it fails again).
  void TwoStarts() {
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start);
      Start();
      if (NandHas("UPDATE.BIN")) ASSERT_TRUE(RunUntilReboot());
      else EXPECT_EQ(StartedPrograms().size(), 1u);
      std::map<std::string, std::string> after = NandContents();
      after.erase("brisvane.bak");  // the failed update's, deleted at the next start
      for (const auto& [name, bytes] : m_before)
        EXPECT_TRUE(after.count(name) && after[name] == bytes) << name << " is not the old one";
      for (const auto& entry : after) EXPECT_TRUE(m_before.count(entry.first)) << entry.first << " is new";
      for (const char* kept : {"Temp/PackageStaging", "Temp/PackageStaging.kept"})
        EXPECT_FALSE(fs::exists(m_root.Host(kept))) << kept;
      TearDown();
      m_shown.clear();
      SetUp();
    }
  }

  // Lays the state out with lay(), runs the installer's child with arguments args after
  // the root and kills it at each file call in turn, each kill followed by two starts.
  void KillAtEveryFileCall(const std::function<void()>& lay, const std::vector<std::string>& args) {
    const test::KillPointRun run = test::RunKillPoints(
        [&](int) {
          lay();
          std::vector<std::string> argv{INSTALL_CHILD, m_root.Path().string()};
          argv.insert(argv.end(), args.begin(), args.end());
          return argv;
        },
        [&](int call, test::ChildEnd) {
          SCOPED_TRACE(call);
          TwoStarts();
        });
    if (!run.cannotTrace.empty()) GTEST_SKIP() << run.cannotTrace;
    EXPECT_EQ(run.failure, "");
  }

  std::string m_oldStrings = std::string(6000, 'o');
  std::string m_package = MakeCabinet({{"Font\\English.dll", std::string(6000, 'n')},
                                       {"CalCh2.txt", "a new table"}, {"Help", "a file, not a folder"}});
  std::map<std::string, std::string> m_before;
};

TEST_F(FailedInstallKills, AKillAtAnyFileCallOfAFailedInstallLeavesEveryFileOld) {
  KillAtEveryFileCall([&] { LayOut(); }, {});
}

// The same with a package that spells the unit's names otherwise ("calch2.TXT" for
// "CalCh2.txt", "FONT\\english.DLL"): every name stays as the unit spelled it.
TEST_F(FailedInstallKills, AKillAtAnyFileCallOfAFailedInstallKeepsTheUnitsSpellingOfEveryName) {
  m_package = MakeCabinet({{"FONT\\english.DLL", std::string(6000, 'n')},
                           {"calch2.TXT", "a new table"},
                           {"Help", "a file, not a folder"}});
  KillAtEveryFileCall([&] { LayOut(); }, {});
}

TEST_F(FailedInstallKills, AKillAtAnyFileCallOfTheRecoveryOfARollbackLeavesEveryFileOld) {
  // The install cut off just as its rollback began: the first two entries moved in, the
  // list not yet marked.
  const auto cutState = [&] {
    LayOut();
    WriteHost("Temp/PackageStaging/Commit.lst",
              "replace Font\\English.dll\nreplace CalCh2.txt\nreplace Help\nend 3\n");
    fs::rename(m_root.Host("NAND Flash/Font/English.dll"), m_root.Host("Temp/PackageStaging/old0"));
    WriteNand("Font/English.dll", std::string(6000, 'n'));
    fs::rename(m_root.Host("NAND Flash/CalCh2.txt"), m_root.Host("Temp/PackageStaging/old1"));
    WriteNand("CalCh2.txt", "a new table");
    WriteHost("Temp/PackageStaging/new2", "a file, not a folder");
    fs::remove(m_root.Host("NAND Flash/UPDATE.BIN"));
  };
  KillAtEveryFileCall(cutState, {"recover"});
}

// A good package killed at any file call of its try, then three boots: a try cut off is
// taken up again (or the start's recovery finishes it) and only a try that ended is spent,
// so that from the first boot on every file of the unit is the new one byte for byte, at
// most one boot applies the package, and nothing of the try (the package's copy, a save's
// temporary, a staging folder) is left. oldFiles are the unit's files before (the
// launcher's program among them), newFiles those the package brings.
void LauncherTest::KillAPackagesTryAtEveryFileCall(const std::string& package,
                                                   const std::map<std::string, std::string>& oldFiles, PackageWay way,
                                                   const std::function<void()>& afterTheKill) {
  test::FileMarks marks;
  std::string cannotMark;
  const test::KillPointRun run = test::RunKillPoints(
      [&](int) {
        marks.ClearAll();
        EmptyFolders({"NAND Flash", "Temp", "Windows"});
        for (const auto& [name, bytes] : oldFiles) WriteNand(name, bytes);
        WriteNand("UPDATE.BIN", package);
        if (way == PackageWay::kImmutable)
          cannotMark = marks.Mark(m_root.Host("NAND Flash/UPDATE.BIN"), FS_IMMUTABLE_FL);
        if (way == PackageWay::kUnnoted) BreakRegistryWrites();
        return std::vector<std::string>{INSTALL_CHILD, m_root.Path().string()};
      },
      [&](int call, test::ChildEnd) {
        SCOPED_TRACE(call);
        ASSERT_EQ(cannotMark, "");
        afterTheKill();
      });
  if (!cannotMark.empty()) GTEST_SKIP() << cannotMark;
  if (!run.cannotTrace.empty()) GTEST_SKIP() << run.cannotTrace;
  EXPECT_EQ(run.failure, "");
}

void LauncherTest::KillAGoodPackagesTryAtEveryFileCall(const std::string& package,
                                                       const std::map<std::string, std::string>& oldFiles,
                                                       const std::map<std::string, std::string>& newFiles,
                                                       PackageWay way) {
  std::map<std::string, std::string> installed = oldFiles;
  installed.erase("QuorlinEnv.dat");  // the settings go with every install
  installed["SETUP"] = "";
  for (const auto& [name, bytes] : newFiles) installed[name] = bytes;
  if (way == PackageWay::kImmutable) installed["UPDATE.BIN"] = package;
  KillAPackagesTryAtEveryFileCall(package, oldFiles, way, [&] {
    // A try cut once every file of the package was in place is never applied again.
    std::map<std::string, std::string> cut = NandContents();
    const bool inPlace = std::all_of(newFiles.begin(), newFiles.end(),
                                     [&](const auto& file) { return cut[file.first] == file.second; });
    const char* notice = way == PackageWay::kImmutable ? "UPDATE.BIN cannot be deleted: not applied again" : "";
    ThreeBootsAfterAKill("Firmware update has completed successfully.", notice, [&] {
      std::map<std::string, std::string> after = NandContents();
      after.erase("brisvane.bak");  // an update's, deleted at the next start
      EXPECT_TRUE(after == installed) << "a file of the unit is not the new one";
    }, inPlace ? 0 : 1);
  });
}

// The package cannot be deleted (every later boot says it is not applied again), or the
// registry takes no writes.
TEST_F(LauncherTest, AKillAtAnyFileCallOfAGoodPackagesTryLeavesItAppliedOnce) {
  const std::string newStrings(6000, 'n');
  const std::string package = MakeCabinet({{"Quorlin.exe", "new program"}, {"Font\\English.dll", newStrings}});
  const std::map<std::string, std::string> oldFiles = {{"brisvane.exe", "launcher"},
                                                       {"Quorlin.exe", "old program"},
                                                       {"Font/English.dll", std::string(6000, 'o')},
                                                       {"QuorlinEnv.dat", "setting"},
                                                       {"CalCh1.txt", "kept"}};
  for (const PackageWay way : {PackageWay::kImmutable, PackageWay::kUnnoted}) {
    SCOPED_TRACE(static_cast<int>(way));
    KillAGoodPackagesTryAtEveryFileCall(
        package, oldFiles, {{"Quorlin.exe", "new program"}, {"Font/English.dll", newStrings}}, way);
  }
}

// A package that brings a launcher's program shorter than the running one: a cut after
// its install committed (the old launcher still beside it as the backup) never brings the
// old launcher back beside the package's other files, whether the package can be deleted,
// cannot be, or is taken away for its try.
TEST_F(LauncherTest, AKillAtAnyFileCallOfATryThatReplacesTheLauncherLeavesTheNewOne) {
  const std::string package =
      MakeCabinet({{"brisvane.exe", "a new launcher"}, {"CalCh2.txt", "a new table"}});
  const std::map<std::string, std::string> oldFiles = {{"brisvane.exe", std::string(10000, 'l')},
                                                       {"Quorlin.exe", "program"},
                                                       {"CalCh2.txt", "the unit's table"},
                                                       {"QuorlinEnv.dat", "setting"}};
  for (const PackageWay way : {PackageWay::kDeletable, PackageWay::kImmutable, PackageWay::kUnnoted}) {
    SCOPED_TRACE(static_cast<int>(way));
    KillAGoodPackagesTryAtEveryFileCall(
        package, oldFiles, {{"brisvane.exe", "a new launcher"}, {"CalCh2.txt", "a new table"}}, way);
  }
}

// A good package killed at any file call of its try, then the unit changed before the
// next boot, then three boots. The owner removes the package where its try was cut off
// (its copy beside it): the removal is the owner's word, and no later boot applies the
// package nor deletes the settings. Or the registry takes no writes from then on, and the
// package cannot be deleted: a try cut off goes on through its copy. Either way, after
// each boot every file of the package is new or every one old, at most one boot applies
// it, the program starts at the others, and nothing of the try is left.
TEST_F(LauncherTest, AKillAtAnyFileCallOfATryThenAChangeOfTheUnitLeavesItWhole) {
  const std::string package = MakeCabinet({{"Quorlin.exe", "new program"}, {"CalCh2.txt", "a new table"}});
  const std::map<std::string, std::string> oldFiles = {
      {"Quorlin.exe", "old program"}, {"CalCh2.txt", "the unit's table"}, {"QuorlinEnv.dat", "setting"}};
  // The package can be deleted, and its owner removes it; or it cannot be, and the registry breaks.
  for (const PackageWay way : {PackageWay::kDeletable, PackageWay::kImmutable}) {
    SCOPED_TRACE(static_cast<int>(way));
    KillAPackagesTryAtEveryFileCall(package, oldFiles, way, [&] {
      const bool removed = way == PackageWay::kDeletable && NandHas("QuorlinCab.CAB") && NandHas("UPDATE.BIN");
      const bool settings = NandHas("QuorlinEnv.dat");
      if (removed) fs::remove(m_root.Host("NAND Flash/UPDATE.BIN"));
      if (way == PackageWay::kImmutable) BreakRegistryWrites();
      ReadTheRegistryAgain();
      int applying = 0;
      for (int boot = 0; boot < 3; ++boot) {
        SCOPED_TRACE(boot);
        if (BootOnce()) ++applying;
        const bool program = ReadNand("Quorlin.exe") == "new program";
        EXPECT_EQ(program, ReadNand("CalCh2.txt") == "a new table") << "the package is half applied";
        EXPECT_FALSE(NandHas("QuorlinCab.CAB"));
        EXPECT_THAT(LeftOfATry(), ElementsAre());
        EXPECT_TRUE(!removed || NandHas("QuorlinEnv.dat") == settings) << "the settings of a removed package";
        Reboot();
      }
      EXPECT_LE(applying, removed ? 0 : 1);
    });
  }
}

// The note of an update file in the registry as the medium holds it; empty when none.
std::string SpentNoteOf(const char* name) {
  HKEY key = nullptr;
  std::string note;
  if (RegOpenKey("\\Software\\Brisvane\\SpentUpdates", &key) != ERROR_SUCCESS) return note;
  if (RegQueryString(key, name, note) != ERROR_SUCCESS) note.clear();
  RegCloseKey(key);
  return note;
}

// The owner removes a package whose try was cut off, while the registry takes no writes
// (its note stays); then puts another package of the same size there, whose try takes it
// away (renamed to the copy's name, the registry still taking no writes) and is cut off
// before its install. The next boot puts the new package back and applies it: every note
// that a copy can stand beside names its package by its digest (the try's, or the plan's
// alone where the cut came before the try's note: the plan names the package before its
// copy begins, so a cut during the copy, which leaves no copy in place, leaves a note that
// names it too), so a new package is never taken for the copy of a removed one, while the
// removed one's copy goes as before. The packages span several of the copy's blocks.
TEST_F(LauncherTest, ANewPackageTakenAwayForItsTryIsNeverTakenForTheCopyOfARemovedOne) {
  const std::string tableA = "table A" + std::string(20000, 'a'), tableB = "table B" + std::string(20000, 'b');
  const std::string a = MakeCabinet({{"Quorlin.exe", "program A"}, {"CalCh2.txt", tableA}});
  const std::string b = MakeCabinet({{"Quorlin.exe", "program B"}, {"CalCh2.txt", tableB}});
  ASSERT_EQ(a.size(), b.size());
  const auto layOut = [&](const std::string& package) {
    EmptyFolders({"NAND Flash", "Temp"});
    WriteNand("Quorlin.exe", "old program");
    WriteNand("CalCh2.txt", "the unit's table");
    WriteNand("QuorlinEnv.dat", "setting");
    WriteNand("UPDATE.BIN", package);
  };
  // Kills the boot at its first file call after which cut() holds; the reason of a skip.
  std::string cannotTrace;
  const auto cutABoot = [&](const std::string& package, const std::function<bool()>& cut) {
    for (int call = 1; call < 500; ++call) {
      layOut(package);
      const test::ChildRun run = test::KillAtFileCall({INSTALL_CHILD, m_root.Path().string(), "boot"}, call);
      if (run.end == test::ChildEnd::kCannotTrace) cannotTrace = run.detail;
      if (run.end != test::ChildEnd::kKilled) return false;
      ReadTheRegistryAgain();
      if (cut()) return true;
    }
    return false;
  };
  const fs::path copyTemporary = m_root.Host("NAND Flash/QuorlinCab.CAB" + std::string(kSaveTemporarySuffix));
  const auto partOfTheCopy = [&] {
    return fs::exists(copyTemporary) && fs::file_size(copyTemporary) > 0 && fs::file_size(copyTemporary) < a.size();
  };
  // Where A's try is cut off: beside the try's note or the plan's alone with the copy in
  // place, or halfway through the copy.
  const struct {
    const char* what;
    const char* stage;  // of the note A's try leaves
    bool copied;        // A's copy stands under its name
  } kCuts[] = {
      {"the copy in place beside the try's note", "applying", true},
      {"the copy in place beside the plan's note", "planned", true},
      {"halfway through the copy", "planned", false},
  };
  for (const auto& c : kCuts) {
    SCOPED_TRACE(c.what);
    EmptyFolders({"Windows"});
    const bool cutA = cutABoot(a, [&] {
      return SpentNoteOf("UPDATE.BIN").starts_with(c.stage) &&
             (c.copied ? ReadNand("QuorlinCab.CAB") == a : !NandHas("QuorlinCab.CAB") && partOfTheCopy());
    });
    if (!cannotTrace.empty()) GTEST_SKIP() << cannotTrace;
    ASSERT_TRUE(cutA) << "no such cut of A's try";
    // Its file number is not given to the next package (as a unit that wrote other files
    // between does not).
    fs::rename(m_root.Host("NAND Flash/UPDATE.BIN"), m_root.Path() / "removed A");
    BreakRegistryWrites();
    ReadTheRegistryAgain();
    m_log.Clear();
    Start();
    ExpectTheProgramStarted();
    EXPECT_EQ(m_log.Contains("UPDATE.BIN was removed after its try was cut off: not applied"), c.copied)
        << m_log.Text();
    EXPECT_FALSE(NandHas("QuorlinCab.CAB"));
    EXPECT_EQ(ReadNand("QuorlinEnv.dat"), "setting");
    Reboot();

    ASSERT_TRUE(cutABoot(b, [&] {
      return !NandHas("UPDATE.BIN") && ReadNand("QuorlinCab.CAB") == b && ReadNand("Quorlin.exe") == "old program";
    })) << "no cut after the new package was taken away";
    ASSERT_TRUE(SpentNoteOf("UPDATE.BIN").starts_with(c.stage)) << "the removed package's note is gone";
    m_log.Clear();
    Start();
    ASSERT_TRUE(StartedPrograms().empty()) << m_log.Text();
    ASSERT_TRUE(RunUntilReboot());
    EXPECT_THAT(Texts(), Contains("Firmware update has completed successfully."));
    EXPECT_FALSE(m_log.Contains("was removed after its try was cut off")) << m_log.Text();
    EXPECT_EQ(ReadNand("Quorlin.exe"), "program B");
    EXPECT_EQ(ReadNand("CalCh2.txt"), tableB);
    Reboot();
    Start();
    ExpectTheProgramStarted();
    EXPECT_THAT(LeftOfATry(), ElementsAre());
    Reboot();
  }
}

// A copy beside no package and a plan's note of another file of its size: the plan's note
// names its package by the digest after its dashes, and one of dashes alone (as an earlier
// launcher wrote every plan's note) by its size. The copy of the noted package goes (it
// was removed); another package's is put back under its name.
TEST_F(LauncherTest, ACopyBesideAPlansNoteIsKnownByTheNotedDigestOrElseByItsSize) {
  const std::string package = MakeCabinet({{"Quorlin.exe", "new program"}});
  std::string digest;
  for (const uint8_t byte : platform::Sha256(package)) digest += platform::Format("%02x", byte);
  const struct {
    const char* what;
    std::string digestField;
    bool removed;
  } kNotes[] = {
      {"an earlier launcher's note", std::string(65, '-'), true},
      {"the copy's digest", "-" + digest, true},
      {"another package's digest", "-" + std::string(64, '0'), false},
  };
  for (const auto& n : kNotes) {
    SCOPED_TRACE(n.what);
    WriteNand("Quorlin.exe", "old program");
    WriteNand("QuorlinCab.CAB", package);
    struct stat st {};
    ASSERT_EQ(::stat(m_root.Host("NAND Flash/QuorlinCab.CAB").c_str(), &st), 0);
    // The noted package was another file of the copy's size.
    const std::string stamp = platform::Format(
        "%llu %llu %lld %lld.%09ld %lld.%09ld", static_cast<unsigned long long>(st.st_dev),
        static_cast<unsigned long long>(st.st_ino + 1), static_cast<long long>(st.st_size),
        static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec, static_cast<long long>(st.st_ctim.tv_sec),
        st.st_ctim.tv_nsec);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey("\\Software\\Brisvane\\SpentUpdates", &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetString(key, "UPDATE.BIN", "planned " + stamp + " " + n.digestField), ERROR_SUCCESS);
    RegCloseKey(key);
    m_log.Clear();
    Start();
    EXPECT_EQ(m_log.Contains("UPDATE.BIN was removed after its try was cut off: not applied"), n.removed)
        << m_log.Text();
    EXPECT_EQ(m_log.Contains("UPDATE.BIN put back from"), !n.removed) << m_log.Text();
    if (n.removed) ExpectTheProgramStarted();
    else EXPECT_TRUE(RunUntilReboot());
    Reboot();
  }
}

// A good kernel image killed at any file call of the boot that writes it (the launcher's
// or the writer's, both of the one process), then three boots: a write cut off is done
// again whole at the next boot and only a write that ended is spent, so that from the
// first boot on the writer's store holds the new image byte for byte, at most one boot
// writes it, and nothing of the try (a save's temporary, the writer's among them) is
// left. The image cannot be deleted (every later boot says it is not written again), can
// be, or can be while the registry takes no writes.
TEST_F(LauncherTest, AKillAtAnyFileCallOfAKernelImagesWriteLeavesItWrittenOnce) {
  std::string image(2 * 65536 + 1000, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + i / 4096);
  const std::string oldImage(70000, 'o');
  const struct {
    const char* what;
    bool immutable;
    bool registryBroken;
  } kCases[] = {{"cannot be deleted", true, false}, {"can be deleted", false, false},
                {"can be deleted, registry takes no writes", false, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> unit = {{"Quorlin.exe", "program"}, {"QuorlinEnv.dat", "setting"}, {"SETUP", ""}};
    if (c.immutable) unit["KERNEL.BIN"] = image;
    test::FileMarks marks;
    std::string cannotMark;
    const test::KillPointRun run = test::RunKillPoints(
        [&](int) {
          marks.ClearAll();
          EmptyFolders({"NAND Flash", "Temp", "Windows", "Board"});
          WriteHost("Board/Kernel.img", oldImage);
          WriteNand("Quorlin.exe", "program");
          WriteNand("QuorlinEnv.dat", "setting");
          WriteNand("KERNEL.BIN", image);
          if (c.immutable) cannotMark = marks.Mark(m_root.Host("NAND Flash/KERNEL.BIN"), FS_IMMUTABLE_FL);
          if (c.registryBroken) BreakRegistryWrites();
          return std::vector<std::string>{INSTALL_CHILD, m_root.Path().string(), "boot"};
        },
        [&](int call, test::ChildEnd) {
          SCOPED_TRACE(call);
          ASSERT_EQ(cannotMark, "");
          const std::string cut = KernelStore();
          EXPECT_TRUE(cut == oldImage || cut == image) << "the store holds " << cut.size() << " other bytes";
          ThreeBootsAfterAKill("Kernel update has completed successfully.",
                               c.immutable ? "KERNEL.BIN cannot be deleted: not applied again" : "", [&] {
            const std::string stored = KernelStore();
            EXPECT_TRUE(stored == image) << "the store holds " << stored.size() << " bytes, not the new image";
            EXPECT_TRUE(NandContents() == unit) << "a file of the unit is not as the write leaves it";
          });
        });
    if (!cannotMark.empty()) GTEST_SKIP() << cannotMark;
    if (!run.cannotTrace.empty()) GTEST_SKIP() << run.cannotTrace;
    EXPECT_EQ(run.failure, "");
  }
}

// A kernel image that cannot be deleted, written whole at a boot whose note of the
// write's end failed (an I/O error at the registry's save of it): a kill at any file call
// of the next boot, which finds the image in the writer's store, then three boots. The
// write that completed is never taken for one cut off: no boot writes the image again,
// and each says it is not applied again.
TEST_F(LauncherTest, AKillAtAnyFileCallOfTheBootAfterAWriteWhoseEndWasNotNotedNeverWritesItAgain) {
  std::string image(70000, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 5 + i / 4096);
  test::FileMarks marks;
  std::string cannotMark;
  const std::vector<std::string> boot = {INSTALL_CHILD, m_root.Path().string(), "boot"};
  const auto layOut = [&] {
    marks.ClearAll();
    EmptyFolders({"NAND Flash", "Temp", "Windows", "Board"});
    WriteHost("Board/Kernel.img", "the old kernel");
    WriteNand("Quorlin.exe", "program");
    WriteNand("KERNEL.BIN", image);
    cannotMark = marks.Mark(m_root.Host("NAND Flash/KERNEL.BIN"), FS_IMMUTABLE_FL);
  };
  layOut();
  if (!cannotMark.empty()) GTEST_SKIP() << cannotMark;
  const test::FaultRun count = test::FailFileCalls(boot, {});
  if (count.end == test::ChildEnd::kCannotTrace) GTEST_SKIP() << count.detail;
  // The first write of the registry's save after the store's commit: the note of the end.
  const std::string commit = "rename " + m_root.Host("Board/Kernel.img").string() + std::string(kSaveTemporarySuffix);
  const auto written = std::find(count.targets.begin(), count.targets.end(), commit);
  ASSERT_NE(written, count.targets.end());
  const auto note = std::find_if(written, count.targets.end(), [](const std::string& target) {
    return target.starts_with("write ") && target.find("Registry.dat") != std::string::npos;
  });
  ASSERT_NE(note, count.targets.end());
  const int noteCall = static_cast<int>(note - count.targets.begin()) + 1;
  const test::KillPointRun run = test::RunKillPoints(
      [&](int) {
        layOut();
        const test::FaultRun failed = test::FailFileCalls(boot, {noteCall, EIO, ""});
        EXPECT_EQ(failed.end, test::ChildEnd::kFinished) << failed.detail;
        EXPECT_TRUE(KernelStore() == image) << "the write did not complete";
        return boot;
      },
      [&](int call, test::ChildEnd) {
        SCOPED_TRACE(call);
        ReadTheRegistryAgain();
        ThreeBootsAfterAKill("Kernel update has completed successfully.",
                             "KERNEL.BIN cannot be deleted: not applied again",
                             [&] { EXPECT_TRUE(KernelStore() == image) << "the store holds other bytes"; }, 0);
      });
  if (!run.cannotTrace.empty()) GTEST_SKIP() << run.cannotTrace;
  EXPECT_EQ(run.failure, "");
}

// A kernel image that cannot be deleted is given to the writer only once it is noted as
// being written: where the registry stops taking writes between the boot's plan and the
// write, the image is not written at that boot (nothing would tell its write from one cut
// off, nor keep a later boot from writing it again), nor while the registry stays so;
// once it takes writes again, the image is written at one boot and never again.
TEST_F(LauncherTest, AKernelImageThatCannotBeNotedAsBeingWrittenWaitsAndIsWrittenOnce) {
  const std::string image(70000, 'n'), oldImage(70000, 'o');
  WriteHost("Board/Kernel.img", oldImage);
  WriteNand("Quorlin.exe", "program");
  WriteNand("KERNEL.BIN", image);
  test::FileMarks marks;
  if (const std::string reason = marks.Mark(m_root.Host("NAND Flash/KERNEL.BIN"), FS_IMMUTABLE_FL); !reason.empty())
    GTEST_SKIP() << reason;
  const struct {
    const char* registry;  // "breaks" after the plan, "broken", or "takes writes"
    const char* shown;     // the boot's text: the failure, the notice, or the completion
    bool writes;           // the writer is started at this boot
  } kBoots[] = {
      {"breaks", "Kernel update failed.", false},
      {"broken", "KERNEL.BIN cannot be deleted nor noted: not applied", false},
      {"takes writes", "Kernel update has completed successfully.", true},
      {"takes writes", "KERNEL.BIN cannot be deleted: not applied again", false},
  };
  bool written = false;
  for (const auto& b : kBoots) {
    SCOPED_TRACE(b.shown);
    if (std::string_view(b.registry) == "broken") BreakRegistryWrites();
    else fs::remove_all(m_root.Host("Windows/Registry.dat.quorlin-save.tmp"));
    ReadTheRegistryAgain();
    Start();
    if (std::string_view(b.registry) == "breaks") BreakRegistryWrites();
    if (StartedPrograms().empty() && m_dlg->StatusLine().GetWindowText().empty()) {
      ASSERT_TRUE(RunUntilReboot());
      EXPECT_THAT(Texts(), Contains(b.shown));
    } else {
      ExpectNoticeThenTheProgram(b.shown);
    }
    written = written || b.writes;
    const std::string stored = KernelStore();
    EXPECT_TRUE(stored == (written ? image : oldImage)) << "the store holds " << stored.size() << " bytes";
    EXPECT_EQ(WriterStarted(), b.writes);
    Reboot();
  }
}

// The root on a small file system of its own (a tmpfs), in a mount namespace of the
// test's own thread, while it lives; the threads the test starts see it too.
class SmallMedium {
 public:
  explicit SmallMedium(const fs::path& root) : m_root(root), m_reason(OwnMounts()) {
    if (m_reason.empty() && ::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=1m") != 0)
      m_reason = std::string("no tmpfs mount here: ") + std::strerror(errno);
  }
  ~SmallMedium() {
    if (m_reason.empty()) ::umount2(m_root.c_str(), MNT_DETACH);
  }
  const std::string& Reason() const { return m_reason; }
  // Fills the medium with a file of its own until pages of it are free.
  void LeaveFree(uint64_t pages) {
    struct statvfs vfs{};
    ASSERT_EQ(::statvfs(m_root.c_str(), &vfs), 0);
    ASSERT_GE(uint64_t{vfs.f_bavail}, pages);
    const std::string filler((vfs.f_bavail - pages) * vfs.f_frsize, 'f');
    std::ofstream(m_root / "Filler.bin", std::ios::binary) << filler;
    ASSERT_EQ(::statvfs(m_root.c_str(), &vfs), 0);
    ASSERT_EQ(uint64_t{vfs.f_bavail}, pages);
  }

 private:
  fs::path m_root;
  std::string m_reason;
};

// An update file on a unit whose medium or registry is nearly full: where its try cannot
// be noted it never begins (nothing of it is copied, nothing of the unit changes), and
// the program starts and says why. At every room left, three boots: at most the first
// applies the file, and only once; the later ones start the program; after each, every
// file of the update is new or every one old, and nothing of a try is left.
class NearlyFull : public LauncherTest {
 protected:
  struct Update {
    const char* what;
    const char* file;  // UPDATE.BIN or KERNEL.BIN
    bool immutable;
  };
  static constexpr Update kUpdates[] = {{"a package", "UPDATE.BIN", false},
                                        {"a package that cannot be deleted", "UPDATE.BIN", true},
                                        {"a kernel image that cannot be deleted", "KERNEL.BIN", true}};

  // The unit with the update file waiting; the reason when it cannot be laid out so.
  std::string LayOut(const Update& u, test::FileMarks& marks) {
    marks.ClearAll();
    EmptyFolders({"NAND Flash", "Temp", "Windows", "Board"});
    ReadTheRegistryAgain();
    WriteHost("Board/Kernel.img", m_oldImage);
    WriteNand("Quorlin.exe", "old program");
    WriteNand("CalCh2.txt", "the unit's table");
    WriteNand("QuorlinEnv.dat", "setting");
    WriteNand(u.file, std::string_view(u.file) == "KERNEL.BIN" ? m_image : m_package);
    return u.immutable ? marks.Mark(m_root.Host(std::string("NAND Flash/") + u.file), FS_IMMUTABLE_FL) : "";
  }
  // Pads the registry until its store holds about that many bytes (one more at most).
  void SizeRegistry(uintmax_t bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey("\\Software\\Padding", &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValue(key, "pad", REG_BINARY, "", 0), ERROR_SUCCESS);
    const uintmax_t bare = fs::file_size(m_root.Host("Windows/Registry.dat"));
    const std::string pad((bytes - bare) / 2, 'p');  // two hex digits a byte
    ASSERT_EQ(RegSetValue(key, "pad", REG_BINARY, pad.data(), static_cast<DWORD>(pad.size())), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_LE(bytes - fs::file_size(m_root.Host("Windows/Registry.dat")), 1u);
  }
  // True when every file of the update is the new one; false when every one is the old.
  bool Applied(const Update& u) {
    if (std::string_view(u.file) == "KERNEL.BIN") {
      const std::string stored = KernelStore();
      EXPECT_TRUE(stored == m_image || stored == m_oldImage) << "the store holds " << stored.size() << " other bytes";
      return stored == m_image;
    }
    const bool program = ReadNand("Quorlin.exe") == "new program", table = ReadNand("CalCh2.txt") == "a new table";
    EXPECT_EQ(program, table) << "the package is half applied";
    EXPECT_TRUE(program || ReadNand("Quorlin.exe") == "old program");
    return program && table;
  }
  // fits: the update fits beside its notes, and the first boot applies it.
  void ThreeBoots(const Update& u, bool fits = false) {
    int applying = 0;
    for (int boot = 0; boot < 3; ++boot) {
      SCOPED_TRACE(boot);
      const bool waiting = NandHas(u.file) && !Applied(u);
      std::string said;
      if (BootOnce(&said)) {
        EXPECT_EQ(boot, 0) << "a boot after the first applies the update again";
        ++applying;
      } else {
        EXPECT_TRUE(!waiting || !said.empty()) << "the update file waits, and the start does not say why";
      }
      Applied(u);
      EXPECT_FALSE(NandHas("QuorlinCab.CAB"));
      EXPECT_THAT(LeftOfATry(), ElementsAre());
      Reboot();
    }
    EXPECT_LE(applying, 1);
    if (fits) {
      EXPECT_TRUE(Applied(u)) << "the update fits, and it was not applied";
    }
  }

  std::string m_package = MakeCabinet({{"Quorlin.exe", "new program"}, {"CalCh2.txt", "a new table"}});
  std::string m_image = std::string(70000, 'n'), m_oldImage = std::string(70000, 'o');
};

// The registry 0 to 600 bytes below its limit, at every 10 bytes: the ends and the band
// where a note of a plan fits and a longer one would not always, the others as a seed
// draws (QUORLIN_SWEEP_SEED, else a fixed one), or every one where QUORLIN_SWEEP_FULL=1.
std::vector<uintmax_t> RegistryGaps() {
  std::vector<uintmax_t> gaps = {0, 200, 250, 300, 600}, others;
  for (uintmax_t gap = 10; gap < 600; gap += 10)
    if (std::find(gaps.begin(), gaps.end(), gap) == gaps.end()) others.push_back(gap);
  const char* full = std::getenv("QUORLIN_SWEEP_FULL");
  const char* seed = std::getenv("QUORLIN_SWEEP_SEED");
  std::mt19937_64 draw(seed && *seed ? std::stoull(seed) : 110);
  for (int i = 0; !others.empty() && (i < 6 || (full && std::string_view(full) == "1")); ++i) {
    const size_t pick = draw() % others.size();
    gaps.push_back(others[pick]);
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(pick));
  }
  return gaps;
}

TEST_F(NearlyFull, TheRegistry) {
  for (const Update& u : kUpdates) {
    SCOPED_TRACE(u.what);
    for (const uintmax_t gap : RegistryGaps()) {
      SCOPED_TRACE(gap);
      test::FileMarks marks;
      if (const std::string reason = LayOut(u, marks); !reason.empty()) GTEST_SKIP() << reason;
      SizeRegistry(kMaxRegistryBytes - gap);
      ReadTheRegistryAgain();
      ThreeBoots(u);
      if (HasFatalFailure()) return;
    }
  }
}

// The root on a small file system with 0 to 8 pages free, a package waiting (a kernel
// image is not copied; the writer's store is not on the unit's medium), beside a registry
// of three pages, as a unit's is once the program has run. From four pages on (the
// package's copy takes one, a save of the registry three) the package fits and is applied
// at the first boot: no more room is asked than its try takes.
TEST_F(NearlyFull, TheMedium) {
  SmallMedium medium(m_root.Path());
  if (!medium.Reason().empty()) GTEST_SKIP() << medium.Reason();
  for (const Update& u : {kUpdates[0], kUpdates[1]}) {
    SCOPED_TRACE(u.what);
    for (uint64_t pages = 0; pages <= 8; ++pages) {
      SCOPED_TRACE(pages);
      test::FileMarks marks;
      fs::remove(m_root.Path() / "Filler.bin");
      if (const std::string reason = LayOut(u, marks); !reason.empty()) GTEST_SKIP() << reason;
      SizeRegistry(10000);
      ReadTheRegistryAgain();
      medium.LeaveFree(pages);
      ThreeBoots(u, pages >= 4);
      if (HasFatalFailure()) return;
    }
  }
}

// The start deletes the launcher's backup only beside a whole program of its own: a
// plain file, not empty, that is not the backup under another name (whatever its bytes:
// every writer of the name commits a whole file, so a shorter one, even the backup's first
// bytes, is one an install put in place). Anything else under the program's name gives way to the backup, as a missing program
// does; what cannot give way (a folder with files in it) keeps the backup beside it.
TEST_F(LauncherTest, TheStartDeletesTheLauncherBackupOnlyBesideAWholeProgramOfItsOwn) {
  const std::string program(10000, 'l');
  const fs::path exe = m_root.Host("NAND Flash/brisvane.exe");
  const struct {
    const char* what;
    std::function<void()> lay;
    std::string expected;  // the program's bytes afterwards
    bool backupKept;
  } kCases[] = {
      {"missing", [] {}, program, false},
      {"an empty folder", [&] { fs::create_directory(exe); }, program, false},
      {"a folder with a file", [&] { WriteNand("brisvane.exe/user.txt", "user's"); }, "", true},
      {"an empty file", [&] { WriteNand("brisvane.exe", ""); }, program, false},
      {"the backup's start (a program an install put there)", [&] { WriteNand("brisvane.exe", program.substr(0, 4096)); },
       program.substr(0, 4096), false},
      {"a shorter program of its own", [&] { WriteNand("brisvane.exe", "a new launcher"); }, "a new launcher", false},
      {"a link to the backup", [&] { fs::create_symlink("brisvane.bak", exe); }, program, false},
      {"a second name of the backup", [&] { fs::create_hard_link(m_root.Host("NAND Flash/brisvane.bak"), exe); },
       program, false},
      {"a whole program", [&] { WriteNand("brisvane.exe", std::string(10000, 'n')); }, std::string(10000, 'n'), false},
      {"a longer program", [&] { WriteNand("brisvane.exe", program + "more"); }, program + "more", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_root.Host("NAND Flash"));
    WriteNand("brisvane.bak", program);
    c.lay();
    Start();
    ASSERT_EQ(StartedPrograms().size(), 1u);
    EXPECT_EQ(StartedPrograms()[0].path, "\\NAND Flash\\Quorlin.exe");
    if (c.backupKept) {
      EXPECT_TRUE(ReadNand("brisvane.bak") == program);
      EXPECT_EQ(ReadNand("brisvane.exe/user.txt"), "user's");
    } else {
      const bool plain = fs::is_regular_file(fs::symlink_status(exe));
      EXPECT_TRUE(plain) << "the program is no plain file";
      if (plain) {
        EXPECT_EQ(fs::hard_link_count(exe), 1u);
        EXPECT_TRUE(ReadNand("brisvane.exe") == c.expected) << ReadNand("brisvane.exe").size() << " bytes";
      }
      EXPECT_FALSE(fs::exists(fs::symlink_status(m_root.Host("NAND Flash/brisvane.bak"))));
    }
    TearDown();
    SetUp();
  }
}

// A package may bring a launcher's program shorter than the running one: the backup of
// the old one goes once the install is done, and the next start keeps the new program.
// That holds for one that is the old launcher's first bytes too: what stands under the
// program's name is decided by what the install committed, not by its bytes.
TEST_F(LauncherTest, APackageMayReplaceTheLauncherWithAShorterProgram) {
  const std::string old(10000, 'o');
  for (const std::string& shorter : {std::string("a new launcher"), old.substr(0, 4096)}) {
    SCOPED_TRACE(shorter.size());
    WriteNand("brisvane.exe", old);
    WriteNand("UPDATE.BIN", MakeCabinet({{"brisvane.exe", shorter}}));
    Start();
    ASSERT_TRUE(RunUntilReboot());
    EXPECT_THAT(Texts(), Contains("Firmware update has completed successfully."));
    EXPECT_TRUE(ReadNand("brisvane.exe") == shorter);
    Reboot();
    Start();
    ExpectTheProgramStarted();
    EXPECT_TRUE(ReadNand("brisvane.exe") == shorter) << ReadNand("brisvane.exe").size() << " bytes";
    EXPECT_FALSE(NandHas("brisvane.bak"));
    Reboot();
  }
}

// A package that cannot install, whatever the reason (the package's or the unit's), is
// deleted with its copy after "firmware update failed." was shown for 10 s: a package
// kept would be tried at every boot and the program would never start again. The next
// boot, and the one after, start the program with the unit's files as they were.
TEST_F(LauncherTest, APackageThatCannotInstallIsDeletedAndTheNextBootStartsTheProgram) {
  std::string flipped = MakeCabinet({{"Quorlin.exe", std::string(5000, 'n')}});
  flipped[47] ^= 0x01;  // the top byte of the entry's length
  const struct {
    const char* why;
    std::string package;
    std::function<void()> cause;
  } kCases[] = {
      {"no room", MakeCabinet({{"Quorlin.exe", std::string(5000, 'n')}}), [] { SetFreeDiskSpaceLimit(4000); }},
      {"staging failed", MakeCabinet({{"Quorlin.exe", "new program"}}),
       [&] {
         fs::remove_all(m_root.Host("Temp"));
         std::ofstream(m_root.Host("Temp")) << "a file where the folder belongs";
       }},
      {"an entry named like a folder of the unit (Font)", MakeCabinet({{"Quorlin.exe", "new"}, {"Font", "a file"}}),
       [&] { WriteNand("Font/English.dll", "strings"); }},
      {"an entry named like a folder of the unit (Help)", MakeCabinet({{"Quorlin.exe", "new"}, {"Help", "a file"}}),
       [&] { WriteNand("Help/English/page.bmp", "picture"); }},
      {"a bit flipped in an entry's length", flipped, [] { SetFreeDiskSpaceLimit(1000000); }},
      {"installer not started", MakeCabinet({{"Quorlin.exe", "new program"}}),
       [] { UnregisterProgram(kPackageInstallerPath); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    m_log.Clear();
    fs::remove_all(m_root.Host("NAND Flash"));
    fs::create_directories(m_root.Host("NAND Flash/SETUP"));
    WriteNand("brisvane.exe", "launcher");
    WriteNand("Quorlin.exe", "old program");
    WriteNand("CalCh2.txt", "the unit's table");
    c.cause();
    const std::map<std::string, std::string> before = NandContents();
    WriteNand("UPDATE.BIN", c.package);
    Start();
    ASSERT_TRUE(RunUntilReboot());
    EXPECT_GE(ShownBeforeReboot("firmware update failed."), 9800u);
    EXPECT_FALSE(NandHas("UPDATE.BIN"));
    EXPECT_FALSE(NandHas("QuorlinCab.CAB"));
    for (int boot = 0; boot < 2; ++boot) {  // the next boot, and the one after
      TearDown();
      m_shown.clear();
      SetFreeDiskSpaceLimit(std::nullopt);
      SetUp();
      Start();
      ASSERT_EQ(StartedPrograms().size(), 1u);
      EXPECT_EQ(StartedPrograms()[0].path, "\\NAND Flash\\Quorlin.exe");
      EXPECT_EQ(NandContents(), before);
    }
    TearDown();
    if (fs::is_regular_file(m_root.Host("Temp"))) fs::remove(m_root.Host("Temp"));
    m_shown.clear();
    SetUp();
  }
}

// A package copied from a read-only file keeps the mark: the launcher clears it before
// it deletes the package (and its copy), whether the install succeeded or failed, so the
// next boot starts the program instead of applying the package again.
TEST_F(LauncherTest, AReadOnlyPackageIsDeletedWhetherItInstalledOrFailed) {
  const struct {
    const char* what;
    std::string package;
    const char* shown;
    const char* program;  // Quorlin.exe afterwards
  } kCases[] = {
      {"installs", MakeCabinet({{"Quorlin.exe", "new program"}}), "Firmware update has completed successfully.",
       "new program"},
      {"fails", MakeCabinet({{"Quorlin.exe", "new program"}, {"Help", "a file"}}), "firmware update failed.",
       "old program"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteNand("Quorlin.exe", "old program");
    WriteNand("Help/English/page.bmp", "picture");
    WriteNand("UPDATE.BIN", c.package);
    ASSERT_EQ(SetFileAttributes(launcher::kUpdatePackage, FILE_ATTRIBUTE_READONLY), FileResult::Ok);
    Start();
    ASSERT_TRUE(RunUntilReboot());
    EXPECT_THAT(Texts(), Contains(c.shown));
    EXPECT_FALSE(NandHas("UPDATE.BIN"));
    EXPECT_FALSE(NandHas("QuorlinCab.CAB"));
    EXPECT_EQ(ReadNand("Quorlin.exe"), c.program);
    Reboot();
    Start();
    ExpectTheProgramStarted();
    Reboot();
  }
}

// An update file that cannot be deleted after it was applied or failed (here a folder
// under its name, which can never be copied, written or deleted) is never applied twice
// in a row: every later boot says so on the status line for 5 s and starts the program,
// until the file goes; a kernel image kept by the writer's absence is not such a file.
TEST_F(LauncherTest, AnUpdateFileThatCannotBeDeletedIsNotAppliedAgain) {
  const struct {
    const char* name;
    const char* shown;
    const char* notice;
  } kCases[] = {
      {"UPDATE.BIN", "firmware update failed.", "UPDATE.BIN cannot be deleted: not applied again"},
      {"KERNEL.BIN", "Kernel update failed.", "KERNEL.BIN cannot be deleted: not applied again"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteNand(std::string(c.name) + "/user.txt", "a folder with a file in it");
    Start();
    ASSERT_TRUE(RunUntilReboot());
    EXPECT_THAT(Texts(), Contains(c.shown));
    EXPECT_TRUE(m_log.Contains(std::string("\\NAND Flash\\") + c.name +
                               " cannot be deleted: it is not applied again while it stays"))
        << m_log.Text();
    for (int boot = 0; boot < 2; ++boot) {  // the next boot, and the one after
      Reboot();
      Start();
      ExpectNoticeThenTheProgram(c.notice);
      EXPECT_EQ(RebootRequestCount(), 0);
    }
    // Once it is gone, nothing is said, and a file that comes later under the name is
    // applied.
    TearDown();
    fs::remove_all(m_root.Host(std::string("NAND Flash/") + c.name));
    SetUp();
    Start();
    ExpectTheProgramStarted();
    EXPECT_EQ(m_dlg->StatusLine().GetWindowText(), "");
    Reboot();
    WriteNand(c.name, "k");
    const launcher::UpdatePlan plan = launcher::PlanUpdates();
    EXPECT_EQ(std::string(c.name) == "UPDATE.BIN" ? plan.firmware : plan.kernel, launcher::UpdateFileUse::kApply);
    fs::remove(m_root.Host(std::string("NAND Flash/") + c.name));
  }
}

// An update file that can be neither deleted nor noted as applied (the registry takes
// no more writes) is never applied: it could not be kept from being applied again, and
// the unit would reboot for ever. Every boot says so for 5 s and starts the program;
// the unit's files, the update file among them, stay byte for byte.
TEST_F(LauncherTest, AnUpdateFileThatCanBeNeitherDeletedNorNotedIsNeverApplied) {
  const std::string package = MakeCabinet({{"Quorlin.exe", "new program"}});
  const struct {
    const char* name;
    std::string bytes;
    bool immutable;  // else a folder with a file stands under the name
  } kCases[] = {
      {"UPDATE.BIN", package, true},
      {"KERNEL.BIN", std::string(4096, 'k'), true},
      {"UPDATE.BIN", "", false},
      {"KERNEL.BIN", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + (c.immutable ? " immutable" : " a folder"));
    fs::remove_all(m_root.Host("NAND Flash"));
    fs::remove_all(m_root.Host("Windows"));
    fs::create_directories(m_root.Host("NAND Flash/SETUP"));
    WriteNand("Quorlin.exe", "old program");
    WriteNand("QuorlinEnv.dat", "setting");
    test::FileMarks marks;
    if (c.immutable) {
      WriteNand(c.name, c.bytes);
      if (const std::string reason = marks.Mark(m_root.Host(std::string("NAND Flash/") + c.name), FS_IMMUTABLE_FL); !reason.empty())
        GTEST_SKIP() << reason;
    } else {
      WriteNand(std::string(c.name) + "/user.txt", "a folder with a file in it");
    }
    BreakRegistryWrites();
    ExpectBootsThatApplyNothing({std::string(c.name) + " cannot be deleted nor noted: not applied"});
  }
}

// A package that is a mount point can be neither deleted nor renamed, whatever a look at
// its folder and its marks would say: beside a registry that takes no writes it is never
// applied, and every boot says so.
TEST_F(LauncherTest, APackageThatIsAMountPointBesideARegistryThatTakesNoWritesIsNeverApplied) {
  WriteNand("Quorlin.exe", "old program");
  WriteNand("QuorlinEnv.dat", "setting");
  WriteNand("UPDATE.BIN", "");
  WriteHost("package.cab", MakeCabinet({{"Quorlin.exe", "new program"}}));
  const BoundFile bound(m_root.Host("package.cab"), m_root.Host("NAND Flash/UPDATE.BIN"));
  if (!bound.Reason().empty()) GTEST_SKIP() << bound.Reason();
  BreakRegistryWrites();
  ExpectBootsThatApplyNothing({"UPDATE.BIN cannot be deleted nor noted: not applied"});
}

// An update file under two spellings but for case (a host's folder allows it) is neither
// applied nor deleted: which of them is meant cannot be told. Every boot says so and
// starts the program, every file staying; once one of them goes, the other is applied.
TEST_F(LauncherTest, AnUpdateFileUnderTwoSpellingsIsNeitherAppliedNorDeleted) {
  const struct {
    const char* name;
    const char* twin;
    std::string bytes;
    const char* done;
  } kCases[] = {
      {"UPDATE.BIN", "update.bin", MakeCabinet({{"Quorlin.exe", "new program"}}),
       "Firmware update has completed successfully."},
      {"KERNEL.BIN", "Kernel.bin", std::string(4096, 'k'), "Kernel update has completed successfully."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_root.Host("NAND Flash"));
    fs::create_directories(m_root.Host("NAND Flash/SETUP"));
    WriteNand("Quorlin.exe", "old program");
    WriteNand("QuorlinEnv.dat", "setting");
    WriteNand(c.name, c.bytes);
    WriteNand(c.twin, c.bytes + "twin");
    ExpectBootsThatApplyNothing({std::string(c.name) + " is there in more than one spelling: not applied"});
    fs::remove(m_root.Host(std::string("NAND Flash/") + c.twin));
    Start();
    ASSERT_TRUE(RunUntilReboot());
    EXPECT_THAT(Texts(), Contains(c.done));
    EXPECT_FALSE(NandHas(c.name));
    Reboot();
  }
}

// A package is read twice for its try: for its digest, which the plan's note names it by
// before its copy begins, and as it is copied for the installer (the copy must hold the
// noted bytes); a spent one that cannot be deleted is known at the boots after by its
// status, without a read, and read again only where its status changed (a mark set again).
TEST_F(LauncherTest, APackageIsReadTwiceForItsTryAndASpentOneIsKnownWithoutARead) {
  WriteNand("Quorlin.exe", "old program");
  WriteNand("UPDATE.BIN", MakeCabinet({{"Quorlin.exe", std::string(100000, 'n')}}));
  test::FileMarks marks;
  const fs::path package = m_root.Host("NAND Flash/UPDATE.BIN");
  if (const std::string reason = marks.Mark(package, FS_IMMUTABLE_FL); !reason.empty()) GTEST_SKIP() << reason;
  {
    ReadPasses reads(m_root.Host("NAND Flash"));
    if (!reads.Reason().empty()) GTEST_SKIP() << reads.Reason();
    Start();
    ASSERT_TRUE(RunUntilReboot());
    EXPECT_THAT(Texts(), Contains("Firmware update has completed successfully."));
    EXPECT_EQ(reads.Of("UPDATE.BIN"), 2);
  }
  const struct {
    const char* what;
    bool markAgain;
    int reads;
  } kBoots[] = {{"the next boot", false, 0}, {"its mark set again", true, 1}, {"the boot after", false, 0}};
  for (const auto& b : kBoots) {
    SCOPED_TRACE(b.what);
    Reboot();
    if (b.markAgain) {
      marks.ClearAll();
      ASSERT_EQ(marks.Mark(package, FS_IMMUTABLE_FL), "");
    }
    ReadPasses reads(m_root.Host("NAND Flash"));
    Start();
    ExpectNoticeThenTheProgram("UPDATE.BIN cannot be deleted: not applied again");
    EXPECT_EQ(reads.Of("UPDATE.BIN"), b.reads);
  }
}

// A registry that takes no writes keeps no file from its try when the file can be
// deleted: a package installs and goes, and a kernel image the writer cannot take goes
// after its try (it cannot be noted as held, and kept it would be tried at every boot).
// The next boot starts the program.
TEST_F(LauncherTest, WithoutRegistryWritesAnUpdateFileThatCanBeDeletedIsTriedOnce) {
  const struct {
    const char* name;
    std::string bytes;
    const char* writer;
    const char* shown;
  } kCases[] = {
      {"UPDATE.BIN", MakeCabinet({{"Quorlin.exe", "new program"}}), "present",
       "Firmware update has completed successfully."},
      {"KERNEL.BIN", std::string(4096, 'k'), "absent", "Kernel update failed."},
      {"KERNEL.BIN", std::string(4096, 'k'), "stall", "Kernel update failed."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.writer);
    fs::remove_all(m_root.Host("Windows"));
    BreakRegistryWrites();
    WriteNand(c.name, c.bytes);
    Start(c.writer);
    ASSERT_TRUE(RunUntilReboot());
    EXPECT_THAT(Texts(), Contains(c.shown));
    EXPECT_FALSE(NandHas(c.name));
    Reboot();
    Start(c.writer);
    ExpectTheProgramStarted();
    EXPECT_EQ(RebootRequestCount(), 0);
    Reboot();
  }
}

// On a device root mounted read-only nothing can be deleted or noted: a waiting package
// and kernel image are each said for 5 s, then the program starts, at every boot, and
// no file changes.
TEST_F(LauncherTest, OnAReadOnlyDeviceRootTheUpdateFilesAreSaidAndTheProgramStarts) {
  WriteNand("Quorlin.exe", "old program");
  WriteNand("QuorlinEnv.dat", "setting");
  WriteNand("UPDATE.BIN", MakeCabinet({{"Quorlin.exe", "new program"}}));
  WriteNand("KERNEL.BIN", std::string(4096, 'k'));
  const ReadOnlyRoot readOnly(m_root.Path());
  if (!readOnly.Reason().empty()) GTEST_SKIP() << readOnly.Reason();
  ExpectBootsThatApplyNothing({"KERNEL.BIN cannot be deleted nor noted: not applied",
                               "UPDATE.BIN cannot be deleted nor noted: not applied"});
}

// The note comes before the apply, and a try cut off is taken up again: were the unit
// cut off while an update file that cannot be deleted is being installed, its next boot
// would apply it again; once its try ended, no boot applies it again.
TEST_F(LauncherTest, AnUpdateFileThatCannotBeDeletedIsNotedBeforeItIsApplied) {
  WriteNand("Quorlin.exe", "old program");
  WriteNand("UPDATE.BIN", MakeCabinet({{"Quorlin.exe", "new program"}}));
  test::FileMarks marks;
  if (const std::string reason = marks.Mark(m_root.Host("NAND Flash/UPDATE.BIN"), FS_IMMUTABLE_FL); !reason.empty())
    GTEST_SKIP() << reason;
  std::optional<launcher::UpdateFileUse> atTheCut;
  RegisterProgram(kPackageInstallerPath, [&](const std::string& commandLine) -> DWORD {
    atTheCut = launcher::PlanUpdates().firmware;  // what a boot would do, were the unit cut off now
    return RunPackageInstaller(commandLine);
  });
  Start();
  ASSERT_TRUE(RunUntilReboot());
  ASSERT_TRUE(atTheCut.has_value()) << "the installer never ran";
  EXPECT_EQ(*atTheCut, launcher::UpdateFileUse::kApply);
  EXPECT_EQ(ReadNand("Quorlin.exe"), "new program");
  Reboot();
  Start();
  ExpectNoticeThenTheProgram("UPDATE.BIN cannot be deleted: not applied again");
}

// A kernel image held at the boot before waits for the next boot even when a package
// waits too: the update thread applies the package alone, without a kernel part.
TEST_F(LauncherTest, AHeldKernelImageIsNotTriedWhenAPackageWaits) {
  const std::string image(300 * 1024, 'k');
  WriteNand("KERNEL.BIN", image);
  WriteNand("Quorlin.exe", "old program");
  Start("stall");
  ASSERT_TRUE(RunUntilReboot());
  EXPECT_THAT(Texts(), Contains("Kernel update failed."));
  Reboot();
  WriteNand("UPDATE.BIN", MakeCabinet({{"Quorlin.exe", "new program"}}));
  Start("stall");
  EXPECT_EQ(m_dlg->StatusLine().GetWindowText(), "KERNEL.BIN kept: tried again at the next start");
  ASSERT_TRUE(RunUntilReboot());
  EXPECT_THAT(Texts(), Contains("Firmware update has completed successfully."));
  for (const std::string& text : Texts()) EXPECT_EQ(text.find("ernel update"), std::string::npos) << text;
  EXPECT_FALSE(WriterStarted());
  EXPECT_EQ(ReadNand("Quorlin.exe"), "new program");
  EXPECT_TRUE(ReadNand("KERNEL.BIN") == image);
  // The boot after that tries the image again.
  Reboot();
  Start("stall");
  ASSERT_TRUE(RunUntilReboot());
  EXPECT_THAT(Texts(), Contains("Kernel update failed."));
  EXPECT_TRUE(WriterStarted());
}

// A package that stayed after its try is known by its bytes too: another package
// written into the same file at the same size and time is applied. One that can be
// deleted again goes without a second try, and nothing is said of it.
TEST_F(LauncherTest, ASpentPackageIsKnownByItsBytesAndGoesOnceItCanBeDeleted) {
  const std::string first = MakeCabinet({{"Quorlin.exe", "first program"}});
  const std::string second = MakeCabinet({{"Quorlin.exe", "other program"}});
  ASSERT_EQ(first.size(), second.size());
  const struct {
    const char* what;
    const std::string* replacement;  // written into the spent file, or null
    const char* program;             // Quorlin.exe after the next boot
  } kCases[] = {
      {"the same package", nullptr, "old program"},
      {"another package of the same size and time", &second, "other program"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_root.Host("NAND Flash"));
    WriteNand("Quorlin.exe", "old program");
    WriteNand("UPDATE.BIN", first);
    test::FileMarks marks;
    // A NAND Flash folder that takes no new names: the package cannot even be copied,
    // fails, and stays.
    if (const std::string reason = marks.Mark(m_root.Host("NAND Flash"), FS_IMMUTABLE_FL); !reason.empty()) GTEST_SKIP() << reason;
    Start();
    ASSERT_TRUE(RunUntilReboot());
    EXPECT_THAT(Texts(), Contains("firmware update failed."));
    ASSERT_TRUE(NandHas("UPDATE.BIN"));
    Reboot();
    if (c.replacement) {  // in place: the same file, size and time of its last change
      const fs::path package = m_root.Host("NAND Flash/UPDATE.BIN");
      struct stat st{};
      ASSERT_EQ(::stat(package.c_str(), &st), 0);
      std::fstream(package, std::ios::in | std::ios::out | std::ios::binary) << *c.replacement;
      const struct timespec times[2] = {st.st_atim, st.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, package.c_str(), times, 0), 0);
    }
    marks.ClearAll();
    Start();
    if (c.replacement) {
      ASSERT_TRUE(RunUntilReboot());
      EXPECT_THAT(Texts(), Contains("Firmware update has completed successfully."));
    } else {
      ExpectTheProgramStarted();
      EXPECT_EQ(m_dlg->StatusLine().GetWindowText(), "");
      EXPECT_EQ(RebootRequestCount(), 0);
    }
    EXPECT_EQ(ReadNand("Quorlin.exe"), c.program);
    EXPECT_FALSE(NandHas("UPDATE.BIN"));
    Reboot();
  }
}

// An image the writer refuses (empty, from a package or left in NAND flash) can never
// be written: it goes after "Kernel update failed." was shown for 5 s, the reason is on
// the debug output, and the next boot starts the program.
TEST_F(LauncherTest, AKernelImageTheWriterRefusesIsDeletedAndTheNextBootStartsTheProgram) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "writable");
    WriteNand("KERNEL.BIN", "");
    if (readOnly) {
      ASSERT_EQ(SetFileAttributes(launcher::kKernelImage, FILE_ATTRIBUTE_READONLY), FileResult::Ok);
    }
    Start();
    ASSERT_TRUE(RunUntilReboot());
    EXPECT_GE(ShownBeforeReboot("Kernel update failed."), 4800u);
    // Refused at once: no wait for a progress that never comes.
    EXPECT_LT(m_rebootMs - m_shown.front().atMs, 10000u);
    EXPECT_FALSE(NandHas("KERNEL.BIN"));
    EXPECT_TRUE(m_log.Contains("M2K0: image \\NAND Flash\\KERNEL.BIN cannot be written: it is empty")) << m_log.Text();
    EXPECT_TRUE(m_log.Contains("Kernel image refused")) << m_log.Text();
    Reboot();
    Start();
    ExpectTheProgramStarted();
    Reboot();
  }
}

TEST_F(LauncherTest, KernelImageIsWrittenThroughTheWriterAndThenDeleted) {
  std::string image(200 * 1024 + 7, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + i / 511);
  WriteNand("KERNEL.BIN", image);
  WriteNand("QuorlinEnv.dat", "setting");
  Start();
  ASSERT_TRUE(RunUntilReboot());
  m_writer->Join();

  std::string stored;
  ASSERT_EQ(ReadFileBytes(board::KernelWriter::kStorePath, stored), FileResult::Ok);
  EXPECT_TRUE(stored == image);
  const auto requests = m_writer->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].code, launcher::IOCTL_NKUPDATE_SETFILE);
  EXPECT_EQ(std::string(requests[0].input.begin(), requests[0].input.end()), "\\NAND Flash\\KERNEL.BIN");
  EXPECT_EQ(requests[0].inSize, 22u);
  EXPECT_EQ(requests[1].code, launcher::IOCTL_NKUPDATE_START);
  EXPECT_EQ(requests[1].inSize, 0u);

  const std::regex progress(R"(Updating kernel\.\.\.\((\d+)%\) Do not turn off during the update\.)");
  int progressTexts = 0;
  for (const std::string& text : Texts()) progressTexts += std::regex_match(text, progress) ? 1 : 0;
  EXPECT_GE(progressTexts, 1);
  EXPECT_EQ(launcher::g_nKernelPercent, 100u);
  EXPECT_TRUE(m_log.Contains("NKUPDATE:  401 / 401 , 100%\r\n\r\n"));
  EXPECT_GE(ShownBeforeReboot("Kernel update has completed successfully."), 1800u);
  EXPECT_FALSE(NandHas("KERNEL.BIN"));
  EXPECT_TRUE(NandHas("QuorlinEnv.dat"));
  EXPECT_TRUE(StartedPrograms().empty());
  EXPECT_EQ(RebootRequestCount(), 1);
}

TEST_F(LauncherTest, KernelImageStaysWhenTheWriterIsAbsentOrStalls) {
  const struct {
    const char* writer;
    uint64_t failedShownMs;
  } kCases[] = {{"absent", 4800}, {"stall", 4800}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.writer);
    WriteNand("KERNEL.BIN", std::string(300 * 1024, 'k'));
    Start(c.writer);
    ASSERT_TRUE(RunUntilReboot());
    EXPECT_GE(ShownBeforeReboot("Kernel update failed."), c.failedShownMs);
    EXPECT_TRUE(NandHas("KERNEL.BIN"));
    EXPECT_EQ(RebootRequestCount(), 1);
    // Kept, but not tried at two boots in a row: the next boot says so and starts the
    // program (a writer that never comes back does not keep the unit rebooting); the
    // boot after that tries the image again.
    for (int round = 0; round < 2; ++round) {
      Reboot();
      Start(c.writer);
      ExpectNoticeThenTheProgram("KERNEL.BIN kept: tried again at the next start");
      EXPECT_EQ(RebootRequestCount(), 0);
      EXPECT_TRUE(NandHas("KERNEL.BIN"));
      Reboot();
      Start(c.writer);
      ASSERT_TRUE(RunUntilReboot());
      EXPECT_THAT(Texts(), Contains("Kernel update failed."));
      EXPECT_TRUE(StartedPrograms().empty());
    }
    // Another image in its place is tried at once.
    Reboot();
    WriteNand("KERNEL.BIN", std::string(300 * 1024, 'n'));
    Start(c.writer);
    ASSERT_TRUE(RunUntilReboot());
    EXPECT_TRUE(StartedPrograms().empty());
    Reboot();
    fs::remove(m_root.Host("NAND Flash/KERNEL.BIN"));
  }
}

TEST_F(LauncherTest, KernelImageFirstThenPackageThenOneReboot) {
  WriteNand("KERNEL.BIN", std::string(1000, 'k'));
  // Spelled as the remote firmware transfer writes it.
  WriteNand("UPDATE.bin", MakeCabinet({{"Quorlin.exe", "new program"}}));
  Start();
  ASSERT_TRUE(RunUntilReboot());
  const uint64_t kernelDone = ShownBeforeReboot("Kernel update has completed successfully.");
  const uint64_t firmwareDone = ShownBeforeReboot("Firmware update has completed successfully.");
  EXPECT_GT(kernelDone, firmwareDone);
  EXPECT_FALSE(NandHas("KERNEL.BIN"));
  EXPECT_FALSE(NandHas("UPDATE.bin"));
  EXPECT_EQ(ReadNand("Quorlin.exe"), "new program");
  EXPECT_EQ(RebootRequestCount(), 1);
}

TEST_F(LauncherTest, ProgressMessagesGiveThePercentage) {
  WriteNand("KERNEL.BIN", "k");
  Start();  // the update thread starts only after 500 ms: the handler is alone here
  const struct {
    WPARAM total;
    LPARAM done;
    uint32_t percent;
  } kCases[] = {{1000, 250, 25}, {3, 1, 33}, {400, 400, 100}, {0, 0, 0}, {0, 5, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.total);
    EXPECT_EQ(m_dlg->SendMessage(launcher::WM_KERNEL_UPDATE_PROGRESS, c.total, c.done), 0);
    EXPECT_EQ(launcher::g_nKernelPercent, c.percent);
    EXPECT_EQ(launcher::g_nKernelTotal, c.total);
    EXPECT_EQ(launcher::g_nKernelDone, static_cast<uint32_t>(c.done));
    EXPECT_EQ(launcher::GetUpdateStatus(),
              Format("Updating kernel...(%u%%) Do not turn off during the update.", c.percent));
  }
  // The status line follows at the next refresh (every fourth animation tick).
  for (int tick = 0; tick < 4; ++tick) {
    m_clock.Advance(CLauncherDlg::kAnimationMs);
    WindowSystem::PumpPending();
  }
  EXPECT_EQ(m_dlg->StatusLine().GetWindowText(), "Updating kernel...(0%) Do not turn off during the update.");
  EXPECT_EQ(m_dlg->ProgressPicture().GetBitmap(), m_dlg->Frame((m_dlg->FrameCounter() - 1) % 10));
}

}  // namespace
