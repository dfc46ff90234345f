/*
 * Delays formatting: SetValue stores the value and marks the text stale, and Text rebuilds it on
 * the next read. Indexes must lie in 0 to 32.
 */
#include "measure/ResultTable.h"

const std::string& CResultTable::Text(int index) {
  Entry& entry = m_entries[index];
  if (!entry.formatted) {
    entry.text = FormatResultValue(entry.value);
    entry.formatted = true;
  }
  // This refers into the entry, so a later set changes it.
  return entry.text;
}

void CResultTable::SetText(int index, const std::string& text) {
  Entry& entry = m_entries[index];
  entry.text = text;
  entry.formatted = true;
}

void CResultTable::SetValue(int index, const ResultValue& value) {
  Entry& entry = m_entries[index];
  entry.value = value;
  entry.formatted = false;
}

void CResultTable::Fill(int count, const std::string& text) {
  for (int i = 0; i < count; ++i) SetText(i, text);
}
