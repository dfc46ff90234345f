#include <gtest/gtest.h>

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

}  // namespace
