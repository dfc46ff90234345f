/*
 * Saves the acquisition memory as a raw-data file and copies a slot's saved file to the USB stick,
 * each on its own thread. The transfer stops the acquisition, fixes the header and block layout,
 * and collects the samples block by block into two memory buffers. Only then does it choose the
 * destination, write the date record for an internal slot and write the data file. An object
 * destroyed on the way out restarts acquisition and drawing and reports the result. The copy
 * thread takes the file's new name from the slot's date record and does its finishing steps after
 * its try block.
 */
#include "storage/RawDataSlots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "display/ScopeStatusBar.h"
#include "hardware/Hardware.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"
#include "storage/SlotDate.h"
#include "storage/StoragePaths.h"

namespace storage {
namespace {

constexpr int kInternal = 1539;
constexpr int kSweepSingle = 1155;
constexpr int kBlockSamples = 10000;
// 200 blocks of 10000 samples fill the 2,000,000-byte buffers exactly. The three constants must
// change together, because StoreBlock does no bounds check of its own.
constexpr int16_t kEndCount = 200;
constexpr size_t kBufferBytes = 2000000;
constexpr UINT kTimerProgress = 4;
constexpr UINT kSaved = 3088, kSaveFailed = 1395, kCaption = 3208, kCopied = 1541, kCopyFailed = 1546;
constexpr size_t kRecordNameBytes = 25;

// Factors outside these four give 0xFF. That includes 20 and 200, which the CSV export does
// accept.
uint8_t ProbeCode(int32_t probe) {
  switch (probe) {
    case 1: return 0;
    case 10: return 1;
    case 100: return 2;
    case 1000: return 3;
    default: return 0xFF;
  }
}

// Text longer than the field is cut to N characters, and no terminating zero is added, so a reader
// must go by the field's size.
template <size_t N>
void CopyPadded(char (&field)[N], const std::string& text, char pad) {
  std::fill_n(field, N, pad);
  std::copy_n(text.begin(), std::min(N, text.size()), field);
}

// The two 2,000,000-byte sample buffers of one transfer.
struct RawBuffers {
  std::vector<uint8_t> ch1 = std::vector<uint8_t>(kBufferBytes, 0);
  std::vector<uint8_t> ch2 = std::vector<uint8_t>(kBufferBytes, 0);
};

// Copies the block the sampling thread has just read, as (224 - r) mod 256.
void StoreBlock(RawBuffers& buffers, const CScopeGraph& graph, int count) {
  // The highest block number is 199, so the last byte written is 1,990,000 + 9,999, the end of the
  // buffer.
  const size_t start = static_cast<size_t>(count) * kBlockSamples;
  for (int i = 0; i < kBlockSamples; ++i) {
    // The narrowing cast does the mod 256: r = 24 gives 200, while r = 230 gives -6, stored as
    // 250.
    buffers.ch1[start + i] = static_cast<uint8_t>(224 - graph.m_pRawCh1[i]);
    buffers.ch2[start + i] = static_cast<uint8_t>(224 - graph.m_pRawCh2[i]);
  }
}

// The layout of the channel blocks for the present settings.
struct BlockPlan {
  uint32_t length;      // N, samples per channel
  bool twoGiga;         // 2 GS/s model
  bool interleaved;     // one channel on: both converters' samples, pairwise
  bool evenOnly[2];     // the channel's block takes only even indexes
  bool on[2];           // the channel is on: its block is written
  int timeBase;         // the time-base index
};

BlockPlan PlanBlocks() {
  const CSettingArchive& s = GetSettingArchive();
  const bool on1 = s.m_Channel1.m_bShow != 0, on2 = s.m_Channel2.m_bShow != 0;
  BlockPlan plan{};
  plan.on[0] = on1, plan.on[1] = on2;
  plan.timeBase = s.m_nTimeBaseIndex;
  // The cap keeps each later index below N inside the sample buffers, whatever record length the
  // hardware object reports.
  plan.length = std::min<uint32_t>(GetHardware().GetRecordLength(), kBufferBytes);
  plan.twoGiga = s.GetModelFlag() == 1;
  // Interleaving needs exactly one channel on, since the block then carries the bytes of both
  // buffers and there is no second block to write.
  plan.interleaved = plan.twoGiga && on1 != on2 && s.m_nTimeBaseIndex <= 13 && s.GetTriggerMode() != kSweepSingle;
  // A block is halved only when both channels are on and N is above this limit. On the 2 GS/s
  // model, N = 2,000,000 gives 1,000,000 bytes a channel, while N = 1,000,000 is not above the
  // limit and is written whole.
  const uint32_t halfAbove = plan.twoGiga ? 1000000 : 60000;
  plan.evenOnly[0] = !plan.interleaved && plan.length > halfAbove && on2;
  plan.evenOnly[1] = !plan.interleaved && plan.length > halfAbove && on1;
  return plan;
}

// What the file says of the record and how its blocks are laid out.
struct RawRecord {
  RawDataHeader header;
  BlockPlan plan;
};

// Reads the acquisition memory block by block until the record is in; false when the
// sampling thread did not serve a block in time, or when the program's end stops the
// transfer (between blocks, before any file is touched). The header and the layout are
// taken when the acquisition stops, so that they describe the record read.
bool ReadAcquisitionMemory(RawBuffers& buffers, RawRecord& record) {
  CHardware& hw = GetHardware();
  CScopeView& view = GetScopeView();
  for (int16_t count = 0; count < kEndCount;) {
    // The stop is tested before each request, so a program end waits for at most the block in
    // progress, itself bounded by the timeout.
    if (view.m_workers.Stopping()) return false;
    platform::DebugPrintf(">>> FROM PC : dAccessSRAMCount:[%d]: %d\r\n", count, static_cast<int>(view.m_bRawTransferBusy));
    if (count == 0) {
      hw.m_bDrawPaused = 1;
      GetSettingArchive().SetRunStop(0);
      record = {MakeRawDataHeader(), PlanBlocks()};
    }
    if (!hw.ReadRawBlock(count, kRawBlockTimeoutMs)) return false;
    // The block that matches the quotient is read but not stored. With N = 1,000,000, blocks 0 to
    // 99 are stored and the loop finishes on block 100. With N = 2,000,000 the quotient is 200,
    // which count never has inside the loop, so the loop condition ends the transfer after block
    // 199.
    if (count == static_cast<int16_t>(record.plan.length / kBlockSamples)) {
      platform::DebugPrintf(">>> Finish!! Reset parameters:[%d]\r\n", count);
      hw.NotifySettingChanged();
      // Setting the end count makes the loop condition fail after the continue, which leads to the
      // successful return.
      count = kEndCount;
      continue;
    }
    platform::DebugPrintf(">>>TO PC : dAccessSRAMCount:[%d]: %d\r\n", count, count * kBlockSamples);
    hw.m_Overlay.DrawProgress();
    StoreBlock(buffers, hw.m_Overlay, count);
    ++count;
  }
  return true;
}

// Writes one channel's block, updating the progress once per 1 % of the indexes.
// Returns false when a write wrote nothing.
bool WriteBlock(platform::File& file, const RawBuffers& buffers, const BlockPlan& plan, int channel, bool both) {
  CHardware& hw = GetHardware();
  const std::vector<uint8_t>& own = channel == 0 ? buffers.ch1 : buffers.ch2;
  // The minimum of 1 keeps the remainder test below from dividing by zero when N is under 100.
  const uint32_t n = plan.length, percentStep = std::max<uint32_t>(n / 100, 1);
  std::string pending;
  bool ok = true;
  const auto flush = [&] {
    // A short write counts as a failure too, not just one of zero bytes. Nothing sets ok back to
    // true, so later flushes that succeed cannot hide it.
    if (!pending.empty() && file.Write(pending.data(), pending.size()) != pending.size()) {
      platform::DebugPrintf(">>> Writing failed! %d\r\n", static_cast<int>(platform::GetLastError()));
      ok = false;
      hw.m_nTransferProgress = 0;
    }
    pending.clear();
  };
  for (uint32_t i = 0; i <= n - 1; ++i) {
    // Both buffers are written whichever channel is on, as ch1[0], ch2[0], ch1[1], ch2[1] and so
    // on, so the block holds 2N bytes.
    if (plan.interleaved) {
      pending += static_cast<char>(buffers.ch1[i]);
      pending += static_cast<char>(buffers.ch2[i]);
    } else {
      pending += static_cast<char>(own[i]);
    }
    if (plan.evenOnly[channel]) ++i;
    if (i % percentStep != 0) continue;
    flush();
    if (plan.twoGiga)
      platform::DebugPrintf(channel == 0 ? ">>>a Writing [%d] %d\r\n" : ">>>b Writing [%d] %d\r\n",
                            static_cast<int>(50ull * i / n), static_cast<int>(hw.m_nTransferProgress));
    hw.m_Overlay.DrawProgress();
    // With two blocks to write, each takes half of the scale. At i = N / 2 channel 1 shows 25 and
    // channel 2 shows 75, while a single block shows 50.
    const int percent = both ? static_cast<int>(50ull * i / n) + (channel == 0 ? 0 : 50) : static_cast<int>(100ull * i / n);
    hw.m_nTransferProgressStep = static_cast<int16_t>(percent);
  }
  flush();
  return ok;
}

// The raw-data file with the header and the blocks of the channels that are on.
bool WriteRawDataFile(const std::string& path, const RawBuffers& buffers, const RawRecord& record) {
  platform::ReplacingFile file;
  if (file.Open(path) != platform::FileResult::Ok) return false;
  const BlockPlan& plan = record.plan;
  bool ok = file->Write(&record.header, sizeof record.header) == sizeof record.header;
  const bool* on = plan.on;
  const int fastLimit = plan.twoGiga ? 13 : 11;
  for (int channel = 0; channel < 2; ++channel) {
    if (!on[channel]) continue;
    if (channel == 0)
      platform::DebugPrintf(">>> Start Writing ch1 ........%u %d\r\n", plan.length,
                            !on[1] && plan.timeBase <= fastLimit ? 1 : 0);
    else
      platform::DebugPrintf(">>> Start Writing ch2 ........%u\r\n", plan.length);
    // WriteBlock stands left of the && so that it still runs after an earlier failure. The failure
    // is kept in ok and blocks the commit below.
    ok = WriteBlock(*file, buffers, plan, channel, on[0] && on[1]) && ok;
  }
  // The commit comes last and only when the header and each block were written in full, so a
  // failed transfer does not replace an existing file with a partial one.
  return ok && file.Commit();
}

// Where the file and, for an internal slot, the date record go.
struct RawDestination {
  std::string file;
  std::string record;  // empty on the USB stick
};

// The caller tells the two cases apart by the record path: it stays empty for the USB stick, and
// then no date record is written. Folders are created parent first.
RawDestination MakeDestination(const platform::SystemTime& now) {
  const CSettingArchive& s = GetSettingArchive();
  RawDestination d;
  char path[512];
  if (s.m_nSaveLocation == kInternal) {
    std::snprintf(path, sizeof path, "\\NAND Flash\\Raw\\Slot_%d", s.m_nSaveSlot);
    const std::string folder = path;
    platform::CreateDirectory("\\NAND Flash\\Raw");
    platform::CreateDirectory(folder);
    std::snprintf(path, sizeof path, "%s\\Raw_Slot_%d.bin", folder.c_str(), s.m_nSaveSlot);
    d.file = path;
    std::snprintf(path, sizeof path, "%s\\DateSlot_%d.dat", folder.c_str(), s.m_nSaveSlot);
    d.record = path;
    return d;
  }
  const std::string tree = GetScopeView().GetUsbRoot() + "\\Marvick20x0";
  platform::CreateDirectory(tree);
  platform::CreateDirectory(tree + "\\Raw");
  d.file = DatedUsbFileName(tree + "\\Raw\\", now, ".bin");
  return d;
}

// The transfer's end, whichever way it comes.
class TransferFinish {
 public:
  TransferFinish() = default;
  TransferFinish(const TransferFinish&) = delete;
  TransferFinish& operator=(const TransferFinish&) = delete;
  ~TransferFinish() {
    CHardware& hw = GetHardware();
    CSettingArchive& s = GetSettingArchive();
    CScopeView& view = GetScopeView();
    platform::DebugWrite(">>> Finished writing, cleaning up.....\r\n");
    hw.m_nTransferProgress = 0;
    hw.m_bRawTransferRequest = 0;
    s.SetRunStop(1);
    s.SetMeasureWindowStart(0);
    s.SetMeasureWindowEnd(12000);
    hw.m_bDrawPaused = 0;
    platform::DebugPrintf(">>> End Thread!!!!!! %d \r\n", static_cast<int>(view.m_bRawTransferBusy));
    // The busy word is cleared only after the run state and drawing are restored, because the
    // scope view ignores the front-panel keys while it is set.
    view.m_bRawTransferBusy = 0;
    view.ShowMessage(success ? kSaved : kSaveFailed, kCaption);
    view.KillTimer(kTimerProgress);
  }
  // Failure is the default, so an early return or an exception reports a failed save without any
  // further code.
  bool success = false;
};

}  // namespace

RawDataHeader MakeRawDataHeader() {
  const CSettingArchive& s = GetSettingArchive();
  const CChannel* channels[2] = {&s.m_Channel1, &s.m_Channel2};
  RawDataHeader h{};
  h.timeBase = static_cast<uint8_t>(s.m_nTimeBaseIndex);
  std::string rate;
  // Form 2 asks for two decimals: a status text of "500MSa/s" becomes "500.00 Ms", nine characters
  // followed by six spaces in the 15-byte field.
  CopyPadded(h.sampleRate, s.GetStringSampleRate(rate, 2), ' ');
  CopyPadded(h.statusRate, CScopeInfoLine::GetStrSampleRate(), '\x1E');
  for (int c = 0; c < 2; ++c) {
    const CChannel& ch = *channels[c];
    h.range[c] = ch.m_bShow ? static_cast<uint8_t>(ch.m_nVoltIndex) : 0xFF;
    h.probeCode[c] = ProbeCode(ch.m_nProbe);
    // Position 0 is stored as 96, 192 as 0 and -192 as 192, so one step in the file stands for two
    // position units.
    h.position[c] = static_cast<uint8_t>((192 - static_cast<int16_t>(ch.m_nPosition)) / 2);
    h.probeUnit[c] = static_cast<uint8_t>(ch.m_nProbeUnit);
  }
  return h;
}

}  // namespace storage

DWORD RawDataTransferThread(void*) {
  using namespace storage;
  CHardware& hw = GetHardware();
  CSettingArchive& s = GetSettingArchive();
  CScopeView& view = GetScopeView();
  // Declared outside the try block, so its destructor runs after the buffers are freed and after
  // the handler below has logged an exception.
  TransferFinish finish;
  try {
    hw.m_nSramAccessState = 0;
    RawBuffers buffers;
    hw.m_bDrawPaused = 1;
    hw.NotifySettingChanged();
    hw.dAccessSRAMCount = 0;
    hw.m_nTransferProgressStep = 0;
    hw.m_nTransferProgress = 0;
    view.m_bRawTransferBusy = 1;
    {
      // The inner scope releases the lock before the wait for the sampling thread begins.
      std::lock_guard lock(g_csHardware);
      hw.m_Overlay.Draw();
    }
    RawRecord record{};
    if (!ReadAcquisitionMemory(buffers, record)) return 0;
    const platform::SystemTime now = platform::GetLocalTime();
    s.m_nClockMonth = now.wMonth;
    const RawDestination destination = MakeDestination(now);
    // The date record goes first. If it cannot be written, the data file is not opened and the
    // slot's earlier one stays.
    if (!destination.record.empty() && !WriteDateSlotRecord(destination.record)) {
      platform::DebugWrite("file open Failed\r\n");
      return 0;
    }
    hw.m_nTransferProgress = 1;
    finish.success = WriteRawDataFile(destination.file, buffers, record);
  } catch (const std::exception& e) {
    platform::DebugPrintf(">>> Raw data transfer failed: %s\r\n", e.what());
  }
  return 0;
}

DWORD CopyRawSlotsThread(void*) {
  using namespace storage;
  CScopeView& view = GetScopeView();
  // Read once, so that all paths below name the same slot even if the setting changes during the
  // copy.
  const int slot = GetSettingArchive().m_nSaveSlot;
  bool copied = false;
  try {
    const std::string tree = view.GetUsbRoot() + "\\Marvick20x0";
    const std::string transfer = tree + "\\RAW\\Transfer";
    for (const std::string& folder : {tree, tree + "\\RAW", transfer}) platform::CreateDirectory(folder);
    char path[512];
    std::snprintf(path, sizeof path, "\\NAND Flash\\RAW\\Slot_%d", slot);
    const std::string sourceFolder = path;
    std::snprintf(path, sizeof path, "%s\\DateSlot_%d.dat", sourceFolder.c_str(), slot);
    const std::string recordPath = path;
    std::snprintf(path, sizeof path, "Raw_Slot_%d", slot);
    const std::string stem = path;
    std::string name = stem;  // the name when the slot has no date record
    bool readable = true;
    if (platform::FileExists(recordPath)) {
      platform::File record;
      char bytes[kRecordNameBytes] = {};
      // A date record that exists but cannot be opened stops the copy. A missing record, or one
      // that yields no name, only leads to the slot's own file name.
      readable = record.Open(recordPath, platform::kOpenRead) == platform::FileResult::Ok;
      const size_t got = readable ? record.Read(bytes, sizeof bytes) : 0;
      const std::string fromRecord = FileNameFromRecord(std::string_view(bytes, got));
      if (!fromRecord.empty()) name = fromRecord;
    }
    const std::string source = sourceFolder + "\\" + stem + ".bin";
    const std::string destination = transfer + "\\" + name + ".bin";
    copied = readable && platform::CopyFile(source, destination, false) == platform::FileResult::Ok;
    platform::DebugPrintf("Copy File: %d \r\nFrom: %s \r\nTo: %s then: %s\r\n", copied ? 1 : 0, source.c_str(),
                          destination.c_str(), name.c_str());
  } catch (const std::exception& e) {
    platform::DebugPrintf(">>> Raw data copy failed: %s\r\n", e.what());
  }
  // These steps stand after the handler so that they follow a failed copy as well. The busy word
  // is cleared last, once the message is shown and the timer is stopped.
  view.ShowMessage2(copied ? kCopied : kCopyFailed, kCaption);
  view.KillTimer(kTimerProgress);
  view.m_bCopyBusy = 0;
  return 0;
}
