// Copying a slot folder to the stick and deleting a folder's contents.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "meter/FolderCopy.h"
#include "meter/tests/MeterTestSupport.h"
#include "platform/Files.h"

namespace meter_test {
namespace {

class FolderCopyTest : public MeterFixture {
 protected:
  // Writes a file below the test's root folder, making its parent folders first; a second Put of
  // the same path replaces the text.
  void Put(const std::string& relative, const std::string& text) {
    const auto path = m_root.Host(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // A missing file reads as an empty text, so a match with a non-empty text also proves that the
  // file exists.
  std::string Get(const std::string& relative) {
    std::ifstream in(m_root.Host(relative), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Device paths of the folders that Put and Get address with forward slashes, relative to the
  // root.
  static constexpr const char* kSlot = "\\NAND Flash\\Log Data\\Slot_2";
  static constexpr const char* kTarget = "\\Hard Disk\\Log Data\\Slot_2";
};

TEST_F(FolderCopyTest, CopiesEveryFileAndReplacesThemOnASecondRun) {
  Put("NAND Flash/Log Data/Slot_2/Log_1_JAN_2026-1_2_3_p01.csv", "page");
  Put("NAND Flash/Log Data/Slot_2/Slot_2_date.dat", "date");
  Put("NAND Flash/Log Data/Slot_2/Inner/skipped.txt", "inner");
  // The copy does not make its target folder: without it the result is 0, as the next test shows.
  std::filesystem::create_directories(m_root.Host("Hard Disk/Log Data/Slot_2"));
  EXPECT_EQ(CopyFolderFiles(nullptr, kSlot, kTarget), 1);
  EXPECT_EQ(Get("Hard Disk/Log Data/Slot_2/Log_1_JAN_2026-1_2_3_p01.csv"), "page");
  EXPECT_EQ(Get("Hard Disk/Log Data/Slot_2/Slot_2_date.dat"), "date");
  // A subfolder is neither entered nor created at the target; it only leaves a line in the log.
  EXPECT_FALSE(std::filesystem::exists(m_root.Host("Hard Disk/Log Data/Slot_2/Inner")));
  EXPECT_TRUE(m_log.Contains("Copy File: Directory found - \\NAND Flash\\Log Data\\Slot_2\\Inner\r\n"));
  EXPECT_TRUE(m_log.Contains("Copy File: 1 \r\nFrom: \\NAND Flash\\Log Data\\Slot_2\\Slot_2_date.dat \r\n"
                             "To: \\Hard Disk\\Log Data\\Slot_2\\Slot_2_date.dat\r\n"));
  // The same name with new text shows that an existing target file is overwritten and does not
  // make the second run fail.
  Put("NAND Flash/Log Data/Slot_2/Slot_2_date.dat", "newer");
  EXPECT_EQ(CopyFolderFiles(nullptr, kSlot, kTarget), 1);
  EXPECT_EQ(Get("Hard Disk/Log Data/Slot_2/Slot_2_date.dat"), "newer");
}

TEST_F(FolderCopyTest, FailsForAnEmptyOrMissingSourceAMissingTargetOrALongPath) {
  std::filesystem::create_directories(m_root.Host("NAND Flash/Log Data/Slot_2"));
  std::filesystem::create_directories(m_root.Host("Hard Disk/Log Data/Slot_2"));
  EXPECT_EQ(CopyFolderFiles(nullptr, kSlot, kTarget), 0);
  EXPECT_EQ(CopyFolderFiles(nullptr, "\\NAND Flash\\Log Data\\Slot_9", kTarget), 0);
  Put("NAND Flash/Log Data/Slot_2/a.csv", "a");
  // The source now holds a file, so this 0 comes from the target alone.
  EXPECT_EQ(CopyFolderFiles(nullptr, kSlot, "\\Hard Disk\\Missing"), 0);
  // The number in the log line is the result of the single file copy: 0 here, 1 for the files
  // copied in the test above.
  EXPECT_TRUE(m_log.Contains("Copy File: 0 \r\n"));
  const std::string longPath = "\\NAND Flash\\" + std::string(246, 'x');  // 258 characters
  ASSERT_EQ(longPath.size(), 258u);
  EXPECT_EQ(CopyFolderFiles(nullptr, longPath, kTarget), 0);
}

TEST_F(FolderCopyTest, DeleteFolderTreeEmptiesButKeepsTheFolder) {
  Put("NAND Flash/Log Data/Slot_4/a.csv", "a");
  // Two levels of folders make the delete go down and remove the inner folders too, not just the
  // files at the top.
  Put("NAND Flash/Log Data/Slot_4/Deep/Deeper/b.csv", "b");
  EXPECT_EQ(DeleteFolderTree(nullptr, "\\NAND Flash\\Log Data\\Slot_4"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(m_root.Host("NAND Flash/Log Data/Slot_4")));
  EXPECT_TRUE(std::filesystem::is_empty(m_root.Host("NAND Flash/Log Data/Slot_4")));
  EXPECT_EQ(DeleteFolderTree(nullptr, "\\NAND Flash\\Log Data\\Slot_5"), 0);
  EXPECT_EQ(DeleteFolderTree(nullptr, "\\NAND Flash\\" + std::string(246, 'x')), 0);
}

}  // namespace
}  // namespace meter_test
