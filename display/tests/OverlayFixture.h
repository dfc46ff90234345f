// An overlay renderer opened on the simulated board's overlay plane, with the single
// settings record as the program starts with it (boot complete, so the horizontal mode
// in the record is the one in force) and the indoor colours.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "display/ColorScheme.h"
#include "display/HardwareOverlay.h"
#include "hardware/Hardware.h"
#include "hardware/tests/BoardFixture.h"
#include "platform/Screen.h"
#include "settings/SettingArchive.h"

namespace display_test {

using Point = std::pair<int, int>;  // (column, row)

inline void ResetRecord() {
  const auto fresh = std::make_unique<CSettingArchive>();
  std::memcpy(static_cast<void*>(&GetSettingArchive()), fresh.get(), sizeof(CSettingArchive));
}

class OverlayTest : public hwtest::BoardFixture {
 protected:
  OverlayTest() {
    ResetRecord();
    GetHardware().m_bBootComplete = 1;
    GetHardware().m_bReprogram = 0;
    GetHardware().m_nTriggerColumn = 0;
    GetColorScheme().SetIndoorColors();
    platform::Screen::Instance().Reset();
    m_overlay = std::make_unique<CHardwareOverlay>();
    m_overlay->OpenOverlay();
    m_log.Clear();
  }
  ~OverlayTest() override {
    m_overlay.reset();
    ResetRecord();
    GetHardware().m_bBootComplete = 0;
    GetHardware().m_nTriggerColumn = 0;
  }

  CSettingArchive& Settings() { return GetSettingArchive(); }
  CHardwareOverlay& Overlay() { return *m_overlay; }

 public:
  static uint16_t Pixel(int word) { return GetColorScheme().Pixel(word); }
  static uint16_t* Frame() { return CHardwareOverlay::GetFrameBuffer(); }
  static uint16_t* Image() { return CHardwareOverlay::GetImageLayerBuffer(); }
  static uint16_t* Recall() { return CHardwareOverlay::GetRecallLayerBuffer(); }
  static uint16_t At(const uint16_t* buffer, int x, int y) { return buffer[y * CHardwareOverlay::kWidth + x]; }
  static uint16_t& At(uint16_t* buffer, int x, int y) { return buffer[y * CHardwareOverlay::kWidth + x]; }

  // Every pixel of a buffer that holds the given value.
  static std::set<Point> Holding(const uint16_t* buffer, uint16_t value) {
    std::set<Point> points;
    for (int y = 0; y < CHardwareOverlay::kHeight; ++y)
      for (int x = 0; x < CHardwareOverlay::kWidth; ++x)
        if (At(buffer, x, y) == value) points.insert({x, y});
    return points;
  }
  // Every pixel of a buffer that is not zero.
  static std::set<Point> Written(const uint16_t* buffer) {
    std::set<Point> points;
    for (int y = 0; y < CHardwareOverlay::kHeight; ++y)
      for (int x = 0; x < CHardwareOverlay::kWidth; ++x)
        if (At(buffer, x, y) != 0) points.insert({x, y});
    return points;
  }
  // The rows written in one column.
  static std::vector<int> RowsIn(const uint16_t* buffer, int x) {
    std::vector<int> rows;
    for (int y = 0; y < CHardwareOverlay::kHeight; ++y)
      if (At(buffer, x, y) != 0) rows.push_back(y);
    return rows;
  }
  static void ClearBuffer(uint16_t* buffer) { std::fill_n(buffer, CHardwareOverlay::kPixels, uint16_t{0}); }

 protected:
  std::unique_ptr<CHardwareOverlay> m_overlay;
};

}  // namespace display_test
