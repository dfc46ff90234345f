// The launcher and the installer with their file calls failing, as on a medium that is
// full, read-only or failing: each file call of a boot that applies an update (an open
// that creates or writes, a write, a sync, a rename, an unlink, a new folder, a change of
// mode) fails in turn with ENOSPC, EIO and EROFS; then three boots with that call failing
// again wherever it comes (the same kind of call on the same file) and three with the
// fault gone. Also a registry short of its limit by 0 to 600 bytes, and the root on a
// small file system with 0 to 8 pages free, each for three boots, then three boots with
// room again. Every boot is a process of its own (launcher_install_child, as the board
// starts the launcher); the test reads the unit's files itself. After every boot:
// - every update is wholly applied or wholly not (each of its files holds the new bytes,
//   or each the old ones), and once applied it stays so;
// - of any three boots in a row one starts the program (a failure never loops the boot);
// - an update applied is applied at one boot only, and none is tried after its try ended;
// - an update not applied was said on the screen;
// - once the fault is gone, a boot that starts the program leaves nothing of a try (the
//   package's copy, the launcher's backup, a staging folder, a save's temporary, a note
//   of a file that is gone).
// For a kernel image that cannot be deleted, also each call after its write completed (the
// commit of the writer's store) failing once, and a root whose last free pages the write
// takes: a write that completed is never done again, and an applied update is never said
// not applied.
// The space of cases is large: CI runs a sample drawn from a fixed seed (the first and
// the last call of each update and error, the fullest and the emptiest medium, always);
// QUORLIN_SWEEP_FULL=1 runs every case, and QUORLIN_SWEEP_SEED=N draws another sample.
// Where the machine cannot trace the child, mark a file immutable or mount a small file
// system, the case skips with why.
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "launcher/Launcher.h"
#include "launcher/tests/CabinetMaker.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/testing/KillPoints.h"
#include "platform/testing/TestSupport.h"

using namespace platform;
using launcher::test::MakeCabinet;
namespace fs = std::filesystem;

namespace {

// An update as the unit holds it: the files it replaces (host paths below the root) with
// their old and new bytes, and the update file's name in NAND Flash.
struct Update {
  const char* what;
  const char* file;       // "UPDATE.BIN" or "KERNEL.BIN"
  bool immutable;         // the update file cannot be deleted
  std::map<std::string, std::pair<std::string, std::string>> replaced;  // old, new
};

std::string Table(int base) {
  std::string table;
  for (int i = 0; i < 300; ++i) table += Format("%d,%d\r\n", i, base + i);
  return table;
}

std::vector<Update> Updates() {
  // A package of less than a page: its copy takes one page of the medium.
  const std::string oldStrings(1500, 'o'), newStrings(1500, 'n');
  const std::map<std::string, std::pair<std::string, std::string>> program = {
      {"NAND Flash/Quorlin.exe", {"old program", "new program"}},
      {"NAND Flash/Font/English.dll", {oldStrings, newStrings}}};
  std::string image(70000, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + i / 4096);
  return {
      {"a package", "UPDATE.BIN", false, program},
      {"a package that cannot be deleted", "UPDATE.BIN", true, program},
      {"a package that replaces the launcher", "UPDATE.BIN", false,
       {{"NAND Flash/brisvane.exe", {std::string(10000, 'l'), "a shorter launcher"}},
        {"NAND Flash/CalCh2.txt", {Table(1000), Table(2000)}}}},
      {"a kernel image", "KERNEL.BIN", false, {{"Board/Kernel.img", {std::string(70000, 'o'), image}}}},
      // Its write takes more of the root than the old image gave back (the writer's store
      // is a file of the root).
      {"a kernel image that cannot be deleted", "KERNEL.BIN", true,
       {{"Board/Kernel.img", {std::string(3000, 'o'), image}}}},
  };
}

// The package's entries: the files it replaces below NAND Flash, with their new bytes.
std::string PackageOf(const Update& update) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [path, bytes] : update.replaced) {
    std::string name = path.substr(std::strlen("NAND Flash/"));
    std::replace(name.begin(), name.end(), '/', '\\');
    entries.emplace_back(name, bytes.second);
  }
  return MakeCabinet(entries);
}

// What a boot showed and how it ended, as the child wrote it.
struct Boot {
  test::FaultRun run;
  std::vector<std::string> shown;
  bool rebooted = false;
  bool started = false;
  bool Showed(std::string_view text) const { return std::find(shown.begin(), shown.end(), text) != shown.end(); }
  bool ShowedAny(std::initializer_list<std::string_view> texts) const {
    return std::any_of(texts.begin(), texts.end(), [&](std::string_view t) { return Showed(t); });
  }
};

Boot ReadBoot(test::FaultRun run) {
  Boot boot;
  size_t at = 0;
  for (size_t end; (end = run.errors.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string_view line(run.errors.data() + at, end - at);
    if (line.starts_with("boot shows: ")) boot.shown.emplace_back(line.substr(12));
    boot.rebooted = boot.rebooted || line == "boot ends: reboot";
    boot.started = boot.started || line.starts_with("boot ends: started");
  }
  boot.run = std::move(run);
  return boot;
}

// The sample of a space of n cases: all of them on request; else the first and the last,
// and `drawn` more drawn with the seed.
std::vector<int> Sample(int n, int drawn, unsigned salt) {
  if (n <= 0) return {};
  const char* full = std::getenv("QUORLIN_SWEEP_FULL");
  std::vector<int> picked;
  if (full && std::string_view(full) == "1") {
    for (int i = 0; i < n; ++i) picked.push_back(i);
    return picked;
  }
  const char* seed = std::getenv("QUORLIN_SWEEP_SEED");
  std::mt19937 random((seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 110u) * 7919u + salt);
  std::set<int> chosen = {0, n - 1};
  for (int i = 0; i < drawn; ++i) chosen.insert(static_cast<int>(random() % static_cast<unsigned>(n)));
  return {chosen.begin(), chosen.end()};
}

class FailedCalls : public ::testing::TestWithParam<int> {
 protected:
  const Update& TheUpdate() const { return m_updates[static_cast<size_t>(GetParam())]; }
  fs::path Host(const std::string& relative) const { return m_root.Host(relative); }
  bool IsImmutableKernelImage() const {
    return TheUpdate().immutable && TheUpdate().file == std::string_view("KERNEL.BIN");
  }

  // The unit with the update waiting; the reason when it cannot be laid out.
  std::string LayOut() {
    m_marks.ClearAll();
    for (const char* folder : {"NAND Flash", "Temp", "Windows", "Board"}) {
      std::error_code ec;
      fs::remove_all(Host(folder), ec);
      fs::create_directories(Host(folder));
    }
    fs::create_directories(Host("NAND Flash/SETUP"));
    const Update& update = TheUpdate();
    WriteHost("NAND Flash/brisvane.exe", "launcher");
    WriteHost("NAND Flash/Quorlin.exe", "program");
    WriteHost("NAND Flash/QuorlinEnv.dat", "setting");
    WriteHost("NAND Flash/CalCh1.txt", "kept");
    for (const auto& [path, bytes] : update.replaced) WriteHost(path, bytes.first);
    const std::string file = std::string("NAND Flash/") + update.file;
    WriteHost(file, update.file == std::string_view("KERNEL.BIN") ? update.replaced.begin()->second.second
                                                                  : PackageOf(update));
    return update.immutable ? m_marks.Mark(Host(file), FS_IMMUTABLE_FL) : "";
  }
  void WriteHost(const std::string& relative, const std::string& bytes) {
    fs::create_directories(Host(relative).parent_path());
    std::ofstream(Host(relative), std::ios::binary) << bytes;
  }

  // The update's files as they stand: "new", "old", or the names that are neither.
  std::string UpdateState() const {
    std::set<std::string> states;
    std::string other;
    for (const auto& [path, bytes] : TheUpdate().replaced) {
      const std::string now = test::ReadHostFile(Host(path));
      if (now == bytes.first) states.insert("old");
      else if (now == bytes.second) states.insert("new");
      else other += path + " holds " + std::to_string(now.size()) + " other bytes; ";
    }
    if (!other.empty()) return other;
    return states.size() == 1 ? *states.begin() : "some files new, some old";
  }

  // What is left of a try beside the unit's files.
  std::vector<std::string> LeftOfATry() const {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(Host("Temp"))) left.push_back(e.path().string());
    for (const char* name : {"NAND Flash/QuorlinCab.CAB", "NAND Flash/brisvane.bak"})
      if (fs::exists(Host(name))) left.push_back(name);
    for (const auto& e : fs::recursive_directory_iterator(m_root.Path()))
      if (e.path().filename().string().ends_with(kSaveTemporarySuffix)) left.push_back(e.path().string());
    // A note of an update file that is gone (the store's lines: key, name, type, bytes).
    const std::string store = test::ReadHostFile(Host("Windows/Registry.dat"));
    for (const char* file : {"KERNEL.BIN", "UPDATE.BIN"})
      if (!fs::exists(Host(std::string("NAND Flash/") + file)) &&
          store.find(Format("\\SpentUpdates\t%s\t", file)) != std::string::npos)
        left.push_back(Format("the registry's note of %s", file));
    return left;
  }

  Boot RunBoot(const test::FileCallFault& fault) {
    return ReadBoot(test::FailFileCalls({INSTALL_CHILD, m_root.Path().string(), "boot"}, fault));
  }

  // Boots with the fault for `faulty` boots (the first with `first`, the others with
  // `kept`), then with `healed()` run, three boots more; checks each. False when the
  // machine cannot trace the child (m_cannot says why).
  bool BootAndCheck(const test::FileCallFault& first, const std::function<test::FileCallFault(const Boot&)>& kept,
                    int faulty, const std::function<void()>& healed) {
    std::vector<Boot> boots;
    std::string state = UpdateState(), appliedAt;
    for (int n = 0; n < faulty + 3; ++n) {
      SCOPED_TRACE(Format("boot %d (%s)", n, n < faulty ? "the fault there" : "the fault gone"));
      if (n == faulty && healed) healed();
      const test::FileCallFault fault = n == 0 ? first : n < faulty ? kept(boots.front()) : test::FileCallFault{};
      Boot boot = RunBoot(fault);
      if (boot.run.end == test::ChildEnd::kCannotTrace) {
        m_cannot = boot.run.detail;
        return false;
      }
      const std::string& failed = (boots.empty() ? boot : boots.front()).run.failed;
      const std::string shown = Join(boot.shown) + (failed.empty() ? "" : "; the call failed: " + failed);
      EXPECT_EQ(boot.run.end, test::ChildEnd::kFinished)
          << boot.run.detail << "; shown: " << shown << "\n" << Tail(boot.run.errors);
      EXPECT_TRUE(boot.rebooted != boot.started) << "the boot neither rebooted nor started the program";
      const std::string now = UpdateState();
      EXPECT_TRUE(now == "old" || now == "new") << now << "; shown: " << shown;
      EXPECT_FALSE(state == "new" && now == "old") << "an applied update was undone; shown: " << shown;
      EXPECT_FALSE(now == "new" && boot.Showed(Format("%s cannot be deleted nor noted: not applied", TheUpdate().file)))
          << "an applied update said not applied; shown: " << shown;
      if (state == "old" && now == "new") {
        EXPECT_EQ(appliedAt, "") << "applied at " << appliedAt << " and again";
        appliedAt = Format("boot %d", n);
      }
      // No try after one that ended in the boots before: an update applied, or a package
      // the installer failed.
      for (const Boot& before : boots) {
        if (before.ShowedAny({"Firmware update has completed successfully.", "Kernel update has completed successfully."}) ||
            (before.Showed("Updating firmware... Do not turn off during the update.") &&
             before.Showed("firmware update failed."))) {
          EXPECT_FALSE(boot.ShowedAny({"Preparing firmware update...", "preparing kernel update..."}))
              << "an update tried again; shown: " << shown;
        }
      }
      if (boots.size() >= 2) {
        EXPECT_FALSE(boot.rebooted && boots[boots.size() - 1].rebooted && boots[boots.size() - 2].rebooted)
            << "three boots in a row without the program; shown: " << shown;
      }
      if (n >= faulty && boot.started) {
        EXPECT_EQ(Join(LeftOfATry()), "") << "left of a try; shown: " << shown;
      }
      state = now;
      boots.push_back(std::move(boot));
    }
    EXPECT_TRUE(boots.back().started) << "the last boot did not start the program";
    if (state == "old") {
      const bool said = std::any_of(boots.begin(), boots.end(), [&](const Boot& b) {
        return b.ShowedAny({"firmware update failed.", "Kernel update failed."}) ||
               std::any_of(b.shown.begin(), b.shown.end(),
                           [&](const std::string& t) { return t.find(TheUpdate().file) != std::string::npos; });
      });
      EXPECT_TRUE(said) << "the update was not applied and no boot said so";
    }
    return true;
  }

  static std::string Join(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& t : texts) joined += (joined.empty() ? "" : " | ") + t;
    return joined;
  }
  static std::string Tail(const std::string& text) { return text.substr(text.size() > 3000 ? text.size() - 3000 : 0); }

  // The root on a small file system of its own (a tmpfs of 2 MiB, in a mount namespace of
  // the test's own) until the test ends; the reason when it cannot be mounted.
  std::string MountSmallRoot() {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("no mount namespace of its own here: ") + std::strerror(errno);
    if (::mount("quorlin-small-root", m_root.Path().c_str(), "tmpfs", 0, "size=2m") != 0)
      return std::string("no tmpfs mount here: ") + std::strerror(errno);
    m_mounted = true;
    return "";
  }
  void TearDown() override {
    if (m_mounted) ::umount2(m_root.Path().c_str(), MNT_DETACH);
  }
  uint64_t PageBytes() const {
    struct statvfs st{};
    return ::statvfs(m_root.Path().c_str(), &st) == 0 ? st.f_bsize : 4096;
  }
  // A filler takes every page of the root but these.
  void LeaveFree(uint64_t pages) {
    const fs::path filler = Host("filler");
    fs::remove(filler);
    struct statvfs st{};
    ASSERT_EQ(::statvfs(m_root.Path().c_str(), &st), 0);
    ASSERT_GE(uint64_t{st.f_bavail}, pages);
    WriteHost("filler", std::string((st.f_bavail - pages) * st.f_bsize, 'f'));
    ASSERT_EQ(::statvfs(m_root.Path().c_str(), &st), 0);
    ASSERT_EQ(st.f_bavail, pages);
  }

  // Skips the test where a case could not be tried for want of what it needs.
  void SkipIfCannot() {
    if (!m_cannot.empty()) GTEST_SKIP() << m_cannot;
  }

  test::TempRoot m_root;
  test::FileMarks m_marks;
  std::vector<Update> m_updates = Updates();
  std::string m_cannot;
  bool m_mounted = false;
};

std::string ParamName(const ::testing::TestParamInfo<int>& info) {
  constexpr const char* kNames[] = {"Package", "ImmutablePackage", "LauncherPackage", "KernelImage",
                                    "ImmutableKernelImage"};
  return kNames[info.param];
}

// Each file call of the boot fails in turn with each error; then three boots with that
// call failing wherever it comes again, three without.
TEST_P(FailedCalls, EachFileCallFailingLeavesTheUpdateWholeAndTheProgramStarting) {
  if (m_cannot = LayOut(); !m_cannot.empty()) GTEST_SKIP() << m_cannot;
  const test::FaultRun count = test::FailFileCalls({INSTALL_CHILD, m_root.Path().string(), "boot"}, {});
  if (count.end == test::ChildEnd::kCannotTrace) GTEST_SKIP() << count.detail;
  ASSERT_EQ(count.end, test::ChildEnd::kFinished) << count.detail << "\n" << Tail(count.errors);
  ASSERT_GT(count.calls, 0);
  for (const int error : {ENOSPC, EIO, EROFS}) {
    for (const int c : Sample(count.calls, 1, static_cast<unsigned>(GetParam() * 256 + error))) {
      const int call = c + 1;
      SCOPED_TRACE(Format("%s: file call %d of %d failing with %s", TheUpdate().what, call, count.calls,
                          std::strerror(error)));
      ASSERT_EQ(LayOut(), "");
      const auto kept = [&](const Boot& first) { return test::FileCallFault{0, error, first.run.failed}; };
      if (!BootAndCheck({call, error, ""}, kept, 4, nullptr)) GTEST_SKIP() << m_cannot;
      if (HasFatalFailure()) return;
    }
  }
}

// A call failing wherever it comes from the first boot on (a file or folder of the medium
// gone bad), for three boots, then three without: the calls that write a package's
// unpacked files and the one that syncs their folder, the removal of the package's copy.
TEST_P(FailedCalls, ACallFailingWhereverItComesLeavesTheUpdateWholeAndTheProgramStarting) {
  if (TheUpdate().file != std::string_view("UPDATE.BIN")) GTEST_SKIP() << "the calls are a package's";
  const std::string root = m_root.Path().string();
  const struct {
    std::string target;
    int error;
  } kFaults[] = {{"write " + root + "/Temp/PackageStaging/new0", EIO},
                 {"write " + root + "/Temp/PackageStaging/new1", ENOSPC},
                 {"fsync " + root + "/Temp/PackageStaging", EROFS},
                 {"unlink " + root + "/NAND Flash/QuorlinCab.CAB", EIO}};
  for (const auto& f : kFaults) {
    SCOPED_TRACE(Format("%s: every %s failing with %s", TheUpdate().what, f.target.c_str(), std::strerror(f.error)));
    if (m_cannot = LayOut(); !m_cannot.empty()) GTEST_SKIP() << m_cannot;
    const test::FileCallFault fault{0, f.error, f.target};
    if (!BootAndCheck(fault, [&](const Boot&) { return fault; }, 4, nullptr)) GTEST_SKIP() << m_cannot;
    if (HasFatalFailure()) return;
  }
}

// One read of the package failing as its plan reads it whole: an I/O error is said with
// its text, never as a package that changed, and nothing is applied; a read interrupted by
// a signal is made again, and the package is applied at that boot.
TEST_P(FailedCalls, AFailedReadOfThePackageAtItsPlanIsSaidOrMadeAgain) {
  if (TheUpdate().file != std::string_view("UPDATE.BIN")) GTEST_SKIP() << "the read is a package's";
  const struct {
    int error;
    const char* state;  // the update's files after the boot
    const char* said;   // on the debug output, or nothing
  } kReads[] = {
      {EIO, "old", "UPDATE.BIN cannot be read whole for its plan: Input/output error"},
      {EINTR, "new", nullptr},
  };
  for (const auto& r : kReads) {
    SCOPED_TRACE(std::strerror(r.error));
    if (m_cannot = LayOut(); !m_cannot.empty()) GTEST_SKIP() << m_cannot;
    const Boot boot = RunBoot({0, r.error, "read " + Host("NAND Flash/UPDATE.BIN").string(), 1});
    if (boot.run.end == test::ChildEnd::kCannotTrace) GTEST_SKIP() << boot.run.detail;
    EXPECT_EQ(boot.run.end, test::ChildEnd::kFinished) << boot.run.detail;
    EXPECT_EQ(boot.run.fails, 1) << "the package was not read";
    EXPECT_EQ(UpdateState(), r.state) << Tail(boot.run.errors);
    EXPECT_EQ(boot.run.errors.find("it changed since"), std::string::npos) << Tail(boot.run.errors);
    EXPECT_TRUE(!r.said || boot.run.errors.find(r.said) != std::string::npos) << Tail(boot.run.errors);
  }
}

// A registry short of its limit by 0 to 600 bytes (every 10): three boots so, then three
// with room again.
TEST_P(FailedCalls, ANearlyFullRegistryLeavesTheUpdateWholeAndTheProgramStarting) {
  const std::vector<int> cases = Sample(61, 2, 100u + static_cast<unsigned>(GetParam()));
  for (const int c : cases) {
    const size_t below = static_cast<size_t>(c) * 10;
    SCOPED_TRACE(Format("%s: the registry %zu bytes short of its limit", TheUpdate().what, below));
    if (m_cannot = LayOut(); !m_cannot.empty()) GTEST_SKIP() << m_cannot;
    // The store's lines: key, name, type and the value's bytes in hexadecimal. One value
    // pads it to the length wanted (its name's length takes up an odd byte).
    const size_t total = kMaxRegistryBytes - below;
    std::string head = "\\Software\\Padding\tpad\t3\t";
    if ((total - head.size() - 1) % 2) head = "\\Software\\Padding\tpads\t3\t";
    const std::string padding = head + std::string(total - head.size() - 1, 'A') + "\n";
    WriteHost("Windows/Registry.dat", padding);
    ASSERT_EQ(fs::file_size(Host("Windows/Registry.dat")), total);
    const auto none = [](const Boot&) { return test::FileCallFault{}; };
    // Room again: the padding goes, the launcher's own lines stay.
    const auto unpad = [&] {
      std::string store = test::ReadHostFile(Host("Windows/Registry.dat"));
      if (const size_t at = store.find(padding); at != std::string::npos) store.erase(at, padding.size());
      WriteHost("Windows/Registry.dat", store);
    };
    if (!BootAndCheck({}, none, 3, unpad)) GTEST_SKIP() << m_cannot;
    if (HasFatalFailure()) return;
  }
}

// The root on a small file system with 0 to 8 pages free: three boots so, then three with
// room again.
TEST_P(FailedCalls, ANearlyFullRootLeavesTheUpdateWholeAndTheProgramStarting) {
  if (const std::string reason = MountSmallRoot(); !reason.empty()) GTEST_SKIP() << reason;
  const std::vector<int> cases = Sample(9, 2, 200u + static_cast<unsigned>(GetParam()));
  for (const int pages : cases) {
    SCOPED_TRACE(Format("%s: %d pages free", TheUpdate().what, pages));
    if (m_cannot = LayOut(); !m_cannot.empty()) GTEST_SKIP() << m_cannot;
    LeaveFree(static_cast<uint64_t>(pages));
    const auto none = [](const Boot&) { return test::FileCallFault{}; };
    if (!BootAndCheck({}, none, 3, [&] { fs::remove(Host("filler")); })) GTEST_SKIP() << m_cannot;
    if (HasFatalFailure()) return;
  }
}

// A kernel image written whole whose end cannot be noted: each file call from the commit
// of the writer's store to the boot's end fails once with each error (the registry's save
// of the image's end among them), then three boots. The write that completed is never
// taken for one cut off: no later boot writes the image again, and each says what it does.
TEST_P(FailedCalls, ACompletedKernelWriteWhoseEndCannotBeNotedIsNeverWrittenAgain) {
  if (!IsImmutableKernelImage()) GTEST_SKIP() << "the case is a kernel image's that cannot be deleted";
  if (m_cannot = LayOut(); !m_cannot.empty()) GTEST_SKIP() << m_cannot;
  const test::FaultRun count = test::FailFileCalls({INSTALL_CHILD, m_root.Path().string(), "boot"}, {});
  if (count.end == test::ChildEnd::kCannotTrace) GTEST_SKIP() << count.detail;
  ASSERT_EQ(count.end, test::ChildEnd::kFinished) << count.detail << "\n" << Tail(count.errors);
  const std::string commit = "rename " + Host("Board/Kernel.img").string() + std::string(kSaveTemporarySuffix);
  const auto written = std::find(count.targets.begin(), count.targets.end(), commit);
  ASSERT_NE(written, count.targets.end()) << "the writer's store was not committed";
  const int first = static_cast<int>(written - count.targets.begin()) + 2;  // counted from 1, after the commit
  for (const int error : {EIO, ENOSPC, EROFS}) {
    for (int call = first; call <= count.calls; ++call) {
      SCOPED_TRACE(Format("%s: file call %d of %d (%s) failing once with %s", TheUpdate().what, call, count.calls,
                          count.targets[static_cast<size_t>(call - 1)].c_str(), std::strerror(error)));
      ASSERT_EQ(LayOut(), "");
      const auto none = [](const Boot&) { return test::FileCallFault{}; };
      if (!BootAndCheck({call, error, ""}, none, 1, nullptr)) GTEST_SKIP() << m_cannot;
      if (HasFatalFailure()) return;
    }
  }
}

// The root on a small file system whose last free pages the image's write takes (the
// writer's store is a file of the root, and the new image is larger than the old): free
// room from two pages short of the image to three beyond it, beside a registry of three
// pages, for three boots, then three with room again. Where the write completes and the
// registry has no room left to note its end, no boot writes the image again.
TEST_P(FailedCalls, AKernelWriteThatTakesTheLastRoomOfTheRootIsNeverWrittenAgain) {
  if (!IsImmutableKernelImage()) GTEST_SKIP() << "the case is a kernel image's that cannot be deleted";
  if (const std::string reason = MountSmallRoot(); !reason.empty()) GTEST_SKIP() << reason;
  const std::string& image = TheUpdate().replaced.begin()->second.second;
  const uint64_t imagePages = (image.size() + PageBytes() - 1) / PageBytes();
  for (uint64_t pages = imagePages - 2; pages <= imagePages + 3; ++pages) {
    SCOPED_TRACE(Format("%s: %llu pages free, the image takes %llu", TheUpdate().what,
                        static_cast<unsigned long long>(pages), static_cast<unsigned long long>(imagePages)));
    if (m_cannot = LayOut(); !m_cannot.empty()) GTEST_SKIP() << m_cannot;
    // The store's lines: key, name, type and the value's bytes in hexadecimal.
    WriteHost("Windows/Registry.dat", "\\Software\\Padding\tpad\t3\t" + std::string(2 * 4900, 'A') + "\n");
    LeaveFree(pages);
    const auto none = [](const Boot&) { return test::FileCallFault{}; };
    if (!BootAndCheck({}, none, 3, [&] { fs::remove(Host("filler")); })) GTEST_SKIP() << m_cannot;
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Updates, FailedCalls, ::testing::Range(0, 5), ParamName);

}  // namespace
