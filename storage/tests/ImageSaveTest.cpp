// The eight saves: slot files with their date records, date-named USB files, the print
// file, the storage and busy checks and the messages of each outcome.
#include <mutex>
#include <thread>

#include "settings/SettingArchive.h"
#include "shell/UsbManager.h"
#include "storage/tests/ImageSaveFixture.h"

namespace storage_test {
namespace {

using Save = void (CImageSave::*)();

struct Member {
  const char* name;
  Save save;
  const char* kind;       // slot folder kind
  const char* extension;
  const char* usbFolder;  // below "Hard Disk"
  bool quick, meter;
};
const Member kMembers[] = {
    {"CaptureToBmp24", &CImageSave::CaptureToBmp24, "BMP24", "bmp", "Marvick20x0/Images/BMP24", false, false},
    {"CaptureToBmp8", &CImageSave::CaptureToBmp8, "BMP8", "bmp", "Marvick20x0/Images/BMP8", false, false},
    {"CaptureToPng", &CImageSave::CaptureToPng, "PNG", "png", "Marvick20x0/Images/PNG", false, false},
    {"QuickCaptureToBmp24", &CImageSave::QuickCaptureToBmp24, "BMP24", "bmp", "QuickPrint/Images/BMP24", true, false},
    {"QuickCaptureToBmp8", &CImageSave::QuickCaptureToBmp8, "BMP8", "bmp", "QuickPrint/Images/BMP8", true, false},
    {"QuickCaptureToPng", &CImageSave::QuickCaptureToPng, "PNG", "png", "QuickPrint/Images/PNG", true, false},
    {"CaptureToBmp24MeterLogger", &CImageSave::CaptureToBmp24MeterLogger, "MetLogBMP24", "bmp",
     "QuickPrint/Images/MetLogBMP24", false, true},
    {"QuickCaptureToBmp24MeterLogger", &CImageSave::QuickCaptureToBmp24MeterLogger, "MetLogBMP24", "bmp",
     "QuickPrint/Images/MetLogBMP24", true, true},
};

class SaveTest : public ImageSaveTest {
 protected:
  SaveTest() {
    platform::SystemTime t;
    t.wYear = 2026, t.wMonth = 12, t.wDay = 11, t.wHour = 15, t.wMinute = 52, t.wSecond = 7;
    platform::Clock::Instance().SetLocalTime(t);
    Settings().m_nSaveSlot = 3;
    Settings().m_nUsbMode = 1218;  // host
    Settings().m_nClockMonth = 1;
  }
  ~SaveTest() override {
    platform::SetFreeDiskSpaceLimit(std::nullopt);
    GetUsbManager().m_iStorageState = kUsbStorageNone;
  }
  // A stick whose volume the USB manager saw mounted.
  void InsertStick() {
    std::filesystem::create_directories(m_root.Host("Hard Disk"));
    GetUsbManager().m_iStorageState = kUsbStorageMounted;
  }
  // Points every destination setting at the internal slots or the USB stick.
  void SetDestination(bool internal) {
    CSettingArchive& s = Settings();
    s.m_nSaveLocation = static_cast<int16_t>(internal ? 1539 : 1531);
    s.m_nMeterLoggerSaveLocation = static_cast<int16_t>(internal ? 1539 : 1531);
    s.m_nQuickPrint = s.m_nMeterLoggerQuickPrint = internal ? 1539 : 1520;
  }
  static std::string SlotFile(const Member& m) {
    return std::string("NAND Flash/") + m.kind + "/Slot_3/Slot_3." + m.extension;
  }
  static std::string RecordFile(const Member& m) { return std::string("NAND Flash/") + m.kind + "/Slot_3/DateSlot_3.dat"; }
  static std::string UsbFile(const Member& m) {
    return std::string("Hard Disk/") + m.usbFolder + "/12_11_2026-15_52_7." + m.extension;
  }
  static uintmax_t ExpectedSize(const Member& m) {
    return std::string(m.kind) == "BMP8" ? 298682u : std::string(m.kind) == "PNG" ? 0u : 892854u;
  }
  void ExpectPicture(const Member& m, const std::string& file) {
    if (std::string(m.extension) == "png") {
      EXPECT_EQ(Decode(file).width, 640) << file;
      EXPECT_GT(SizeOf(file), 0u);
    } else {
      EXPECT_EQ(SizeOf(file), ExpectedSize(m)) << file;
    }
  }
  void Run(const Member& m) { (GetImageSave().*m.save)(); }
  CScopeView& View() { return GetScopeView(); }
};

TEST_F(SaveTest, InternalSavesWriteTheSlotFileAndItsDateRecord) {
  SetDestination(true);
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    Settings().m_nClockMonth = 1;
    const int messages = View().m_nMessagesShown;
    Run(m);
    ExpectPicture(m, SlotFile(m));
    EXPECT_EQ(SizeOf(RecordFile(m)), 50u);
    EXPECT_EQ(View().m_nMessagesShown - messages, 1);
    EXPECT_EQ(View().m_nLastMessageId, 3088);
    EXPECT_EQ(View().m_nLastTimerId, 6);
    EXPECT_EQ(View().m_nLastTimerElapse, 3000);
    EXPECT_EQ(Settings().m_nClockMonth, 12);
    EXPECT_EQ(GetImageSave().m_bBusy, 0);
    EXPECT_FALSE(Exists("Temp/1.bmp"));
    EXPECT_FALSE(Exists("Hard Disk"));
  }
  EXPECT_TRUE(m_log.Contains(">>>> BMP24 2: \\NAND Flash\\BMP24\\Slot_3\\Slot_3.bmp\r\n"));
  EXPECT_TRUE(m_log.Contains(">>>> MeterLoggerBMP24 slotnum: \\NAND Flash\\MetLogBMP24\\Slot_3\r\n"));
  EXPECT_TRUE(m_log.Contains(">>>> MeterLoggerBMP24: \\NAND Flash\\MetLogBMP24\\Slot_3\\Slot_3.bmp\r\n"));
}

TEST_F(SaveTest, UsbSavesWriteDateNamedFilesWithoutARecord) {
  SetDestination(false);
  InsertStick();
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    Run(m);
    ExpectPicture(m, UsbFile(m));
    EXPECT_EQ(View().m_nLastMessageId, 3088);
  }
  EXPECT_FALSE(Exists("NAND Flash/BMP24"));
  EXPECT_FALSE(Exists("NAND Flash/MetLogBMP24"));

  // Below the folder the slot browser chose; locations 1544 and 1545 take the USB paths
  // without asking for the stick's state.
  View().SetUsbRoot("\\Hard Disk\\Lab");
  Settings().m_nUsbMode = 1217;
  for (int location : {1544, 1545}) {
    std::filesystem::remove_all(m_root.Host("Hard Disk/Lab"));
    Settings().m_nSaveLocation = static_cast<int16_t>(location);
    GetImageSave().CaptureToPng();
    EXPECT_TRUE(Exists("Hard Disk/Lab/Marvick20x0/Images/PNG/12_11_2026-15_52_7.png")) << location;
  }
}

// The clock stands still: every save falls in one second. The second picture of that
// second takes "_2" and the first stays as it was.
TEST_F(SaveTest, TwoUsbSavesInOneSecondKeepBothPictures) {
  SetDestination(false);
  InsertStick();
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    std::filesystem::remove_all(m_root.Host("Hard Disk"));
    InsertStick();
    Run(m);
    const std::string first = FileBytes(UsbFile(m));
    Run(m);
    const std::string second = std::string("Hard Disk/") + m.usbFolder + "/12_11_2026-15_52_7_2." + m.extension;
    ExpectPicture(m, second);
    EXPECT_EQ(FileBytes(UsbFile(m)), first);
    EXPECT_FALSE(first.empty());
  }
}

// The clock held still and every name of that second taken on the stick, up to "_999":
// each save fails with "save failed" and no file of the stick is replaced or added.
TEST_F(SaveTest, AUsbSaveWithEveryNameOfItsSecondTakenFailsAndWritesNothing) {
  SetDestination(false);
  InsertStick();
  int taken = 0;
  for (const Member& m : kMembers) {
    const std::string base = std::string("Hard Disk/") + m.usbFolder + "/12_11_2026-15_52_7";
    if (Exists(base + "." + m.extension)) continue;  // a folder two saves share
    for (int n = 1; n <= 999; ++n, ++taken)
      WriteHost(base + (n == 1 ? "" : "_" + std::to_string(n)) + "." + m.extension, "taken");
  }
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    View().m_nLastMessage2Text = 0;
    Run(m);
    EXPECT_EQ(View().m_nLastMessage2Text, 1395);
    EXPECT_EQ(FilesBelow("Hard Disk"), taken);
    EXPECT_EQ(FileBytes(std::string("Hard Disk/") + m.usbFolder + "/12_11_2026-15_52_7_999." + m.extension), "taken");
    EXPECT_EQ(GetImageSave().m_bBusy, 0);
  }
}

TEST_F(SaveTest, AStickThatCannotTakeTheSaveEndsItBeforeAnything) {
  SetDestination(false);
  const struct {
    const char* name;
    int usbMode;
    bool stick;
    std::optional<uint64_t> freeBytes;
    bool message2;  // box 210, else box 149
    int text;
  } cases[] = {{"no stick", 1218, false, std::nullopt, true, 3085},
               {"not host", 1219, true, std::nullopt, false, 3086},
               {"full", 1218, true, 1000, false, 1394}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(m_root.Host("Hard Disk"));
    GetUsbManager().m_iStorageState = kUsbStorageNone;
    if (c.stick) InsertStick();
    Settings().m_nUsbMode = c.usbMode;
    platform::SetFreeDiskSpaceLimit(c.freeBytes);
    for (const Member& m : kMembers) {
      if (m.meter && !m.quick) continue;  // the meter/logger save checks nothing
      SCOPED_TRACE(std::string(c.name) + " " + m.name);
      View().m_nLastMessageId = 0;
      View().m_nLastMessage2Text = 0;
      GetImageSave().m_bBusy = 0;
      View().m_bPrintRequest = m.save == &CImageSave::CaptureToBmp24;  // no print file either
      Run(m);
      EXPECT_EQ(c.message2 ? View().m_nLastMessage2Text.load() : View().m_nLastMessageId.load(), c.text);
      EXPECT_EQ(FilesBelow("Hard Disk") + FilesBelow("NAND Flash/" + std::string(m.kind)) + FilesBelow("Temp"), 0);
      EXPECT_FALSE(Exists("Hard Disk/" + std::string(m.usbFolder).substr(0, std::string(m.usbFolder).find('/'))));
      EXPECT_EQ(GetImageSave().m_bBusy, 0);
    }
    View().m_bPrintRequest = 0;
  }
  EXPECT_EQ(View().m_nLastTimerId, 3);  // the key guard of the not-host message
}

TEST_F(SaveTest, ABusySaverTurnsScopeSavesAwayButNotMeterSaves) {
  SetDestination(true);
  GetImageSave().m_bBusy = 1;
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    View().m_nLastMessageId = 0;
    Run(m);
    EXPECT_EQ(Exists(SlotFile(m)), m.meter);
    EXPECT_EQ(View().m_nLastMessageId, m.meter ? 3088 : 3212);
    EXPECT_EQ(GetImageSave().m_bBusy, 1);  // still the other save's
  }
}

TEST_F(SaveTest, FailedSavesSayWhatFailedAndFreeTheSaver) {
  std::filesystem::remove(m_root.Host("NAND Flash/ImgSrc/ScreenShotHeader.bmp"));
  InsertStick();
  for (bool internal : {true, false}) {
    SetDestination(internal);
    for (const Member& m : kMembers) {
      SCOPED_TRACE(std::string(m.name) + (internal ? " internal" : " USB"));
      View().m_nLastMessage2Text = 0;
      m_log.Clear();
      Run(m);
      // A scope save on the stick: "not recognised"; an internal one: "save failed".
      EXPECT_EQ(View().m_nLastMessage2Text, m.meter ? 3212 : internal ? 1395 : 3085);
      EXPECT_EQ(View().m_nLastTimerElapse, 5000);
      EXPECT_TRUE(m_log.Contains(">>>> [FAIL] load of p_file >>>>\r\n"));
      EXPECT_FALSE(Exists(RecordFile(m)));
      EXPECT_EQ(GetImageSave().m_bBusy, 0);
    }
  }
}

TEST_F(SaveTest, ARecordThatCannotBeWrittenIsLoggedAfterTheSavedPicture) {
  SetDestination(true);
  for (const Member& m : {kMembers[0], kMembers[6]}) {
    SCOPED_TRACE(m.name);
    std::filesystem::create_directories(m_root.Host(RecordFile(m)));  // a folder in its place
    m_log.Clear();
    Run(m);
    ExpectPicture(m, SlotFile(m));
    EXPECT_EQ(View().m_nLastMessageId, 3088);
    EXPECT_TRUE(m_log.Contains(") / CImageSave::" + std::string(m.name) + "\r\nfile open Failed\r\n")) << m_log.Text();
    EXPECT_EQ(GetImageSave().m_bBusy, 0);
  }
}

TEST_F(SaveTest, APrintRequestWritesThePrintFileInsteadOfASave) {
  SetDestination(true);
  Settings().m_bPrintInvert = 1;
  View().m_bPrintRequest = 1;
  for (const Member& m : {kMembers[0], kMembers[3]}) {
    SCOPED_TRACE(m.name);
    std::filesystem::remove(m_root.Host("Temp/1.bmp"));
    const int messages = View().m_nMessagesShown;
    const uint32_t prints = GetImageSave().PrintFilesWritten();
    Run(m);
    EXPECT_EQ(GetImageSave().PrintFilesWritten(), prints + 1);
    EXPECT_EQ(View().m_nMessagesShown, messages);
    EXPECT_FALSE(Exists(SlotFile(m)));
    EXPECT_EQ(Decode("Temp/1.bmp").At(10, 2), (Rgb{0, 255, 255}));  // the red band, inverted
  }
  // The 8-bit and PNG saves still save, without the success message.
  for (const Member& m : {kMembers[1], kMembers[2]}) {
    SCOPED_TRACE(m.name);
    const int messages = View().m_nMessagesShown;
    Run(m);
    ExpectPicture(m, SlotFile(m));
    EXPECT_EQ(View().m_nMessagesShown, messages);
    EXPECT_EQ(View().m_nLastTimerElapse, 3000);
  }
  // A print file that cannot be written is no print.
  std::filesystem::remove(m_root.Host("NAND Flash/ImgSrc/ScreenShotHeader.bmp"));
  const uint32_t prints = GetImageSave().PrintFilesWritten();
  GetImageSave().CaptureToBmp24();
  EXPECT_EQ(GetImageSave().PrintFilesWritten(), prints);
  EXPECT_EQ(View().m_nLastMessage2Text, 1395);
}

TEST_F(SaveTest, SaveInvertTurnsTheColoursOfEveryFormat) {
  // Few colours, so that the 8-bit picture keeps each of them exactly.
  platform::Screen::Instance().Display()->Fill(platform::RGB(10, 20, 30));
  std::fill(Frame(), Frame() + CHardwareOverlay::kPixels, Pixel(0));
  GetHardware().m_Overlay.m_bInfoTextShown = 1;
  SetDestination(true);
  Settings().m_bSaveInvert = 1;
  for (const Member& m : {kMembers[0], kMembers[1], kMembers[2], kMembers[6]}) {
    SCOPED_TRACE(m.name);
    Run(m);
    const Decoded d = Decode(SlotFile(m));
    EXPECT_EQ(d.At(10, 2), (Rgb{0, 255, 255}));      // header band
    EXPECT_EQ(d.At(3, 36), (Rgb{245, 235, 225}));    // window-system screen
    EXPECT_EQ(d.At(400, 80), m.meter ? (Rgb{245, 235, 225}) : FrameColor(Pixel(0), true));  // overlay
    EXPECT_EQ(d.At(90, 80), (Rgb{245, 235, 225}));  // inside the info panel
  }
}

}  // namespace
}  // namespace storage_test

namespace storage_test {
namespace {

// A scope save on the GUI thread and one on the draw thread: the second to test the busy
// flag is turned away, the first finishes and frees the saver.
TEST_F(SaveTest, TwoScopeSavesAtOnceSaveOnce) {
  SetDestination(true);
  std::unique_lock traceLock(g_csHardware);  // holds the first save at its overlay copy
  std::thread first([] { GetImageSave().CaptureToBmp24(); });
  while (GetImageSave().m_bBusy == 0) std::this_thread::yield();
  GetImageSave().CaptureToPng();
  EXPECT_EQ(View().m_nLastMessageId, 3212);
  EXPECT_FALSE(Exists(SlotFile(kMembers[2])));
  traceLock.unlock();
  first.join();
  EXPECT_EQ(SizeOf(SlotFile(kMembers[0])), 892854u);
  EXPECT_EQ(View().m_nLastMessageId, 3088);
  EXPECT_EQ(GetImageSave().m_bBusy, 0);
}

}  // namespace
}  // namespace storage_test
