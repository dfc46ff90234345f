// The "press to recall" key: refusals, the setup and trace recall, the reconciliation of
// a loaded setup with its channels, and the report.
#include <sys/stat.h>

#include <algorithm>

#include "menu/ButtonActionRecall.h"
#include "platform/Files.h"
#include "shell/UsbManager.h"
#include "shell/tests/ShellTestSupport.h"
#include "storage/tests/StorageFixture.h"

namespace storage_test {
namespace {

// The tests go through real files: SaveSlot writes slot 4 from the running record and resets that
// record, then Recall presses the key. A value that differs from the default afterwards can only
// have come from the slot or from the key's own adjustments.
class RecallActionTest : public StorageTest {
 protected:
  RecallActionTest() {
    // A recall switches the language library: here the German texts stand in for the
    // default language's library, so that the messages keep their texts.
    const auto font = Host("NAND Flash/Font");
    std::filesystem::create_directories(font);
    std::filesystem::copy_file(GERMAN_LIBRARY, font / "English.dll", std::filesystem::copy_options::overwrite_existing);
    Settings().m_nSaveLocation = 1539;
    Settings().m_nSaveSlot = 4;
    Settings().m_nRecallSlot = 4;
  }
  // The USB state lives outside the fixture, so without this a state set by one test would still
  // hold in the next.
  ~RecallActionTest() override { SetUsbStorageStateForTest(kUsbStorageNone); }

  // Saves slot 4 from the record as it stands, then brings back the defaults.
  void SaveSlot() {
    Settings().m_nSaveSlot = 4;
    Settings().SaveSetupAndTrace();
    // The reset wipes the location and both slot numbers. The location is carried across it
    // because one test saves to the stick with 1531, and the recall has to look where the save
    // went.
    const int16_t location = Settings().m_nSaveLocation;
    ResetRecord();
    Settings().m_nSaveLocation = location;
    Settings().m_nSaveSlot = 4;
    Settings().m_nRecallSlot = 4;
    m_log.Clear();
  }
  void Recall(int kind) {
    // 2214 recalls the setup, 2215 the traces and 2216 both. The choice is set here, after
    // SaveSlot, because the reset there would undo it.
    Settings().m_nRecallWhat = static_cast<int16_t>(kind);
    // The count is taken before the key acts, so MessagesShown gives the messages of the latest
    // Recall only.
    m_messages = GetScopeView().m_nMessagesShown;
    CPressToRecall key;
    key.Action();
  }
  int MessagesShown() const { return GetScopeView().m_nMessagesShown - m_messages; }
  std::string LastMessage() const { return GetScopeView().LastMessage(); }
  void Remove(const std::string& relative) { std::filesystem::remove(Host(relative)); }

  int m_messages = 0;
};

TEST_F(RecallActionTest, SetupAndTracesComeBackAndTheRecallChoiceStays) {
  Settings().m_nTimeBaseIndex = 21;
  std::fill_n(Store().m_pTraceCh1.get(), CScopeGraph::kTracePoints, uint16_t{256});
  uint16_t* frame = CHardwareOverlay::GetFrameBuffer();
  std::fill_n(frame, CHardwareOverlay::kPixels, uint16_t{0});
  // A single pixel at column 60, row 50 is set in an otherwise empty frame. After the recall the
  // same place in the recall layer must hold 2, which checks both the position and the change of
  // pixel value.
  frame[50 * CHardwareOverlay::kWidth + 60] = GetColorScheme().Pixel(14);
  SaveSlot();
  // The layer is emptied after the save, so that the 2 found there later can only come from the
  // recall.
  std::fill_n(CHardwareOverlay::GetRecallLayerBuffer(), CHardwareOverlay::kPixels, uint16_t{0});
  const int languageLoads = GetMenuManager().m_nLanguageLoads;
  const int rebuilds = GetScopeView().m_nReadoutRebuilds;
  Recall(2216);
  EXPECT_EQ(Settings().m_nTimeBaseIndex, 21);
  // The slot was saved before Recall chose 2216, so the loaded image must not replace the choice.
  EXPECT_EQ(Settings().m_nRecallWhat, 2216);
  EXPECT_EQ(Settings().m_nRecallSlot, 4);
  EXPECT_EQ(Settings().m_nMenuCurrent, 18);
  EXPECT_EQ(LastMessage(), Message(3078, 3208));
  EXPECT_EQ(GetMenuManager().m_nLanguageLoads - languageLoads, 2);
  EXPECT_EQ(GetScopeView().m_nReadoutRebuilds - rebuilds, 1);
  EXPECT_EQ(CHardwareOverlay::GetRecallLayerBuffer()[50 * CHardwareOverlay::kWidth + 60], 2);
  // The recalled traces are on the trace layer; the buffers are empty again.
  EXPECT_TRUE(std::all_of(Store().m_pRecallTraceCh1.get(), Store().m_pRecallTraceCh1.get() + CScopeGraph::kTracePoints,
                          [](uint16_t c) { return c == 0; }));
  EXPECT_EQ(GetScopeView().m_nBatteryQueryCount, 3);
  EXPECT_EQ(GetScopeView().m_nLastTimerId, 13);
  EXPECT_EQ(GetScopeView().m_nLastTimerElapse, 500);
}

TEST_F(RecallActionTest, EachKindReportsItsOwnOutcome) {
  SaveSlot();
  const struct {
    int kind;
    int text;
  } kinds[] = {{2214, 3076}, {2215, 3077}, {2216, 3078}};
  for (const auto& k : kinds) {
    // One save serves all three kinds, as a recall leaves the slot's files in place.
    Recall(k.kind);
    EXPECT_EQ(LastMessage(), Message(k.text, 3208)) << k.kind;
  }
}

TEST_F(RecallActionTest, MissingFilesRefuseTheRecallBeforeAnythingIsLoaded) {
  const struct {
    const char* what;
    // The paths are relative to the NAND Flash folder and may name a file or a whole folder, which
    // is why they are deleted with remove_all. The next case's SaveSlot writes them again.
    std::vector<std::string> removed;
    int kind;
    int text;
  } cases[] = {
      {"empty slot, both", {"SETUP/SlotNo04.dat", "TRACE/Slot_4"}, 2216, 3071},
      {"no traces, both", {"TRACE/Slot_4"}, 2216, 3073},
      {"only persistence", {"TRACE/Slot_4/WAVENo04_CH1.dat", "TRACE/Slot_4/WAVENo04_CH2.dat"}, 2215, 3073},
      {"no setup", {"SETUP/SlotNo04.dat"}, 2214, 3072},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings().m_nTimeBaseIndex = 22;
    SaveSlot();
    for (const std::string& path : c.removed) std::filesystem::remove_all(Host("NAND Flash/" + path));
    // A completed recall moves the menu to 18, so a 5 that is still there shows that the key
    // stopped early. The time base shows the same: 22 is in the slot, 17 in the record.
    Settings().m_nMenuCurrent = 5;
    Recall(c.kind);
    EXPECT_EQ(LastMessage(), Message(c.text, 3208));
    EXPECT_EQ(MessagesShown(), 1);
    EXPECT_EQ(Settings().m_nTimeBaseIndex, 17);
    EXPECT_EQ(Settings().m_nMenuCurrent, 5);
    // A refusal leaves timer 6 as the last one started, where a completed recall ends with timer
    // 13.
    EXPECT_EQ(GetScopeView().m_nLastTimerId, 6);
  }
}

// A setup file that is there but cannot be opened (a FIFO in its place) fails the
// recall with a message and changes nothing.
TEST_F(RecallActionTest, ASetupThatCannotBeOpenedFailsTheRecallAloud) {
  Settings().m_nTimeBaseIndex = 22;
  SaveSlot();
  Remove("NAND Flash/SETUP/SlotNo04.dat");
  // The FIFO takes the name of the deleted file, so the slot does not count as empty. The message
  // is then 3070 and not the 3072 of a missing setup.
  ASSERT_EQ(::mkfifo(Host("NAND Flash/SETUP/SlotNo04.dat").c_str(), 0666), 0);
  Recall(2214);
  EXPECT_EQ(MessagesShown(), 1);
  EXPECT_EQ(LastMessage(), Message(3070, 3208));
  EXPECT_EQ(Settings().m_nTimeBaseIndex, 17);
}

TEST_F(RecallActionTest, TracesWithoutSetupAreRecalledUnderTheMissingSetupMessage) {
  // With math on, the save also writes a math trace, the one trace left after both channel files
  // are removed.
  Settings().m_nMathMode = 1;
  SaveSlot();
  Remove("NAND Flash/SETUP/SlotNo04.dat");
  Remove("NAND Flash/TRACE/Slot_4/WAVENo04_CH1.dat");
  Remove("NAND Flash/TRACE/Slot_4/WAVENo04_CH2.dat");
  std::fill_n(Store().m_pRecallTraceMath.get(), CScopeGraph::kTracePoints, uint16_t{7});
  // Only the math trace is there: that counts as traces.
  Recall(2216);
  EXPECT_EQ(MessagesShown(), 1);
  EXPECT_EQ(LastMessage(), Message(3072, 3208));
  // Menu 18 shows that the recall went through, although its message is the one that refuses a
  // setup recall without a file.
  EXPECT_EQ(Settings().m_nMenuCurrent, 18);
  Recall(2215);
  EXPECT_EQ(LastMessage(), Message(3077, 3208));
}

TEST_F(RecallActionTest, UsbStorageThatIsNotReadyStopsTheRecall) {
  // The location is set and the stick inserted before the save, so that the slot's files lie on
  // the stick and only the USB state can stop the recalls below.
  Settings().m_nSaveLocation = 1531;
  platform::test::InsertStick();
  SaveSlot();
  const struct {
    int state;
    int text;
  } states[] = {{1, 3085}, {2, 3085}, {3, 3086}};
  for (const auto& s : states) {
    SetUsbStorageStateForTest(s.state);
    Settings().m_nMenuCurrent = 5;
    Recall(2214);
    EXPECT_EQ(LastMessage(), Message(s.text, 3208)) << s.state;
    EXPECT_EQ(Settings().m_nMenuCurrent, 5);
  }
  EXPECT_EQ(GetScopeView().m_nLastTimedFlag, 1);
  SetUsbStorageStateForTest(kUsbStorageFull);
  Recall(2214);
  SetUsbStorageStateForTest(kUsbStorageMounted);
  EXPECT_EQ(LastMessage(), Message(1394, 3208));
  // Nothing but the state has changed since the refusals, so this success shows that the files
  // were there all along.
  Recall(2214);
  EXPECT_EQ(LastMessage(), Message(3076, 3208));
}

TEST_F(RecallActionTest, ASetupWithOnlyChannel2OnMovesMathAndSourcesToIt) {
  Settings().m_Channel1.m_bShow = 0;
  Settings().m_nMathMode = 1;
  Settings().m_nMathFunction = 1080;
  Settings().m_nFFTSource = 1090;
  Settings().m_nCursorSource = 1;
  SaveSlot();
  Recall(2214);
  EXPECT_EQ(Settings().m_nMathFunction, 1183);
  EXPECT_EQ(Settings().m_nFFTSource, 1091);
  EXPECT_EQ(Settings().m_nCursorSource, 2);
  // The two sources count differently: channel 2 is 2 as cursor source but 1 as measurement
  // source.
  EXPECT_EQ(Settings().m_nMeasureSource, 1);
  // 3040 with caption 3200 came first, then the outcome.
  EXPECT_EQ(MessagesShown(), 2);
  EXPECT_EQ(LastMessage(), Message(3076, 3208));
}

TEST_F(RecallActionTest, ASetupWithNoChannelOnPointsTheSourcesAtTheAnalyserOrNothing) {
  for (int math : {0, 1}) {
    Settings().m_Channel1.m_bShow = 0;
    Settings().m_Channel2.m_bShow = 0;
    Settings().m_nMathMode = math;
    // The readout is saved as on, so the 0 expected without math is the recall switching it off.
    // With math on, the analyser remains as a source and the readout stays.
    Settings().m_bCursorReadout = 1;
    SaveSlot();
    Recall(2214);
    EXPECT_EQ(Settings().m_nCursorSource, math ? 3 : 4) << math;
    EXPECT_EQ(Settings().m_nMeasureSource, math ? 2 : 3) << math;
    EXPECT_EQ(Settings().m_bCursorReadout, math ? 1 : 0) << math;
  }
}

}  // namespace
}  // namespace storage_test
