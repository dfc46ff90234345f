// The setup-and-trace slot save: the files of a slot, its date records and its message.
#include "platform/Files.h"
#include "storage/tests/StorageFixture.h"

namespace storage_test {
namespace {

// Fixes the clock, the location, the slot and the label before each test, so that the expected
// paths and date text can be written out as constants. Location 1539 leads to the internal "NAND
// Flash" folder.
class SlotSaveTest : public StorageTest {
 protected:
  SlotSaveTest() {
    platform::Clock::Instance().SetLocalTime({2014, 3, 3, 5, 14, 7, 9, 0});
    Settings().m_nSaveLocation = 1539;
    Settings().m_nSaveSlot = 3;
    GetScopeView().SetLabelText("SCOPE");
  }
  // The label is held by the scope view, which the base class's record reset does not touch; it is
  // cleared here so that it does not reach later tests.
  ~SlotSaveTest() override { GetScopeView().SetLabelText(""); }

  bool Exists(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }
  std::string LastMessage() const { return GetScopeView().LastMessage(); }
};

TEST_F(SlotSaveTest, AnInternalSlotHoldsTheSetupTheShownTracesAndBothDateRecords) {
  // The _CH1 and _CH2 files below depend on both channels being shown, so a changed default stops
  // the test here and not at a missing file.
  ASSERT_EQ(Settings().m_Channel1.m_bShow, 1);
  ASSERT_EQ(Settings().m_Channel2.m_bShow, 1);
  Settings().SaveSetupAndTrace();
  EXPECT_EQ(ReadHost(Host("NAND Flash/SETUP/SlotNo03.dat")).size(), 8 + kSettingsImageSize);
  for (const char* suffix : {"_CH1.dat", "_CH2.dat"}) {
    const auto read = ReadSlotFile("trace", Host(std::string("NAND Flash/TRACE/Slot_3/WAVENo03") + suffix));
    EXPECT_EQ(read.status, 0) << suffix << read.output;
  }
  // Nothing in this test turns the math trace on, so it must leave no file.
  EXPECT_FALSE(Exists("NAND Flash/TRACE/Slot_3/WAVENo03_MATH.dat"));
  EXPECT_EQ(ReadSlotFile("map", Host("NAND Flash/TRACE/Slot_3/WAVENo03_PERSIST.dat"), "mode=1").status, 0);
  for (const char* record : {"NAND Flash/SETUP/SlotDateNo3.dat", "NAND Flash/TRACE/SlotDateNo3.dat"}) {
    // The date contains spaces, two of them at its end, so the check is quoted to reach the reader
    // as one argument of the shell command.
    const auto read = ReadSlotFile("date", Host(record), "label=SCOPE \"date=WED MAR 05 14:07:09 2014  \"");
    EXPECT_EQ(read.status, 0) << record << read.output;
  }
  EXPECT_EQ(ReadHost(Host("NAND Flash/SETUP/SlotDateNo3.dat")).substr(0, 12), "SCOPE       ");
  EXPECT_EQ(LastMessage(), Message(3087, 3208));
  EXPECT_EQ(GetScopeView().m_nLastTimerId, 6);
  EXPECT_EQ(GetScopeView().m_nLastTimerElapse, 5000);
}

TEST_F(SlotSaveTest, WithNothingShownOnlyThePersistenceMapIsWritten) {
  Settings().m_Channel1.m_bShow = 0;
  Settings().m_Channel2.m_bShow = 0;
  GetScopeView().SetLabelText("");
  Settings().SaveSetupAndTrace();
  EXPECT_FALSE(Exists("NAND Flash/TRACE/Slot_3/WAVENo03_CH1.dat"));
  EXPECT_FALSE(Exists("NAND Flash/TRACE/Slot_3/WAVENo03_CH2.dat"));
  // The map does not depend on a channel being shown.
  EXPECT_TRUE(Exists("NAND Flash/TRACE/Slot_3/WAVENo03_PERSIST.dat"));
  EXPECT_EQ(ReadHost(Host("NAND Flash/TRACE/SlotDateNo3.dat")).substr(0, 12), std::string(12, ' '));
  EXPECT_EQ(LastMessage(), Message(3087, 3208));
}

TEST_F(SlotSaveTest, OtherLocationsSaveToTheUsbStickWithTwoDigitFileNames) {
  Settings().m_nSaveSlot = 10;
  // With math mode 2 the slot also gets a _MATH file, which is looked for below.
  Settings().m_nMathMode = 2;
  for (int location : {1531, 1544, 1545}) {
    Settings().m_nSaveLocation = static_cast<int16_t>(location);
    // Emptied before each location, so that files from the previous round cannot satisfy the
    // checks.
    std::filesystem::remove_all(Host("Hard Disk"));
    platform::test::InsertStick();  // a fresh stick
    Settings().SaveSetupAndTrace();
    for (const char* file : {"SETUP/SlotNo10.dat", "SETUP/SlotDateNo10.dat", "TRACE/SlotDateNo10.dat",
                             "TRACE/Slot_10/WAVENo10_MATH.dat", "TRACE/Slot_10/WAVENo10_PERSIST.dat"}) {
      EXPECT_TRUE(Exists(std::string("Hard Disk/Marvick20x0/") + file)) << location << " " << file;
    }
  }
  // None of the three locations may also have written to the internal flash.
  EXPECT_FALSE(Exists("NAND Flash/SETUP"));
}

TEST_F(SlotSaveTest, OldLayoutTraceFilesGoOnlyWithASetupAndTraceSave) {
  // Both rounds put the old files straight into TRACE, outside the slot's folder. Format 2180 must
  // leave them there; only 2179 removes them.
  for (int kind : {2180, 2179}) {
    Settings().m_nSaveFormat = static_cast<int16_t>(kind);
    for (const char* suffix : {"_CH1.dat", "_PERSIST.dat"}) WriteHost(Host(std::string("NAND Flash/TRACE/WAVENo03") + suffix), "old");
    Settings().SaveSetupAndTrace();
    EXPECT_EQ(Exists("NAND Flash/TRACE/WAVENo03_CH1.dat"), kind != 2179);
    EXPECT_EQ(Exists("NAND Flash/TRACE/WAVENo03_PERSIST.dat"), kind != 2179);
  }
}

TEST_F(SlotSaveTest, FailuresAreReportedAndNoDateRecordOutlivesItsFile) {
  const struct {
    const char* blocked;  // made a folder, so that no file of that name can be written
    // Which files must exist after the save: the setup's date record, the channel 1 trace and the
    // traces' date record. A blocked setup file still lets the traces be saved, but a blocked
    // setup date record stops the save before them. In the second case the channel 1 trace is
    // already written when the map fails, and the traces still get no date record.
    bool setupRecord, tracesWritten, traceRecord;
    int text;
  } cases[] = {
      {"NAND Flash/SETUP/SlotNo03.dat", false, true, true, 3323},
      {"NAND Flash/TRACE/Slot_3/WAVENo03_PERSIST.dat", true, true, false, 3325},
      {"NAND Flash/SETUP/SlotDateNo3.dat", false, false, false, 3324},
      {"NAND Flash/TRACE/SlotDateNo3.dat", true, true, false, 3325},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked);
    // Both trees go before the next path is blocked: a file or folder left by the previous case
    // would change the result.
    std::filesystem::remove_all(Host("NAND Flash/SETUP"));
    std::filesystem::remove_all(Host("NAND Flash/TRACE"));
    std::filesystem::create_directories(Host(c.blocked));
    Settings().SaveSetupAndTrace();
    // Asks for a regular file, since a blocked path does exist, as a folder.
    EXPECT_EQ(std::filesystem::is_regular_file(Host("NAND Flash/SETUP/SlotDateNo3.dat")), c.setupRecord);
    EXPECT_EQ(std::filesystem::is_regular_file(Host("NAND Flash/TRACE/Slot_3/WAVENo03_CH1.dat")), c.tracesWritten);
    EXPECT_EQ(std::filesystem::is_regular_file(Host("NAND Flash/TRACE/SlotDateNo3.dat")), c.traceRecord);
    // A failure shows the same caption as a success, 3208; only the text tells which step failed.
    EXPECT_EQ(LastMessage(), Message(c.text, 3208));
  }
}

}  // namespace
}  // namespace storage_test
