// A trace store of its own over the settings record of a fresh start (1 GS/s model,
// running, both channels shown), for the steps that turn raw records into traces.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "hardware/Hardware.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "trace/ScopeGraph.h"

namespace tracetest {

// Gives trace tests a common start: shared settings overwritten with fresh ones, hardware flags
// and trigger columns at 0, and a new store with an empty Draw. Tests derive from TraceFixture,
// change the settings through s, fill raw buffers and inspect the resulting traces.
constexpr int kSingle = 1155, kAuto = 1156, kNormal = 1157;
constexpr int kMain = 110, kZoom = 111, kRoll = 112;

class TestGraph : public CScopeGraph {
 public:
  void Draw() override {}
};

class TraceFixture : public ::testing::Test {
 protected:
  TraceFixture() {
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&s), fresh.get(), sizeof(CSettingArchive));
    GetHardware().m_bBootComplete = 1;
    GetHardware().m_bRawTransferRequest = 0;
    GetHardware().m_bTailClear = 0;
    GetHardware().m_nTriggerColumn = 0;
    GetHardware().m_nZoomTriggerColumn = 0;
    graph = std::make_unique<TestGraph>();
    // Cleared after the store is built, so its construction message does not show up in a test's
    // log.
    log.Clear();
    // Must follow construction, which sets the length to 12000.
    graph->m_nRecordLength = 1200;
  }
  ~TraceFixture() override { GetHardware().m_bBootComplete = 0; }

  // The range excludes to, and an empty range counts as all zero.
  static bool AllZero(const uint16_t* p, int from, int to) {
    return std::all_of(p + from, p + to, [](uint16_t c) { return c == 0; });
  }
  static bool AllZero(const uint8_t* p, int from, int to) {
    return std::all_of(p + from, p + to, [](uint8_t c) { return c == 0; });
  }
  // Fills the main raw buffers only; the zoom ones keep their contents.
  void FillRaw(uint8_t value) {
    std::fill_n(graph->m_pRawCh1.get(), CScopeGraph::kRawSize, value);
    std::fill_n(graph->m_pRawCh2.get(), CScopeGraph::kRawSize, value);
  }

  CSettingArchive& s = GetSettingArchive();
  platform::DebugCapture log;
  std::unique_ptr<TestGraph> graph;
};

}  // namespace tracetest
