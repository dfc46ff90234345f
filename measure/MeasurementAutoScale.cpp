/*
 * Measures both traces for auto-scale, picks a channel result from them, and runs the horizontal
 * trigger calibration. FindRecordPeaks leaves its extremes in the scope view's m_nAutoScalePeak,
 * and DetectAutoScaleChannel reads them from there, so the first must run before the second. The
 * calibration is separate: each call of CalcHorizontalCalibration is one step that judges a
 * completed average and then finishes, fails or adjusts a compensation word. Its progress between
 * calls lives in the settings and the hardware object.
 */
#include "measure/Measurement.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "hardware/Hardware.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

// Result chosen by the channel states saved when auto-scale started.
struct SavedStateResults {
  // Filled by position in the tables below, so changing the order of these fields changes the
  // results without a compile error.
  int all, both, ch2Only, ch1Only, none;
};

// An m_nAutoScaleChannels of 1479 overrides the saved states; otherwise exactly one of the four
// channel combinations applies. With {2, 2, 1, 0, 2} and only channel 1 shown before, the result
// is 0.
int BySavedStates(const SavedStateResults& results) {
  const CSettingArchive& settings = GetSettingArchive();
  if (settings.m_nAutoScaleChannels == 1479) return results.all;
  const bool ch1 = settings.m_bCh1ShownBeforeAutoScale != 0;
  const bool ch2 = settings.m_bCh2ShownBeforeAutoScale != 0;
  if (ch1 && ch2) return results.both;
  if (ch2) return results.ch2Only;
  if (ch1) return results.ch1Only;
  return results.none;
}

constexpr char kCalibrationCaption[] = "Calibration Message";
// Magnitude of the horizontal compensation at which the calibration gives up.
constexpr int kHorizCompBound = 600;

// Leaves the calibration menu (48) for the menu it was opened from.
void RestoreCalibrationMenu(CSettingArchive& settings) {
  // If another menu has been opened meanwhile, it stays open.
  if (settings.m_nMenuCurrent == 48) settings.m_nMenuCurrent = settings.m_nMenuPrevious;
}

// Ends a failed horizontal calibration: stops it, marks the result failed and tells the user.
void FailHorizontalCalibration(const char* logLine, const char* message) {
  // The compensation words are not touched here; a caller that wants them reset does so before the
  // call.
  CSettingArchive& settings = GetSettingArchive();
  GetHardware().m_bHorizCalRunning = 0;
  settings.m_bHorizCalDone = 0;
  platform::DebugWrite(logLine);
  GetScopeView().ShowMessageInMode(1, message, kCalibrationCaption);
  RestoreCalibrationMenu(settings);
}

}  // namespace

// ===== Auto-scale support =====

void CMeasurement::FindRecordPeaks(std::span<const uint16_t> ch1, std::span<const uint16_t> ch2) {
  const CSettingArchive& settings = GetSettingArchive();
  const int length = settings.m_nRecordLength;
  const bool on1 = settings.m_Channel1.m_bShow != 0;
  const bool on2 = settings.m_Channel2.m_bShow != 0;
  const int timeBase = settings.m_nTimeBaseIndex;
  enum { kMean20, kPair, kCopy } mode = kMean20;
  if (length >= 12000) {
    // Both channels on allow time bases below 5, a single one only below 4, and with both off the
    // pair mode is not chosen here.
    const bool fast = (on1 && on2 && timeBase < 5) || (on1 != on2 && timeBase < 4);
    if (fast && settings.m_bSinc == 0) mode = kPair;
  } else if (length >= 1200) {
    mode = kPair;
  } else if (length >= 600) {
    mode = kCopy;
  }
  // The record points that cover the screen in that mode, less the first 50.
  const size_t end = mode == kMean20 ? 8000 : mode == kPair ? 800 : 400;
  // The start values are also the result for a trace of 50 samples or fewer: maximum 0, minimum
  // 512. That gives a span of -512 and misses the centre band, so such a trace counts as neither
  // large nor centred later.
  auto peaks = [end](std::span<const uint16_t> trace, std::atomic<int16_t>& maximum, std::atomic<int16_t>& minimum) {
    int16_t high = 0;
    int16_t low = 512;
    for (size_t i = 50; i < std::min(end, trace.size()); ++i) {
      const auto code = static_cast<int16_t>(trace[i]);
      high = std::max(high, code);
      low = std::min(low, code);
    }
    maximum = high;
    minimum = low;
  };
  // Maxima come first, then minima: ch1 max, ch2 max, ch1 min, ch2 min. DetectAutoScaleChannel
  // relies on this order.
  std::atomic<int16_t>* peak = GetScopeView().m_nAutoScalePeak;
  peaks(ch1, peak[0], peak[2]);
  peaks(ch2, peak[1], peak[3]);
}

int CMeasurement::DetectAutoScaleChannel() {
  CSettingArchive& settings = GetSettingArchive();
  settings.SetChannelPosition(0, 0, 1);
  settings.SetChannelPosition(1, 0, 1);
  CScopeView& view = GetScopeView();
  const std::atomic<int16_t>* peak = view.m_nAutoScalePeak;
  const int max1 = peak[0], max2 = peak[1], min1 = peak[2], min2 = peak[3];
  const auto span1 = static_cast<int16_t>(max1 - min1);
  const auto span2 = static_cast<int16_t>(max2 - min2);
  // A trace that reaches the band around code 256 (0 V at position 0).
  const bool touches1 = min1 < 277 && max1 >= 236;
  // The test is an overlap of the trace's range with codes 236 to 276, not a test of its middle:
  // 100 to 400 touches, 277 to 300 does not.
  const bool touches2 = min2 < 277 && max2 >= 236;
  platform::DebugPrintf("Active Channel : %d tPkPkCh1 %d Min %d Max %d || tPkPkCh2 %d Min %d Max %d \r\n",
                        settings.m_nAutoScaleChannels, span1, min1, max1, span2, min2, max2);

  // Without a decision from the signals, the earlier selection stands: 0 for channel 1 alone, 1
  // for channel 2 alone, 2 for both or none. The other two tables favour the channel named and
  // give 3 when only the opposite channel had been shown.
  static constexpr SavedStateResults kFinal{2, 2, 1, 0, 2};
  static constexpr SavedStateResults kSignalOnCh2{1, 1, 1, 3, 1};
  static constexpr SavedStateResults kSignalOnCh1{0, 0, 3, 0, 0};
  int offCentre = 1;
  int result = 0;
  // The limit is exclusive: a span of 40 codes is still flat, 41 is a signal.
  const bool big1 = span1 > 40;
  const bool big2 = span2 > 40;
  if (big1 && big2) {
    offCentre = 0;
    result = BySavedStates(kFinal);
  } else if (big1 || big2) {
    // Just one trace is large here, and the flat one must lie in the band for the large one to be
    // chosen. With ch1 at 250 to 260 and ch2 at 200 to 300, ch1 is flat and centred, so
    // kSignalOnCh2 applies.
    if (span1 <= span2 && touches1) {
      offCentre = 0;
      result = BySavedStates(kSignalOnCh2);
    } else if (span1 > span2 && touches2) {
      offCentre = 0;
      result = BySavedStates(kSignalOnCh1);
    } else {
      result = BySavedStates(kFinal);
    }
  } else if (touches1 && touches2) {
    offCentre = 0;
    result = 3;
  } else if (touches2) {
    // Both traces are flat here, so the one outside the band is taken as carrying the signal, and
    // the off-centre flag stays set.
    result = BySavedStates(kSignalOnCh1);
  } else if (touches1) {
    result = BySavedStates(kSignalOnCh2);
  } else {
    result = BySavedStates(kFinal);
  }
  view.m_bAutoScaleOffCentre = offCentre;
  return result;
}

void CMeasurement::CalcHorizontalCalibration(std::span<const uint16_t> ch1) {
  CSettingArchive& settings = GetSettingArchive();
  CHardware& hardware = GetHardware();
  CScopeView& view = GetScopeView();
  // Only a completed average is evaluated.
  if (settings.m_nAverageCount != settings.m_nAverageDone) return;
  // Sample 603 is the highest one read below, hence the minimum of 604.
  if (ch1.size() < 604) {
    LOG_EXCEPTION("CMeasurement::CalcHorizontalCalibration");
    return;
  }
  const int before = ch1[594] + ch1[595] + ch1[596] + ch1[597];
  const int after = ch1[601] + ch1[602] + ch1[603];
  const int mid = (ch1[598] + ch1[599] + ch1[600]) / 3;

  // The counter rises whenever the level is centred, on either edge, so the fourth evaluation
  // after three such results ends here. This method never lowers it; a new calibration has to
  // start with it at zero.
  if (settings.m_nHorizCalRetries > 2) {
    settings.m_nHorizCompInter = 0;
    FailHorizontalCalibration("CalcHTrig Calibration Fail repeat\r\n",
                              "Horizontal Position Calibration  failed, please repeat.");
    return;
  }
  // One acquisition is passed over after every adjustment.
  if (hardware.m_bHorizCalAccepted < 1) {
    ++hardware.m_bHorizCalAccepted;
    return;
  }
  // Clearing the count makes the next completed average a skipped one again, so every second one
  // is evaluated.
  hardware.m_bHorizCalAccepted = 0;

  // A reference, so the changes below land in the word of the active mode.
  int32_t& compensation = settings.IsInterleavingMode(0) ? settings.m_nHorizCompInter : settings.m_nHorizCompNonInter;
  // The mean is truncated, so sums of the three samples from 762 to 776 pass.
  if (mid >= 254 && mid <= 258) {
    ++settings.m_nHorizCalRetries;
    // Sample 600 completes the later group to four. Samples of 240 before give 240, and 256 with
    // three of 270 after give 266, a rising edge; equal means also count as rising.
    if (before / 4 <= (after + ch1[600]) / 4) {
      // A rising edge sits at the trigger point.
      hardware.m_bHorizCalRunning = 0;
      platform::DebugPrintf("m_dAutoHTrigComp Successful Inter %d Non %d\r\n", settings.m_nHorizCompInter,
                            settings.m_nHorizCompNonInter);
      settings.SaveEnv(kSettingsFilePath);
      platform::Sleep(200);
      RestoreCalibrationMenu(settings);
      view.ShowMessageInMode(1, "Horizontal Position Calibration Complete", kCalibrationCaption);
      settings.m_bHorizCalDone = 1;
      settings.m_bCalibrationChanged = 1;
    } else {
      // The centre level was met on the wrong slope. The search turns downwards and jumps 20 at
      // once to move off this edge, for example from 35 to 15; later steps go down by one.
      settings.m_nHorizCalDirection = -1;
      platform::DebugPrintf("Falling Edge detected\r\n");
      compensation += settings.m_nHorizCalDirection * 20;
    }
    return;
  }

  settings.m_bRedrawRequest = 1;
  // The words come from the settings file and may hold any value: work in 64 bits so
  // neither the step nor the magnitude can overflow.
  const auto inBound = [&compensation] { return std::abs(int64_t{compensation}) < kHorizCompBound; };
  // The bound is tested before and after the step. At 599 with direction 1 the word becomes 600,
  // and the second test then fails the calibration; a word already out of bound is not stepped at
  // all.
  if (inBound()) {
    platform::DebugPrintf("dataCh1 %d inc m_dAutoHTrigComp Dir %d Inter %d Non %d\r\n", mid,
                          settings.m_nHorizCalDirection, settings.m_nHorizCompInter, settings.m_nHorizCompNonInter);
    compensation = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{compensation} + settings.m_nHorizCalDirection, INT32_MIN, INT32_MAX));
  }
  if (!inBound()) {
    settings.m_nHorizCompInter = 0;
    settings.m_nHorizCompNonInter = 0;
    FailHorizontalCalibration("CalcHTrig Calibration Fail out of bound\r\n",
                              "Horizontal Position Calibration Failed, out of bound");
  }
}
