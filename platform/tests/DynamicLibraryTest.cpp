#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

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

// A trial load that hangs when the program ends (a power-off while a library loads) ends
// with it: no child lives on holding what the program inherited (the device root's lock).
TEST(DynamicLibraryTest, ATrialLoadThatHangsEndsWithTheProgram) {
  test::TempRoot root;
  std::filesystem::create_directories(root.Host("NAND Flash"));
  std::filesystem::copy_file(EXITING_PLUGIN_PATH, root.Host("NAND Flash/Hanging.dll"));
  const std::string pidFile = root.Host("trial.pid").string();
  const auto trialPid = [&pidFile] {
    int pid = 0;
    std::ifstream(pidFile) >> pid;
    return pid;
  };
  std::fflush(nullptr);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    ::setenv("EXITING_PLUGIN_END", "hang", 1);
    ::setenv("EXITING_PLUGIN_PID", pidFile.c_str(), 1);
    std::thread([] { LoadLibrary("\\NAND Flash\\Hanging.dll"); }).detach();
    // The program ends once the trial load hangs (or after a minute without it).
    for (int i = 0; i < 6000 && trialPid() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  const pid_t trial = trialPid();
  ASSERT_GT(trial, 0) << "the trial load never started";
  // Gone, or a zombie until its new parent takes it.
  const auto alive = [trial] {
    std::ifstream stat("/proc/" + std::to_string(trial) + "/stat");
    std::string pid, name, state;
    return stat >> pid >> name >> state && state != "Z";
  };
  for (int i = 0; i < 6000 && alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool lived = alive();
  if (lived) ::kill(trial, SIGKILL);
  EXPECT_FALSE(lived) << "the trial load's child " << trial << " outlived the program";
}

}  // namespace
