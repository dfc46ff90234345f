#include "measure/Measurement.h"

// placeholder: the measurement pass of the main window; only counts the requests until
// the pass is built.
void CMeasurement::CalcMeasure(int, const uint16_t*, const uint16_t*, const uint16_t*, int, int, int, int, int, int) {
  ++m_nMeasurePasses;
}

// placeholder: the measurement pass of the zoom window; only counts the requests.
void CMeasurement::ZoomCalcMeasure(int, const uint16_t*, const uint16_t*, const uint16_t*, int, int, int, int, int,
                                   int) {
  ++m_nMeasurePasses;
}
