/*
 * Presses the save, recall, print and default-setup keys on a simulated device and checks the
 * files, messages, menu ids and request flags that follow. The fixture mounts a stick and selects
 * slot 3; SaveWith then stores a kind and a location in the shared settings and runs the save key.
 * Transfers, erasures and CSV saves act at once, while image, setup and print actions only raise a
 * request in the view for a later draw pass. The raw transfer tests hand in a recorder instead of
 * a real thread start, so they can check the state before and after it.
 */
#include <atomic>
#include <string>
#include <thread>

#include "menu/ButtonActionSaveRecall.h"
#include "menu/tests/ActionTestSupport.h"
#include "platform/Files.h"
#include "platform/testing/TestSupport.h"
#include "shell/UsbManager.h"
#include "storage/FolderTreeDlg.h"
#include "storage/RawDataSlots.h"
#include "platform/Error.h"
#include "shell/tests/ShellTestSupport.h"

using namespace platform;

namespace {

// A date record as the slot writers leave it: the 26-byte date text, then padding to 50.
std::string DateRecord(std::string_view date) {
  std::string record(date);
  // The length matters more than the filling: a record shorter than this gives no transfer name.
  record.resize(50, ' ');
  return record;
}

class SaveRecallTest : public ActionTest {
 protected:
  // A mounted stick, USB mode 1218 and slot 3 are the state from which a save can go through;
  // tests change only the part they are about. The view outlives a test, so its message fields are
  // cleared as well.
  void SetUp() override {
    ActionTest::SetUp();
    platform::test::InsertStick();
    SetUsbStorageStateForTest(kUsbStorageMounted);
    GetScopeView().SetUsbRoot("\\Hard Disk");
    s.m_nUsbMode = 1218;
    s.m_nSaveSlot = 3;
    view.m_nMessage2Shown = 0, view.m_nLastMessage2Text = 0, view.m_nLastMessageId = 0;
  }
  void TearDown() override {
    SetUsbStorageStateForTest(kUsbStorageNone);
    // A test may end with the label entry still open; the next one must not inherit it.
    view.m_bLabelEditing = 0;
    ActionTest::TearDown();
  }
  // The kind picks the format, as the paths below show: 2179 setup and trace, 2180 CSV, 2181 PNG,
  // 2182 and 2183 the two BMP depths. Location 1545 copies the slot to the stick, 1539 is the
  // internal slot and 1531 the stick itself.
  void SaveWith(int kind, int location) {
    s.m_nSaveFormat = static_cast<int16_t>(kind);
    s.m_nSaveLocation = static_cast<int16_t>(location);
    save.Action();
  }

  CScopeView& view = GetScopeView();
  CPressToSave save;
};

// The name is made of the first 25 characters, with blanks, colons, the line feed and characters a
// FAT name can't hold turned into dashes. The second row has 19 characters of text, so six padding
// blanks become the six dashes at its end. A zero byte ends the name early, and a record cut short
// gives an empty one.
TEST(TransferName, ComesFromAWholeDateRecordWithFatSafeCharacters) {
  struct Case {
    std::string record;
    std::string name;
  } cases[] = {
      {DateRecord("Sun Dec 13 01:13:09 2026\n"), "Sun-Dec-13-01-13-09-2026-"},
      {DateRecord("a/b\\c*d?e\"f<g>h|i\tj"), "a-b-c-d-e-f-g-h-i-j------"},
      {DateRecord(std::string("Mon\0junk", 8)), "Mon"},
      {"Sun Dec 13 01:13:09 2026\n", ""},  // cut short
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TransferNameFromDateRecord(c.record), c.name) << c.record;
}

TEST_F(SaveRecallTest, ImageAndCsvTransfersNameTheCopyByDateAndOverwrite) {
  struct Case {
    int kind;
    const char* slot;
    const char* copy;
  } cases[] = {
      {2181, "\\NAND Flash\\PNG\\Slot_3\\Slot_3.png", "\\Hard Disk\\Marvick20x0\\Images\\Transfer\\Sun-Dec-13-01-13-09-2026-.png"},
      {2182, "\\NAND Flash\\BMP8\\Slot_3\\Slot_3.bmp", "\\Hard Disk\\Marvick20x0\\Images\\Transfer\\Sun-Dec-13-01-13-09-2026-.bmp"},
      {2180, "\\NAND Flash\\CSV\\Slot_3\\Slot_3.csv", "\\Hard Disk\\Marvick20x0\\CSV\\Transfer\\Sun-Dec-13-01-13-09-2026-.csv"},
  };
  for (const Case& c : cases) {
    // The date record lies beside the slot's file, so the folder is the path up to its last
    // backslash.
    const std::string folder = std::string(c.slot).substr(0, std::string(c.slot).rfind('\\'));
    WriteDeviceFile(folder + "\\DateSlot_3.dat", DateRecord("Sun Dec 13 01:13:09 2026\n"));
    // Both rounds use the same date record and so the same target name; the second content shows
    // that the copy is overwritten.
    for (const char* content : {"first", "second"}) {
      WriteDeviceFile(c.slot, content);
      SaveWith(c.kind, 1545);
      EXPECT_EQ(ReadDeviceFile(c.copy), content) << c.kind;
      EXPECT_EQ(view.m_nLastMessage2Text, 1541);
      EXPECT_EQ(view.m_nLastMessage2Caption, 3208);
    }
  }
}

TEST_F(SaveRecallTest, ImageTransferWithoutAWholeDateRecordFailsAndWritesNothing) {
  WriteDeviceFile("\\NAND Flash\\BMP24\\Slot_3\\Slot_3.bmp", "image");
  // The empty entry stands for no record file at all, the other for one of 10 bytes instead of 50.
  // The delete keeps one round's record out of the next.
  for (const char* record : {"", "Sun Dec 13"}) {
    DeleteFile("\\NAND Flash\\BMP24\\Slot_3\\DateSlot_3.dat");
    if (*record) WriteDeviceFile("\\NAND Flash\\BMP24\\Slot_3\\DateSlot_3.dat", record);
    SaveWith(2183, 1545);
    EXPECT_EQ(view.m_nLastMessage2Text, 1546);
    EXPECT_TRUE(FindFiles("\\Hard Disk\\Marvick20x0\\Images\\Transfer\\*").empty());
  }
}

TEST_F(SaveRecallTest, SetupAndTraceTransferLandsUnderTheUsbRoot) {
  CreateDirectory("\\Hard Disk\\Work");
  // The root moves one folder down, so a path built from a fixed stick root would show up in the
  // last check.
  view.SetUsbRoot("\\Hard Disk\\Work");
  // The two names number the slot differently: the setup file has two digits, its date file one.
  WriteDeviceFile("\\NAND Flash\\SETUP\\SlotNo03.dat", "setup");
  WriteDeviceFile("\\NAND Flash\\SETUP\\SlotDateNo3.dat", "date");
  // An existing but empty trace folder still counts as a failed transfer, even though both setup
  // files are there.
  CreateDirectory("\\NAND Flash\\TRACE\\Slot_3");
  SaveWith(2179, 1545);
  EXPECT_EQ(view.m_nLastMessage2Text, 1546);  // no trace files yet

  WriteDeviceFile("\\NAND Flash\\TRACE\\Slot_3\\Ch1.dat", "trace");
  SaveWith(2179, 1545);
  EXPECT_EQ(view.m_nLastMessage2Text, 1541);
  const std::string root = "\\Hard Disk\\Work\\Marvick20x0";
  EXPECT_EQ(ReadDeviceFile(root + "\\SETUP\\Transfer\\SlotNo03.dat"), "setup");
  EXPECT_EQ(ReadDeviceFile(root + "\\SETUP\\Transfer\\SlotDateNo3.dat"), "date");
  EXPECT_EQ(ReadDeviceFile(root + "\\TRACE\\Transfer\\Slot_3\\Ch1.dat"), "trace");
  EXPECT_FALSE(FileExists("\\Hard Disk\\Marvick20x0\\SETUP\\Transfer\\SlotNo03.dat"));
}

TEST_F(SaveRecallTest, UsbStatesStopTheSaveWithTheirMessages) {
  struct Case {
    int state;
    int message;
  } cases[] = {{1, 3085}, {2, 3085}, {3, 3086}, {4, 1394}};
  for (const Case& c : cases) {
    SetUsbStorageStateForTest(c.state);
    // Cleared before each press, so a raised request can only come from that press.
    view.m_bImageSaveRequest = 0;
    SaveWith(2181, 1531);
    EXPECT_EQ(view.m_nLastMessageId, c.message) << c.state;
    EXPECT_EQ(view.m_bImageSaveRequest, 0);
  }
  SetUsbStorageStateForTest(kUsbStorageMounted);
  SaveWith(2181, 1531);
  // The key only raises the requests and the busy flag; no image is written in this test.
  EXPECT_EQ(view.m_bImageSaveRequest, 1);
  EXPECT_EQ(view.m_bScaleTextRequest, 1);
  EXPECT_EQ(view.m_bSaveBusy, 1);
}

TEST_F(SaveRecallTest, ConfirmationsKeepThePreviousIdOnASecondPress) {
  struct Case {
    int kind, location, id, question;
  } cases[] = {{2181, 1544, 55, 1540}, {2179, 1544, 55, 1540}, {2179, 1539, 54, 1555}};
  for (const Case& c : cases) {
    // The first press stores 41 as the previous menu and moves to the confirmation's id. If the
    // second press stored its id too, Cancel would lead back to the confirmation instead of to 41.
    // The question must also appear only once.
    s.m_nMenuCurrent = 41;
    view.m_nMessage2Shown = 0;
    SaveWith(c.kind, c.location);
    SaveWith(c.kind, c.location);
    EXPECT_EQ(s.m_nMenuCurrent, c.id);
    EXPECT_EQ(s.m_nMenuPrevious, 41);
    EXPECT_EQ(view.m_nMessage2Shown, 1);
    EXPECT_EQ(view.m_nLastMessage2Text, c.question);
    CConfirmCancel().Action();
    EXPECT_EQ(view.m_nLastMenuKeyId, 41);
  }
  // The last row opened the label entry, and CConfirmCancel left it on; CPressToSaveOk is what
  // ends it and raises the save request.
  EXPECT_EQ(view.m_bLabelEditing, 1);
  CPressToSaveOk().Action();
  EXPECT_EQ(view.m_bLabelEditing, 0);
  EXPECT_EQ(view.m_bSetupSaveRequest, 1);
}

// The direction keys type the label of a setup-and-trace save; OK or Cancel ends the
// entry, and the slot's date record carries the label as typed.
TEST_F(SaveRecallTest, TheDirectionKeysTypeTheSlotLabelThatTheDateRecordKeeps) {
  for (int i = 0; i < CScopeView::kNameLength; ++i) view.m_nNameChar[i] = 11;  // "AAAAAAAAAAAA"
  // The cursor counts from 1, so this is the label's first character.
  view.m_nNameCursor = 1;
  s.m_nMenuCurrent = 41;
  SaveWith(2179, 1539);
  ASSERT_EQ(s.m_nMenuCurrent, 54);
  EXPECT_EQ(view.m_bNameEntry, 1);
  auto press = [&](UINT key) {
    view.OnGlobalKeyDown(key, 0);
    view.OnKeyRelease(key, 0);
  };
  // Key 40 steps a character forward, 65 steps it back and 38 moves the cursor right. Two steps
  // turn A into C; one back turns the second A into 9; two moves pass the third; one step makes
  // the fourth B. The closing 79 changes no character.
  for (UINT key : {40u, 40u, 38u, 65u, 38u, 38u, 40u, 79u}) press(key);  // C, 9, skip, B
  CPressToSaveOk().Action();
  EXPECT_EQ(view.m_bNameEntry, 0);
  s.SaveSetupAndTrace();  // what the next draw pass does with the request
  // No draw pass runs here to take the request back, so it is dropped by hand before the next
  // entry.
  view.m_bSetupSaveRequest = 0;
  EXPECT_EQ(ReadDeviceFile("\\NAND Flash\\SETUP\\SlotDateNo3.dat").substr(0, 12), "C9ABAAAAAAAA");

  // Cancelled, nothing is typed any more.
  SaveWith(2179, 1539);
  CPressToSaveCancel().Action();
  // With the entry still open this key would change a character, so the unchanged label proves
  // that Cancel closed it.
  press(40);
  EXPECT_EQ(view.ComposeLabel(), "C9ABAAAAAAAA");
}

TEST_F(SaveRecallTest, EraseDeletesTheInternalSlotOrReportsFailure) {
  struct Case {
    int kind;
    std::vector<std::string> files;
    int message;
  } cases[] = {
      {2181, {"\\NAND Flash\\PNG\\Slot_3\\Slot_3.png", "\\NAND Flash\\PNG\\Slot_3\\DateSlot_3.dat"}, 1548},
      {2181, {}, 1549},
      {2179, {"\\NAND Flash\\SETUP\\SlotNo03.dat", "\\NAND Flash\\SETUP\\SlotDateNo3.dat", "\\NAND Flash\\TRACE\\Slot_3\\Ch1.dat"}, 1548},
      {2179, {"\\NAND Flash\\SETUP\\SlotNo03.dat", "\\NAND Flash\\SETUP\\SlotDateNo3.dat"}, 1549},
      {1557, {}, 1549},
      {1234, {}, 1549},
  };
  // A setup erase succeeds only if the trace file goes too. In the row without one the message is
  // 1549, yet both setup files are gone afterwards. Kinds with nothing to delete, known or not,
  // report 1549 as well.
  for (const Case& c : cases) {
    CreateDirectory("\\NAND Flash\\TRACE\\Slot_3");
    for (const std::string& file : c.files) WriteDeviceFile(file, "x");
    s.m_nSaveFormat = static_cast<int16_t>(c.kind);
    s.m_nMenuPrevious = 43;
    CScopeEraseDataOK().Action();
    EXPECT_EQ(view.m_nLastMessageId, c.message) << c.kind << " " << c.files.size();
    // Success and failure alike lead back to the previous menu.
    EXPECT_EQ(view.m_nLastMenuKeyId, 43);
    for (const std::string& file : c.files) EXPECT_FALSE(FileExists(file)) << file;
  }
}

TEST_F(SaveRecallTest, OptionKeysStoreTheirChoice) {
  CSaveInvert invert;
  AddOptions(invert, {2197, 2198});
  PressTo(invert, 2197);
  EXPECT_EQ(s.m_bSaveInvert, 1);
  PressTo(invert, 2198);
  EXPECT_EQ(s.m_bSaveInvert, 0);

  CPrintFormat format;
  AddOptions(format, {2182, 2183, 2181});
  // The format key is live only while the quick print setting is a save: 2201 disables it, 1539
  // enables it and lets it show the stored format.
  s.m_nQuickPrint = 2201;
  format.Update();
  EXPECT_EQ(format.m_bEnable, 0);
  s.m_nQuickPrint = 1539, s.m_nPrintFormat = 2181;
  format.Update();
  EXPECT_EQ(format.m_bEnable, 1);
  EXPECT_EQ(Shown(format), 2181u);
}

TEST_F(SaveRecallTest, LocationCaptionShortensLongUsbFolders) {
  struct Case {
    const char* root;
    const char* caption;
  } cases[] = {
      {"\\Hard Disk\\ABCDEFGHIJKL", "Position\n<ABCDEFGHIJKL>"},
      {"\\Hard Disk\\ABCDEFGHIJKLM", "Position\n<ABCDEFGHIJ...>"},
      {"\\Hard Disk", "Position\n<USB>"},
      {"\\Hard Disk\\", "Position\n<USB>"},
  };
  GetMenuManager().m_strPosition = "Position", GetMenuManager().m_strUsbDevice = "USB";
  CSaveLocation location;
  s.m_nSaveFormat = 2181, s.m_nSaveLocation = 1531;
  // Folder names of up to 12 characters appear whole. The 13-letter name is cut to its first 10
  // and three dots, which makes 13 again. The bare stick root shows the device name instead, with
  // or without a trailing backslash.
  for (const Case& c : cases) {
    view.SetUsbRoot(c.root);
    location.Update();
    EXPECT_EQ(location.m_strCaption, c.caption) << c.root;
  }
  // The last row set the root with a trailing backslash; it reads back without one.
  EXPECT_EQ(view.GetUsbRoot(), "\\Hard Disk");
  s.m_nSaveLocation = 1539;
  location.Update();
  EXPECT_EQ(location.m_strCaption, "Position\n<Slot 03>");
}

TEST_F(SaveRecallTest, BackToZeroMovesOnlyShownChannels) {
  // Only channel 1 is shown, so channel 2 must keep its position of 40.
  Show(true, false);
  s.SetChannelPosition(0, 40, 0);
  s.SetChannelPosition(1, 40, 0);
  CBackToZero().Action();
  EXPECT_EQ(s.m_Channel1.m_nPosition, 0);
  EXPECT_EQ(s.m_Channel2.m_nPosition, 40);
}

TEST_F(SaveRecallTest, PrintNeedsHostMode) {
  view.m_bPrintRequest = 0;
  // Mode 1219 refuses the print with a message and raises no request; 1218 lets the same key
  // through.
  s.m_nUsbMode = 1219;
  CPressToPrint().Action();
  EXPECT_EQ(view.m_bPrintRequest, 0);
  EXPECT_EQ(view.m_nLastMessageId, 3086);
  s.m_nUsbMode = 1218;
  CPressToPrint().Action();
  EXPECT_EQ(view.m_bPrintRequest, 1);
}

TEST_F(SaveRecallTest, DefaultSetupRestoresTheListedFieldsOnly) {
  // The fields are moved off their defaults first, so that a restored value can be told from an
  // untouched one. Save location, save slot and recall slot are set too, but must come through
  // unchanged.
  s.m_nSaveFormat = 2181, s.m_nSaveLocation = 1544, s.m_nSaveSlot = 7, s.m_nRecallSlot = 4;
  s.m_nTriggerType = 1104, s.m_nHoldoff = 99, s.m_nRecordLength = 600, s.m_nAverageCount = 64;
  s.m_nMarkerLevelKind = 3, s.m_nFFTWindow = 1325, s.m_bVectors = 0, s.m_bSinc = 0;
  s.m_Channel1.m_nCoupling = 0, s.m_Channel2.m_nBandwidth = 2, s.m_Channel2.m_bInvert = 1;
  s.m_nPowerSensitivity = 1509, s.m_nCursorMode = 1, s.m_bCursorReadout = 1;
  Show(false, false);
  view.SetUsbRoot("\\Hard Disk\\Deep");
  const auto language = s.m_nLanguage;
  CDefaultSetup().Action();
  // The table copies the values when it is built, so it has to stand after the key's action.
  struct Field {
    const char* name;
    int64_t value, expected;
  } fields[] = {
      {"save kind", s.m_nSaveFormat, 2179},
      {"trigger type", s.m_nTriggerType, 1103},
      {"holdoff", s.m_nHoldoff, 6},
      {"record length", s.m_nRecordLength, 1200},
      {"averaging", s.m_nAverageCount, 8},
      {"marker level", s.m_nMarkerLevelKind, 18},
      {"FFT window", s.m_nFFTWindow, 1324},
      {"vectors", s.m_bVectors, 1},
      {"sinc", s.m_bSinc, 1},
      {"ch1 coupling", s.m_Channel1.m_nCoupling, 1},
      {"ch1 shown", s.m_Channel1.m_bShow, 1},
      {"ch2 shown", s.m_Channel2.m_bShow, 1},
      {"ch2 bandwidth", s.m_Channel2.m_nBandwidth, 0},
      {"ch2 invert", s.m_Channel2.m_bInvert, 0},
      {"probe", s.m_Channel1.m_nProbe, 10},
      {"time base", s.m_nTimeBaseIndex, 17},
      {"sensitivity", s.m_nPowerSensitivity, 1510},
      {"cursor type", s.m_nCursorMode, 0},
      {"cursor readout", s.m_bCursorReadout, 0},
      {"event code", s.m_nEventCode, 1},
      {"clear request", s.m_bClearRequest, 1},
      {"save location", s.m_nSaveLocation, 1544},
      {"save slot", s.m_nSaveSlot, 7},
      {"recall slot", s.m_nRecallSlot, 4},
      {"language", s.m_nLanguage, language},
  };
  for (const Field& f : fields) EXPECT_EQ(f.value, f.expected) << f.name;
  EXPECT_EQ(view.GetUsbRoot(), "\\Hard Disk");
  EXPECT_NE(view.m_pReadout[0], nullptr);
  EXPECT_NE(view.m_pReadout[1], nullptr);
  EXPECT_EQ(view.m_pReadout[2], nullptr);
}

TEST_F(SaveRecallTest, DefaultSetupPutsAPannedZoomBackOnTheTriggerPoint) {
  s.SetAcquisitionMode(111);
  // Zoom steps, position and two of the five delay parts start away from zero, so that each reset
  // shows.
  s.m_nZoomSteps = 3;
  s.m_dHorizontalPosition = 240.0;
  s.m_nDelayEditUs = 7, s.m_nDelayEditNs = 5;
  // No time base gives this text, so the check below passes only if the status bar has been
  // renewed.
  view.m_StatusBar.m_strZoomTimeDiv = "stale";
  CDefaultSetup().Action();
  EXPECT_EQ(s.GetHorizontalPosition(), 0.0);
  EXPECT_EQ(s.m_nZoomSteps, 0);
  EXPECT_EQ(view.m_nKeyZoomSteps, 0);
  // Time base 17 (2 ms/div) with no zoom step: the zoom window one step faster.
  EXPECT_EQ(view.m_StatusBar.ZoomTimeDiv(), CScopeStatusBar::GetStrTimeDiv(16));
  const int32_t parts[] = {s.m_nDelayEditS, s.m_nDelayEditMs, s.m_nDelayEditUs, s.m_nDelayEditNs, s.m_nDelayEditPs};
  for (int32_t part : parts) EXPECT_EQ(part, 0);
}

// Switching the port off takes the stick away without a removal notice; a client mode
// stays, and so does the notice of a later removal.
TEST_F(SaveRecallTest, DefaultSetupKeepsAClientUsbModeOnlyAndSwitchesOffQuietly) {
  struct Case {
    int32_t mode, expected, removalNotice;
  } cases[] = {{1219, 1219, 3}, {1218, 1217, 0}, {1217, 1217, 0}};
  CHardware& hw = GetHardware();
  hw.m_bUsbStarted = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // An earlier row may have left the flag set, which would silence the notice expected in
    // another.
    hw.m_bNoRemovalNotice = 0;
    s.m_nUsbMode = c.mode;
    CDefaultSetup().Action();
    EXPECT_EQ(s.m_nUsbMode, c.expected);
    // Default setup leaves an event code of its own, 1, so it is cleared here; what is read below
    // then comes from the removal alone.
    s.m_nEventCode = 0;
    GetUsbManager().StorageDeviceChanged(0);
    EXPECT_EQ(s.m_nEventCode, c.removalNotice);
  }
  // The hardware object is shared by all tests, so both flags go back.
  hw.m_bNoRemovalNotice = 0;
  hw.m_bUsbStarted = 0;
}

TEST_F(SaveRecallTest, LocationKeyTogglesTheSlotBrowser) {
  CSaveLocation location;
  s.m_nSaveLocation = 1539;
  location.Action();
  WindowSystem::PumpPending();
  EXPECT_TRUE(PopupShown(251));
  // The same key closes the browser that it opened.
  location.Action();
  WindowSystem::PumpPending();
  EXPECT_FALSE(PopupShown(251));

  // With the stick as location and none present, the key gives message 3085 and no browser.
  s.m_nSaveLocation = 1531;
  SetUsbStorageStateForTest(kUsbStorageNone);
  location.Action();
  WindowSystem::PumpPending();
  EXPECT_FALSE(PopupShown(251));
  EXPECT_EQ(view.m_nLastMessageId, 3085);
}

// What a thread start was asked for, and whether it is to fail.
struct StartRequest {
  DWORD (*procedure)(void*) = nullptr;
  // Neither of the expected sizes, 0 and 2000000, so a start that never reached the recorder fails
  // the check.
  size_t stack = 1;
  bool fail = false;
  int timer = 0, period = 0;  // the view's last timer when the thread was asked for
} g_start;

// Takes the place of the thread start and never runs the procedure. It notes the view's timer at
// the moment of the call, which shows that the busy animation was running before the thread was
// asked for. On a wanted failure it sets an error code and returns false, as a refused start
// would.
bool RecordStart(DWORD (*procedure)(void*), size_t stack) {
  g_start.procedure = procedure, g_start.stack = stack;
  g_start.timer = GetScopeView().m_nLastTimerId, g_start.period = GetScopeView().m_nLastTimerElapse;
  if (g_start.fail) SetLastError(11);
  return !g_start.fail;
}

TEST_F(SaveRecallTest, RawThreadsThatCannotStartEndTheBusyAnimationAndSaySo) {
  struct Case {
    bool copy, fail;
    int message;
  } cases[] = {{false, false, 0}, {false, true, 1395}, {true, false, 0}, {true, true, 1546}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.copy << c.fail);
    // Resets the record, so that no value of the row before can satisfy this one.
    g_start = {};
    g_start.fail = c.fail;
    view.m_nLastTimerId = 0, view.m_nLastTimerElapse = 0, view.m_nLastKilledTimer = 0;
    view.m_nLastMessageId = 0, view.m_nLastMessage2Text = 0, view.m_bCopyBusy = 0;
    c.copy ? StartRawSlotCopy(RecordStart) : StartRawSave(RecordStart);
    EXPECT_EQ(g_start.timer, 4);
    EXPECT_EQ(g_start.period, 500);
    EXPECT_EQ(g_start.procedure, c.copy ? &CopyRawSlotsThread : &RawDataTransferThread);
    EXPECT_EQ(g_start.stack, c.copy ? 0u : 2000000u);
    // After a failed start no thread is left to stop the animation, so the starter itself must
    // kill timer 4.
    EXPECT_EQ(view.m_nLastKilledTimer, c.fail ? 4 : 0);
    // The two paths report differently: a failed copy through the second message box, a failed
    // save through the first.
    EXPECT_EQ(c.copy ? view.m_nLastMessage2Text.load() : view.m_nLastMessageId.load(), c.message);
    EXPECT_EQ(view.m_bCopyBusy, c.copy && !c.fail ? 1 : 0);
    // The keys are dead from the save key on, before the thread runs.
    EXPECT_EQ(view.m_bRawTransferBusy, !c.copy && !c.fail ? 1 : 0);
    // No thread runs here to clear the flag when its work is done, so the test does it before the
    // next row.
    view.m_bRawTransferBusy = 0;
  }
  view.m_bCopyBusy = 0;
}

// Atomic because the worker thread counts while the test thread polls.
std::atomic<int> g_workerRuns{0};
DWORD CountRun(void*) {
  ++g_workerRuns;
  return 0;
}

TEST(WorkerThread, RunsTheProcedureOnAThreadOfTheStackAsked) {
  for (size_t stack : {size_t{0}, size_t{2000000}}) {
    // Taken before the start; a worker quick enough to finish at once would otherwise be missed
    // and the wait would not end.
    const int before = g_workerRuns;
    ASSERT_TRUE(StartWorkerThread(CountRun, stack));
    while (g_workerRuns == before) std::this_thread::yield();
  }
}

TEST_F(SaveRecallTest, CsvSaveWritesTheInternalSlotAtOnce) {
  GetHardware().m_bDataValid = 1;
  SaveWith(2180, 1539);
  EXPECT_TRUE(FileExists("\\NAND Flash\\CSV\\Slot_3\\Slot_3.csv"));
  // The full 50 bytes are what a later transfer needs to name its copy.
  EXPECT_EQ(ReadDeviceFile("\\NAND Flash\\CSV\\Slot_3\\DateSlot_3.dat").size(), 50u);
  EXPECT_EQ(view.m_nLastMessageId, 3088);
}

TEST_F(SaveRecallTest, SlotBrowserListsTheStickOnlyWhenItIsMounted) {
  struct Case {
    int state;
    bool shown;
    int message;
    UINT items;
  } cases[] = {{0, true, 0, 2}, {1, false, 3085, 1}, {2, false, 3085, 1}, {3, false, 3086, 0}};
  // Gives the stick a folder to list, so that a mounted stick fills the tree with more than a
  // single entry.
  CreateDirectory("\\Hard Disk\\Pictures");
  CTreeCtrlFolder& tree = GetPopupManager().m_pFolderTree->m_treeFolder;
  CRecallLocation recall;
  s.m_nSaveLocation = 1531;
  for (const Case& c : cases) {
    // The tree keeps its entries between rows; emptied first, a count of 0 in state 3 means that
    // nothing was listed.
    tree.DeleteAllItems();
    SetUsbStorageStateForTest(c.state);
    view.m_nLastMessageId = 0;
    recall.Action();
    WindowSystem::PumpPending();
    EXPECT_EQ(PopupShown(251), c.shown) << c.state;
    EXPECT_EQ(view.m_nLastMessageId, c.message) << c.state;
    EXPECT_EQ(tree.GetCount(), c.items) << c.state;
    GetPopupManager().Close();
  }
  // In the meter view the recall key always goes through the stick, with the logger caption.
  s.m_nSaveLocation = 1539, s.m_nDisplayMode = 3;
  SetUsbStorageStateForTest(kUsbStorageNone);
  recall.Action();
  EXPECT_EQ(view.m_nLastMessageId, 3085);
  EXPECT_NE(view.LastMessage().find("/ Logger Message"), std::string::npos) << view.LastMessage();
  // Leaves the meter view again, since the settings are shared.
  s.m_nDisplayMode = 1;
}

}  // namespace
