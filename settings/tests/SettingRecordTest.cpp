/*
 * Checks the layout and defaults of the settings record, mostly by saving it and letting a
 * separate reader decode the file. The reader compares the fields with its own defaults, except
 * those a test names with another value, so a status of 0 means that the whole record matched. One
 * test damages a reserved byte to show that the reader does fail. The tests without the fixture
 * look at records in memory only: calibration defaults, the single shared instance and the
 * handling of channel indexes out of range.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Files.h"
#include "platform/testing/TestSupport.h"
#include "settings/tests/SettingsTestSupport.h"

using namespace settings_test;

namespace {

class SettingRecordTest : public ::testing::Test {
 protected:
  // A save into a missing folder fails, so the folder has to exist before any test saves.
  void SetUp() override { ASSERT_EQ(platform::CreateDirectory("\\NAND Flash"), platform::FileResult::Ok); }
  std::filesystem::path EnvFile() const { return root.Host("NAND Flash/QuorlinEnv.dat"); }

  platform::test::TempRoot root;
};

TEST_F(SettingRecordTest, NewRecordSavesAsTheDocumentedDefaults) {
  auto record = NewRecord();
  ASSERT_EQ(record->SaveEnv("\\NAND Flash\\QuorlinEnv.dat"), TRUE);
  const std::string data = ReadHost(EnvFile());
  ASSERT_EQ(data.size(), 4120u);
  // The explicit length 8 is needed because the literal contains zero bytes; without it the string
  // would end after two characters.
  EXPECT_EQ(data.substr(0, 8), std::string("\x46\x06\x00\x00\x00\x00\x00\x00", 8));
  const DecodeResult decoded = DecodeSettingsFile(EnvFile());
  EXPECT_EQ(decoded.status, 0) << decoded.output;
}

TEST_F(SettingRecordTest, ChangedFieldsLandAtTheirOffsets) {
  // Fields spread over the record, the channel records and the meter record, each
  // checked by the reader at its own offset.
  auto record = NewRecord();
  record->m_nModelFlag = 1;
  record->m_bHelpMode = 1;  // the save clears it
  record->m_nTimeBaseIndex = 3;
  record->m_dCursorX1 = -12.5;
  record->m_nTrigCalInter[11] = 0x1234;
  record->m_nTrigCalNonInter[0] = 0xBEEF;
  // Last elements such as 49 here and 1499 below would show an array whose length is wrong.
  record->m_szSlotDateText[49] = 'x';
  record->m_Reserved994[1499] = 7;
  record->m_Reserved4108 = -2;
  // Element [1][0] is number 2 in the flat numbering that the reader uses, since each row holds
  // two values.
  record->m_nCalCompOther[1][0] = 5;
  record->m_Channel2.m_nVoltIndex = 13;
  record->m_Channel2.m_wInterPotB[13] = 0x2222;
  record->m_Channel1.m_wCurOffset = 0x4000;
  record->m_MeterData.m_nThermocouple = 1346;
  ASSERT_EQ(record->SaveEnv("\\NAND Flash\\QuorlinEnv.dat"), TRUE);
  EXPECT_EQ(record->m_bHelpMode, 0);

  const std::string data = ReadHost(EnvFile());
  ASSERT_EQ(data.size(), 4120u);
  // Byte 4 of the header follows m_nModelFlag: it is 1 here and 0 for a default record.
  EXPECT_EQ(data.substr(0, 8), std::string("\x46\x06\x00\x00\x01\x00\x00\x00", 8));
  // m_bHelpMode is left out of the list although it was set above, because the saved image must
  // hold its default 0.
  const DecodeResult decoded = DecodeSettingsFile(
      EnvFile(),
      "m_nModelFlag=1 m_nTimeBaseIndex=3 m_dCursorX1=-12.5 'm_nTrigCalInter[11]=0x1234' "
      "'m_nTrigCalNonInter[0]=0xBEEF' 'm_szSlotDateText[49]=120' '(reserved)+994[1499]=7' '(reserved)+4108=-2' "
      "'m_nCalCompOther[2]=5' m_Channel2.m_nVoltIndex=13 'm_Channel2.m_wInterPotB[13]=0x2222' "
      "m_Channel1.m_wCurOffset=0x4000 m_MeterData.m_nThermocouple=1346");
  EXPECT_EQ(decoded.status, 0) << decoded.output;
}

TEST_F(SettingRecordTest, ReaderNoticesAFieldOutOfPlace) {
  // The reader is a real check: a record differing in one reserved byte fails it.
  auto record = NewRecord();
  record->m_Pad77[1] = 1;
  ASSERT_EQ(record->SaveEnv("\\NAND Flash\\QuorlinEnv.dat"), TRUE);
  const DecodeResult decoded = DecodeSettingsFile(EnvFile());
  EXPECT_EQ(decoded.status, 1);
  // The reader names a field by its starting offset, so the report says +77 although the second
  // byte of the padding was changed.
  EXPECT_NE(decoded.output.find("+77"), std::string::npos) << decoded.output;
}

TEST(SettingRecord, ChannelRecordsStartFromTheirCalibrationDefaults) {
  auto record = NewRecord();
  // The current offset starts as entry 5 of the channel's own zero table, so the two values have
  // to change together.
  EXPECT_EQ(record->m_Channel1.m_wCurOffset, record->m_Channel1.m_wZeroOffset[5]);
  EXPECT_EQ(record->m_Channel1.m_wCurOffset, 0x4820);
  EXPECT_EQ(record->m_Channel2.m_wCurOffset, 0x8820);
  EXPECT_EQ(record->m_Channel2.m_wZeroOffset[11], 0x892C);
  EXPECT_EQ(record->m_dCursorX2, -50.0);
  EXPECT_EQ(record->m_nCursorY2, -48);
}

TEST(SettingRecord, OneSharedInstance) {
  CSettingArchive& first = GetSettingArchive();
  EXPECT_EQ(&first, &GetSettingArchive());
  // This reads the process-wide record, so it relies on earlier tests leaving the time base at its
  // default.
  EXPECT_EQ(first.m_nTimeBaseIndex, 17);
}

TEST(SettingRecord, ChannelIndexOutsideTheTwoRecordsAddressesNothing) {
  auto record = NewRecord();
  record->m_Channel1.m_nTriggerLevel = 11;
  record->m_Channel2.m_nTriggerLevel = -22;
  EXPECT_EQ(record->GetChannelTriggerLevel(0), 11);
  EXPECT_EQ(record->GetChannelTriggerLevel(1), -22);
  // The values lie on both sides of the valid range 0 to 1, with 2 as the first index past the
  // end.
  for (int channel : {-1, 2, 7}) {
    // A new capture for each index keeps the message of one pass from satisfying the next.
    platform::DebugCapture capture;
    // A byte copy of the whole record, compared at the end of the pass, shows that a bad index
    // changes nothing in it.
    const std::string before(reinterpret_cast<const char*>(record.get()), sizeof(CSettingArchive));
    EXPECT_EQ(record->GetChannelTriggerLevel(channel), 0) << channel;
    // Callers get a null pointer for a bad index and must test it before use, while the value
    // getters return zero.
    EXPECT_EQ(record->ChannelRecord(channel), nullptr);
    EXPECT_EQ(record->GetVoltDivision(channel), 0.0f);
    EXPECT_TRUE(capture.Contains("Exception / .\\SettingArchive(")) << capture.Text();
    EXPECT_TRUE(capture.Contains(") / CSettingArchive::GetChannelTriggerLevel\r\n")) << capture.Text();
    EXPECT_EQ(std::memcmp(before.data(), record.get(), sizeof(CSettingArchive)), 0);
  }
}

}  // namespace
