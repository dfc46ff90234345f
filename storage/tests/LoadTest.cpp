// Loading the settings file at start-up and setup slots on a recall.
#include "storage/tests/StorageFixture.h"


namespace storage_test {
namespace {

constexpr const char* kSetupPath = "\\NAND Flash\\SETUP\\SlotNo01.dat";

// A settings file: version, model flag and the first imageBytes of a record's image.
std::string SettingsFile(const CSettingArchive& record, int32_t version = 1606, int32_t model = 0,
                         size_t imageBytes = kSettingsImageSize) {
  std::string file(8 + imageBytes, '\0');
  std::memcpy(file.data(), &version, 4);
  std::memcpy(file.data() + 4, &model, 4);
  std::memcpy(file.data() + 8, &record, imageBytes);
  return file;
}

class LoadTest : public StorageTest {
 protected:
  // A record as another unit saved it: another time base and the given tweaks.
  std::unique_ptr<CSettingArchive> Saved() {
    auto record = NewRecord();
    record->m_nTimeBaseIndex = 20;
    record->m_Channel2.m_nVoltIndex = 9;
    return record;
  }
  void WriteSetup(const std::string& bytes) { WriteHost(Host("NAND Flash/SETUP/SlotNo01.dat"), bytes); }
};

TEST_F(LoadTest, StartUpWithoutAFileKeepsTheDefaultsAndStillReloadsTheCalibration) {
  WriteHost(Host("NAND Flash/SysInfo.txt"), "AB12345678");
  const int redraws = GetMenuManager().m_nSoftKeyRedraws;
  GetScopeView().SetUsbRoot("\\Hard Disk\\Logs");
  EXPECT_EQ(Settings().Load(kSettingsFilePath, 1), 0);
  EXPECT_EQ(Settings().m_nTimeBaseIndex, 17);
  EXPECT_EQ(GetHardware().GetSerialNumber(), "AB12345678");
  EXPECT_TRUE(m_log.Contains(">>>>>>>>>>>>>>>RefreshHardware<<<<<<<<<<<<<<<"));
  EXPECT_GT(GetMenuManager().m_nSoftKeyRedraws, redraws);
  EXPECT_EQ(GetScopeView().GetUsbRoot(), "\\Hard Disk");
}

TEST_F(LoadTest, AFileOfAnotherFormatModelOrLengthIsNeverApplied) {
  const auto saved = Saved();
  const struct {
    const char* what;
    int32_t version, model;
    size_t imageBytes;
  } files[] = {
      {"other model", 1606, 1, kSettingsImageSize},
      {"other firmware", 1605, 0, kSettingsImageSize},
      {"short image", 1606, 0, 100},
      {"no image", 1606, 0, 0},
  };
  for (const auto& f : files) {
    for (int startup : {1, 0}) {
      SCOPED_TRACE(std::string(f.what) + (startup ? " at start-up" : " on a recall"));
      WriteSetup(SettingsFile(*saved, f.version, f.model, f.imageBytes));
      const int messages = GetScopeView().m_nMessagesShown;
      m_log.Clear();
      // Start-up ignores the file silently and reloads the calibration; a recall says
      // why and changes nothing.
      EXPECT_EQ(Settings().Load(kSetupPath, startup), startup ? 1 : 0);
      EXPECT_EQ(Settings().m_nTimeBaseIndex, 17);
      EXPECT_EQ(Settings().m_Channel2.m_nVoltIndex, 5);
      EXPECT_EQ(GetScopeView().m_nMessagesShown - messages, startup ? 0 : 1);
      EXPECT_EQ(m_log.Contains("RefreshHardware"), startup == 1);
      if (!startup) {
        EXPECT_EQ(GetScopeView().LastMessage(), Message(3075, 3208));
      }
    }
  }
  EXPECT_TRUE(m_log.Contains(">>>>File: 0:1606 || Unit: 0:1606"));
}

TEST_F(LoadTest, ARecallKeepsLanguageUsbModeClockAndAutoPowerOff) {
  auto saved = Saved();
  saved->m_nLanguage = 1206;
  saved->m_nUsbMode = 1217;
  saved->m_nClockYear = 2019;
  saved->m_nClockMinute = 42;
  saved->m_nAutoPowerOff = 1204;
  WriteSetup(SettingsFile(*saved));
  Settings().m_nLanguage = 1210;
  Settings().SetUsbMode(1218);
  Settings().m_nClockYear = 2026;
  Settings().m_nClockMinute = 7;
  Settings().m_nAutoPowerOff = 1201;
  ASSERT_EQ(Settings().Load(kSetupPath, 0), 1);
  EXPECT_EQ(Settings().m_nTimeBaseIndex, 20);
  EXPECT_EQ(Settings().m_Channel2.m_nVoltIndex, 9);
  EXPECT_EQ(GetScopeView().m_nKeyCh2VoltDivIndex, 9);
  EXPECT_EQ(GetScopeView().m_nKeyTimeBaseIndex, 20);
  EXPECT_EQ(Settings().m_nLanguage, 1210);
  EXPECT_EQ(Settings().m_nUsbMode, 1218);
  EXPECT_EQ(Settings().m_nClockYear, 2026);
  EXPECT_EQ(Settings().m_nClockMinute, 7);
  EXPECT_EQ(Settings().m_nAutoPowerOff, 1201);

  // At start-up the same file brings all of them.
  ASSERT_EQ(Settings().Load(kSetupPath, 1), 1);
  EXPECT_EQ(Settings().m_nLanguage, 1206);
  EXPECT_EQ(Settings().m_nUsbMode, 1217);
  EXPECT_EQ(Settings().m_nClockYear, 2019);
  EXPECT_EQ(Settings().m_nAutoPowerOff, 1204);
}

TEST_F(LoadTest, OutOfRangeFieldsOfALoadedImageTakeTheirDefaults) {
  auto saved = Saved();
  saved->m_Channel1.m_nVoltIndex = 14;
  saved->m_nTimeBaseIndex = -1;
  saved->m_nStopTimeBaseIndex = 32;
  saved->m_nRecallSlot = 11;
  saved->m_nSaveSlot = 0;
  saved->m_nMeasureSlotFlags[2] = 33;
  saved->m_nMeasureSlotKind[3] = 2;  // in range: kept
  saved->m_nLanguage = 1216;
  saved->m_nMathFunction = 1086;
  saved->m_nCursorSource = 6;
  saved->m_nAcquisitionMode = 113;
  std::memset(saved->m_szSlotDateText, 'x', sizeof saved->m_szSlotDateText);
  saved->m_szSlotDateText[7] = 0x07;
  WriteSetup(SettingsFile(*saved));
  GetScopeView();  // the view exists before a load (its construction empties the slots)
  ASSERT_EQ(Settings().Load(kSetupPath, 1), 1);
  const CSettingArchive& s = Settings();
  EXPECT_EQ(s.m_Channel1.m_nVoltIndex, 5);
  EXPECT_EQ(s.m_Channel2.m_nVoltIndex, 9);
  EXPECT_EQ(s.m_nTimeBaseIndex, 17);
  EXPECT_EQ(s.m_nStopTimeBaseIndex, 17);
  EXPECT_EQ(s.m_nRecallSlot, 1);
  EXPECT_EQ(s.m_nSaveSlot, 1);
  EXPECT_EQ(s.m_nMeasureSlotFlags[2], 0);
  EXPECT_EQ(s.m_nMeasureSlotKind[3], 2);
  EXPECT_EQ(s.m_nLanguage, 1206);
  EXPECT_EQ(s.m_nMathFunction, 1080);
  EXPECT_EQ(s.m_nCursorSource, 1);
  EXPECT_EQ(s.m_nAcquisitionMode, 110);
  EXPECT_EQ(std::count(std::begin(s.m_szSlotDateText), std::end(s.m_szSlotDateText), 0), 50);
  EXPECT_TRUE(m_log.Contains(">>>>Load: m_nTimeBaseIndex[0] -1 out of range, set to 17"));
  EXPECT_TRUE(m_log.Contains(">>>>Load: m_nMeasureSlotFlags[2] 33 out of range, set to 0"));
  EXPECT_TRUE(m_log.Contains("Exception / .\\SettingArchive("));
}

TEST_F(LoadTest, APrintableDateTextWithoutTerminatorIsKept) {
  auto saved = Saved();
  std::memset(saved->m_szSlotDateText, 'A', sizeof saved->m_szSlotDateText);
  WriteSetup(SettingsFile(*saved));
  ASSERT_EQ(Settings().Load(kSetupPath, 1), 1);
  EXPECT_EQ(std::string(std::begin(Settings().m_szSlotDateText), std::end(Settings().m_szSlotDateText)),
            std::string(50, 'A'));
  EXPECT_EQ(CSettingArchive::SanitizeImage(
                std::span<uint8_t, kSettingsImageSize>(reinterpret_cast<uint8_t*>(saved.get()), kSettingsImageSize)),
            0);
}

}  // namespace
}  // namespace storage_test
