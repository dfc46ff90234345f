#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "hook/Velkorn.h"
#include "platform/Debug.h"
#include "platform/DynamicLibrary.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "platform/testing/ElfLayout.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

// Stands for the main frame: records every hook message it is sent.
class TargetWindow : public CWnd {
 public:
  TargetWindow() {
    OnMessage(WM_USER_HOOK_KEY, [this](WPARAM wParam, LPARAM lParam) {
      received.emplace_back(static_cast<UINT>(wParam), static_cast<UINT>(lParam));
      return LRESULT{0};
    });
  }
  std::vector<std::pair<UINT, UINT>> received;  // key message, virtual-key code
};

class VelkornTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowSystem::Reset();
    Keyboard::Instance().Reset();
    WindowSystem::BindGuiThread();
    std::filesystem::create_directories(root.Host("NAND Flash"));
    std::filesystem::copy_file(VELKORN_PATH, root.Host("NAND Flash/Velkorn.dll"));
    ASSERT_TRUE(window.Create(nullptr, "frame", 0, CRect(0, 0, 10, 10), nullptr, 0));
    library = LoadLibrary("\\NAND Flash\\Velkorn.dll");
    ASSERT_NE(library, nullptr) << LastLibraryError();
    install = reinterpret_cast<InstallHookFn>(GetProcAddress(library, "InstallHook"));
    uninstall = reinterpret_cast<UninstallHookFn>(GetProcAddress(library, "UninstallHook"));
    ASSERT_TRUE(install && uninstall);
  }
  void TearDown() override {
    uninstall();
    FreeLibrary(library);
    Keyboard::Instance().Reset();
    WindowSystem::Reset();
  }
  void Press(UINT code) {
    Keyboard::Instance().Press(code);
    WindowSystem::PumpPending();
  }

  test::TempRoot root;
  test::VirtualClock clock;
  TargetWindow window;
  HMODULE library = nullptr;
  InstallHookFn install = nullptr;
  UninstallHookFn uninstall = nullptr;
};

TEST_F(VelkornTest, EveryKeyEventReachesTheTargetWindowAsAHookMessage) {
  ASSERT_EQ(install(window.GetSafeHwnd()), 1);
  Press(77);  // soft key F1
  Press(85);  // RUN/STOP
  const std::vector<std::pair<UINT, UINT>> expected = {
      {WM_KEYDOWN, 77}, {WM_KEYUP, 77}, {WM_KEYDOWN, 85}, {WM_KEYUP, 85}};
  EXPECT_EQ(window.received, expected);
}

TEST_F(VelkornTest, UninstallStopsTheMessagesAndMayBeCalledTwice) {
  ASSERT_EQ(install(window.GetSafeHwnd()), 1);
  EXPECT_EQ(uninstall(), 1);
  EXPECT_EQ(uninstall(), 1);
  Press(77);
  EXPECT_TRUE(window.received.empty());
}

TEST_F(VelkornTest, ANullTargetInstallsTheHookAndSendsToNoWindow) {
  ASSERT_EQ(install(nullptr), 1);
  Press(77);
  EXPECT_TRUE(window.received.empty());
  // Activating again after a deactivation installs one hook, not two.
  EXPECT_EQ(uninstall(), 1);
  ASSERT_EQ(install(window.GetSafeHwnd()), 1);
  Press(53);
  EXPECT_EQ(window.received, (std::vector<std::pair<UINT, UINT>>{{WM_KEYDOWN, 53}, {WM_KEYUP, 53}}));
}

// The loads below run in children: only a result a child comes back with counts. An exit
// on the way (a sanitizer ends a process so after its report: status 1 under ASan, 66
// under TSan) and a fault count as crashes, in every build.
TEST(ChildRunner, OnlyAResultTheChildCameBackWithCounts) {
  EXPECT_EQ(test::RunInChild([] { return 0; }), 0);
  EXPECT_EQ(test::RunInChild([] { return 1; }), 1);
  for (int status : {0, 1, 66})
    EXPECT_LT(test::RunInChild([status]() -> int { std::_Exit(status); }), 0) << "exit with " << status;
  EXPECT_LT(test::RunInChild([] {
              volatile int* volatile nowhere = nullptr;
              *nowhere = 1;
              return 1;
            }),
            0);
}

class VelkornDamageTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(root.Host("NAND Flash")); }
  // Lays a copy into the root (a new file each time) and loads it in a child process:
  // 0 refused and logged, 1 loaded, 2 refused without a log line, below 0 crashed.
  int LoadInChild(const std::string& bytes) {
    const auto host = root.Host("NAND Flash/Velkorn.dll");
    std::filesystem::remove(host);
    std::ofstream(host, std::ios::binary) << bytes;
    return test::RunInChild([] {
      DebugCapture log;
      HMODULE module = LoadLibrary("\\NAND Flash\\Velkorn.dll", {"InstallHook", "UninstallHook"});
      if (module) return 1;
      return log.Contains("Library \\NAND Flash\\Velkorn.dll refused") ? 0 : 2;
    });
  }
  test::TempRoot root;
  const test::ElfLayout good{test::ElfLayout::Read(VELKORN_PATH)};
};

TEST_F(VelkornDamageTest, DamagedCopiesAreRefusedWithoutACrash) {
  ASSERT_EQ(LoadInChild(good.Bytes()), 1) << "the undamaged library loads";
  const Elf64_Ehdr h = good.Header();
  const size_t install = good.Symbol("InstallHook");
  const size_t initArray = good.RelocationAt(good.DynamicValue(DT_INIT_ARRAY));
  const size_t gnuHash = good.FileOffset(good.DynamicValue(DT_GNU_HASH));
  size_t firstBucket = gnuHash + 16 + 8 * good.Get<uint32_t>(gnuHash + 8);
  while (good.Get<uint32_t>(firstBucket) == 0) firstBucket += 4;
  ASSERT_NE(install, std::string::npos);
  ASSERT_NE(initArray, std::string::npos);
  using test::ElfLayout;
  const ElfLayout::Damage cases[] = {
      ElfLayout::Cut("cut to nothing", 0),
      ElfLayout::Cut("cut inside the header", 40),
      ElfLayout::Cut("cut after the program headers", h.e_phoff + h.e_phnum * sizeof(Elf64_Phdr)),
      ElfLayout::Cut("cut in half", good.Bytes().size() / 2),
      ElfLayout::Cut("cut by one byte", good.Bytes().size() - 1),
      ElfLayout::Flip("32-bit class", EI_CLASS, 0),
      ElfLayout::Flip("other machine", offsetof(Elf64_Ehdr, e_machine), 0),
      ElfLayout::Flip("program headers past the end", offsetof(Elf64_Ehdr, e_phoff) + 2, 4),
      ElfLayout::Flip("segment past the end", good.Segment(PT_LOAD) + offsetof(Elf64_Phdr, p_filesz) + 3, 0),
      ElfLayout::Flip("dynamic segment moved", good.Segment(PT_DYNAMIC) + offsetof(Elf64_Phdr, p_vaddr) + 2, 0),
      ElfLayout::Flip("string table moved", good.Dynamic(DT_STRTAB) + 10, 0),
      ElfLayout::Flip("string table too long", good.Dynamic(DT_STRSZ) + 10, 4),
      ElfLayout::Flip("symbol table moved", good.Dynamic(DT_SYMTAB) + 10, 4),
      ElfLayout::Flip("start-up function moved", good.Dynamic(DT_INIT) + 10, 4),
      ElfLayout::Flip("hash buckets too many", gnuHash + 3, 6),
      ElfLayout::Flip("hash chain past the symbols", firstBucket + 1, 0),
      ElfLayout::Flip("export made a resolver", install + offsetof(Elf64_Sym, st_info), 3),
      ElfLayout::Flip("export outside the code", install + offsetof(Elf64_Sym, st_value) + 2, 4),
      ElfLayout::Flip("export name outside the strings", install + offsetof(Elf64_Sym, st_name) + 2, 4),
      ElfLayout::Flip("export renamed", good.FileOffset(good.DynamicValue(DT_STRTAB)) + good.Get<Elf64_Sym>(install).st_name, 5),
      ElfLayout::Flip("relocation outside the segments", initArray + offsetof(Elf64_Rela, r_offset) + 2, 4),
      ElfLayout::Flip("relocation of another type", initArray + offsetof(Elf64_Rela, r_info), 0),
      ElfLayout::Flip("start-up array entry outside the code", initArray + offsetof(Elf64_Rela, r_addend) + 2, 4),
      ElfLayout::Flip("import made hidden", good.Symbol("SendMessageW") + offsetof(Elf64_Sym, st_other), 1),
      ElfLayout::Flip("import made local", good.Symbol("SendMessageW") + offsetof(Elf64_Sym, st_info), 4),
  };
  for (const auto& c : cases) {
    const std::string bytes = good.Damaged(c);
    EXPECT_EQ(LoadInChild(bytes), 0) << c.what;
  }
}

// Damage of more than one bit: a field of the good file rewritten whole. The checker
// refuses each without reading past the file.
TEST_F(VelkornDamageTest, RewrittenTableEntriesAreRefused) {
  const size_t initArray = good.RelocationAt(good.DynamicValue(DT_INIT_ARRAY));
  const size_t gnuHash = good.FileOffset(good.DynamicValue(DT_GNU_HASH));
  ASSERT_NE(initArray, std::string::npos);
  const size_t buckets = gnuHash + 16 + 8 * good.Get<uint32_t>(gnuHash + 8);
  std::vector<size_t> used;  // the buckets with a chain
  for (uint32_t b = 0; b < good.Get<uint32_t>(gnuHash); ++b)
    if (good.Get<uint32_t>(buckets + 4 * b) != 0) used.push_back(buckets + 4 * b);
  ASSERT_GE(used.size(), 2u);
  const auto rewritten = [&](size_t at, auto value) {
    std::string bytes = good.Bytes();
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
  };
  const std::pair<const char*, std::string> cases[] = {
      // A relocation of no type fills nothing, whatever symbol it names.
      {"start-up slot relocation of no type, symbol past the table",
       rewritten(initArray + offsetof(Elf64_Rela, r_info), uint64_t{ELF64_R_INFO(0x7fffffffu, 0)})},
      {"start-up slot relocation of no type", rewritten(initArray + offsetof(Elf64_Rela, r_info), uint64_t{0})},
      {"two buckets share a chain", rewritten(used[1], good.Get<uint32_t>(used[0]))},
  };
  for (const auto& [what, bytes] : cases) EXPECT_EQ(LoadInChild(bytes), 0) << what;
}

// The sweep damages the library built without sanitizers (a sanitized build makes one
// beside its own): a sanitized library carries the sanitizer's start-up code and the
// tables that code reads as the library loads (its globals' descriptions), and a flip
// there ends any loader, whatever it checks. The loading program may be sanitized: its
// sanitizer's report and exit in the trial load is a failed trial, never a survival.
constexpr size_t kFlipStride = 11;

// One bit flipped every kFlipStride-th byte of everything the loader maps, code included:
// whatever the flip hits, loading ends in a refusal or a library, never in a crash.
TEST_F(VelkornDamageTest, NoBitFlipInTheLoadedPartsCrashesTheLoader) {
  const test::ElfLayout plain{test::ElfLayout::Read(VELKORN_PLAIN_PATH)};
  ASSERT_EQ(LoadInChild(plain.Bytes()), 1) << "the undamaged library loads";
  int loaded = 0, refused = 0;
  size_t n = 0;
  for (auto [begin, end] : plain.Loaded()) {
    for (size_t at = begin; at < end; at += kFlipStride, ++n) {
      const std::string bytes = plain.Damaged(test::ElfLayout::Flip("", at, static_cast<int>(n % 8)));
      const int result = LoadInChild(bytes);
      ASSERT_GE(result, 0) << "crashed with the flip at byte " << at;
      ASSERT_NE(result, 2) << "refused without a log line, flip at byte " << at;
      (result == 1 ? loaded : refused)++;
    }
  }
  EXPECT_GT(refused, 0);
  RecordProperty("loaded", loaded);
  RecordProperty("refused", refused);
}

TEST(VelkornMissingTest, AMissingLibraryIsAnErrorValue) {
  test::TempRoot root;
  EXPECT_EQ(LoadLibrary("\\NAND Flash\\Velkorn.dll"), nullptr);
  EXPECT_NE(LastLibraryError().find("not found"), std::string::npos);
}

}  // namespace
