// The recording engine on virtual time: when the tick takes a record, the monotonic
// count against wall-clock steps, the scope record's status words, the overflow marks,
// the meter record, the start-up skip, the power notices, the stops and the date texts.
#include "measure/Measurement.h"
#include "menu/MenuManager.h"
#include "meter/tests/LoggerTestSupport.h"
#include "platform/DynamicLibrary.h"

namespace meter_test {
namespace {

class LoggerRecordTest : public LoggerFixture {
 protected:
  // Starts a scope recording in the order the engine needs: quantities first, then an empty record
  // set, and the start last, which sets the tick timer going. The first record then falls due a
  // second later.
  void StartScope(int quantities = 2) {
    ScopeQuantities(quantities);
    m_logger.ResetRecords();
    m_logger.SetScopeLoggerStopped(0);
  }
};

TEST_F(LoggerRecordTest, FirstRecordWaitsForTheNextSecondAndClearsTheArrays) {
  m_logger.m_pfScopeA[5] = 123.0f;  // left from an earlier recording
  m_logger.readout[0] = "1.000 kHz";
  m_logger.readout[1] = "2.00V";
  StartScope();
  // The tick runs ten times a second, but a record is taken only when a whole second has passed;
  // the other ticks leave the count alone.
  EXPECT_EQ(m_logger.timersStarted.back(), std::make_pair(TIMER_LOGGER_TICK, 100u));
  EXPECT_EQ(m_logger.m_bUnsaved, 1);
  Run(900);
  EXPECT_EQ(m_logger.m_nRecordCount, 0);
  Run(100);
  ASSERT_EQ(m_logger.m_nRecordCount, 1);
  EXPECT_FLOAT_EQ(m_logger.m_pfScopeA[0], 1000.0f);
  EXPECT_FLOAT_EQ(m_logger.m_pfScopeB[0], 2.0f);
  // Record 0 zeroes the arrays, so the 123 of the earlier recording is gone although only index 0
  // has been written.
  EXPECT_EQ(m_logger.m_pfScopeA[5], 0.0f);
  EXPECT_EQ(m_logger.m_strStartDateEn, "11 Dec 2026  08:30:06");
  EXPECT_EQ(m_logger.m_strStartDate, "11 Dez 2026  08:30:06");
  Run(3000);
  EXPECT_EQ(m_logger.m_nRecordCount, 4);
  EXPECT_EQ(m_logger.m_strNowDateEn, "11 Dec 2026  08:30:09");
  // The start date belongs to record 0 and stays, while the present date moves on with every
  // record: three more records, three seconds later.
  EXPECT_EQ(m_logger.m_strStartDateEn, "11 Dec 2026  08:30:06");
}

// The count follows the monotonic clock and only the date text follows the wall clock. After the
// hour's step the next record still comes one second later, but its date reads 09:30:08. Going
// back a day must not hold up the recording until the old time is reached again.
TEST_F(LoggerRecordTest, WallClockStepsNeitherAddNorDropRecords) {
  StartScope();
  Run(2000);
  ASSERT_EQ(m_logger.m_nRecordCount, 2);
  // The date menu moves the instrument's clock an hour on, then back a day.
  platform::SystemTime later = platform::GetLocalTime();
  later.wHour += 1;
  platform::Clock::Instance().SetLocalTime(later);
  Run(1000);
  EXPECT_EQ(m_logger.m_nRecordCount, 3);
  EXPECT_EQ(m_logger.m_strNowDateEn, "11 Dec 2026  09:30:08");
  platform::SystemTime earlier = platform::GetLocalTime();
  earlier.wDay -= 1;
  platform::Clock::Instance().SetLocalTime(earlier);
  Run(1000);
  EXPECT_EQ(m_logger.m_nRecordCount, 4);
}

TEST_F(LoggerRecordTest, ATickThatFellBehindCatchesUpOneRecordPerTick) {
  StartScope();
  // Moves the clock without running the timers, as when the GUI thread was busy. Three whole
  // seconds are due, so three direct ticks take a record each; the fourth finds only half a second
  // left and takes none.
  m_clock.Advance(3500);
  m_logger.OnLoggerTick();
  EXPECT_EQ(m_logger.m_nRecordCount, 1);
  m_logger.OnLoggerTick();
  m_logger.OnLoggerTick();
  EXPECT_EQ(m_logger.m_nRecordCount, 3);
  m_logger.OnLoggerTick();
  EXPECT_EQ(m_logger.m_nRecordCount, 3);
}

// Each quantity has its own bits in the status byte: for A, 16 is undefined, 32 no signal and 64
// no edges; for B, 1 is undefined and 4 no edges. No signal and no edges store 0, while undefined
// repeats the record before it, as the fourth case does with the 3.0 of B. The words are
// recognised in English and in the selected language.
TEST_F(LoggerRecordTest, StatusWordsOfTheReadouts) {
  GetMeasurement().LoadResultWords();  // the German words of the reference table
  const struct {
    const char* a;
    const char* b;
    float storedA, storedB;
    uint8_t status;
  } cases[] = {
      // Record 0 sets the values that an undefined readout repeats.
      {"10.00Hz", "-1.500V", 10.0f, -1.5f, 0},
      {"No signal", "No edges", 0.0f, 0.0f, 32 | 4},
      {"Undefined", "3.00V", 0.0f, 3.0f, 16},  // repeats record 1 (the stored 0)
      {"No edges", "Undefined", 0.0f, 3.0f, 64 | 1},
      {">45.67mV", "<1.5kV", 0.04567f, 1500.0f, 0},
      // The readouts show the selected language's words.
      {"Kein Signal", "Keine Flanken", 0.0f, 0.0f, 32 | 4},
      {"Undefiniert", "Undefiniert", 0.0f, 0.0f, 16 | 1},
  };
  ScopeQuantities(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    const int i = m_logger.m_nRecordCount;
    m_logger.readout[0] = c.a;
    m_logger.readout[1] = c.b;
    m_logger.RecordScopeSample();
    EXPECT_FLOAT_EQ(m_logger.m_pfScopeA[i], c.storedA);
    EXPECT_FLOAT_EQ(m_logger.m_pfScopeB[i], c.storedB);
    EXPECT_EQ(m_logger.m_pbScopeStatus[i], c.status);
    // RecordScopeSample writes at the present count and does not advance it; outside this test the
    // tick does that.
    ++m_logger.m_nRecordCount;
  }
  // Every record enters the average, the zeros of the status words included.
  EXPECT_FLOAT_EQ(m_logger.m_fAvgA, (10.0f + 0.04567f) / 7);
  EXPECT_FLOAT_EQ(m_logger.m_fMaxA, 10.0f);
  EXPECT_EQ(m_logger.m_nMaxTimeA, 0);
  EXPECT_FLOAT_EQ(m_logger.m_fMinB, -1.5f);
}

// An undefined readout has nothing to repeat in record 0, so it stores 0 and still sets its status
// bit. With one quantity the readout of B is ignored: neither its value nor a status bit or
// maximum comes from the 5.00V.
TEST_F(LoggerRecordTest, UndefinedFirstRecordStoresZeroAndOneQuantityLeavesBEmpty) {
  ScopeQuantities(1);
  m_logger.readout[0] = "Undefined";
  m_logger.readout[1] = "5.00V";
  m_logger.RecordScopeSample();
  EXPECT_EQ(m_logger.m_pfScopeA[0], 0.0f);
  EXPECT_EQ(m_logger.m_pfScopeB[0], 0.0f);
  EXPECT_EQ(m_logger.m_pbScopeStatus[0], 16);
  EXPECT_EQ(m_logger.m_fMaxA, 0.0f);
  EXPECT_EQ(m_logger.m_fMaxB, 0.0f);
  // A missing readout gives 0 and keeps the last text.
  m_logger.m_nRecordCount = 1;
  m_logger.readout[0].clear();
  m_logger.RecordScopeSample();
  EXPECT_EQ(m_logger.m_pfScopeA[1], 0.0f);
  EXPECT_EQ(m_logger.m_strReadoutA, "Undefined");
}

// Readings are stored as thousandths, 1.5 as 0.0015. The overflow reading is kept in the array as
// a mark that IsOverflowValue knows, and neither the maximum nor the minimum takes it.
TEST_F(LoggerRecordTest, MeterRecordsKeepOverflowMarksOutOfTheStatistics) {
  Select(1171);
  Settings().m_nLoggerKind = 1;
  const double readings[] = {1.5, 9.9E+37, -0.5};
  for (double r : readings) {
    m_logger.reading = r;
    m_logger.RecordMeterSample();
    ++m_logger.m_nRecordCount;
  }
  EXPECT_FLOAT_EQ(m_logger.m_pfMeter[0], 0.0015f);
  EXPECT_TRUE(CLoggerView::IsOverflowValue(m_logger.m_pfMeter[1]));
  EXPECT_FLOAT_EQ(m_logger.m_fMeterMax, 0.0015f);
  EXPECT_FLOAT_EQ(m_logger.m_fMeterMin, -0.0005f);
  // The time of an extreme is the index of its record, which is also its second in the recording.
  EXPECT_EQ(m_logger.m_nMeterMinTime, 2);
  // The mark adds nothing to the sum, but its record still counts in the divisor of 3.
  EXPECT_FLOAT_EQ(m_logger.m_fMeterAvg, (0.0015f - 0.0005f) / 3);
  EXPECT_EQ(Settings().m_nMeterLoggerState, 2171);
}

// The bound itself counts as overflow, with either sign. The code for an undefined value counts
// too, so a check for overflow alone does not tell the two apart.
TEST_F(LoggerRecordTest, OverflowMarkBounds) {
  EXPECT_EQ(CLoggerView::IsOverflowValue(9.9e10f), 1);
  EXPECT_EQ(CLoggerView::IsOverflowValue(-9.9e10f), 1);
  EXPECT_EQ(CLoggerView::IsOverflowValue(9.8e10f), 0);
  EXPECT_EQ(CLoggerView::IsOverflowValue(LoggerStatusCode::kUndefined), 1);
  EXPECT_EQ(CLoggerView::IsOverflowValue(0.0f), 0);
}

// After a meter start the first seven seconds are counted in m_nMeterSkip and leave the record
// count at 0. Ten seconds therefore give three records. The skip depends on the logged function:
// with 1352 eight seconds give eight records and the counter stays at 0.
TEST_F(LoggerRecordTest, MeterSkipRestartsOnceAfterSevenRecords) {
  CSettingArchive& s = Settings();
  s.m_nLoggerKind = 1;
  s.m_nMeterLoggerFunction = 1348;  // V DC
  m_logger.m_nMeterSkip = 0;
  m_logger.SetMeterLoggerStopped(0);
  Run(7000);
  EXPECT_EQ(m_logger.m_nRecordCount, 0);
  EXPECT_EQ(m_logger.m_nMeterSkip, 7);
  EXPECT_TRUE(m_log.Contains("LOGGER_METER 6 \n\r"));
  Run(3000);
  EXPECT_EQ(m_logger.m_nRecordCount, 3);
  // Diode logging never skips.
  m_logger.ResetRecords();
  s.m_nMeterLoggerFunction = 1352;
  m_logger.m_nMeterSkip = 0;
  m_logger.SetMeterLoggerStopped(0);
  Run(8000);
  EXPECT_EQ(m_logger.m_nRecordCount, 8);
  EXPECT_EQ(m_logger.m_nMeterSkip, 0);
}

// The notice depends on the count and not on a new record: as long as the count rests on 0, 7200
// or 14400, each tick gives one, so three ticks give three. At one record a second, 7200 is two
// hours.
TEST_F(LoggerRecordTest, PowerNoticeAtEveryTickOnAMultipleOf7200) {
  Settings().m_nLoggerKind = 1;
  const struct {
    int count;
    int notices;
  } cases[] = {{0, 3}, {7200, 3}, {7201, 0}, {14400, 3}};
  for (const auto& c : cases) {
    Settings().m_nLoggerBatteryQueryCount = 3;
    m_logger.powerNotices = 0;
    for (int tick = 0; tick < 3; ++tick) {
      // The count is set again before every tick, so that all three ticks see the value of the
      // case.
      m_logger.HoldCount(c.count);
      m_logger.OnLoggerTick();
    }
    EXPECT_EQ(m_logger.powerNotices, c.notices) << c.count;
  }
}

TEST_F(LoggerRecordTest, ScopeLoggerWithoutQuantitiesStopsAtTheNextTick) {
  StartScope(2);
  Run(1000);
  // Taking the last quantity away while recording leaves nothing to record; the tick itself then
  // stops the timer, sets the stopped flag, resets the scroll and has the soft keys redrawn.
  Settings().m_nScopeLoggerItemCount = 0;
  m_logger.m_nScroll = 40;
  m_logger.OnLoggerTick();
  EXPECT_EQ(m_logger.timersStopped, std::vector<UINT>{TIMER_LOGGER_TICK});
  EXPECT_EQ(m_logger.m_bScopeStopped, 1);
  EXPECT_EQ(m_logger.m_nScroll, 0);
  EXPECT_EQ(m_logger.softKeyRedraws, 1);
  EXPECT_TRUE(m_logger.Invalidated(LoggerArea::Header));
  // With the last-10-seconds range the window start is kept instead.
  Settings().m_nScopeLoggerState = 2127;
  m_logger.HoldCount(30);
  m_logger.OnLoggerTick();
  // The last record has index 29, and the ten-second window before it starts at 29 - 10 = 19.
  EXPECT_EQ(m_logger.m_nLastStart, 19);
}

// The limit of 691,200 records is eight days at one a second. The record that fills the arrays is
// taken normally, and only the next due tick finds no room and stops the recording.
TEST_F(LoggerRecordTest, RecordLimitStopsAndKeepsTheRecords) {
  Settings().m_nLoggerKind = 1;
  m_logger.SetMeterLoggerStopped(0);
  m_logger.reading = 2.0;
  m_logger.RecordMeterSample();  // record 0 clears the arrays
  // This marker near the end must be written after record 0, which would clear it. Finding it
  // again after the stop shows that the arrays were not cleared.
  m_logger.m_pfMeter[LOGGER_MAX_RECORDS - 2] = 0.001f;
  m_logger.HoldCount(LOGGER_MAX_RECORDS - 1);
  m_clock.Advance(1000);
  m_logger.OnLoggerTick();  // record 691,200
  EXPECT_EQ(m_logger.m_nRecordCount, LOGGER_MAX_RECORDS);
  EXPECT_FLOAT_EQ(m_logger.m_pfMeter[LOGGER_MAX_RECORDS - 1], 0.002f);
  EXPECT_FALSE(m_log.Contains("LoggerStopCompulsory"));
  m_clock.Advance(1000);
  m_logger.OnLoggerTick();
  EXPECT_TRUE(m_log.Contains("LoggerStopCompulsory \r\n"));
  EXPECT_EQ(m_logger.m_bMeterStopped, 1);
  EXPECT_EQ(m_logger.m_nRecordCount, LOGGER_MAX_RECORDS);
  EXPECT_EQ(m_logger.timersStopped.back(), TIMER_LOGGER_TICK);
  // The forced stop does not save, so the recording still counts as unsaved.
  EXPECT_EQ(m_logger.m_bUnsaved, 1);
  EXPECT_FLOAT_EQ(m_logger.m_pfMeter[LOGGER_MAX_RECORDS - 2], 0.001f);
  EXPECT_FLOAT_EQ(m_logger.m_pfMeter[LOGGER_MAX_RECORDS - 1], 0.002f);
}

// The texts are built again from the times kept with the records, so the start date changes from
// Dec to Dez but not in value. Count and sum must not move, since a text rebuild that took a
// sample would add a record between two seconds.
TEST_F(LoggerRecordTest, LanguageChangeRebuildsTextsWithoutARecord) {
  platform::HMODULE english = platform::LoadLibraryHost(ENGLISH_LIBRARY);
  ASSERT_NE(english, nullptr) << platform::LastLibraryError();
  GetMenuManager().m_hLanguageDll = english;
  m_logger.ReloadLabels();
  StartScope();
  m_logger.readout[0] = "4.00Hz";
  Run(3000);
  ASSERT_EQ(m_logger.m_nRecordCount, 3);
  EXPECT_EQ(m_logger.m_strStartDate, "11 Dec 2026  08:30:06");
  const float sum = m_logger.m_fSumA;
  GetMenuManager().m_hLanguageDll = nullptr;  // back to German
  m_logger.OnLanguageChanged();
  EXPECT_EQ(m_logger.m_strStartDate, "11 Dez 2026  08:30:06");
  EXPECT_EQ(m_logger.m_strNowDate, "11 Dez 2026  08:30:08");
  EXPECT_EQ(m_logger.m_strTotalTime, "Gesamtzeit");
  EXPECT_EQ(m_logger.m_nRecordCount, 3);
  EXPECT_EQ(m_logger.m_fSumA, sum);
  Run(1000);
  EXPECT_EQ(m_logger.m_nRecordCount, 4);
  // Four records of 4 Hz: 12 before the language change and 4 from the one record after it.
  EXPECT_FLOAT_EQ(m_logger.m_fSumA, 16.0f);
  // Freed only now that the menu manager no longer holds the handle; its texts would otherwise
  // come from an unloaded library.
  platform::FreeLibrary(english);
}

// Channel quantities take the probe unit of their source, 0 for V and 1 for A. In math mode 1 the
// operation combines both: 1083 gives A^2 for two currents and W for V with A, 1081 gives U for
// unlike units, and 1084 has no unit for like ones. 1175 takes the A of channel 2 to As, and 1182
// the V of channel 1 to V/s. In math mode 2 quantity 9 turns from s to Hz, and the FFT source word
// decides between dBV and dB.
TEST_F(LoggerRecordTest, ScopeQuantityUnits) {
  CSettingArchive& s = Settings();
  const struct {
    int q, source, mathMode, op, fftSource, unit1, unit2;
    const char* unit;
  } cases[] = {
      {5, 0, 0, 1080, 1090, 0, 0, "Hz"},      {9, 2, 2, 1080, 1090, 0, 0, "Hz"},
      {9, 0, 0, 1080, 1090, 0, 0, "s"},       {2, 0, 0, 1080, 1090, 0, 0, "%"},
      {7, 0, 0, 1080, 1090, 0, 0, "\xC2\xB0"}, {27, 0, 0, 1080, 1090, 0, 0, "W"},
      {28, 0, 0, 1080, 1090, 0, 0, "VA"},     {29, 0, 0, 1080, 1090, 0, 0, "var"},
      {16, 0, 0, 1080, 1090, 0, 0, " "},      {21, 1, 0, 1080, 1090, 0, 1, "A"},
      {21, 0, 0, 1080, 1090, 0, 1, "V"},      {25, 2, 1, 1083, 1090, 1, 1, "A^2"},
      {25, 2, 1, 1083, 1090, 0, 1, "W"},      {25, 2, 1, 1081, 1090, 0, 1, "U"},
      {25, 2, 1, 1084, 1090, 0, 0, " "},      {25, 2, 1, 1175, 1090, 0, 1, "As"},
      {25, 2, 1, 1182, 1090, 0, 1, "V/s"},    {13, 2, 2, 1080, 1091, 0, 1, "dB"},
      {13, 2, 2, 1080, 1090, 0, 1, "dBV"},    {13, 2, 2, 1080, 1092, 0, 1, "dB"},
  };
  for (const auto& c : cases) {
    // The case is quantity B, which GetScopeQuantityUnit reads with index 1; quantity A is fixed
    // and must not affect the result.
    ScopeQuantities(2, 1, 0, c.q, c.source);
    s.m_nMathMode = c.mathMode;
    s.m_nMathFunction = c.op;
    s.m_nFFTSource = c.fftSource;
    s.m_Channel1.m_nProbeUnit = c.unit1;
    s.m_Channel2.m_nProbeUnit = c.unit2;
    EXPECT_EQ(m_logger.GetScopeQuantityUnit(1), c.unit) << c.q << " " << c.source << " " << c.op;
  }
}

}  // namespace
}  // namespace meter_test
