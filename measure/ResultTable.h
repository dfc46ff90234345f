// One table of measurement result texts (channel 1, channel 2 or the third trace), by
// MeasureResultIndex 0-32. A measurement pass sets each entry either to a text (a
// result word, a resolution) or to the value of a result with everything its text
// depends on; a value is formatted into its text the first time the entry is read, and
// the text is kept until the entry is set again. So a pass formats only the texts that
// somebody reads, and every reader of the same entry after the same pass gets the same
// text.
//
// Threads: the owner guards the table with one lock (the scope view's result lock):
// every set and every read, the formatting read included, holds it.
#pragma once
#include <cstdint>
#include <string>

// The settings a result text depends on, as they were when the pass took the value.
struct ResultFormatSettings {
  int16_t probeUnit1 = 0, probeUnit2 = 0;  // 0 volts, 1 amperes, other: no unit
  int16_t mathMode = 0;                    // 2 FFT
  int16_t fftSource = 0;
  int16_t mathFunction = 0;
};

// A result value and what its text is made from.
struct ResultValue {
  float value = 0.0f;
  int8_t index = 0;    // MeasureResultIndex -2..32
  int8_t channel = 0;  // 0 channel 1, 1 channel 2, 2 third trace
  char clipSign = 0;   // '>' or '<' in front of a result resting on a clipped level; 0 none
  int16_t mathOperation = 0;
  ResultFormatSettings settings;
};

// The text of a result value (MeasurementFormat.cpp).
std::string FormatResultValue(const ResultValue& value);

class CResultTable {
 public:
  static constexpr int kEntries = 33;

  // The text of an entry, formatted first when the entry holds a value.
  const std::string& Text(int index);
  void SetText(int index, const std::string& text);
  void SetValue(int index, const ResultValue& value);
  // Entries 0 to count - 1 to text.
  void Fill(int count, const std::string& text);
  // An entry as another table holds it (text or value).
  void CopyEntry(int index, const CResultTable& from) { m_entries[index] = from.m_entries[index]; }

 private:
  struct Entry {
    std::string text;
    ResultValue value;
    bool formatted = true;  // false: text is still to be made from value
  };
  Entry m_entries[kEntries];
};
