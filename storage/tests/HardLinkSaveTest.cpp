// Saves against a hostile stick: a hard link planted under the name a save writes first
// (its temporary, or the file itself for a log that grows) and pointing at a file of
// internal memory. Every save writes a new file of its own and leaves the linked file
// as it was.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "hardware/Hardware.h"
#include "shell/ScopeViewUpdate.h"
#include "storage/BmpFile.h"
#include "storage/ImageSave.h"
#include "storage/tests/ImageSaveFixture.h"

namespace storage_test {
namespace {

constexpr const char* kVictim = "NAND Flash/daqA.xsvf";
const std::string kVictimBytes = "QXSV the FPGA image of model A";

class HardLinkSaveTest : public ImageSaveTest {
 protected:
  HardLinkSaveTest() {
    WriteHost(kVictim, kVictimBytes);
    WriteHost("Temp/1.bmp", Bmp24(640, 465, std::vector<Rgb>(640 * 465, Rgb{10, 200, 30})));
    WriteHost("Temp/setup.dat", std::string(4120, 's'));
    std::filesystem::create_directories(m_root.Host("Hard Disk"));
  }
};

bool SaveBmp24(const char* path) {
  const std::string pixels(storage::kShotPixelBytes, '\x42');
  storage::BmpFileHeader file;
  file.bfOffBits = static_cast<uint32_t>(storage::kBmpHeadersSize);
  file.bfSize = static_cast<uint32_t>(storage::kShotFileSize);
  storage::BmpInfoHeader info;
  info.biWidth = storage::kShotWidth;
  info.biHeight = storage::kShotHeight;
  info.biBitCount = 24;
  info.biSizeImage = static_cast<uint32_t>(pixels.size());
  return storage::WriteBmpFile(path, file, info, {pixels});
}

TEST_F(HardLinkSaveTest, APlantedHardLinkNeverLeadsASaveIntoAnotherFile) {
  struct Case {
    const char* what;
    const char* target;  // host path below the root
    bool linkIsTheTarget;  // the link stands under the file's own name, not its temporary's
    std::function<bool()> save;
  };
  const Case cases[] = {
      {"setup save", "Hard Disk/SlotNo01.dat", false,
       [] { return GetSettingArchive().SaveEnv("\\Hard Disk\\SlotNo01.dat") != FALSE; }},
      {"setup transfer", "Hard Disk/SlotNo02.dat", false,
       [] { return CSettingArchive::CopyFileChunked("\\Temp\\setup.dat", "\\Hard Disk\\SlotNo02.dat") != FALSE; }},
      {"BMP24", "Hard Disk/shot24.bmp", false, [] { return SaveBmp24("\\Hard Disk\\shot24.bmp"); }},
      {"BMP8", "Hard Disk/shot8.bmp", false,
       [] { return GetImageSave().ConvertBmpToBmp8("\\Temp\\1.bmp", "\\Hard Disk\\shot8.bmp", FALSE, FALSE) == 0; }},
      {"PNG", "Hard Disk/shot.png", false,
       [] { return GetImageSave().ConvertBmpToPng("\\Temp\\1.bmp", "\\Hard Disk\\shot.png", FALSE) == 0; }},
      {"update copy", "Hard Disk/copy.bin", false,
       [] {
         GetScopeView().m_bFirmwareUpdate = 1;
         const int result = CopyFileWithCFile("\\Temp\\setup.dat", "\\Hard Disk\\copy.bin");
         GetScopeView().m_bFirmwareUpdate = 0;
         return result == 0;
       }},
      {"self-calibration log", "NAND Flash/SelfCalResult.txt", true,
       [] {
         GetHardware().m_SelfCal[0].m_nCalMode = 2;
         GetSettingArchive().SaveSelfCalFail(0);
         GetHardware().m_SelfCal[0].m_nCalMode = 0;
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path target = m_root.Host(c.target);
    const std::filesystem::path link = c.linkIsTheTarget ? target : std::filesystem::path(target.string() + std::string(platform::kSaveTemporarySuffix));
    std::filesystem::create_hard_link(m_root.Host(kVictim), link);
    EXPECT_TRUE(c.save());
    EXPECT_EQ(FileBytes(kVictim), kVictimBytes);
    EXPECT_EQ(std::filesystem::hard_link_count(m_root.Host(kVictim)), 1u);  // the planted name is gone
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::equivalent(target, m_root.Host(kVictim)));
    EXPECT_NE(FileBytes(c.target), kVictimBytes);
  }
}

// A symbolic link under a save's temporary name (pointing at a file of internal memory,
// out of the root, or nowhere) is removed as a name: the save is made, and nothing is
// written through the link.
TEST_F(HardLinkSaveTest, ASymbolicLinkUnderATemporaryNameNeitherLeadsNorBlocksTheSave) {
  const std::filesystem::path outside = m_root.Path().parent_path() / (m_root.Path().filename().string() + "-out.dat");
  std::ofstream(outside) << "outside";
  const struct {
    const char* what;
    const char* target;  // host path below the root
    std::function<bool()> save;
  } saves[] = {
      {"settings file", "NAND Flash/QuorlinEnv.dat",
       [] { return GetSettingArchive().SaveEnv("\\NAND Flash\\QuorlinEnv.dat") != FALSE; }},
      {"setup on the stick", "Hard Disk/SlotNo01.dat",
       [] { return GetSettingArchive().SaveEnv("\\Hard Disk\\SlotNo01.dat") != FALSE; }},
      {"PNG on the stick", "Hard Disk/shot.png",
       [] { return GetImageSave().ConvertBmpToPng("\\Temp\\1.bmp", "\\Hard Disk\\shot.png", FALSE) == 0; }},
  };
  const std::filesystem::path links[] = {m_root.Host(kVictim), outside, "Missing.dat"};
  for (const auto& c : saves)
    for (const std::filesystem::path& to : links) {
      SCOPED_TRACE(std::string(c.what) + " -> " + to.string());
      const std::filesystem::path target = m_root.Host(c.target);
      const std::filesystem::path temporary = target.string() + std::string(platform::kSaveTemporarySuffix);
      std::filesystem::remove(target);
      std::filesystem::create_symlink(to, temporary);
      EXPECT_TRUE(c.save());
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
      EXPECT_EQ(FileBytes(kVictim), kVictimBytes);
      std::ifstream in(outside, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
    }
  std::filesystem::remove(outside);
}

}  // namespace
}  // namespace storage_test
