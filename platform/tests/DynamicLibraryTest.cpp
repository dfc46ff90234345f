#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Debug.h"
#include "platform/DynamicLibrary.h"
#include "platform/Files.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

TEST(DynamicLibraryTest, LoadsByDevicePathAndFindsSymbols) {
  test::TempRoot root;
  std::filesystem::create_directories(root.Host("NAND Flash/Font"));
  std::filesystem::copy_file(TEST_PLUGIN_PATH, root.Host("NAND Flash/Font/German.dll"));
  HMODULE module = LoadLibrary("\\Nand Flash\\font\\german.DLL");
  ASSERT_NE(module, nullptr) << LastLibraryError();
  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "PluginAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(module, "NoSuchSymbol"), nullptr);
  EXPECT_NE(LastLibraryError().find("NoSuchSymbol"), std::string::npos);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(DynamicLibraryTest, MissingOrBrokenLibraryIsAnErrorNotACrash) {
  test::TempRoot root;
  EXPECT_EQ(LoadLibrary("\\Windows\\Velkorn.dll"), nullptr);
  EXPECT_NE(LastLibraryError().find("not found"), std::string::npos);
  ASSERT_EQ(ReplaceFileBytes("\\Broken.dll", "not a library"), FileResult::Ok);
  EXPECT_EQ(LoadLibrary("\\Broken.dll"), nullptr);
  EXPECT_FALSE(LastLibraryError().empty());
  EXPECT_EQ(LoadLibrary("\\..\\x.dll"), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "InstallHook"), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

// A library whose start-up code ends the process as it loads (an exit with any status, as
// a sanitizer exits after its report, or a fault) ends only the trial load's child: it is
// refused and logged, and the process that asked for it goes on.
TEST(DynamicLibraryTest, ALibraryWhoseStartUpEndsTheProcessIsRefused) {
  test::TempRoot root;
  std::filesystem::create_directories(root.Host("NAND Flash"));
  std::filesystem::copy_file(EXITING_PLUGIN_PATH, root.Host("NAND Flash/Exiting.dll"));
  for (const char* end : {"0", "1", "66", "fault"}) {
    SCOPED_TRACE(std::string("start-up ends with ") + end);
    const int result = test::RunInChild([end] {
      ::setenv("EXITING_PLUGIN_END", end, 1);
      DebugCapture log;
      if (LoadLibrary("\\NAND Flash\\Exiting.dll")) return 1;
      return log.Contains("Library \\NAND Flash\\Exiting.dll refused: the trial load failed") ? 0 : 2;
    });
    EXPECT_EQ(result, 0) << "1: loaded, 2: refused without its log line, below 0: the loading process ended";
  }
  // Its start-up code that lets the process go on loads as any library.
  const int result = test::RunInChild([] {
    ::unsetenv("EXITING_PLUGIN_END");
    HMODULE module = LoadLibrary("\\NAND Flash\\Exiting.dll", {"PluginAnswer"});
    const auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "PluginAnswer"));
    return answer && answer() == 42 ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
}

}  // namespace
