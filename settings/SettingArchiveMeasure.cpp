#include "settings/SettingArchive.h"

#include <cstring>

// ===== Saved time cursors of the measurement passes =====
//
// The two doubles live in the four working words of the measurement engine, X1 in the
// first pair and X2 in the second, as the settings image keeps them.

static_assert(sizeof(CSettingArchive::m_nMeasureWork) == 2 * sizeof(double));

double CSettingArchive::GetSavedCursorX1() const {
  double x;
  std::memcpy(&x, &m_nMeasureWork[0], sizeof x);
  return x;
}

double CSettingArchive::GetSavedCursorX2() const {
  double x;
  std::memcpy(&x, &m_nMeasureWork[2], sizeof x);
  return x;
}

void CSettingArchive::SetSavedCursorX(double x1, double x2) {
  std::memcpy(&m_nMeasureWork[0], &x1, sizeof x1);
  std::memcpy(&m_nMeasureWork[2], &x2, sizeof x2);
}
