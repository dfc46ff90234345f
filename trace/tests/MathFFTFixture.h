// Fixture of the FFT and math tests: default settings, the hardware object's trace store
// (the dispatcher always works on it) with empty traces, and a capture of the debug lines.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "hardware/Hardware.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "trace/ScopeGraph.h"

class MathFFTTest : public ::testing::Test {
 protected:
  MathFFTTest() : graph(GetHardware().m_Overlay), s(GetSettingArchive()) {
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&s), fresh.get(), sizeof(CSettingArchive));
    GetHardware().m_bBootComplete = 1;  // the horizontal mode reads 110 until boot completes
    for (auto* trace : {&graph.m_pTraceCh1, &graph.m_pTraceCh2, &graph.m_pZoomTraceCh1, &graph.m_pZoomTraceCh2}) {
      std::fill_n(trace->get(), CScopeGraph::kTraceSize, 0);
    }
    std::fill_n(graph.m_pTraceMath.get(), CScopeGraph::kPaddedTraceSize, 0);
    std::fill_n(graph.m_pZoomTraceMath.get(), CScopeGraph::kTracePoints, 0);
    std::fill_n(graph.m_pFftWork.get(), 1024, 0.0);
    graph.m_nRecordLength = CScopeGraph::kTracePoints;
    graph.m_fMathScaleCh1 = graph.m_fMathScaleCh2 = 0.0f;
    graph.m_nMathScaleIndex = 0;
    log.Clear();
  }
  ~MathFFTTest() override { GetHardware().m_bBootComplete = 0; }

  // Channel k's trace (main and zoom alike) from the code of each point.
  void FillChannel(int channel, const std::function<int(int)>& code) {
    uint16_t* main = (channel == 0 ? graph.m_pTraceCh1 : graph.m_pTraceCh2).get();
    uint16_t* zoom = (channel == 0 ? graph.m_pZoomTraceCh1 : graph.m_pZoomTraceCh2).get();
    for (int i = 0; i < CScopeGraph::kTraceSize; ++i) main[i] = zoom[i] = static_cast<uint16_t>(code(i));
  }
  void FillMath(uint16_t code) {
    std::fill_n(graph.m_pTraceMath.get(), CScopeGraph::kPaddedTraceSize, code);
    std::fill_n(graph.m_pZoomTraceMath.get(), CScopeGraph::kTracePoints, code);
  }
  static int Count(const uint16_t* trace, int first, int end, uint16_t code) {
    return static_cast<int>(std::count(trace + first, trace + end, code));
  }

  CScopeGraph& graph;
  CSettingArchive& s;
  platform::DebugCapture log;
};
