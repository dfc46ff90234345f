// A fresh device root with this build's language libraries in "\NAND Flash\Font".
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "BuiltLanguages.h"
#include "platform/testing/TestSupport.h"

class LanguageRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_root.Host("NAND Flash/Font"));
    for (const BuiltLanguage& language : kBuiltLanguages)
      std::filesystem::copy_file(language.path, m_root.Host("NAND Flash/Font/" + std::string(language.name) + ".dll"));
    std::filesystem::copy_file(kTamperedLibrary, m_root.Host("NAND Flash/Font/Tampered.dll"));
  }

  static std::string DevicePath(const std::string& name) { return "\\NAND Flash\\Font\\" + name + ".dll"; }

  // The library files of this root that the process has mapped.
  std::set<std::string> MappedLibraries() const {
    std::set<std::string> files;
    std::ifstream maps("/proc/self/maps");
    const std::string root = m_root.Path().string();
    for (std::string line; std::getline(maps, line);) {
      size_t at = line.find(root);
      if (at != std::string::npos) files.insert(line.substr(at));
    }
    return files;
  }

  platform::test::TempRoot m_root;
};
