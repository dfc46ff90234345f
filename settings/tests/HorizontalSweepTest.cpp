// Every time-base index, every time reference and both models against the independent
// table of horizontal_table.py: ladder values, delay limits, the delay through its
// parts and back, the delay texts, the zoom window limits, edit parts and position, the
// zoom delay text and the X cursor texts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "settings/tests/FrontEndFixture.h"

using namespace settings_test;

namespace {

// The cases, the same as the script's.
constexpr double kDelays[] = {0.0, 123.4,  -9876.5, 1.7,  0.3,     -0.6, 2.5,   -2.5,       777.77,    -123456.789,
                              3e5, -4.4e6, -1e9,    5e10, -2.5e10, 1e12, -1e12, 24999999.9, -1234567.5};
// Each list length multiplies the table: one setting gives 1 L line, 19 H lines, 4 x (1 Z + 6 P) =
// 28 and 8 x 2 = 16 C lines, 64 in all. Over 2 models, 3 references and 32 indexes that is 12288
// lines, so a value added here must also be added to the script.
constexpr int kSteps[] = {0, 1, 3, 8};
constexpr double kPositions[] = {0.0, 137.3, -2468.2, 1e6, -1e7, 0.5};
constexpr double kZoomTextDelay = 37.5;
// X1 and X2 pairs. {0.0, 0.0} covers cursors without a distance, and {-0.4, 0.3} has X1 left of
// X2.
constexpr double kCursors[][2] = {{50.0, -50.0}, {0.0, 0.0},     {12.5, -3.0}, {1234.5, 7.0},
                                  {-0.4, 0.3},   {25000.0, 0.0}, {2.0, -1.0},  {-999.9, 4.0}};
constexpr double kCursorDelay = 7.5;

// Seventeen significant digits identify a double, so comparing the texts compares the values
// exactly; even -0 and 0 differ.
std::string G(double x) { return platform::Format("%.17g", x); }

std::string Join(std::initializer_list<int32_t> values) {
  std::string text;
  for (int32_t value : values) text += (text.empty() ? "" : ",") + std::to_string(value);
  return text;
}

// A final newline adds no empty entry, and empty text gives an empty vector; blank lines inside
// the text are kept and count in the comparison.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Stderr is merged into the output, so a Python error message reaches the caller as text. If the
// pipe cannot be opened, status keeps the caller's value, which must therefore start as a failure.
std::string RunScript(int& status) {
  std::string output;
  FILE* pipe = ::popen((std::string("python3 '") + HORIZONTAL_TABLE_SCRIPT + "' 2>&1").c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // The loop above has read to the end of the output by now; closing earlier could cut off a
  // script that is still writing.
  const int result = ::pclose(pipe);
  // pclose returns a wait status, not the exit code: an exit code of 1 arrives as 256 on Linux.
  // Anything but a normal exit becomes -1.
  status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

class HorizontalSweepTest : public FrontEndTest {
 protected:
  // The same lines as the script, from the settings record.
  static std::vector<std::string> ProgramTable() {
    CSettingArchive& s = Settings();
    std::vector<std::string> lines;
    // The nesting and the order of the values are part of the format, because the lines are
    // compared by position.
    for (int model : {1, 0}) {
      for (int reference : {0, 1, 2}) {
        for (int i = 0; i < 32; ++i) {
          s.m_nModelFlag = static_cast<uint16_t>(model);
          s.m_nTimeReference = reference;
          s.m_nTimeBaseIndex = i;
          const std::string head = platform::Format("m=%d r=%d i=%d", model, reference, i);
          lines.push_back(platform::Format("L %s max=%s min=%s ms=%s s=%.9g hold=%d", head.c_str(),
                                           G(s.GetMaxDelay()).c_str(), G(s.GetMinDelay()).c_str(),
                                           G(s.Time2DoubleFloat(i)).c_str(), static_cast<double>(s.GetTimeDivision(i)),
                                           s.GetHoldoffStep(i)));
          for (double delay : kDelays) {
            // D prints the requested delay and d the one held after the call, so a change made by
            // the setter is visible.
            s.SetHorizontalDelay(i, delay);
            lines.push_back(platform::Format(
                "H %s D=%s parts=%s d=%s pt2=%s pt6=%s off2=%s off6=%s", head.c_str(), G(delay).c_str(),
                Join({s.m_nDelayPartS, s.m_nDelayPartMs, s.m_nDelayPartUs, s.m_nDelayPartNs, s.m_nDelayPartPs}).c_str(),
                G(s.m_dDelay).c_str(), s.GetStringDelayPartsTime(2).c_str(), s.GetStringDelayPartsTime(6).c_str(),
                s.GetTimeOffsetString(2).c_str(), s.GetTimeOffsetString(6).c_str()));
          }
          // Replaces the last delay of the loop above, so the zoom lines all start from the same
          // main delay.
          s.m_dDelay = kZoomTextDelay;
          for (int steps : kSteps) {
            s.m_nZoomSteps = static_cast<int16_t>(steps);
            // Needs m_nZoomSteps from the line above; z then serves the split and both delay
            // texts.
            const int16_t z = s.CalcOffsetTimeBaseIndex();
            lines.push_back(platform::Format("Z %s steps=%d z=%d lo=%s hi=%s", head.c_str(), steps, z,
                                             G(s.GetMinPanPosition()).c_str(), G(s.GetMaxPanPosition()).c_str()));
            for (double p : kPositions) {
              s.SplitDelayIntoParts(z, p);
              s.ComputeDelayFromParts();
              // Saved here because zoom= prints the same field after SetZoomPosition.
              const double back = s.m_dHorizontalPosition;
              s.SetZoomPosition(p, s.m_nZoomSteps, 1);
              lines.push_back(platform::Format(
                  "P %s steps=%d P=%s edit=%s back=%s zoom=%s sd2=%s sd6=%s", head.c_str(), steps, G(p).c_str(),
                  Join({s.m_nDelayEditS, s.m_nDelayEditMs, s.m_nDelayEditUs, s.m_nDelayEditNs, s.m_nDelayEditPs})
                      .c_str(),
                  G(back).c_str(), G(s.m_dHorizontalPosition).c_str(), s.GetStringDelay(2, z, p).c_str(),
                  s.GetStringDelay(6, z, p).c_str()));
            }
          }
          // The zoom loop leaves 8 steps behind; the cursor lines start from fixed settings again.
          s.m_nZoomSteps = 0;
          s.m_dDelay = kCursorDelay;
          for (const auto& cursor : kCursors) {
            for (int fft : {0, 1}) {
              s.m_dCursorX1 = cursor[0];
              s.m_dCursorX2 = cursor[1];
              // Both fields are written in either case, so the fft=1 pass does not leak into the
              // next cursor pair.
              s.m_nMathMode = fft ? 2 : 0;
              s.m_nCursorSource = fft ? 3 : 1;
              lines.push_back(platform::Format("C %s fft=%d X1=%s X2=%s %s | %s | %s | %s", head.c_str(), fft,
                                               G(cursor[0]).c_str(), G(cursor[1]).c_str(),
                                               s.GetCursorOffsetXString(0).c_str(), s.GetCursorOffsetXString(1).c_str(),
                                               s.GetCursorOffsetXString(2).c_str(), s.GetStringCursorFreq(2).c_str()));
            }
          }
        }
      }
    }
    return lines;
  }
};

TEST_F(HorizontalSweepTest, EveryIndexAndReferenceMatchesTheIndependentTable) {
  int status = -1;
  const std::vector<std::string> expected = SplitLines(RunScript(status));
  // On failure the last output line is shown, which for a Python exception names the error.
  ASSERT_EQ(status, 0) << (expected.empty() ? "" : expected.back());
  const std::vector<std::string> actual = ProgramTable();
  ASSERT_EQ(actual.size(), expected.size());
  int mismatches = 0;
  for (size_t k = 0; k < actual.size() && mismatches < 20; ++k) {
    if (actual[k] != expected[k]) {
      ++mismatches;
      ADD_FAILURE() << "line " << k + 1 << "\n  program: " << actual[k] << "\n  table:   " << expected[k];
    }
  }
}

}  // namespace
