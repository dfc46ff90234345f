// A fresh device root on the simulated board, the single settings record as the program
// starts with it, the overlay's back buffers, and the independent reader of slot files.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "display/ColorScheme.h"
#include "hardware/Hardware.h"
#include "hardware/tests/BoardFixture.h"
#include "menu/MenuManager.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace storage_test {

// A record with the defaults, apart from the single one (the channel records of the
// single record stay the ones the program reaches through g_pChannel).
inline std::unique_ptr<CSettingArchive> NewRecord() {
  auto record = std::make_unique<CSettingArchive>();
  g_pChannel[0] = &GetSettingArchive().m_Channel1;
  g_pChannel[1] = &GetSettingArchive().m_Channel2;
  return record;
}

inline void ResetRecord() {
  const auto fresh = std::make_unique<CSettingArchive>();
  std::memcpy(static_cast<void*>(&GetSettingArchive()), fresh.get(), sizeof(CSettingArchive));
  GetSettingArchive().m_Channel1.Initialize(0);
  GetSettingArchive().m_Channel2.Initialize(1);
}

inline std::string ReadHost(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteHost(const std::filesystem::path& path, const std::string& data) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// The text of a language string as the message helpers load it.
inline std::string Text(int id) {
  std::string text;
  return GetMenuManager().LoadStringFormat(text, id);
}

// "<text> / <caption>" of a message as the scope view remembers the last one.
inline std::string Message(int textId, int captionId) { return Text(textId) + " / " + Text(captionId); }

struct ReaderResult {
  int status = -1;
  std::string output;
};

// Runs decode_slot.py on a file: kind "trace", "map" or "date", then NAME=VALUE checks.
inline ReaderResult ReadSlotFile(const std::string& kind, const std::filesystem::path& file,
                                 const std::string& checks = {}) {
  const std::string output = platform::test::RunCommand(std::string("python3 '") + DECODE_SLOT_SCRIPT + "' " + kind +
                                                        " '" + file.string() + "' " + checks + " 2>&1; echo \"=$?\"");
  const size_t mark = output.rfind('=');
  if (mark == std::string::npos) return {};
  return {std::atoi(output.c_str() + mark + 1), output.substr(0, mark)};
}

class StorageTest : public hwtest::BoardFixture {
 protected:
  StorageTest() {
    ResetRecord();
    GetColorScheme().SetIndoorColors();
    GetHardware().m_Overlay.OpenOverlay();
    std::filesystem::create_directories(Host("NAND Flash"));
    m_log.Clear();
  }
  ~StorageTest() override { ResetRecord(); }

  static CSettingArchive& Settings() { return GetSettingArchive(); }
  static CHardwareOverlay& Store() { return GetHardware().m_Overlay; }
  std::filesystem::path Host(const std::string& relative) const { return m_root.Host(relative); }

  platform::test::TempRoot m_root;
};

}  // namespace storage_test
