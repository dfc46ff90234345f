#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/Debug.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/RegisterWindow.h"

namespace platform {
namespace {

// Echoes each control code into the first output word and keeps what was written.
class EchoDriver : public StreamDriver, public DeviceObject, public std::enable_shared_from_this<EchoDriver> {
 public:
  std::shared_ptr<DeviceObject> Open(DWORD, DWORD) override { return shared_from_this(); }
  BOOL IoControl(DWORD code, const void*, DWORD, void* out, DWORD outSize, DWORD* returned) override {
    if (out && outSize >= 4) *static_cast<DWORD*>(out) = code;
    if (returned) *returned = 4;
    return TRUE;
  }
  BOOL Write(const void* data, DWORD size, DWORD* written) override {
    const auto* bytes = static_cast<const BYTE*>(data);
    m_written.insert(m_written.end(), bytes, bytes + size);
    if (written) *written = size;
    return TRUE;
  }
  std::vector<BYTE> m_written;
};

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterStreamDriver("ECH1:", m_driver); }
  void TearDown() override { UnregisterStreamDriver("ECH1:"); }
  std::shared_ptr<EchoDriver> m_driver = std::make_shared<EchoDriver>();
};

TEST_F(DeviceTest, OpensByNameWithoutRegardToCaseAndRoutesCalls) {
  auto h = CreateFile("ech1:", GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_TRUE(h);
  DWORD out = 0, returned = 0;
  EXPECT_TRUE(DeviceIoControl(h, 98, nullptr, 4, &out, sizeof out, &returned));
  EXPECT_EQ(out, 98u);
  EXPECT_EQ(returned, 4u);
  const BYTE image[] = {1, 2, 3};
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, image, sizeof image, &written));
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(m_driver->m_written, (std::vector<BYTE>{1, 2, 3}));
  DWORD read = 7;
  EXPECT_FALSE(ReadFile(h, &out, 4, &read));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(read, 0u);
}

TEST_F(DeviceTest, UnknownNameFailsWithFileNotFound) {
  EXPECT_FALSE(CreateFile("NOPE1:", GENERIC_READ, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  DWORD returned = 5;
  EXPECT_FALSE(DeviceIoControl(nullptr, 2, nullptr, 4, nullptr, 4, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(returned, 0u);
}

TEST_F(DeviceTest, ClosingEndsTheOpenForEveryCopy) {
  auto h = CreateFile("ECH1:", GENERIC_READ, 0);
  auto copy = h;
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(DeviceIoControl(copy, 2, nullptr, 0, nullptr, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(copy));
}

TEST(KernelIoControlTest, RoutesToTheRegisteredHandler) {
  BYTE block[8] = {};
  DWORD returned = 0;
  EXPECT_FALSE(KernelIoControl(0x1234, nullptr, 0, block, sizeof block, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  RegisterKernelIoControl(0x1234, [](const void*, DWORD, void* out, DWORD size, DWORD* ret) {
    static_cast<BYTE*>(out)[size - 1] = 0xAB;
    *ret = size;
    return TRUE;
  });
  EXPECT_TRUE(KernelIoControl(0x1234, nullptr, 0, block, sizeof block, &returned));
  EXPECT_EQ(block[7], 0xAB);
  EXPECT_EQ(returned, 8u);
  UnregisterKernelIoControl(0x1234);
}

class Scratch : public RegisterWindow {
 public:
  WORD Read16(DWORD offset) override { return static_cast<WORD>(offset); }
  DWORD Read32(DWORD offset) override { return offset; }
  void Write16(DWORD, WORD) override {}
  void Write32(DWORD, DWORD) override {}
};

// What stands under the up-file's name, or in place of the folder it is named in, before
// the program notes itself up.
enum class Standing { Nothing, Link, Pipe, Folder, File, LinkedFolder };

// Notes the program up with the up-file named Temp/Booted.up in a new folder of its own
// (by its path without links, as the runner names it), where STANDING stands under that
// name (a link leads to a name beside Temp) or in place of Temp (a link to a folder
// beside it), and removes the folder. 0 when the name holds what it should afterwards: a
// new plain file where nothing stood; else what stood there, nothing made where a link
// leads and a debug line saying so. Otherwise a bit for each thing that went wrong. A
// pipe has a reader, so that an open that waited for one would return and show here.
int NoteUpOver(Standing standing) {
  namespace fs = std::filesystem;
  std::string name = (fs::temp_directory_path() / "up-file-XXXXXX").string();
  if (!::mkdtemp(name.data())) return 128;
  const fs::path folder = fs::canonical(name), temp = folder / "Temp", up = temp / "Booted.up",
                 elsewhere = folder / "elsewhere";
  const bool linkedFolder = standing == Standing::LinkedFolder;
  fs::create_directory(linkedFolder ? elsewhere : temp);
  const fs::path ledTo = linkedFolder ? elsewhere / "Booted.up" : elsewhere;
  UniqueFd reader;
  switch (standing) {
    case Standing::Nothing: break;
    case Standing::Link: fs::create_symlink(elsewhere, up); break;
    case Standing::LinkedFolder: fs::create_directory_symlink(elsewhere, temp); break;
    case Standing::Pipe:
      if (::mkfifo(up.c_str(), 0600) != 0) return 128;
      reader = UniqueFd(::open(up.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      break;
    case Standing::Folder: fs::create_directory(up); break;
    case Standing::File: std::ofstream(up) << "an older file"; break;
  }
  ::setenv(kUpFileVariable, up.c_str(), 1);
  DebugCapture capture;
  NoteProgramUp();
  const fs::file_status found = fs::symlink_status(up);
  const fs::file_type expected[] = {fs::file_type::regular,   fs::file_type::symlink, fs::file_type::fifo,
                                    fs::file_type::directory, fs::file_type::regular, fs::file_type::not_found};
  std::string text;
  if (found.type() == fs::file_type::regular) {
    std::ifstream kept(up);
    text.assign(std::istreambuf_iterator<char>(kept), {});
  }
  const bool made = standing == Standing::Nothing;
  const int failed = (found.type() != expected[static_cast<int>(standing)] ? 1 : 0) |
                     (fs::exists(ledTo) ? 2 : 0) |
                     (standing == Standing::File && text != "an older file" ? 4 : 0) |
                     (capture.Contains("The up-file " + up.string() + " is not made") == made ? 8 : 0);
  fs::remove_all(folder);
  return failed;
}

// The up-file is made where the variable names it as a new plain file, or not at all:
// never through a link standing under that name or in place of its folder, never by
// waiting on a pipe there, never over a folder or a file. The file is made once a process, and the test program's other
// tests may have made their process's already (the keyboard notes the program up): each
// case runs in a new program of its own (the death test's re-run of this test), so that a
// repeated run finds nothing of an earlier one.
TEST(UpFileDeathTest, MadeAsANewPlainFileOrNotAtAll) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::pair<Standing, const char*> cases[] = {
      {Standing::Nothing, "nothing"}, {Standing::Link, "a link"},  {Standing::Pipe, "a pipe"},
      {Standing::Folder, "a folder"}, {Standing::File, "a file"},  {Standing::LinkedFolder, "a link in place of Temp"},
  };
  for (const auto& [standing, what] : cases)
    EXPECT_EXIT(std::_Exit(NoteUpOver(standing)), ::testing::ExitedWithCode(0), "") << "over " << what;
}

TEST(RegisterWindowTest, MapsOnlyWhatIsPublishedAndLargeEnough) {
  auto window = std::make_shared<Scratch>();
  PublishRegisterWindow(0x14000000, 0x100000, window);
  EXPECT_EQ(MapRegisterWindow(0x14000000, 0x100000), window);
  EXPECT_FALSE(MapRegisterWindow(0x14000000, 0x200000));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  EXPECT_FALSE(MapRegisterWindow(0x14100000, 0x100000));
  WithdrawRegisterWindow(0x14000000);
  EXPECT_FALSE(MapRegisterWindow(0x14000000, 0x100000));
}

}  // namespace
}  // namespace platform
