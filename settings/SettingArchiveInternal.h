// What the area files of the settings archive share: the option ids the setters and
// texts test for, the enumerated register fields, the range and probe columns of a
// channel record, and the time-base ladder.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "platform/Debug.h"
#include "settings/SettingArchive.h"

namespace setting_archive {

// Option ids the setters and texts test for.
constexpr int kModeMain = 110, kModeZoom = 111, kModeRoll = 112, kModeXY = 114;  // horizontal modes
constexpr int kFormatXY = 116;                                                     // display format
constexpr int kSweepSingle = 1155, kSweepNormal = 1157;
constexpr int kSourceCh2 = 0, kSourceCh1 = 1, kSourceExternal = 2;  // trigger sources
constexpr int kTypeEdge = 1103, kTypeGlitch = 1104, kTypeTV = 1105, kTypeCAN = 1428, kTypeLIN = 1433,
              kTypeNthEdge = 2002;
constexpr int kSlopeRising = 1116, kSlopeFalling = 1117, kSlopeCode2 = 1118, kSlopeCode3 = 1119;
// Math functions: add, the two subtractions, multiply, the two divisions, then the
// integral and the derivative of channel 1 and of channel 2.
constexpr int kMathAdd = 1080, kMathSub1 = 1081, kMathSub2 = 1082, kMathMul = 1083, kMathDiv12 = 1084,
              kMathDiv21 = 1085, kMathInteg1 = 1174, kMathInteg2 = 1175, kMathDiff1 = 1182, kMathDiff2 = 1183;
constexpr int kFFTCh1 = 1090, kFFTCh2 = 1091;
constexpr int kCursorOff = 0, kCursorCh1 = 1, kCursorCh2 = 2, kCursorAnalyzer = 3, kCursorNone = 4, kCursorOn = 5;

// After a change of the sweep's run state or mode: the test hook, where one is set.
void SweepChanged();

// One option of an enumerated register field: the option's language string id and its code.
struct OptionCode {
  int id;
  int code;
};

template <size_t N>
std::optional<int> CodeOf(const OptionCode (&table)[N], int id) {
  for (const OptionCode& option : table) {
    if (option.id == id) return option.code;
  }
  return std::nullopt;
}

// The range of a channel record as an index into its tables: a range outside the tables
// (a damaged settings image) is logged and taken as the nearest range.
inline int CheckedRange(const CChannel& record, const char* where) {
  if (IsValidRange(record.m_nVoltIndex)) return record.m_nVoltIndex;
  LOG_EXCEPTION(where);
  return ClampRange(record.m_nVoltIndex);
}

// The probe factors a channel can have; the position of a factor in the list, or
// kProbeCount for any other value.
constexpr int kProbeCount = 6;
constexpr int32_t kProbeFactors[kProbeCount] = {1, 10, 20, 100, 200, 1000};
inline int ProbeColumn(int32_t probe) {
  return static_cast<int>(std::find(std::begin(kProbeFactors), std::end(kProbeFactors), probe) - kProbeFactors);
}

constexpr int kTimeBaseCount = 32;

// One screen column (a fiftieth of a division) of a ladder index in picoseconds: the
// 1-2-5 ladder from 2 ns/div that every time-base table and text derives from.
constexpr int64_t ColumnPs(int index) {
  constexpr int64_t kMantissa[3] = {40, 100, 200};
  int64_t ps = kMantissa[index % 3];
  for (int decade = 0; decade < index / 3; ++decade) ps *= 10;
  return ps;
}
static_assert(ColumnPs(17) == 20000000 && ColumnPs(31) == 1000000000000);

inline bool IsLadderIndex(int64_t index) { return index >= 0 && index < kTimeBaseCount; }

// 1000 to the power n (n = 0..6): picoseconds per unit of the unit lists below.
constexpr double Pow1000(int n) {
  double value = 1.0;
  for (int k = 0; k < n; ++k) value *= 1000.0;
  return value;
}

// What a text shows when the time-base index it needs lies outside the ladder.
constexpr const char* kNoValueText = "- - -";

// One column of a ladder index in the given unit.
inline double ColumnIn(int index, int unit) { return static_cast<double>(ColumnPs(index)) / Pow1000(unit); }

inline bool IsTwoChannelFunction(int function) { return function >= kMathAdd && function <= kMathDiv21; }

}  // namespace setting_archive
