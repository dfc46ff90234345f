// Loading the settings file at start-up and setup slots on a recall.
#include "storage/tests/StorageFixture.h"

#include <vector>


namespace storage_test {
namespace {

// This is the device's path of the file that WriteSetup writes through its host path, so the two
// must name the same slot. A path without a match would test a missing file instead.
constexpr const char* kSetupPath = "\\NAND Flash\\SETUP\\SlotNo01.dat";

// A settings file: version, model flag and the first imageBytes of a record's image.
std::string SettingsFile(const CSettingArchive& record, int32_t version = 1606, int32_t model = 0,
                         size_t imageBytes = kSettingsImageSize) {
  // The header takes 8 bytes and the image starts at offset 8, so imageBytes of 100 gives a file
  // of 108 bytes and 0 gives a bare header. imageBytes must not exceed kSettingsImageSize, or the
  // last copy reads past the image part of the record.
  std::string file(8 + imageBytes, '\0');
  std::memcpy(file.data(), &version, 4);
  std::memcpy(file.data() + 4, &model, 4);
  // The image is the record's plain memory. A field therefore sits in the file at 8 plus its
  // offsetof, which the test of single changed bytes relies on.
  std::memcpy(file.data() + 8, &record, imageBytes);
  return file;
}

class LoadTest : public StorageTest {
 protected:
  // A record as another unit saved it: another time base and the given tweaks.
  std::unique_ptr<CSettingArchive> Saved() {
    auto record = NewRecord();
    // Both values differ from the defaults the tests expect, 17 here and 5 for the volts/div
    // index, so a file that was applied can be told from one that was refused.
    record->m_nTimeBaseIndex = 20;
    record->m_Channel2.m_nVoltIndex = 9;
    return record;
  }
  void WriteSetup(const std::string& bytes) { WriteHost(Host("NAND Flash/SETUP/SlotNo01.dat"), bytes); }
};

// A missing file makes Load return 0 even at start-up, whereas a file that is there but refused
// returns 1 at start-up.
TEST_F(LoadTest, StartUpWithoutAFileKeepsTheDefaultsAndStillReloadsTheCalibration) {
  // The serial number expected below stands only in this file, so finding it in the hardware
  // object shows that the reload read the file again.
  WriteHost(Host("NAND Flash/SysInfo.txt"), "AB12345678");
  const int redraws = GetMenuManager().m_nSoftKeyRedraws;
  // A root other than the plain stick folder is set first, so that the last check can see Load put
  // it back.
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
      // The file is written anew for each pass, and start-up runs before the recall. Neither pass
      // may leave 20 or 9 in the record, so the next one starts from the defaults again.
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
  // The log is emptied in each pass, so this line comes from the last one, the recall of the bare
  // header. Its model 0 and version 1606 equal the unit's, which leaves the length as the reason
  // for the refusal.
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
  // Each of the five kept fields gets a value other than the file's, for example 1210 against
  // 1206, so that keeping and loading give different results.
  Settings().m_nLanguage = 1210;
  Settings().SetUsbMode(1218);
  Settings().m_nClockYear = 2026;
  Settings().m_nClockMinute = 7;
  Settings().m_nAutoPowerOff = 1201;
  ASSERT_EQ(Settings().Load(kSetupPath, 0), 1);
  EXPECT_EQ(Settings().m_nTimeBaseIndex, 20);
  EXPECT_EQ(Settings().m_Channel2.m_nVoltIndex, 9);
  // The view holds its own copies of these two indexes. A load has to bring them in step with the
  // record, or the view would go on from the old settings.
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

// Files that a changed byte made hostile: each selects no table entry, index or mode
// that the unit has, and would leave it indexing past a table.
TEST_F(LoadTest, AFileWithOneFieldOutOfRangeIsRefusedAndChangesNothing) {
  using S = CSettingArchive;
  const struct {
    const char* what;
    // The offset counts from the start of the image, not of the file. One byte is replaced and the
    // rest of a wider field stays: 0x80 in byte 3 of a 32-bit index sets its sign bit and makes it
    // negative, and 1 in byte 3 stands for 16777216.
    size_t offset;  // the byte changed
    uint8_t value;
  } hostile[] = {
      {"model flag of the image", offsetof(S, m_nModelFlag), 9},
      {"channel 1 volts/div", offsetof(S, m_Channel1.m_nVoltIndex), 14},
      {"channel 2 probe", offsetof(S, m_Channel2.m_nProbe), 2},
      {"channel 2 bandwidth", offsetof(S, m_Channel2.m_nBandwidth), 3},
      {"time base", offsetof(S, m_nTimeBaseIndex), 32},
      {"stopped time base, sign byte", offsetof(S, m_nStopTimeBaseIndex) + 3, 0x80},
      {"offset time base (16 bits)", offsetof(S, m_nOffsetTimeBaseIndex), 40},
      {"record length", offsetof(S, m_nRecordLength), 0xB1},
      {"horizontal mode", offsetof(S, m_nAcquisitionMode), 113},
      {"sweep", offsetof(S, m_nTriggerMode), 0x86},
      {"edge source", offsetof(S, m_nEdgeTriggerSource), 3},
      {"recall slot", offsetof(S, m_nRecallSlot), 11},
      {"save slot", offsetof(S, m_nSaveSlot), 0},
      {"third measurement flags", offsetof(S, m_nMeasureSlotFlags) + 2 * sizeof(int16_t), 33},
      {"language", offsetof(S, m_nLanguage), 0xC0},
      {"math function", offsetof(S, m_nMathFunction), 0x3E},
      {"derivative scale", offsetof(S, m_nMathDiffScale), 62},
      {"FFT window", offsetof(S, m_nFFTWindow), 0x31},
      {"cursor source", offsetof(S, m_nCursorSource), 6},
      {"view shown", offsetof(S, m_nDisplayMode), 2},
      {"save location", offsetof(S, m_nSaveLocation), 1},
      {"meter function", offsetof(S, m_nMeterFunction), 0x96},
      {"meter voltage range, top byte", offsetof(S, m_MeterData.m_nVoltRange) + 3, 1},
      {"thermocouple", offsetof(S, m_MeterData.m_nThermocouple), 0x43},
      {"sixth TV mode", offsetof(S, m_nTVTriggerModePerStandard) + 5 * sizeof(int16_t), 0x46},
      {"CAN baud", offsetof(S, m_nCANBaud), 0x90},
      {"LIN sync", offsetof(S, m_nLINSync), 0xAA},
  };
  const auto saved = Saved();
  const std::string good = SettingsFile(*saved);
  GetScopeView();  // the view exists before a load (its construction empties the slots)
  for (const auto& h : hostile) {
    SCOPED_TRACE(h.what);
    std::string file = good;
    // If the good file already held this value, the change would change nothing and the refusal
    // expected below would have no cause. A new row must therefore pick a byte that differs from
    // the saved record.
    ASSERT_NE(static_cast<uint8_t>(file[8 + h.offset]), h.value);
    file[8 + h.offset] = static_cast<char>(h.value);
    WriteSetup(file);
    // A recall says why and leaves every byte of the running record as it was, but for
    // the word that says a message box is up.
    Settings().m_bMessageBoxOpen = 1;
    std::vector<char> before(kSettingsImageSize);
    std::memcpy(before.data(), &Settings(), kSettingsImageSize);
    m_log.Clear();
    EXPECT_EQ(Settings().Load(kSetupPath, 0), 0);
    EXPECT_EQ(GetScopeView().LastMessage(), Message(3075, 3208));
    EXPECT_EQ(std::memcmp(before.data(), &Settings(), kSettingsImageSize), 0);
    EXPECT_TRUE(m_log.Contains("out of range"));
    // At start-up the defaults stand.
    EXPECT_EQ(Settings().Load(kSetupPath, 1), 1);
    EXPECT_EQ(Settings().m_nTimeBaseIndex, 17);
    EXPECT_EQ(Settings().m_Channel2.m_nVoltIndex, 5);
    // The first row changes the flag inside the image while the header still says model 0, so a
    // matching header alone must not let the 9 through.
    EXPECT_EQ(Settings().GetModelFlag(), 0);
  }
  // The unchanged file is taken.
  WriteSetup(good);
  // This is the counter-check: the same record loads once its bytes are whole, so each refusal
  // above came from the one changed byte.
  EXPECT_EQ(Settings().Load(kSetupPath, 0), 1);
  EXPECT_EQ(Settings().m_nTimeBaseIndex, 20);
}

TEST_F(LoadTest, AFileLongerThanHeaderAndImageIsRefused) {
  // One zero byte beyond 8 + kSettingsImageSize is enough for a refusal, so the length has to
  // match exactly and extra bytes are not ignored.
  WriteSetup(SettingsFile(*Saved()) + std::string(1, '\0'));
  EXPECT_EQ(Settings().Load(kSetupPath, 0), 0);
  EXPECT_EQ(GetScopeView().LastMessage(), Message(3075, 3208));
  EXPECT_EQ(Settings().Load(kSetupPath, 1), 1);
  EXPECT_EQ(Settings().m_nTimeBaseIndex, 17);
}

TEST_F(LoadTest, AGoodFileKeepsTheUnitsModelCodeAndEmptiesADateTextThatIsNone) {
  auto saved = Saved();
  saved->m_nModelCode = 2;
  std::memset(saved->m_szSlotDateText, 'x', sizeof saved->m_szSlotDateText);
  // The other bytes are printable, so this control character is the only reason to reject the
  // text. It spoils the text alone: the rest of the file is still applied.
  saved->m_szSlotDateText[7] = 0x07;
  WriteSetup(SettingsFile(*saved));
  Settings().m_nModelCode = 1;
  ASSERT_EQ(Settings().Load(kSetupPath, 1), 1);
  EXPECT_EQ(Settings().m_nTimeBaseIndex, 20);
  EXPECT_EQ(Settings().m_nModelCode, 1);
  // Fifty zeros are the whole field, so the seven printable bytes before the bad one are cleared
  // as well.
  EXPECT_EQ(std::count(std::begin(Settings().m_szSlotDateText), std::end(Settings().m_szSlotDateText), 0), 50);
}

TEST_F(LoadTest, APrintableDateTextWithoutTerminatorIsKept) {
  auto saved = Saved();
  std::memset(saved->m_szSlotDateText, 'A', sizeof saved->m_szSlotDateText);
  WriteSetup(SettingsFile(*saved));
  ASSERT_EQ(Settings().Load(kSetupPath, 1), 1);
  // The text fills all 50 bytes and has no terminator. It must be read by its bounds, as a plain C
  // string would run on into the next field.
  EXPECT_EQ(std::string(std::begin(Settings().m_szSlotDateText), std::end(Settings().m_szSlotDateText)),
            std::string(50, 'A'));
  // The field check counts nothing bad in this record, so a full field without a terminator is no
  // fault by itself.
  EXPECT_EQ(CSettingArchive::CountBadFields(
                std::span<const uint8_t, kSettingsImageSize>(reinterpret_cast<const uint8_t*>(saved.get()),
                                                             kSettingsImageSize),
                0),
            0);
}

}  // namespace
}  // namespace storage_test
