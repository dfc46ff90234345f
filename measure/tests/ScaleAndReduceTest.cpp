// Index spaces, result words and tables, record clearing, scale factors and work-trace
// reduction.
#include <algorithm>
#include <vector>

#include "measure/tests/MeasureTestSupport.h"
#include "platform/Debug.h"

namespace measure_test {
namespace {

// ---- Index spaces ----

TEST(MeasureIndexTest, DutyIdsAreCrossedBetweenTheTwoIndexSpaces) {
  // The two spaces agree for 1033 (2 and 2) but not for 1032 (1 and 3), so code that mixes them up
  // looks right for one duty cycle and reads another entry for the other.
  EXPECT_EQ(MeasureIdToIndex(1032), 1);  // Duty-
  EXPECT_EQ(MeasureIdToResultIndex(1032), 3);
  EXPECT_EQ(MeasureIdToIndex(1033), 2);  // Duty+
  EXPECT_EQ(MeasureIdToResultIndex(1033), 2);
  // An unknown id gives 0 in both spaces. Among result indexes 0 lies outside the range 1 to 30,
  // but 0 is also a valid MeasureIndex, so there it cannot tell an unknown id from a known one.
  EXPECT_EQ(MeasureIdToIndex(9999), 0);
  EXPECT_EQ(MeasureIdToResultIndex(9999), 0);
}

// The ranges join up without overlap: 1031, 1034 and 1035 give 1, 4 and 5, 1407 and 1408 fill 6
// and 7, 1036 to 1054 give 8 to 26, and 2031 to 2034 give 27 to 30. Entries 2 and 3 are the
// crossed duty cycles.
TEST(MeasureIndexTest, ResultIndexesFollowTheIdRanges) {
  for (int id : {1031, 1034, 1035}) EXPECT_EQ(MeasureIdToResultIndex(id), id - 1030) << id;
  for (int id = 1036; id <= 1054; ++id) EXPECT_EQ(MeasureIdToResultIndex(id), id - 1028) << id;
  EXPECT_EQ(MeasureIdToResultIndex(1407), 6);
  EXPECT_EQ(MeasureIdToResultIndex(1408), 7);
  for (int id = 2031; id <= 2034; ++id) EXPECT_EQ(MeasureIdToResultIndex(id), id - 2004) << id;
  // Both spaces are permutations: every MeasureIndex 0-29 and result index 1-30 once.
  std::vector<int> indexes, results;
  for (const MeasureIndexEntry& entry : kMeasureIndexTable) {
    indexes.push_back(entry.measureIndex);
    results.push_back(entry.resultIndex);
  }
  // Once sorted, a permutation has to equal its own positions, so a duplicate or a gap shows at
  // the first place where the two part.
  std::sort(indexes.begin(), indexes.end());
  std::sort(results.begin(), results.end());
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(indexes[i], i);
    EXPECT_EQ(results[i], i + 1);
  }
}

// ---- Result words and tables ----

class ResultTableTest : public MeasureTest {};

// ClearMeasure writes whatever m_strNoSignal holds. Until LoadResultWords has run that is empty,
// so the old result is still wiped, but by an empty text.
TEST_F(ResultTableTest, ClearMeasureBeforeTheWordsAreLoadedWritesEmptyTexts) {
  CScopeView& view = GetScopeView();
  view.m_ResultCh1.SetText(5, "1.000 kHz");
  engine->ClearMeasure();
  EXPECT_EQ(view.m_ResultCh1.Text(5), "");
}

// Entries 31 and 32 hold the pair delay and pair phase, which a clear must leave alone; they are
// filled beforehand in all three tables so that a loop running too far is noticed.
TEST_F(ResultTableTest, ClearMeasureWritesNoSignalToEntriesZeroToThirty) {
  CScopeView& view = GetScopeView();
  for (int table = 0; table < 3; ++table) {
    view.ResultTable(table).SetText(31, "pair delay");
    view.ResultTable(table).SetText(32, "pair phase");
  }
  engine->LoadResultWords();
  EXPECT_EQ(engine->m_strNoSignal, "Kein Signal");
  EXPECT_EQ(engine->m_strNoEdges, "Keine Flanken");
  EXPECT_EQ(engine->m_strUndefined, "Undefiniert");
  // The capture has to exist before ClearMeasure runs, or the line it logs would be missed.
  platform::DebugCapture capture;
  engine->ClearMeasure();
  EXPECT_TRUE(capture.Contains("===========Clear MEASURE : ================\r\n"));
  std::string text;
  for (int table = 0; table < 3; ++table) {
    for (int index = 0; index <= 30; ++index) EXPECT_EQ(engine->ReadResultText(text, table, index), "Kein Signal");
    EXPECT_EQ(engine->ReadResultText(text, table, 31), "pair delay");
    EXPECT_EQ(engine->ReadResultText(text, table, 32), "pair phase");
  }
}

// Tables 0 and 1 are the channels, and the invalid number 7 is read from the math table just as 2
// is. The same string is passed to each call, so the read at index 33 also shows that the "c" of
// the call before is not handed back.
TEST_F(ResultTableTest, ReadResultTextChoosesTheTable) {
  CScopeView& view = GetScopeView();
  view.m_ResultCh1.SetText(4, "a");
  view.m_ResultCh2.SetText(4, "b");
  view.m_ResultMath.SetText(4, "c");
  std::string text;
  EXPECT_EQ(engine->ReadResultText(text, 0, 4), "a");
  EXPECT_EQ(engine->ReadResultText(text, 1, 4), "b");
  EXPECT_EQ(engine->ReadResultText(text, 2, 4), "c");
  EXPECT_EQ(engine->ReadResultText(text, 7, 4), "c");
  EXPECT_EQ(engine->ReadResultText(text, 0, 33), "");  // outside the table: nothing, and a log line
}

// The value -1 lies below any slot number, so slot 0 is not mistaken for the last one used.
TEST_F(ResultTableTest, ConstructionKeepsNoMarkerSlot) { EXPECT_EQ(engine->m_nLastMarkerSlot, -1); }

TEST_F(ResultTableTest, ClearResultZeroesTheResultsAndKeepsTheRest) {
  MeasureResult& r = engine->m_Main;
  // The byte pattern gives an ordinary number, neither zero nor NaN. A NaN would compare unequal
  // to itself and break the checks on the kept fields below.
  std::memset(static_cast<void*>(&r), 0x3F, sizeof r);  // every float 0.747..., every flag non-zero
  const MeasureResult before = r;
  engine->ClearResult();
  for (float value : {r.m_fFrequency, r.m_fPeriod, r.m_fPeriodMarker[1], r.m_fAverage, r.m_fRmsAc, r.m_fCrest,
                      r.m_fTMin, r.m_fCycleMarker[0], r.m_fTop, r.m_fBase, r.m_fRise, r.m_fNegDuty,
                      r.m_fFallMarker[1], r.m_fNegWidthEndLevel, r.m_fPreshootCopy, r.m_fExtremeMarker[3],
                      r.m_fDelay, r.m_fPhase, r.m_fL90, r.m_fL10}) {
    EXPECT_EQ(value, 0.0f);
  }
  // The flags are joined by OR, so a single one left set makes the result non-zero.
  EXPECT_EQ(r.m_bMaxClipped | r.m_bMinClipped | r.m_bTopClipped | r.m_bBaseClipped, 0);
  // The scale factors must survive the clear, because callers set them first: the scale tests
  // below call SetScaleFactors, then ClearResult, then ScaleResults. The pair results and the
  // period start of channel 1 stay as well.
  for (float MeasureResult::*kept :
       {&MeasureResult::m_fCycleLength, &MeasureResult::m_fDevLowLevel, &MeasureResult::m_fDevHighLevel,
        &MeasureResult::m_fPairDelay, &MeasureResult::m_fPairPhase, &MeasureResult::m_fTimePerPoint,
        &MeasureResult::m_fVoltsPerCodeCh2, &MeasureResult::m_fActivePower, &MeasureResult::m_fPeriodStartCh1}) {
    EXPECT_EQ(r.*kept, before.*kept);
  }
  EXPECT_EQ(r.m_nUpCount, before.m_nUpCount);
  EXPECT_EQ(r.m_fMiddleCrossing[2], before.m_fMiddleCrossing[2]);
  // The zoom record is a record of its own.
  engine->m_Zoom.m_bMaxClipped = 1;
  // Each record has its own clear: this call must leave the zoom flag at 1, and ClearZoomResult
  // then takes it to 0.
  engine->ClearResult();
  EXPECT_EQ(engine->m_Zoom.m_bMaxClipped, 1);
  engine->ClearZoomResult();
  EXPECT_EQ(engine->m_Zoom.m_bMaxClipped, 0);
}

// ---- Scale factors ----

class ScaleTest : public MeasureTest {};

// A division is 48 codes high, so a factor is the volts per division over 48: index 0 stands for
// 50 V, 5 for 1 V and 13 for 2 mV. An index outside 0 to 13 gives a plain 0.2, which is not
// divided by 48.
TEST_F(ScaleTest, VoltsPerCodeAndTimePerPointTables) {
  struct Case {
    int voltIndex;
    float voltsPerCode;
  };
  for (const Case& c : {Case{0, 50.0f / 48}, Case{5, 1.0f / 48}, Case{13, 0.002f / 48}, Case{14, 0.2f},
                        Case{-1, 0.2f}}) {
    engine->SetScaleFactors(c.voltIndex, 5, 17);
    EXPECT_FLOAT_EQ(engine->m_Main.m_fVoltsPerCodeCh1, c.voltsPerCode) << c.voltIndex;
  }
  struct TimeCase {
    int index;
    double timePerPoint, freqPerPoint;
  };
  // Times are in milliseconds and frequencies in kilohertz, and the second is 1 / (1000 * the
  // first): index 17 has 0.02 ms a point, so 1 / 20 = 0.05 kHz a point.
  for (const TimeCase& c : {TimeCase{0, 0.00000004, 25000}, TimeCase{13, 0.001, 1}, TimeCase{17, 0.02, 0.05},
                            TimeCase{22, 1, 0.001}, TimeCase{31, 1000, 0.000001}}) {
    engine->SetZoomScaleFactors(5, 5, c.index);
    EXPECT_FLOAT_EQ(engine->m_Zoom.m_fTimePerPoint, static_cast<float>(c.timePerPoint)) << c.index;
    EXPECT_FLOAT_EQ(engine->m_Zoom.m_fFreqPerPoint, static_cast<float>(c.freqPerPoint)) << c.index;
  }
  // An index outside 0..31 leaves the time factors alone.
  engine->SetZoomScaleFactors(5, 5, 32);
  // The 1000 was left by the last case of the loop, index 31, so a case added after that one
  // changes what is expected here.
  EXPECT_FLOAT_EQ(engine->m_Zoom.m_fTimePerPoint, 1000.0f);
  EXPECT_FLOAT_EQ(engine->m_Main.m_fTimePerPoint, 0.02f);  // the main record kept its own
}

// The probe factor applies where active includes the channel: 1 is channel 1, 2 is channel 2, 3 is
// both. Probe 10 at 1 V gives 48 / 48 * 10 = 10 V, but 1 V with active 2. The steps of 2 at probe
// 20 or 200 take a further 1.25, so 2 V at probe 20 gives 2 * 20 * 1.25 = 50 V.
TEST_F(ScaleTest, ProbeFactorsOfTheActiveChannel) {
  struct Case {
    int channel, probe, voltIndex, active;
    float volts;
  };
  // A Max of 48 codes, one division.
  for (const Case& c : {Case{1, 10, 5, 3, 10.0f}, Case{1, 20, 4, 1, 50.0f}, Case{1, 20, 5, 3, 20.0f},
                        Case{1, 10, 5, 2, 1.0f}, Case{2, 200, 7, 2, 0.2f * 200 * 1.25f}, Case{2, 100, 7, 1, 0.2f},
                        Case{2, 1000, 13, 3, 2.0f}}) {
    SCOPED_TRACE(c.probe);
    CChannel& channel = c.channel == 1 ? Settings().m_Channel1 : Settings().m_Channel2;
    channel.m_nProbe = c.probe;
    channel.m_nVoltIndex = c.voltIndex;
    // Both channels get the same volt index, so the case holds for whichever channel it scales.
    // ClearResult may follow because it keeps these factors.
    engine->SetScaleFactors(c.voltIndex, c.voltIndex, 17);
    engine->ClearResult();
    engine->m_Main.m_fMax = 48.0f;
    engine->m_Main.m_fOvershoot = 7.0f;
    const MeasureResult& r = engine->m_Main;
    engine->ScaleResults(c.channel, c.channel == 1 ? r.m_fVoltsPerCodeCh1 : r.m_fVoltsPerCodeCh2, c.active);
    EXPECT_FLOAT_EQ(engine->m_Main.m_fMax, c.volts);
    EXPECT_FLOAT_EQ(engine->m_Main.m_fOvershoot, 7.0f);  // percentages stay
  }
}

// Raw times are counted in points and the raw frequency is one over the period in points. At 1 ms
// a point the numbers do not change, so the main record shows just that nothing else is applied,
// and the conversion itself is seen in the zoom record.
TEST_F(ScaleTest, TimesInMillisecondsAndFrequencyInKilohertz) {
  engine->SetScaleFactors(5, 5, 22);  // 50 ms/div: 1 ms a point
  engine->ClearResult();
  MeasureResult& r = engine->m_Main;
  r.m_fPeriod = 50.0f;
  r.m_fFrequency = 0.02f;
  r.m_fRise = 3.0f;
  r.m_fTMax = 310.0f;
  r.m_fPosDuty = 50.05f;
  r.m_fRiseMarker[0] = -12.0f;
  engine->ScaleResults(1, r.m_fVoltsPerCodeCh1, 1);
  EXPECT_FLOAT_EQ(r.m_fPeriod, 50.0f);
  EXPECT_FLOAT_EQ(r.m_fFrequency, 0.02f);
  EXPECT_FLOAT_EQ(r.m_fRise, 3.0f);
  EXPECT_FLOAT_EQ(r.m_fTMax, 310.0f);
  engine->SetZoomScaleFactors(5, 5, 13);  // 1 us a point
  engine->ClearZoomResult();
  engine->m_Zoom.m_fPeriod = 50.0f;
  engine->m_Zoom.m_fFrequency = 0.02f;
  engine->ScaleZoomResults(1, engine->m_Zoom.m_fVoltsPerCodeCh1, 1);
  // Fifty points of 0.001 ms are 0.05 ms, while the frequency is divided by the time per point:
  // 0.02 / 0.001 = 20 kHz.
  EXPECT_FLOAT_EQ(engine->m_Zoom.m_fPeriod, 0.05f);
  EXPECT_FLOAT_EQ(engine->m_Zoom.m_fFrequency, 20.0f);
  // Percentages and marker positions have no unit to convert, so they come through both scalings
  // as they were set.
  EXPECT_FLOAT_EQ(r.m_fPosDuty, 50.05f);
  EXPECT_FLOAT_EQ(r.m_fRiseMarker[0], -12.0f);
}

TEST_F(ScaleTest, ThirdTraceFactorsByModeAndOperation) {
  struct Case {
    int mode, operation;
    // Each family of operations keeps its step in a setting of its own; the pointer to member lets
    // one loop set the right one.
    int32_t CSettingArchive::*step;
    int stepValue;
    float expected;  // after the division by 48 where the step is valid
  };
  // A step outside its list falls back to 0.2 without the division by 48: the add list runs from
  // 12 (50) to 25 (0.002), so 11 is outside. The integrals 1174 and 1175 are doubled, fallback
  // included: step 35 gives 2 * 0.2 = 0.4.
  const Case cases[] = {
      {2, 1080, &CSettingArchive::m_nFFTScale, 0, 1.0f / 48},
      {2, 1080, &CSettingArchive::m_nFFTScale, 6, 100.0f / 48},
      {2, 1080, &CSettingArchive::m_nFFTScale, 7, 0.2f},
      {1, 1080, &CSettingArchive::m_nMathAddScale, 12, 50.0f / 48},
      {1, 1082, &CSettingArchive::m_nMathAddScale, 25, 0.002f / 48},
      {1, 1081, &CSettingArchive::m_nMathAddScale, 11, 0.2f},
      {1, 1083, &CSettingArchive::m_nMathMulScale, 0, 500000.0f / 48},
      {1, 1083, &CSettingArchive::m_nMathMulScale, 4, 20000.0f / 48},
      {1, 1083, &CSettingArchive::m_nMathMulScale, 43, 0.000000002f / 48},
      {1, 1084, &CSettingArchive::m_nMathDivScale, 17, 1.0f / 48},
      {1, 1085, &CSettingArchive::m_nMathDivScale, 44, 0.2f},
      {1, 1182, &CSettingArchive::m_nMathDiffScale, 3, 20000000.0f / 48},
      {1, 1182, &CSettingArchive::m_nMathDiffScale, 5, 5000000.0f / 48},
      {1, 1183, &CSettingArchive::m_nMathDiffScale, 43, 0.000001f / 48},
      {1, 1183, &CSettingArchive::m_nMathDiffScale, 2, 0.2f},
      {1, 1174, &CSettingArchive::m_nMathIntegScale, 3, 2 * 50000.0f / 48},
      {1, 1175, &CSettingArchive::m_nMathIntegScale, 34, 2 * 0.000002f / 48},
      {1, 1174, &CSettingArchive::m_nMathIntegScale, 35, 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.operation << " step " << c.stepValue);
    Settings().m_nMathFunction = c.operation;
    Settings().*c.step = c.stepValue;
    // The -1 makes a call that leaves the factor alone fail here, instead of passing on the value
    // of the case before.
    engine->m_Main.m_fUnitsPerCodeMath = -1.0f;
    engine->SetMathScaleFactor(c.mode, 17);
    EXPECT_FLOAT_EQ(engine->m_Main.m_fUnitsPerCodeMath, c.expected);
  }
}

// Multiplication has no fallback: step 44, one past its last, keeps the old 3.0, where the same
// step under division gives 0.2. An operation outside the lists and math mode 0 keep it too.
TEST_F(ScaleTest, ThirdTraceFactorLeftAloneWhereNoneApplies) {
  Settings().m_nMathFunction = 1083;
  Settings().m_nMathMulScale = 44;
  engine->m_Main.m_fUnitsPerCodeMath = 3.0f;
  engine->SetMathScaleFactor(1, 17);
  EXPECT_FLOAT_EQ(engine->m_Main.m_fUnitsPerCodeMath, 3.0f);
  Settings().m_nMathFunction = 1099;
  engine->SetMathScaleFactor(1, 17);
  EXPECT_FLOAT_EQ(engine->m_Main.m_fUnitsPerCodeMath, 3.0f);
  Settings().m_nMathFunction = 1080;
  engine->SetMathScaleFactor(0, 17);
  EXPECT_FLOAT_EQ(engine->m_Main.m_fUnitsPerCodeMath, 3.0f);
}

// In math mode 2 the extremes are positions on a frequency axis with its zero at point 300: at 1
// kHz a point, 310 becomes (310 - 300) * 1 = 10 kHz and 290 becomes -10 kHz. In mode 1 the same
// field is a time, 310 * 0.001 = 0.31 ms.
TEST_F(ScaleTest, SpectrumExtremesBecomeFrequencies) {
  engine->SetScaleFactors(5, 5, 13);  // 1 kHz a point
  engine->ClearResult();
  engine->m_Main.m_fTMax = 310.0f;
  engine->m_Main.m_fTMin = 290.0f;
  engine->m_Main.m_fMax = 48.0f;
  Settings().m_nMathMode = 2;
  engine->ScaleMathResults(10.0f / 48);
  EXPECT_FLOAT_EQ(engine->m_Main.m_fTMax, 10.0f);
  EXPECT_FLOAT_EQ(engine->m_Main.m_fTMin, -10.0f);
  EXPECT_FLOAT_EQ(engine->m_Main.m_fMax, 10.0f);
  Settings().m_nMathMode = 1;
  // The scaling works in place and left 10 in this field, so the raw position has to be set again.
  engine->m_Main.m_fTMax = 310.0f;
  engine->ScaleMathResults(1.0f);
  EXPECT_FLOAT_EQ(engine->m_Main.m_fTMax, 0.31f);
}

// ---- Work traces ----

TEST(ReduceTest, MeansOfTwentyPairsAndCopies) {
  // Mode 0 takes 20 samples to each of the 600 work points, hence 12000. Each group lies one above
  // the one before, so the second mean is 110.5, which is cut to 110 like the first.
  std::vector<uint16_t> source(12000);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint16_t>(100 + i % 20 + (i / 20) % 300);
  WorkTrace work{}, other{};
  CMeasurement::ReduceToWorkTrace(0, source, work);
  EXPECT_EQ(work[0], 109);  // (100 + ... + 119) / 20 = 109.5
  EXPECT_EQ(work[1], 110);

  std::vector<uint16_t> pairs(1200, 300);
  pairs[0] = 255;
  pairs[1] = 256;
  pairs[2] = 200;
  pairs[3] = 201;
  pairs[1198] = 100;
  // Mode 1 averages pairs and drops the half: 255 and 256 give 255, 200 and 201 give 200, and the
  // last pair, 100 and 300, gives 200.
  CMeasurement::ReduceToWorkTrace(1, pairs, work);
  EXPECT_EQ(work[0], 255);
  EXPECT_EQ(work[1], 200);
  EXPECT_EQ(work[599], 200);

  CMeasurement::ReduceToWorkTrace(2, source, work);
  EXPECT_TRUE(std::equal(work.begin(), work.end(), source.begin()));
  // An unknown mode copies the first 600 samples as mode 2 does, here checked on the second
  // channel.
  CMeasurement::ReduceToWorkTraces(7, source, pairs, work, other);
  EXPECT_TRUE(std::equal(other.begin(), other.end(), pairs.begin()));
}

TEST(ReduceTest, PairModeCopiesTheEndPointsOfTheChannelTracesOnly) {
  std::vector<uint16_t> ch1(1200), ch2(1200);
  for (size_t i = 0; i < 1200; ++i) {
    ch1[i] = static_cast<uint16_t>(100 + i / 2);
    ch2[i] = static_cast<uint16_t>(1000 - i / 2);
  }
  // Pair w averages 100 + w in ch1 and 1000 - w in ch2. Without the copied end points w1 would
  // begin 100, 101 and w2 would end 402, 401. The single-trace call must not copy, so its last two
  // points stay 698 and 699.
  WorkTrace w1{}, w2{}, third{};
  CMeasurement::ReduceToWorkTraces(1, ch1, ch2, w1, w2);
  CMeasurement::ReduceToWorkTrace(1, ch1, third);
  EXPECT_EQ(w1[0], w1[1]);
  EXPECT_EQ(w1[599], w1[598]);
  EXPECT_EQ(w2[0], w2[1]);
  EXPECT_EQ(w2[599], w2[598]);
  EXPECT_NE(third[599], third[598]);
  EXPECT_EQ(third[599], (ch1[1198] + ch1[1199]) / 2);
}

// A record of samples well inside the screen but for one point, at each mode's first,
// inner and last point: an empty point (0) or a code at or beyond the screen's bounds
// (63/64, 448/449) gives the mean of the group's samples, each at the level the screen
// shows (a channel's trace) or as it is, however few such points the record holds.
TEST(ReduceTest, OnePointEmptyOrAtTheScreensBoundsIsReadWhereverItLies) {
  struct Mode {
    int mode, group;
  };
  // Zero marks an empty point and must pass unclamped; raised to 64 it would count as a sample.
  const auto shownCode = [](int code) { return code == 0 ? 0 : std::clamp(code, 64, 448); };
  for (const Mode m : {Mode{0, 20}, Mode{1, 2}, Mode{2, 1}}) {
    const int points = kWorkPoints * m.group;
    // The middle position is the second sample of its group in modes 0 and 1, for instance 6001 in
    // the group from 6000 to 6019, so a check of group starts alone would miss it.
    for (const int at : {0, points / 2 + 1, points - 1}) {
      for (const int odd : {0, 1, 63, 64, 448, 449, 511}) {
        std::vector<uint16_t> record(12000), plain(12000);
        // The codes run from 65 to 447, strictly inside the bounds, so the one replaced point is
        // the sole reason for a special path.
        for (size_t i = 0; i < record.size(); ++i) plain[i] = record[i] = static_cast<uint16_t>(65 + (i * 37) % 383);
        record[static_cast<size_t>(at)] = static_cast<uint16_t>(odd);
        for (const bool shown : {false, true}) {
          WorkTrace expected{}, work{}, other{};
          for (int w = 0; w < kWorkPoints; ++w) {
            int sum = 0, held = 0;
            for (int j = w * m.group; j < (w + 1) * m.group; ++j) {
              // An empty sample leaves both the sum and the count, so a group of 20 with one is
              // the mean of the other 19. In mode 2 the group is that one sample, and the work
              // point becomes 0.
              if (record[static_cast<size_t>(j)] == 0) continue;
              sum += shown ? shownCode(record[static_cast<size_t>(j)]) : record[static_cast<size_t>(j)];
              ++held;
            }
            expected[static_cast<size_t>(w)] = static_cast<uint16_t>(held == 0 ? 0 : sum / held);
          }
          if (shown) {
            CMeasurement::ReduceToWorkTraces(m.mode, record, plain, work, other);
            if (m.mode == 1) {
              // The ends take their neighbours' values after the whole loop, as the channel traces
              // do in pair mode; the other modes and the single-trace call keep their own ends.
              expected[0] = expected[1];
              expected[kWorkPoints - 1] = expected[kWorkPoints - 2];
            }
          } else {
            CMeasurement::ReduceToWorkTrace(m.mode, record, work);
          }
          // One comparison for the whole trace names the first wrong work point, instead of up to
          // 600 failures for one cause.
          const auto wrong = std::mismatch(work.begin(), work.end(), expected.begin());
          EXPECT_EQ(wrong.first, work.end()) << "mode " << m.mode << ", code " << odd << " at point " << at
                                             << (shown ? " as shown" : " as it is") << ": work point "
                                             << (wrong.first - work.begin());
        }
      }
    }
  }
}

TEST(ReduceTest, ShortTraceGivesAnEmptyWorkTraceAndAnExceptionLine) {
  // Mode 1 needs 1200 samples, so this trace is one short.
  std::vector<uint16_t> shortTrace(1199, 256);
  WorkTrace work;
  // The 7s show that the zeros expected below are written by the call, and not simply left from
  // before.
  work.fill(7);
  platform::DebugCapture capture;
  CMeasurement::ReduceToWorkTrace(1, shortTrace, work);
  EXPECT_TRUE(capture.Contains("CMeasurement::ReduceToWorkTrace"));
  EXPECT_EQ(std::count(work.begin(), work.end(), 0), kWorkPoints);
}

}  // namespace
}  // namespace measure_test
