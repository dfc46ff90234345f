// The trace store: buffers, the raw-sample store rules, clears and backups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "hardware/Hardware.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "trace/ScopeGraph.h"

namespace {

// Checks a trace store by calling its store, clear and backup methods and then reading its buffers
// directly, place by place. TestGraph supplies an empty Draw, so no test draws anything. The
// settings archive and the hardware object are shared by all tests, so the fixture resets the
// settings and two hardware flags before it builds a new store for each test. Most tests first
// fill a buffer with a marker value such as 77, 5 or 999, so that both a missing write and a stray
// one show up.
class TestGraph : public CScopeGraph {
 public:
  void Draw() override {}
};

class ScopeGraphTest : public ::testing::Test {
 protected:
  ScopeGraphTest() {
    const auto fresh = std::make_unique<CSettingArchive>();
    // Overwrites the shared archive in place with the bytes of a newly constructed one, so a
    // setting changed by one test, such as the acquisition mode, does not reach the next.
    std::memcpy(static_cast<void*>(&GetSettingArchive()), fresh.get(), sizeof(CSettingArchive));
    GetHardware().m_bBootComplete = 1;
    // With this flag set, StoreSampleCh1, StoreSampleCh2 and StoreSamples leave the buffers alone,
    // so it must be 0 before a test stores samples through them.
    GetHardware().m_bRawTransferRequest = 0;
    log.Clear();  // the hardware object's own trace store may have logged its start
    graph = std::make_unique<TestGraph>();
  }
  // The body runs before the members are destroyed, so the flag is already 0 when the graph goes.
  ~ScopeGraphTest() override { GetHardware().m_bBootComplete = 0; }

  // Fills the first n codes of a trace with a pattern that starts at `first`.
  static void Fill(std::unique_ptr<uint16_t[]>& trace, int n, uint16_t first) {
    // Place i gets first + i, so a copy shifted by one place is noticed. The codes are 16 bits
    // wide and would wrap to 0 after 65535; the small starts used here keep every code nonzero,
    // which the AllZero checks after a clear rely on.
    std::iota(trace.get(), trace.get() + n, first);
  }
  static bool AllZero(const uint16_t* trace, int n) {
    return std::all_of(trace, trace + n, [](uint16_t c) { return c == 0; });
  }
  static bool AllZero(const uint8_t* raw, int n) {
    return std::all_of(raw, raw + n, [](uint8_t b) { return b == 0; });
  }

  // Declared before graph, so the capture exists before the store is built and outlives it.
  platform::DebugCapture log;
  std::unique_ptr<TestGraph> graph;
};

TEST_F(ScopeGraphTest, ConstructionStartsEmpty) {
  // An exact match is possible because the fixture clears the log just before it builds the store.
  EXPECT_EQ(log.Text(), "---------------Scope Graph Initial----------");
  EXPECT_EQ(graph->m_nRecordLength, 12000);
  EXPECT_TRUE(AllZero(graph->m_pTraceCh1.get(), CScopeGraph::kTraceSize));
  EXPECT_TRUE(AllZero(graph->m_pZoomTraceMath.get(), CScopeGraph::kTracePoints));
  EXPECT_TRUE(AllZero(graph->m_pRawCh2.get(), CScopeGraph::kRawSize));
  EXPECT_TRUE(std::all_of(graph->m_pFftWork.get(), graph->m_pFftWork.get() + 2048, [](double v) { return v == 0.0; }));
  EXPECT_EQ(graph->m_fFlatMaxCh1, 0.0f);
}

TEST_F(ScopeGraphTest, StoresKeepZeroAsNoSampleExceptTheRawPuts) {
  struct Store {
    const char* name;
    void (CScopeGraph::*store)(int, uint8_t);
    // Pointers to members let one loop run the same checks on six methods and the buffer each one
    // writes.
    std::unique_ptr<uint8_t[]> CScopeGraph::*buffer;
    // True where a sample of 0 is stored as 1, which keeps 0 free to mean "no sample"; PutRawCh1
    // and PutRawCh2 store the 0 as it is.
    bool zeroAsOne;
  };
  const Store stores[] = {
      {"StoreSampleCh1", &CScopeGraph::StoreSampleCh1, &CScopeGraph::m_pRawCh1, true},
      {"StoreSampleCh2", &CScopeGraph::StoreSampleCh2, &CScopeGraph::m_pRawCh2, true},
      {"PutRawCh1", &CScopeGraph::PutRawCh1, &CScopeGraph::m_pRawCh1, false},
      {"PutRawCh2", &CScopeGraph::PutRawCh2, &CScopeGraph::m_pRawCh2, false},
      {"PutZoomRawCh1", &CScopeGraph::PutZoomRawCh1, &CScopeGraph::m_pZoomRawCh1, true},
      {"PutZoomRawCh2", &CScopeGraph::PutZoomRawCh2, &CScopeGraph::m_pZoomRawCh2, true},
  };
  for (const auto& s : stores) {
    uint8_t* raw = (graph.get()->*s.buffer).get();
    std::fill_n(raw, 10, 77);
    (graph.get()->*s.store)(3, 0);
    (graph.get()->*s.store)(4, 200);
    (graph.get()->*s.store)(5, 1);
    EXPECT_EQ(raw[3], s.zeroAsOne ? 1 : 0) << s.name;
    EXPECT_EQ(raw[4], 200) << s.name;
    EXPECT_EQ(raw[5], 1) << s.name;
    // The place just before the first write still holds the marker.
    EXPECT_EQ(raw[2], 77) << s.name;
    (graph.get()->*s.store)(CScopeGraph::kRawSize - 1, 9);  // the last place of a main buffer
    EXPECT_EQ(raw[CScopeGraph::kRawSize - 1], 9) << s.name;
  }
  // The zoom buffers are longer than the main ones, so their own last place needs a separate
  // check; the 0 comes back as 1 here too.
  graph->PutZoomRawCh1(CScopeGraph::kZoomRawSize - 1, 0);
  EXPECT_EQ(graph->m_pZoomRawCh1[CScopeGraph::kZoomRawSize - 1], 1);
}

TEST_F(ScopeGraphTest, PhaseStoresSpreadTheReadOuts) {
  const struct {
    // Kind 3 puts read-out i at 4 x i + phase, kinds 1 and 2 at 2 x i + phase, and the other kinds
    // listed at i + phase. So {3, 2, 5} lands at 22, {1, 1, 5} at 11, and {7, -1, 5} at 4, since a
    // phase may be negative.
    int kind, phase, i, position;
  } cases[] = {{3, 2, 5, 22}, {0, 2, 5, 7}, {4, 2, 5, 7}, {1, 1, 5, 11}, {2, 0, 6, 12}, {3, 3, 0, 3}, {7, -1, 5, 4}};
  for (const auto& c : cases) {
    for (auto* raw : {&graph->m_pRawCh1, &graph->m_pRawCh2, &graph->m_pZoomRawCh1, &graph->m_pZoomRawCh2}) {
      // Clearing the first 64 places covers every position in the table, the highest being 22, and
      // removes the previous case's write.
      std::fill_n(raw->get(), 64, 0);
    }
    graph->PutRawCh1Phase(c.i, 0, c.kind, static_cast<int16_t>(c.phase));
    graph->PutRawCh2Phase(c.i, 50, c.kind, static_cast<int16_t>(c.phase));
    graph->PutZoomRawCh1Phase(c.i, 60, c.kind, static_cast<int16_t>(c.phase));
    graph->PutZoomRawCh2Phase(c.i, 70, c.kind, static_cast<int16_t>(c.phase));
    EXPECT_EQ(graph->m_pRawCh1[c.position], 1) << c.kind << " " << c.phase;  // 0 stored as 1
    EXPECT_EQ(graph->m_pRawCh2[c.position], 50) << c.kind << " " << c.phase;
    EXPECT_EQ(graph->m_pZoomRawCh1[c.position], 60) << c.kind << " " << c.phase;
    EXPECT_EQ(graph->m_pZoomRawCh2[c.position], 70) << c.kind << " " << c.phase;
    // 63 zeros out of 64 mean that exactly one place was written, so a read-out is not repeated
    // into its neighbours.
    EXPECT_EQ(std::count(graph->m_pRawCh2.get(), graph->m_pRawCh2.get() + 64, 0), 63);
  }
}

TEST_F(ScopeGraphTest, PlacesOutsideABufferAreNotWritten) {
  for (auto* raw : {&graph->m_pRawCh1, &graph->m_pZoomRawCh1}) std::fill_n(raw->get(), CScopeGraph::kRawSize, 5);
  // One before the start, one past the main buffer's end, and both ends of the int range. The int
  // minimum is the telling one for kind 3: 4 x i in 32 bits would wrap to 0, and phase 3 would
  // then hit place 3.
  const int outside[] = {-1, CScopeGraph::kRawSize, -2147483647 - 1, 2147483647};
  for (int i : outside) {
    graph->StoreSampleCh1(i, 9);
    graph->PutRawCh1(i, 9);
    graph->PutRawCh1Phase(i, 9, 3, 3);  // 3 + 4 x i does not wrap around into the buffer
    graph->PutRawCh1Phase(i, 9, 1, -32768);
  }
  // 4 x 3008 + 0 is the first place past the main buffer, reached from an index that is itself
  // well inside it.
  graph->PutRawCh1Phase(3008, 9, 3, 0);  // 12032
  graph->PutZoomRawCh1(CScopeGraph::kZoomRawSize, 9);
  graph->PutZoomRawCh1Phase(6008, 9, 3, 0);  // 24032
  graph->PutZoomRawCh1Phase(-1, 9, 0, 0);
  EXPECT_EQ(std::count(graph->m_pRawCh1.get(), graph->m_pRawCh1.get() + CScopeGraph::kRawSize, 5),
            CScopeGraph::kRawSize);
  EXPECT_EQ(std::count(graph->m_pZoomRawCh1.get(), graph->m_pZoomRawCh1.get() + CScopeGraph::kRawSize, 5),
            CScopeGraph::kRawSize);
  // Only the first kRawSize places were filled with 5; the rest is still zero from construction,
  // so any stray write there would show.
  EXPECT_TRUE(
      AllZero(graph->m_pZoomRawCh1.get() + CScopeGraph::kRawSize, CScopeGraph::kZoomRawSize - CScopeGraph::kRawSize));
}

// A block of data-port words: channel 1 from the low bytes, channel 2 from the high ones,
// 0 kept as 1, places outside the buffers left alone, none while a transfer is requested.
TEST_F(ScopeGraphTest, ABlockOfWordsStoresBothChannels) {
  constexpr int kEnd = CScopeGraph::kRawSize;
  const struct {
    int first;
    std::vector<uint16_t> words;
    int at;                          // the first place written
    std::vector<uint8_t> ch1, ch2;   // what lands there
  } cases[] = {
      {4, {0x1234, 0x0000, 0xFF01, 0x00C8}, 4, {0x34, 1, 0x01, 0xC8}, {0x12, 1, 0xFF, 1}},
      {-2, {0x0102, 0x0304, 0x0506}, 0, {0x06}, {0x05}},
      {kEnd - 2, {0x0A0B, 0x0C0D, 0x0E0F}, kEnd - 2, {0x0B, 0x0D}, {0x0A, 0x0C}},
      {kEnd, {0x1111}, kEnd, {}, {}},
  };
  for (const auto& c : cases) {
    for (auto* raw : {&graph->m_pRawCh1, &graph->m_pRawCh2}) std::fill_n(raw->get(), kEnd, 77);
    graph->StoreSamples(c.first, c.words);
    for (size_t j = 0; j < c.ch1.size(); ++j) {
      EXPECT_EQ(graph->m_pRawCh1[c.at + j], c.ch1[j]) << c.first << " word " << j;
      EXPECT_EQ(graph->m_pRawCh2[c.at + j], c.ch2[j]) << c.first << " word " << j;
    }
    const auto untouched = [&](const std::unique_ptr<uint8_t[]>& raw) {
      // Places still at 77 plus the places expected to change must add up to the whole buffer.
      // This works only while no expected byte is itself 77.
      return std::count(raw.get(), raw.get() + kEnd, 77) + static_cast<long>(c.ch1.size());
    };
    EXPECT_EQ(untouched(graph->m_pRawCh1), kEnd) << c.first;
    EXPECT_EQ(untouched(graph->m_pRawCh2), kEnd) << c.first;
  }
  GetHardware().m_bRawTransferRequest = 1;
  graph->StoreSamples(0, std::vector<uint16_t>{0x0909});
  GetHardware().m_bRawTransferRequest = 0;
  EXPECT_EQ(graph->m_pRawCh1[0], 77);
  EXPECT_EQ(graph->m_pRawCh2[0], 77);
}

TEST_F(ScopeGraphTest, RawTransferKeepsTheRecord) {
  graph->StoreSampleCh1(0, 10);
  graph->StoreSampleCh2(0, 20);
  GetHardware().m_bRawTransferRequest = 1;
  graph->StoreSampleCh1(0, 99);
  graph->StoreSampleCh2(0, 99);
  EXPECT_EQ(graph->m_pRawCh1[0], 10);
  EXPECT_EQ(graph->m_pRawCh2[0], 20);
  // The other stores still write.
  graph->PutRawCh1(1, 30);
  // Kind 0 with phase 0 writes place 1 itself.
  graph->PutRawCh2Phase(1, 31, 0, 0);
  graph->PutZoomRawCh2(1, 32);
  EXPECT_EQ(graph->m_pRawCh1[1], 30);
  EXPECT_EQ(graph->m_pRawCh2[1], 31);
  EXPECT_EQ(graph->m_pZoomRawCh2[1], 32);
  GetHardware().m_bRawTransferRequest = 0;
  graph->StoreSampleCh1(0, 99);
  EXPECT_EQ(graph->m_pRawCh1[0], 99);
}

TEST_F(ScopeGraphTest, ClearBuffersEmptiesTracesRawsAndBackups) {
  for (auto* trace : {&graph->m_pTraceCh1, &graph->m_pTraceCh2, &graph->m_pTraceMath, &graph->m_pZoomTraceCh1,
                      &graph->m_pZoomTraceCh2, &graph->m_pZoomTraceMath, &graph->m_pBackupTraceCh1,
                      &graph->m_pBackupZoomTraceMath, &graph->m_pRecallTraceCh1}) {
    Fill(*trace, CScopeGraph::kTracePoints, 100);
  }
  std::fill_n(graph->m_pRawCh2.get(), CScopeGraph::kRawSize, 7);
  std::fill_n(graph->m_pZoomRawCh2.get(), CScopeGraph::kZoomRawSize, 7);
  GetHardware().m_bNormalRecord = 1;
  log.Clear();
  graph->ClearBuffers();
  EXPECT_EQ(log.Text(), ">>> Deleted SrcData & PrintData\r\n");
  for (const uint16_t* trace :
       {graph->m_pTraceCh1.get(), graph->m_pTraceCh2.get(), graph->m_pTraceMath.get(), graph->m_pZoomTraceCh1.get(),
        graph->m_pZoomTraceCh2.get(), graph->m_pZoomTraceMath.get(), graph->m_pBackupTraceCh1.get(),
        graph->m_pBackupZoomTraceMath.get()}) {
    EXPECT_TRUE(AllZero(trace, CScopeGraph::kTracePoints));
  }
  EXPECT_TRUE(AllZero(graph->m_pRawCh2.get(), CScopeGraph::kRawSize));
  EXPECT_TRUE(AllZero(graph->m_pZoomRawCh2.get(), CScopeGraph::kZoomRawSize));
  EXPECT_EQ(graph->m_pRecallTraceCh1[5], 105);  // the recalled trace stays
  // Besides the buffers, the clear also resets this flag in the shared hardware object.
  EXPECT_EQ(GetHardware().m_bNormalRecord, 0);
}

TEST_F(ScopeGraphTest, RawAndMathClears) {
  std::fill_n(graph->m_pZoomRawCh1.get(), CScopeGraph::kZoomRawSize, 7);
  std::fill_n(graph->m_pRawCh1.get(), CScopeGraph::kRawSize, 7);
  graph->ClearRawBuffers();
  EXPECT_TRUE(AllZero(graph->m_pRawCh1.get(), CScopeGraph::kRawSize));
  EXPECT_TRUE(AllZero(graph->m_pZoomRawCh1.get(), CScopeGraph::kRawSize));
  EXPECT_EQ(graph->m_pZoomRawCh1[CScopeGraph::kRawSize], 7);  // only the first 12032 bytes

  Fill(graph->m_pTraceMath, CScopeGraph::kTracePoints, 1);
  Fill(graph->m_pZoomTraceMath, CScopeGraph::kTracePoints, 1);
  Fill(graph->m_pTraceCh1, CScopeGraph::kTracePoints, 1);
  graph->ClearMathTraces();
  EXPECT_TRUE(AllZero(graph->m_pTraceMath.get(), CScopeGraph::kTracePoints));
  EXPECT_TRUE(AllZero(graph->m_pZoomTraceMath.get(), CScopeGraph::kTracePoints));
  EXPECT_EQ(graph->m_pTraceCh1[0], 1);
}

TEST_F(ScopeGraphTest, BackupRoundTrip) {
  CSettingArchive& settings = GetSettingArchive();
  settings.m_Channel1.m_nVoltIndex = 7;
  settings.m_Channel2.m_nVoltIndex = 11;
  // Mode 111 also saves and restores the zoom traces; mode 110 handles the main ones only.
  for (int16_t mode : {int16_t{110}, int16_t{111}}) {
    settings.m_nAcquisitionMode = mode;
    const bool zoom = mode == 111;
    Fill(graph->m_pTraceCh1, CScopeGraph::kTracePoints, 1);
    Fill(graph->m_pTraceCh2, CScopeGraph::kTracePoints, 2);
    Fill(graph->m_pTraceMath, CScopeGraph::kTracePoints, 3);
    Fill(graph->m_pZoomTraceCh1, CScopeGraph::kTracePoints, 4);
    Fill(graph->m_pZoomTraceCh2, CScopeGraph::kTracePoints, 5);
    Fill(graph->m_pZoomTraceMath, CScopeGraph::kTracePoints, 6);
    // Emptied on each pass, so the value checked after the save can only come from that save: 4 +
    // 10 = 14 in zoom mode, otherwise 0.
    std::fill_n(graph->m_pBackupZoomTraceCh1.get(), CScopeGraph::kTracePoints, 0);
    graph->SaveTraceBackup();
    EXPECT_EQ(GetHardware().m_nBackupVoltIndexCh1, 7);
    EXPECT_EQ(GetHardware().m_nBackupVoltIndexCh2, 11);
    EXPECT_EQ(graph->m_pBackupTraceMath[11999], 3 + 11999);
    EXPECT_EQ(graph->m_pBackupZoomTraceCh1[10], zoom ? 14 : 0) << mode;

    // The next acquisition failed its read-out check: the saved traces return.
    for (auto* trace : {&graph->m_pTraceCh1, &graph->m_pTraceCh2, &graph->m_pTraceMath, &graph->m_pZoomTraceCh1,
                        &graph->m_pZoomTraceCh2, &graph->m_pZoomTraceMath}) {
      std::fill_n(trace->get(), CScopeGraph::kTracePoints, 999);
    }
    // Differs from the saved 7, so the check after the restore would notice if the restore took
    // the index over again.
    settings.m_Channel1.m_nVoltIndex = 3;
    graph->RestoreTraceBackup();
    for (int i : {0, 5999, 11999}) {
      EXPECT_EQ(graph->m_pTraceCh1[i], 1 + i);
      EXPECT_EQ(graph->m_pTraceCh2[i], 2 + i);
      EXPECT_EQ(graph->m_pTraceMath[i], 3 + i);
      // In mode 110 the zoom traces keep the 999 written above, as neither call touches them.
      EXPECT_EQ(graph->m_pZoomTraceCh1[i], zoom ? 4 + i : 999) << mode;
      EXPECT_EQ(graph->m_pZoomTraceMath[i], zoom ? 6 + i : 999) << mode;
    }
    EXPECT_EQ(GetHardware().m_nBackupVoltIndexCh1, 7);  // the restore leaves them
    // Back to 7, since the next pass expects its save to record that index.
    settings.m_Channel1.m_nVoltIndex = 7;
  }
}

}  // namespace
