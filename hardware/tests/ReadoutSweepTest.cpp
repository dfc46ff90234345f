// Readouts through the whole chain: records the simulated board makes, read out by the
// hardware object, placed on the screen by the trace store and measured by the engine,
// as the sampling loop runs them pass by pass on virtual time.
//
// The stopped sweep: on both models, in every acquisition type (Normal, Peak detect and
// Average read 1,200 points, Hi-Res 12,000), records taken at 200 us/div with a square, a
// sine, a 10 % pulse and a DC level on both channels, each viewed stopped at
// every time base from the finest the model offers to the coarsest, with the record's
// ends at every column within a division of either screen edge and the screen at
// one-division steps elsewhere, in the main window and in the zoom window. A run takes the
// edge cases of that space (each end on either screen edge and next to it, one to three
// samples on the screen, the delay's limits, the trigger point in the middle) and a sample
// of the other positions drawn from a fixed seed; QUORLIN_SWEEP_SEED draws another
// sample, QUORLIN_SWEEP_FULL=1 takes the whole space.
//
// Each readout is checked against the reading made here on its own (ReadoutSweepChain.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hardware/tests/ReadoutSweepChain.h"

namespace hwtest {
namespace {

struct SweepCase {
  int model;  // index into kModels
  int type;   // index into kTypes
  int pair;   // index into kPairs
};

std::string CaseName(const ::testing::TestParamInfo<SweepCase>& info) {
  const SweepCase& c = info.param;
  std::string name = std::string(kModels[c.model].name) + "_" + kTypes[c.type].name + "_" +
                     kShapes[kPairs[c.pair][0]].name + "_and_" + kShapes[kPairs[c.pair][1]].name;
  std::string clean;
  for (char ch : name) {
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      clean += ch;
    } else if (!clean.empty() && clean.back() != '_') {
      clean += '_';
    }
  }
  return clean;
}

// The record's own time bases the sweep takes records at, on each model.
std::vector<int> RecordBases(const ModelCase&) { return {15}; }

class StoppedChainSweep : public ChainFixture, public ::testing::WithParamInterface<SweepCase> {
 protected:
  StoppedChainSweep() : ChainFixture(kModels[GetParam().model]) {}

  // Whether the main window shows a running average of a channel's records that the board
  // no longer holds: the average, at the record's own time base and delay (the other views
  // read the board's last record again), of a periodic shape the trigger does not lock,
  // whose records differ from one another in phase.
  bool AverageShown(const TypeCase& type, int record, const Shape& shape) const {
    const int* pair = kPairs[GetParam().pair];
    const Shape& trigger = kShapes[pair[kShapes[pair[0]].periodDivisions > 0 ? 0 : 1]];
    return type.type == kAverageType && s.m_nTimeBaseIndex == record && s.GetDelay() == s.m_dStopDelay &&
           shape.periodDivisions > 0 && shape.periodDivisions != trigger.periodDivisions;
  }
};

// Every view of the stopped record at every time base, main and zoom window, at its edge
// positions and a sample of the others, against the samples it shows; a failure lists the
// kinds of wrong readouts with their counts.
TEST_P(StoppedChainSweep, EveryViewReadsTheBoardsSamplesOnItsScreen) {
  const TypeCase& type = kTypes[GetParam().type];
  const Shape* shapes[] = {&kShapes[kPairs[GetParam().pair][0]], &kShapes[kPairs[GetParam().pair][1]]};
  ViewSample sample;
  Failures failures;
  int views = 0;
  for (const int record : RecordBases(m_model)) {
    Run(record, type.type, *shapes[0], *shapes[1]);
    Stop();
    // Checks both channels' readouts and channel 1's markers against the samples on the
    // main window or the zoom window.
    const auto check = [&](const std::string& where, const std::string& group, bool zoom) {
      ++views;
      const bool shown[2] = {!AverageShown(type, record, *shapes[0]), !AverageShown(type, record, *shapes[1])};
      CheckView(failures, where, group, zoom, shapes, record, shown);
    };
    for (int view = m_model.finest; view <= 31; ++view) {
      ViewAt(view);
      std::ostringstream at;
      at << m_model.name << ", " << type.name << ", record at " << TimeBaseName(record) << " viewed at " << TimeBaseName(view);
      for (const double delay : sample.Take(Positions())) {
        const std::string where = at.str() + ", delay " + Text(delay);
        if (!MoveTo(delay)) {
          failures.Add(TimeBaseName(view), where, "ten passes measured nothing");
          continue;
        }
        check(where, TimeBaseName(view), false);
      }
      // The zoom window two time bases finer, the main window at delay 0.
      MoveTo(0.0);
      if (!Zoom(kZoomSteps)) continue;
      const int zoomIndex = s.CalcOffsetTimeBaseIndex();
      for (const double position : sample.Take(ZoomPositions())) {
        const std::string where = at.str() + ", zoomed to " + TimeBaseName(zoomIndex) + " at " + Text(position);
        if (!MoveZoomTo(position)) {
          failures.Add("zoom " + TimeBaseName(zoomIndex), where, "ten passes measured nothing");
          continue;
        }
        check(where, "zoom " + TimeBaseName(zoomIndex), true);
      }
      Unzoom();
    }
  }
  EXPECT_TRUE(failures.Count() == 0) << failures.Count() << " readouts wrong in " << views << " views of "
                                     << sample.Note() << ":\n"
                                     << failures.Summary();
}

std::vector<SweepCase> AllCases() {
  std::vector<SweepCase> cases;
  for (int model = 0; model < 2; ++model)
    for (int type = 0; type < 4; ++type)
      for (int pair = 0; pair < 4; ++pair) cases.push_back({model, type, pair});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Chain, StoppedChainSweep, ::testing::ValuesIn(AllCases()), CaseName);

// ===== Coarse views: the record's own samples, not the screen's points read from them

class StoppedCoarseViewChain : public ChainFixture, public ::testing::WithParamInterface<CoarseCase> {
 protected:
  StoppedCoarseViewChain() : ChainFixture(kModels[GetParam().model]) {}
};

// A record taken at 200 us/div viewed stopped ten times coarser and more, where the
// screen's points stand a column (10,000 samples and more) apart and the record spans 100
// columns down to a fraction of one: at 2 ms/div (a period in 20 columns), 50 ms/div and
// 5 s/div, with the record in the middle, its ends at the screen's edges and beyond them,
// and the zoom window at 2 ms/div of a 20 ms/div view and at 200 ms/div of a 2 s/div view.
// The readouts read the record's samples there (a 10 % pulse's Avg -0.2 V, not the 0.25 V
// of the two of eight thinned points that fell on its pulses), a period drawn in less
// than two columns reads no edges, a zoom window over the record is not "No signal" and
// one beyond it is, whatever the main window beside it holds.
TEST_P(StoppedCoarseViewChain, ReadoutsReadTheRecordsOwnSamples) {
  struct View {
    int shown;
    bool zoom;
  };
  constexpr View kViews[] = {{18, false}, {22, false}, {28, false}, {21, true}, {27, true}};
  constexpr int kRecord = 15;  // 200 us/div
  const TypeCase& type = kTypes[GetParam().type];
  Failures failures;
  for (const auto& pair : {kPairs[0], kPairs[1]}) {
    const Shape* const shapes[2] = {&kShapes[pair[0]], &kShapes[pair[1]]};
    Run(kRecord, type.type, *shapes[0], *shapes[1]);
    Stop();
    for (const View& v : kViews) {
      ViewAt(v.shown);
      const std::string at = std::string(m_model.name) + ", " + type.name + ", viewed at " + TimeBaseName(v.shown);
      if (!v.zoom) {
        const std::vector<double> delays = Positions().All();
        for (const double delay : {0.0, delays.front(), delays[2], delays[delays.size() - 3], delays.back()}) {
          ASSERT_TRUE(MoveTo(delay));
          CheckView(failures, at + ", delay " + Text(delay), TimeBaseName(v.shown), false, shapes, kRecord);
        }
        continue;
      }
      MoveTo(0.0);
      ASSERT_TRUE(Zoom(kZoomSteps));
      const std::vector<double> positions = ZoomPositions().All();
      for (const double position : {0.0, positions.front(), positions[2], positions[positions.size() / 2],
                                    positions[positions.size() - 3], positions.back()}) {
        ASSERT_TRUE(MoveZoomTo(position));
        const std::string zoomBase = "zoom " + TimeBaseName(s.CalcOffsetTimeBaseIndex());
        CheckView(failures, at + ", " + zoomBase + " at " + Text(position), zoomBase, true, shapes, kRecord);
      }
      Unzoom();
    }
  }
  EXPECT_TRUE(failures.Count() == 0) << failures.Count() << " readouts wrong:\n" << failures.Summary();
}

INSTANTIATE_TEST_SUITE_P(Chain, StoppedCoarseViewChain, ::testing::ValuesIn(EveryModelWith<CoarseCase>(4)),
                         CoarseCaseName);

// ===== A noisy level: every window of the record groups its samples alike

// 0 V with 0.7 V RMS of noise (17 converter codes) on channel 1, the square on channel 2
// for the trigger.
constexpr double kNoise = 0.7;

class StoppedNoiseSweep : public ChainFixture, public ::testing::WithParamInterface<CoarseCase> {
 protected:
  StoppedNoiseSweep() : ChainFixture(kModels[GetParam().model]) {}

  // The readout of channel 1's table entry as a number (none where it reads a word).
  static std::optional<double> Reads(int entry) { return Number(Texts(0)[static_cast<size_t>(entry)]); }
};

// The types a stopped record groups its own samples in: Normal, Peak detect and Hi-Res.
// (An Average record shows at its own view the running average of records the board no
// longer holds, and coarser the board's last record: their noise differs.)
constexpr int kNoiseTypes[] = {0, 1, 3};

// A stopped record of a noisy level, shown at its own time base and at every coarser one,
// main and zoom window, wherever the window holds at least half a screen of the record's
// own work points (the record's end on the screen, the record narrower than the screen):
// the levels are those of the same work points, each the mean of the samples it spans, and
// the extremes those of the same points, so that Avg(1), Std Dev(1), Max(1) and Min(1)
// read what the record's own view reads over its whole screen (a window of 300 work
// points estimates them within a few per cent). A window that took each work point's
// first sample in place of the mean of its samples would read the samples' own deviation,
// 41 % more in pairs; a High-resolution record read coarser as its samples rather than
// their means of ten (the points its own view shows) would read twice its Max and Std Dev
// 45 % more.
TEST_P(StoppedNoiseSweep, EveryWindowReadsTheLevelsOfTheRecordsOwnWorkPoints) {
  constexpr int kRecord = 15;  // 200 us/div
  const TypeCase& type = kTypes[kNoiseTypes[GetParam().type]];
  Shape noisy = kShapes[kDc];
  noisy.offset = 0.0;
  board::SignalSource source = SourceOf(noisy, kRecord);
  source.noise = kNoise;
  Run(kRecord, type.type, kShapes[kSquare], kShapes[kSquare]);
  m_board.Acquisition().SetSignal(0, source);
  s.SetEdgeTriggerSource(0);
  hw.NotifySettingChanged();
  Passes(5);
  Stop();
  ASSERT_TRUE(MoveTo(0.0));
  // The record's own view over its whole screen: what every other window is held to:
  // Avg within 0.35 of its Std Dev, Std Dev within a quarter of it, Max and Min within
  // three eighths of its Pk-Pk (36 records of other noise came within 0.17 and 0.11 of
  // the Std Dev and 0.21 of the Pk-Pk).
  const int kChecked[] = {kAverage, kDeviation, kMax, kMin};
  std::optional<double> own[std::size(kChecked)];
  for (size_t i = 0; i < std::size(kChecked); ++i) {
    own[i] = Reads(kChecked[i]);
    ASSERT_TRUE(own[i]) << Texts(0)[static_cast<size_t>(kChecked[i])];
  }
  // The own view's Std Dev against the deviation of the board's samples under it. Its work
  // points are means of two of the record's points in Normal (1/sqrt(2) of the samples'
  // deviation) and in High resolution of two of its means of ten (1/sqrt(20)); in Peak
  // detect each is one of a step's two extremes, which stand beyond most of its samples
  // (the pair's mean would read a fraction of the samples' deviation).
  struct Spread {
    int16_t type;
    double least, most;  // times the samples' deviation
  };
  constexpr Spread kSpreads[] = {{0, 0.6, 0.82}, {2, 1.5, 4.5}, {3, 0.17, 0.27}};
  const double deviation = ReadShown(Screen(), 0).deviation;
  for (const Spread& spread : kSpreads) {
    if (spread.type != type.type) continue;
    ASSERT_TRUE(*own[1] >= spread.least * deviation && *own[1] <= spread.most * deviation)
        << "Std Dev(1) of the own view reads " << Texts(0)[kDeviation] << " where its samples' deviation is "
        << deviation << " V";
  }
  const double slack[] = {0.35 * *own[1], 0.25 * *own[1], 0.375 * (*own[2] - *own[3]), 0.375 * (*own[2] - *own[3])};
  ViewSample sample;
  Failures failures;
  int windows = 0;
  // The record's own work points a window holds: its samples' columns in the record's.
  const auto held = [&](const ScreenPlace& screen) {
    const Reading r = ReadShown(screen, 0);
    return r.samples == 0 ? 0.0 : (r.last - r.first) * screen.columnSeconds / ColumnSeconds(kRecord);
  };
  // The positions whose window holds 300 work points or more, the first and the last of
  // them among those every run takes. `screenAt`: the window at a position.
  const auto holding = [&](PositionSet set, const auto& screenAt) {
    set.Keep([&](double x) { return held(screenAt(x)) >= 300.0; });
    const std::vector<double> all = set.All();
    if (!all.empty()) set.always.insert(set.always.end(), {all.front(), all.back()});
    set.Keep([](double) { return true; });
    return set;
  };
  // `levels`: the levels only (a High-resolution zoom window at the record's own time base
  // shows the samples as read, not the means of ten the main window shows).
  const auto check = [&](const std::string& group, const std::string& where, bool levels = false) {
    ++windows;
    for (size_t i = 0; i < (levels ? 2 : std::size(kChecked)); ++i) {
      const std::optional<double> got = Reads(kChecked[i]);
      if (!got || std::fabs(*got - *own[i]) > slack[i])
        failures.Add(group, where,
                     ReadoutName(kChecked[i]) + "(1) reads " + Texts(0)[static_cast<size_t>(kChecked[i])] + ", its own view " +
                         Text(*own[i]) + " V");
    }
  };
  for (int view = kRecord; view <= 31; ++view) {
    ViewAt(view);
    const std::string at = std::string(m_model.name) + ", " + type.name + ", viewed at " + TimeBaseName(view);
    const PositionSet delays = holding(Positions(), [&](double delay) {
      s.SetDelay(delay);
      return Screen();
    });
    for (const double delay : sample.Take(delays)) {
      ASSERT_TRUE(MoveTo(delay));
      check(TimeBaseName(view), at + ", delay " + Text(delay));
    }
    MoveTo(0.0);
    if (!Zoom(kZoomSteps)) continue;
    if (s.CalcOffsetTimeBaseIndex() >= kRecord) {
      const PositionSet positions = holding(ZoomPositions(), [&](double position) {
        s.SetZoomPosition(position, s.m_nZoomSteps, 1);
        return ZoomScreen();
      });
      for (const double position : sample.Take(positions)) {
        ASSERT_TRUE(MoveZoomTo(position));
        check("zoom " + TimeBaseName(s.CalcOffsetTimeBaseIndex()), at + ", zoom at " + Text(position),
              type.type == 3 && s.CalcOffsetTimeBaseIndex() == kRecord);
      }
    }
    Unzoom();
  }
  EXPECT_GT(windows, 0);
  EXPECT_TRUE(failures.Count() == 0) << failures.Count() << " readouts wrong in " << windows << " windows of "
                                     << sample.Note() << ":\n"
                                     << failures.Summary();
}

std::string NoiseCaseName(const ::testing::TestParamInfo<CoarseCase>& info) {
  return TestNameOf(std::string(kModels[info.param.model].name) + "_" + kTypes[kNoiseTypes[info.param.type]].name);
}

INSTANTIATE_TEST_SUITE_P(Chain, StoppedNoiseSweep, ::testing::ValuesIn(EveryModelWith<CoarseCase>(3)), NoiseCaseName);

}  // namespace
}  // namespace hwtest
