/*
 * Saves settings records under a temporary root and checks the bytes that reach the disk: the
 * 4120-byte image, the calibration text files beside it and the self-calibration failure log. A
 * test changes fields of its own fresh record, saves it through the device path and reads the
 * result back through the host path. The failure cases fix an order: when the image cannot be
 * written, the save returns FALSE and the calibration text stays untouched. Whole replacement of
 * the image is checked by ending a child process at chosen stages and by letting a reader race two
 * savers. The failure-log tests also set calibration modes in the shared hardware object, which
 * outlives each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "hardware/Hardware.h"
#include "platform/Files.h"
#include "platform/testing/TestSupport.h"
#include "settings/tests/SettingsTestSupport.h"

using namespace settings_test;
using platform::FileResult;

namespace {

constexpr const char* kEnvPath = "\\NAND Flash\\QuorlinEnv.dat";

class SaveEnvTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(platform::CreateDirectory("\\NAND Flash"), FileResult::Ok); }
  // Maps a bare file name to the real path of the same folder that the saves address as \NAND
  // Flash.
  std::filesystem::path Host(const std::string& name) const { return root.Host("NAND Flash/" + name); }
  std::string Read(const std::string& name) const { return ReadHost(Host(name)); }

  platform::test::TempRoot root;
  std::unique_ptr<CSettingArchive> record = NewRecord();
};

TEST_F(SaveEnvTest, CalDualHoldsTheCalibrationWordsInItsLineOrder) {
  record->m_nCalMax = 6351;
  record->m_nCalCheckWord = -1;
  // Index 5 is the sixth of twelve words, where the repeating defaults would give 8350. It prints
  // as AB, so the file carries no leading zeros.
  record->m_nTrigCalInter[5] = 0x00AB;
  record->m_nHorizCompInter = -3;
  record->m_nModelCode = 2;
  ASSERT_EQ(record->SaveEnv(kEnvPath), TRUE);
  EXPECT_EQ(Read("CalDual.txt"),
            "18CF\r\n"      // m_nCalMax
            "1581\r\n"      // m_nCalMin 5505
            "FFFFFFFF\r\n"  // m_nCalCheckWord -1, sign-extended
            "8704\r\n8AB8\r\n8350\r\n8704\r\n8AB8\r\nAB\r\n"
            "8704\r\n8AB8\r\n8350\r\n8704\r\n8AB8\r\n8350\r\n"
            "592\r\nDBD\r\n3F5\r\n"     // trigger level words 1426, 3517, 1013
            "FFFFFFFD\r\n0\r\n"         // horizontal compensation
            "0\r\n4\r\n"                // DRDA words
            "2\r\n");                   // model code
  // The channel tables go out with every save.
  EXPECT_EQ(Read("CalCh1.txt").substr(0, 6), "4820\r\n");
  EXPECT_EQ(Read("CalCh2.txt").substr(0, 6), "8820\r\n");
}

TEST_F(SaveEnvTest, NonInterTrigCalIsRewrittenOnlyWhenItExists) {
  ASSERT_EQ(record->SaveEnv(kEnvPath), TRUE);
  // The default record saves without creating this file; the folder spelling differs from the one
  // used in SetUp because names match without case.
  EXPECT_FALSE(platform::FileExists("\\Nand Flash\\NonInterTrigCal.txt"));

  // The file's presence alone switches the rewrite on; its old text is replaced completely.
  WriteHost(Host("NonInterTrigCal.txt"), "old\r\n");
  // The first and last of the twelve words are set, so the expected text proves both the order and
  // the count.
  record->m_nTrigCalNonInter[0] = 0x8001;
  record->m_nTrigCalNonInter[11] = 0xFFFF;
  ASSERT_EQ(record->SaveEnv(kEnvPath), TRUE);
  EXPECT_EQ(Read("NonInterTrigCal.txt"), "8001\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\nFFFF\r\n");
}

TEST_F(SaveEnvTest, ReadOnlyCalibrationFilesKeepTheirContents) {
  for (const char* name : {"CalDual.txt", "CalCh1.txt", "CalCh2.txt"}) {
    WriteHost(Host(name), "calibrated\r\n");
    ASSERT_EQ(platform::SetFileAttributes(std::string("\\NAND Flash\\") + name, platform::FILE_ATTRIBUTE_READONLY),
              FileResult::Ok);
  }
  WriteHost(Host("NonInterTrigCal.txt"), "");
  record->m_nCalMax = 1;
  // A read-only calibration file is skipped rather than treated as an error, so the result is
  // still TRUE and the image is written.
  EXPECT_EQ(record->SaveEnv(kEnvPath), TRUE);
  for (const char* name : {"CalDual.txt", "CalCh1.txt", "CalCh2.txt"}) EXPECT_EQ(Read(name), "calibrated\r\n") << name;
  EXPECT_EQ(Read("NonInterTrigCal.txt").size(), 12u * 3);  // "0\r\n" x 12: never made read-only
  EXPECT_EQ(Read("QuorlinEnv.dat").size(), 4120u);
}

TEST_F(SaveEnvTest, AMissingFolderFailsAndWritesNothing) {
  WriteHost(Host("CalDual.txt"), "previous\r\n");
  record->m_bHelpMode = 1;
  EXPECT_EQ(record->SaveEnv("\\Hard Disk\\SETUP\\SlotNo01.dat"), FALSE);
  // The help flag is cleared even when the save fails.
  EXPECT_EQ(record->m_bHelpMode, 0);
  EXPECT_EQ(Read("CalDual.txt"), "previous\r\n");
  EXPECT_FALSE(platform::FileExists("\\NAND Flash\\CalCh1.txt"));
}

TEST_F(SaveEnvTest, AReadOnlyImageFileFailsAndStaysAsItWas) {
  WriteHost(Host("QuorlinEnv.dat"), "old image");
  ASSERT_EQ(platform::SetFileAttributes(kEnvPath, platform::FILE_ATTRIBUTE_READONLY), FileResult::Ok);
  EXPECT_EQ(record->SaveEnv(kEnvPath), FALSE);
  EXPECT_EQ(Read("QuorlinEnv.dat"), "old image");
  // The calibration text depends on the image being written first, so this failure leaves no
  // CalDual.txt.
  EXPECT_FALSE(platform::FileExists("\\NAND Flash\\CalDual.txt"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("")), {}), 1);  // no temporary file left
}

TEST_F(SaveEnvTest, EitherSpellingOfTheFolderReplacesTheOneFile) {
  ASSERT_EQ(record->SaveEnv("\\Nand Flash\\quorlinenv.DAT"), TRUE);
  record->m_nTimeBaseIndex = 4;
  ASSERT_EQ(record->SaveEnv(kEnvPath), TRUE);
  // The second save used the other spelling, yet the file keeps the name it was created with.
  const std::string data = Read("quorlinenv.DAT");
  ASSERT_EQ(data.size(), 4120u);
  // The record follows an 8-byte header and this field sits at record offset 2652, so the low byte
  // of the little-endian value is byte 2660 of the file.
  EXPECT_EQ(data[8 + 2652], 4);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("")), {}), 4);  // image, CalDual, CalCh1, CalCh2
}

// A save that the program does not finish (killed, power cut) leaves the old file or
// the new one whole. The save runs in a child process that ends at the given stage.
class InterruptedSaveTest : public SaveEnvTest, public ::testing::WithParamInterface<SaveEnvStage> {};

TEST_P(InterruptedSaveTest, LeavesTheOldOrTheNewFileWhole) {
  // The fast style forks without starting the test again, so the child saves the same record into
  // the same folder that the parent inspects afterwards.
  GTEST_FLAG_SET(death_test_style, "fast");
  auto old = NewRecord();
  ASSERT_EQ(old->SaveEnv(kEnvPath), TRUE);
  const std::string before = Read("QuorlinEnv.dat");
  record->m_nTimeBaseIndex = 9;
  record->m_nModelFlag = 1;

  // The hook lambda captures nothing and can only reach static storage. The value is assigned
  // separately because an initializer would run for the first parameter only.
  static SaveEnvStage s_stopAt;
  s_stopAt = GetParam();
  EXPECT_EXIT(
      {
        SetSaveEnvStageHook([](SaveEnvStage stage) {
          // _exit skips destructors and buffered output, much like a kill, and also keeps the
          // child from running the cleanup of the parent's folder. Code 3 proves the stage was
          // reached; a save that never gets there ends with 0 and fails the expectation.
          if (stage == s_stopAt) ::_exit(3);
        });
        record->SaveEnv(kEnvPath);
        ::_exit(0);
      },
      ::testing::ExitedWithCode(3), "");

  const std::string after = Read("QuorlinEnv.dat");
  ASSERT_EQ(after.size(), 4120u);
  // The rename is the switch-over: before it the name still leads to the old image, after it to
  // the new one.
  if (GetParam() == SaveEnvStage::kImageRenamed) {
    EXPECT_EQ(DecodeSettingsFile(Host("QuorlinEnv.dat"), "m_nTimeBaseIndex=9 m_nModelFlag=1").status, 0);
  } else {
    EXPECT_TRUE(after == before) << "the old file changed";
  }
  // The next save goes through over whatever the interrupted one left.
  ASSERT_EQ(record->SaveEnv(kEnvPath), TRUE);
  EXPECT_EQ(DecodeSettingsFile(Host("QuorlinEnv.dat"), "m_nTimeBaseIndex=9 m_nModelFlag=1").status, 0);
}

INSTANTIATE_TEST_SUITE_P(Stages, InterruptedSaveTest,
                         ::testing::Values(SaveEnvStage::kHeaderWritten, SaveEnvStage::kImageFlushed,
                                           SaveEnvStage::kImageRenamed));

TEST_F(SaveEnvTest, ConcurrentSavesNeverMixOrTearTheFile) {
  // Two threads save two different records to the same file while a third reads it:
  // every read finds one of the two images whole.
  auto other = NewRecord();
  other->m_nModelFlag = 1;
  other->m_nTimeBaseIndex = 2;
  other->m_Channel2.m_bShow = 0;
  ASSERT_EQ(record->SaveEnv(kEnvPath), TRUE);
  const std::string imageA = Read("QuorlinEnv.dat");
  ASSERT_EQ(other->SaveEnv(kEnvPath), TRUE);
  const std::string imageB = Read("QuorlinEnv.dat");
  // Without two different images the reader could not tell one record's save from the other's.
  ASSERT_NE(imageA, imageB);

  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  // The reader only counts mismatches; the main thread checks the total after the join.
  std::thread reader([&] {
    while (!done) {
      const std::string data = Read("QuorlinEnv.dat");
      if (data != imageA && data != imageB) ++bad;
    }
  });
  std::vector<std::thread> savers;
  // Each thread saves its own record, so the threads share the files but no record.
  for (CSettingArchive* saver : {record.get(), other.get()}) {
    savers.emplace_back([saver] {
      for (int i = 0; i < 40; ++i) saver->SaveEnv(kEnvPath);
    });
  }
  for (auto& saver : savers) saver.join();
  // The flag is set only after both savers are joined, so the reader overlaps all their saves;
  // joining the reader before setting it would never return.
  done = true;
  reader.join();
  EXPECT_EQ(bad, 0);
}

class SelfCalFailTest : public SaveEnvTest {
 protected:
  void TearDown() override {
    // The engines belong to the shared hardware object, so a mode left set would carry over into
    // later tests.
    for (auto& engine : GetHardware().m_SelfCal) engine.m_nCalMode = 0;
  }
};

TEST_F(SelfCalFailTest, AppendsTheLineOfTheFailedStep) {
  // Range 13 is 2 mV/div, and the probe factor 10 makes it the 0.020000V/div of the expected line.
  record->m_Channel2.m_nVoltIndex = 13;
  record->m_Channel2.m_nProbe = 10;
  record->m_Channel2.m_nBandwidth = 2;
  record->m_Channel1.m_bShow = 0;  // channel 2 alone at 1 ms/div: not interleaved
  GetHardware().m_SelfCal[1].m_nCalMode = 1;
  // Mode 3 gives the Offset Cal line, which has no interleave or bandwidth part; mode 1 gives the
  // Zero Cal line, which has both.
  GetHardware().m_SelfCal[0].m_nCalMode = 3;
  platform::DebugCapture capture;
  record->SaveSelfCalFail(1);
  record->SaveSelfCalFail(0);
  // With channel 2 still alone, the faster time base turns interleaving on, so the same failure
  // now reports Int 1.
  record->m_nTimeBaseIndex = 5;
  record->SaveSelfCalFail(1);
  GetHardware().m_SelfCal[1].m_nCalMode = 4;  // another step: nothing to report
  record->SaveSelfCalFail(1);
  EXPECT_EQ(Read("SelfCalResult.txt"),
            "\r\nFail Ch2 Zero Cal - 0.020000V/div - Int 0 - BW 2\r\n"
            "\r\nFail Ch1 Offset Cal - 1.000000V/div \r\n"
            "\r\nFail Ch2 Zero Cal - 0.020000V/div - Int 1 - BW 2\r\n");
  // The name is logged by all four calls, including the last one, which adds no entry.
  EXPECT_EQ(capture.Text(), "SaveSelfCalFail\r\nSaveSelfCalFail\r\nSaveSelfCalFail\r\nSaveSelfCalFail\r\n");
}

TEST_F(SelfCalFailTest, BadChannelOrMissingFolderWritesNoEntry) {
  GetHardware();  // built before the capture: its start-up lines are not this test's
  platform::DebugCapture capture;
  // Index 2 is just past the two channels: the call logs an exception and writes no entry.
  record->SaveSelfCalFail(2);
  EXPECT_EQ(Read("SelfCalResult.txt"), "");
  EXPECT_TRUE(capture.Contains("SaveSelfCalFail\r\nException / .\\SettingArchive(")) << capture.Text();
  EXPECT_TRUE(capture.Contains(") / CSettingArchive::SaveSelfCalFail\r\n")) << capture.Text();

  std::filesystem::remove_all(Host(""));
  capture.Clear();
  GetHardware().m_SelfCal[0].m_nCalMode = 1;
  record->SaveSelfCalFail(0);
  // A folder that is gone is passed over silently: only the entry trace appears, no exception
  // line.
  EXPECT_EQ(capture.Text(), "SaveSelfCalFail\r\n");
}

}  // namespace
