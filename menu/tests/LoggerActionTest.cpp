// The logger pages' keys against the logger and meter views: entering, starting, stopping,
// switching and leaving a recording, the graph windows, saving, erasing and transferring
// logged data and screenshots.
#include <string>

#include "menu/ButtonActionLogger.h"
#include "menu/tests/ActionTestSupport.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/Files.h"
#include "shell/UsbManager.h"
#include "shell/tests/ShellTestSupport.h"

using namespace platform;

namespace {

// A key that records the direction codes the scope view hands it.
class RecordingKey : public CScopeButton {
 public:
  void KeyDown(int key) override { down = key; }
  void KeyUp(int key) override { up = key; }
  // Zero means not called; the codes replayed in the tests are all non-zero.
  int down = 0, up = 0;
};

// The logger, meter and scope views are reached through global accessors, so SetUp gives the words
// the tests read a known value, and TearDown ends what a test may have started.
class LoggerActionTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    platform::test::InsertStick();
    // The stick and the mounted state are set apart: the keys look at the state, and the copies go
    // below the root given to the view.
    SetUsbStorageStateForTest(kUsbStorageMounted);
    view.SetUsbRoot("\\Hard Disk");
    logger.m_nRecordCount = 0, logger.m_bUnsaved = 0;
    logger.m_bScopeStopped = 1, logger.m_bMeterStopped = 1;
    logger.m_nZoom = 3, logger.m_nScroll = 40, logger.m_nLastStart = 0;
    view.m_nLastMessageId = 0, view.m_nLastMessage2Text = 0, view.m_bMeterLoggerImageRequest = 0;
    s.m_nLoggerSlot = 2, s.m_nSaveSlot = 4;
  }
  void TearDown() override {
    // The busy words fall before the progress threads are stopped. A test may end with a save
    // still marked busy, as the scope save test does.
    logger.m_bBusy = 0;
    logger.StopProgressThread();
    GetMeterView()->m_bProgress = 0;
    GetMeterView()->StopProgressThread();
    SetUsbStorageStateForTest(kUsbStorageNone);
    g_pActiveButton = nullptr;
    ActionTest::TearDown();
  }
  // A recording of a kind with records taken.
  void Recording(int32_t kind, bool running, int records) {
    s.m_nLoggerKind = kind;
    // Both recorders are stopped before one may be set running, so at most one runs. Kind 1 is the
    // meter; any other kind acts on the scope's stop word.
    logger.m_bMeterStopped = logger.m_bScopeStopped = 1;
    (kind == 1 ? logger.m_bMeterStopped : logger.m_bScopeStopped) = running ? 0 : 1;
    logger.m_nRecordCount = records;
    logger.m_bUnsaved = 1;
  }

  CScopeView& view = GetScopeView();
  CLoggerView& logger = *GetLoggerView();
};

TEST_F(LoggerActionTest, LoggingPagesAndConfirmationsMoveTheLoggerState) {
  enum class Event { DmmPage, ScopePage, Start, Stop, MeterToScope, ScopeToMeter, Exit, ExitMeter, ExitToMeter, ExitMeterToMeter };
  struct Case {
    const char* name;
    int32_t kind;
    bool running;
    Event event;
    int32_t kindAfter;
    int meterStopped, scopeStopped;  // -1: not looked at
    int records;                     // records after (25 before)
  } cases[] = {
      {"meter page from no logging", 0, false, Event::DmmPage, 1, 0, -1, 0},
      {"meter page from scope logging", 2, true, Event::DmmPage, 1, 0, -1, 0},
      {"meter page while meter logging", 1, true, Event::DmmPage, 1, 0, -1, 25},
      {"scope page while meter logging", 1, true, Event::ScopePage, 2, -1, 0, 0},
      {"scope page with no logging", 0, false, Event::ScopePage, 0, 1, 1, 25},
      {"meter start", 1, false, Event::Start, 1, 0, -1, 0},
      {"meter stop", 1, true, Event::Stop, 1, 1, -1, 25},
      {"scope stop", 2, true, Event::Stop, 2, -1, 1, 25},
      {"switch to scope", 1, true, Event::MeterToScope, 1, 1, 0, 0},
      {"switch to meter", 2, true, Event::ScopeToMeter, 0, -1, -1, 25},
      {"exit scope logging", 2, true, Event::Exit, 0, -1, -1, 0},
      {"exit meter logging", 1, true, Event::ExitMeter, 0, -1, -1, 0},
      {"exit scope logging to meter", 2, true, Event::ExitToMeter, 0, -1, -1, 0},
      {"exit meter logging to meter", 1, true, Event::ExitMeterToMeter, 0, -1, -1, 0},
  };
  // The page keys start a recording when the kind is not yet theirs: meter logging seen by its own
  // page keeps its 25 records, while the scope page with kind 0 starts nothing. Switching to scope
  // leaves kind 1 for the scope page to change; switching to meter just sets kind 0, which the
  // meter page then takes as its start.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recording(c.kind, c.running, 25);
    switch (c.event) {
      // The keys can be temporaries because the recording's state lives in the settings record and
      // the logger view.
      case Event::DmmPage: CLoggerMeterSaveData().Update(); break;
      case Event::ScopePage: CLoggerScopeSaveData().Update(); break;
      case Event::Start: CStartMeterLoggingOk().Action(); break;
      case Event::Stop: c.kind == 1 ? CStopMeterLoggingOk().Action() : CStopScopeLoggingOk().Action(); break;
      case Event::MeterToScope: CMeterToScopeLoggingOk().Action(); break;
      case Event::ScopeToMeter: CScopeToMeterLoggingOk().Action(); break;
      case Event::Exit: CExitScopeLoggerOk().Action(); break;
      case Event::ExitMeter: CExitMeterLoggerOk().Action(); break;
      case Event::ExitToMeter: CExitScopeLoggertoMeterOk().Action(); break;
      case Event::ExitMeterToMeter: CExitMeterLoggertoMeterOk().Action(); break;
    }
    EXPECT_EQ(s.m_nLoggerKind, c.kindAfter);
    // A value of -1 marks a stop word that the case does not pin down.
    if (c.meterStopped >= 0) {
      EXPECT_EQ(logger.m_bMeterStopped, c.meterStopped);
    }
    if (c.scopeStopped >= 0) {
      EXPECT_EQ(logger.m_bScopeStopped, c.scopeStopped);
    }
    EXPECT_EQ(logger.m_nRecordCount, c.records);
  }
}

TEST_F(LoggerActionTest, EnteringMeterLoggingStartsARecordingFromItsBeginning) {
  s.m_nLoggerKind = 0, s.m_nMeterLoggerState = 2133;
  CLoggerMeterSaveData save;
  save.Update();
  EXPECT_EQ(logger.m_bUnsaved, 1);
  EXPECT_EQ(s.m_nMeterLoggerState, 2171);
  // SetUp left zoom at 3 and scroll at 40, so these zeros show that the start resets the view of
  // the graph.
  EXPECT_EQ(logger.m_nZoom, 0);
  EXPECT_EQ(logger.m_nScroll, 0);
  EXPECT_EQ(save.m_bEnable, 0);  // no saving while the recording runs
}

TEST_F(LoggerActionTest, AStopShowsTheLastRecordsOrTheStart) {
  struct Case {
    int16_t range;
    int records;
    int lastStart, scroll;
  } cases[] = {{2127, 25, 14, 40}, {2127, 11, 0, 40}, {2127, 10, 0, 0}, {2169, 25, 0, 0}};
  // Range 2127 shows the last records, starting at records - 11 but not below 0: 25 gives 14, 11
  // gives 0. The scroll of 40 survives with 11 records and is reset with 10. Range 2169 shows the
  // recording from its start, so both become 0.
  for (const Case& c : cases) {
    Recording(2, true, c.records);
    s.m_nScopeLoggerState = c.range;
    logger.m_nLastStart = 0, logger.m_nScroll = 40;
    CStopScopeLoggingOk().Action();
    EXPECT_EQ(logger.m_nLastStart, c.lastStart) << c.range << " " << c.records;
    EXPECT_EQ(logger.m_nScroll, c.scroll) << c.range << " " << c.records;
  }
}

TEST_F(LoggerActionTest, RangeKeyOfAStoppedRecordingStartsTheLastWindow) {
  struct Case {
    bool stopped;
    uint32_t option;
    int records;
    int lastStart, zoom;
  } cases[] = {{true, 2127, 25, 14, 3}, {true, 2127, 5, 0, 3}, {true, 2169, 25, 0, 0}, {false, 2127, 25, 0, 0}};
  // The last window is set when the recording is stopped and the option is 2127: 25 records start
  // at 14, 5 records at 0, and the zoom stays 3. With the other option, or while recording, the
  // start stays 0 and the zoom is reset.
  for (const Case& c : cases) {
    CLoggerScopeShow range;
    AddOptions(range, {2169, 2127});
    Recording(2, !c.stopped, c.records);
    logger.m_nZoom = 3, logger.m_nLastStart = 0;
    PressTo(range, c.option);
    EXPECT_EQ(s.m_nScopeLoggerState, static_cast<int16_t>(c.option));
    EXPECT_EQ(logger.m_nLastStart, c.lastStart) << c.option << " " << c.records;
    EXPECT_EQ(logger.m_nZoom, c.zoom) << c.option << " " << c.records;
    // The enable word is refreshed here, after the press, so the press of a running recording
    // above still reached Action.
    range.Update();
    EXPECT_EQ(range.m_bEnable, c.stopped ? 1 : 0);
  }
}

TEST_F(LoggerActionTest, StatisticsKeyCyclesOnlyThroughTheQuantitiesThere) {
  struct Case {
    int16_t count, before, after;
  } cases[] = {{2, 2163, 2164}, {2, 2164, 2165}, {2, 2165, 2163}, {2, 1234, 1234},
               {1, 2165, 2164}, {1, 2164, 2164}, {0, 2164, 2163}, {3, 2165, 2163}};
  CLoggerScopeStatistics key;
  // 2163 is none, 2164 the first quantity and 2165 the second. The count limits the cycle: with
  // one quantity the key ends on 2164, with none on 2163, and a count of 3 behaves like 2. The
  // unknown value 1234 is left as it is.
  for (const Case& c : cases) {
    s.m_nScopeLoggerItemCount = c.count, s.m_nScopeLoggerStatistic = c.before;
    key.Action();
    EXPECT_EQ(s.m_nScopeLoggerStatistic, c.after) << c.count << " " << c.before;
  }
  logger.m_strNone = "Keine";
  s.m_nScopeLoggerStatistic = 2163;
  key.Update();
  EXPECT_EQ(key.m_strValue, "Keine");
  EXPECT_EQ(s.m_nMenuCurrent, 33);
}

TEST_F(LoggerActionTest, ScopeSaveKeyNeedsAMeasurement) {
  CLoggerScopeSaveData save;
  s.m_nLoggerKind = 2, logger.m_bScopeStopped = 1;
  // The count doubles as the expected enable word: 0 measurements disable the key, 1 enables it.
  for (int16_t count : {0, 1}) {
    s.m_nScopeLoggerItemCount = count;
    save.Update();
    EXPECT_EQ(save.m_bEnable, count);
  }
  s.m_nScopeLoggerItemCount = 0;
  // Both save locations must be refused before a request is raised. The location word is the meter
  // logger's, which the scope key reads as well.
  for (int16_t location : {1539, 1531}) {
    s.m_nMeterLoggerSaveLocation = location;
    // The message id is cleared for each location, otherwise the second could pass on the first
    // one's message.
    view.m_nLastMessageId = 0;
    save.Action();
    EXPECT_EQ(view.m_nLastMessageId, 3105);
    EXPECT_EQ(logger.m_bSaveRequest, 0);
  }
  s.m_nScopeLoggerItemCount = 1, s.m_nMeterLoggerSaveLocation = 1539;
  save.Action();
  EXPECT_EQ(logger.m_bSaveRequest, 1);
  EXPECT_EQ(logger.m_bBusy, 1);
  // The key raises a request and leaves the saving to others, so the test takes the request back.
  logger.m_bSaveRequest = 0;
}

TEST_F(LoggerActionTest, LoggedDataIsTransferredAndErasedBySlot) {
  s.m_nMeterLoggerSaveLocation = 1545;
  CLoggerMeterSaveData save;
  save.Action();
  EXPECT_EQ(view.m_nLastMessage2Text, 1546);  // an empty slot
  // The folder follows the slot number 2 from SetUp, and the copy keeps the same path below the
  // stick's root.
  WriteDeviceFile("\\NAND Flash\\Log Data\\Slot_2\\Log_p1.csv", "page");
  save.Action();
  EXPECT_EQ(view.m_nLastMessage2Text, 1541);
  EXPECT_EQ(view.m_nLastMessage2Caption, 3207);
  EXPECT_EQ(ReadDeviceFile("\\Hard Disk\\Log Data\\Slot_2\\Log_p1.csv"), "page");

  // The first erase finds the file and reports 1548; the second finds nothing and reports 1549.
  // Both return to the previous page, and the slot's folder itself stays.
  for (int message : {1548, 1549}) {
    s.m_nMenuPrevious = 33;
    CLoggerEraseDataOk().Action();
    EXPECT_EQ(view.m_nLastMessageId, message);
    EXPECT_EQ(view.m_nLastMenuKeyId, 33);
  }
  EXPECT_TRUE(DirectoryExists("\\NAND Flash\\Log Data\\Slot_2"));
  EXPECT_FALSE(FileExists("\\NAND Flash\\Log Data\\Slot_2\\Log_p1.csv"));
}

TEST_F(LoggerActionTest, EraseLocationAsksOnceAndKeepsThePageToReturnTo) {
  s.m_nMeterLoggerSaveLocation = 1544, s.m_nMenuCurrent = 34;
  CLoggerMeterSaveData save;
  save.Action();
  // The second press happens on page 53. It must not store 53 as the previous page, or the way
  // back to 34 would be lost.
  save.Action();
  EXPECT_EQ(s.m_nMenuCurrent, 53);
  EXPECT_EQ(s.m_nMenuPrevious, 34);
  EXPECT_EQ(view.m_nLastMessage2Text, 1540);
  EXPECT_EQ(view.m_nLastMessage2Caption, 3207);
}

TEST_F(LoggerActionTest, ScreenshotKeyRequestsOnceAndTransfersByDate) {
  CMeterAndLoggerSaveBmpSaveData key;
  s.m_nMeterLoggerSaveLocation = 1539;
  key.Action();
  key.Action();
  EXPECT_EQ(view.m_bMeterLoggerImageRequest, 1);

  // The pending request is cleared so that a new one raised without a usable stick would be seen.
  view.m_bMeterLoggerImageRequest = 0;
  s.m_nMeterLoggerSaveLocation = 1531;
  SetUsbStorageStateForTest(kUsbNotHost);
  key.Action();
  EXPECT_EQ(view.m_bMeterLoggerImageRequest, 0);
  EXPECT_EQ(view.m_nLastMessageId, 3086);

  SetUsbStorageStateForTest(kUsbStorageMounted);
  s.m_nMeterLoggerSaveLocation = 1545;
  std::string record("Sun Dec 13 02:40:00 2026\n");
  // The date takes the first 25 characters including its line end; the rest of the 50-byte record
  // is padding.
  record.resize(50, ' ');
  WriteDeviceFile("\\NAND Flash\\MetLogBMP24\\Slot_4\\DateSlot_4.dat", record);
  WriteDeviceFile("\\NAND Flash\\MetLogBMP24\\Slot_4\\Slot_4.bmp", "screen");
  key.Action();
  EXPECT_EQ(view.m_nLastMessage2Text, 1541);
  // The file name comes from the date record: spaces, colons and the line end each become a dash,
  // which explains the dash before the extension. The padding is not part of the name.
  EXPECT_EQ(ReadDeviceFile("\\Hard Disk\\Marvick20x0\\Meter_Logger\\Transfer\\Sun-Dec-13-02-40-00-2026-.bmp"), "screen");

  s.m_nMenuPrevious = 30;
  CMeterAndLoggerEraseBmpOk().Action();
  EXPECT_EQ(view.m_nLastMessageId, 1548);
  EXPECT_FALSE(FileExists("\\NAND Flash\\MetLogBMP24\\Slot_4\\Slot_4.bmp"));
}

TEST_F(LoggerActionTest, LeavingReplaysThePendingKeyInTheScopeView) {
  struct Case {
    int32_t pending;
    int down, up;
  } cases[] = {{72, 0, 72}, {78, 78, 0}, {37, 37, 0}};
  // Code 72 is replayed as a release, 78 and 37 as presses. The zero expected on the other side
  // shows that a code is not handed over twice.
  for (const Case& c : cases) {
    RecordingKey key;
    g_pActiveButton = &key;
    GetMenuManager().m_nPendingKey = c.pending;
    Recording(2, true, 25);
    CExitScopeLoggerOk().Action();
    EXPECT_EQ(key.down, c.down) << c.pending;
    EXPECT_EQ(key.up, c.up) << c.pending;
    // The key lives for one pass, so the global pointer must be dropped before it goes out of
    // scope.
    g_pActiveButton = nullptr;
  }
  GetMenuManager().m_nPendingKey = 0;
}

TEST_F(LoggerActionTest, LeavingMeterLoggingForTheMeterReconfiguresAllButFrequency) {
  CMeterView& meter = *GetMeterView();
  meter.m_bCalibration = 1;  // reconfiguration shows as a restarted poll
  for (int function : {2234, 1171}) {
    Recording(1, true, 25);
    s.m_nMeterFunction = function;
    // A poll state of 5 is the marker: function 2234 leaves it, while 1171 is reconfigured and
    // starts again at 0. The relative setting is put to 1191 in both cases.
    meter.m_nPollState = 5;
    CExitMeterLoggertoMeterOk().Action();
    EXPECT_EQ(meter.m_nPollState, function == 2234 ? 5 : 0) << function;
    EXPECT_EQ(s.m_MeterData.m_nRelative, 1191);
  }
  // The meter view outlives this test, so the word is put back.
  meter.m_bCalibration = 0;
}

}  // namespace
