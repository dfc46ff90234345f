/*
 * Stores the registers of the three windows and routes each access to them. A write to window A or
 * B is logged, stored and then reported to the observer; a read of window C first lets the
 * observer bring the register up to date, except at the data port, which draws from the sample
 * source. The observer and the source are copied under the lock and called after its release, so
 * they can call back into the Fpga without a deadlock.
 */
#include "board/Fpga.h"

#include <algorithm>

namespace board {

WORD SequenceSource::NextSample() {
  WORD word = 0;
  // The lock is taken in NextSamples; taking it here as well would deadlock.
  NextSamples(std::span(&word, 1));
  return word;
}

void SequenceSource::NextSamples(std::span<WORD> words) {
  std::lock_guard lock(m_mutex);
  for (WORD& word : words) {
    if (m_samples.empty()) {
      word = 0x8080;
      continue;
    }
    word = m_samples[m_next];
    // Wraps to the start, so three samples are read as 0, 1, 2, 0 and so on, across calls too.
    m_next = (m_next + 1) % m_samples.size();
  }
}

namespace {

// One window of the FPGA as the program maps it.
class FpgaWindow : public platform::RegisterWindow {
 public:
  FpgaWindow(std::shared_ptr<Fpga> fpga, char window) : m_fpga(std::move(fpga)), m_window(window) {}
  WORD Read16(DWORD offset) override { return static_cast<WORD>(m_fpga->Read(m_window, offset, 16)); }
  DWORD Read32(DWORD offset) override { return m_fpga->Read(m_window, offset, 32); }
  void ReadBlock16(DWORD offset, std::span<WORD> words) override { m_fpga->ReadWords(m_window, offset, words); }
  void Write16(DWORD offset, WORD value) override { m_fpga->Write(m_window, offset, value, 16); }
  void Write32(DWORD offset, DWORD value) override { m_fpga->Write(m_window, offset, value, 32); }

 private:
  std::shared_ptr<Fpga> m_fpga;
  char m_window;
};

}  // namespace

Fpga::Fpga(const BoardConfig& config, std::shared_ptr<Sequence> sequence)
    : m_sequence(std::move(sequence)), m_samples(std::make_shared<SequenceSource>()) {
  m_windowC[kDesign] = config.design;
  m_windowC[kModel] = config.ModelWord();
  m_windowC[kStatus] = 0;
}

// shared_from_this() requires the Fpga to be owned by a shared_ptr; the window then keeps it
// alive.
platform::RegisterWindowPtr Fpga::Window(char window) {
  return std::make_shared<FpgaWindow>(shared_from_this(), window);
}

WORD Fpga::ReadC(DWORD offset) const {
  std::lock_guard lock(m_mutex);
  return ValueOr(m_windowC, offset, WORD{0});
}

DWORD Fpga::Read(char window, DWORD offset, int bits) {
  if (offset >= kWindowSize) return 0;
  if (window == 'C') {
    auto word = [&](DWORD at) -> DWORD {
      if (at != kDataPort) {
        if (const auto observer = Observer()) observer->BeforeRead(at);
        return ReadC(at);
      }
      WORD sample = 0;
      ReadWords(window, at, std::span(&sample, 1));
      return sample;
    };
    // A 32-bit read joins two registers: at 0x24 it gives word 0x24 in the low half and word 0x26
    // in the high half.
    return bits == 16 ? word(offset) : word(offset) | word(offset + 2) << 16;
  }
  const DWORD value = Register(window, offset & ~3u);
  // A 16-bit read at offset 6 takes register 4 and shifts it by 16, giving its upper half.
  return bits == 16 ? (value >> ((offset & 2) * 8)) & 0xFFFF : value;
}

void Fpga::ReadWords(char window, DWORD offset, std::span<WORD> words) {
  if (window != 'C' || offset != kDataPort) {
    // Going through Read calls the observer before each word of window C.
    for (WORD& word : words) word = static_cast<WORD>(Read(window, offset, 16));
    return;
  }
  std::shared_ptr<SampleSource> source;
  {
    std::lock_guard lock(m_mutex);
    source = m_samples;
  }
  if (source) {
    source->NextSamples(words);
  } else {
    std::fill(words.begin(), words.end(), WORD{0});
  }
}

void Fpga::Write(char window, DWORD offset, DWORD value, int bits) {
  if (offset >= kWindowSize) return;
  {
    std::lock_guard lock(m_mutex);
    // Logged before the window is tested, so writes to window C are recorded although they change
    // nothing.
    m_writes.Add({window, offset, value, bits, m_sequence->Next()});
    if (window == 'C') return;  // read-only registers
    DWORD& reg = m_registers[window == 'A' ? 0 : 1][offset & ~3u];
    if (bits == 32) {
      reg = value;
    } else {
      const unsigned shift = (offset & 2) * 8;
      // Replaces one half and keeps the other: 0xABCD written at offset 2 over 0x11112222 gives
      // 0xABCD2222.
      reg = (reg & ~(0xFFFFu << shift)) | (value & 0xFFFF) << shift;
    }
  }
  // The observer gets the whole merged register, even after a 16-bit write.
  if (const auto observer = Observer()) observer->Written(window, offset & ~3u, Register(window, offset & ~3u));
}

std::shared_ptr<FpgaObserver> Fpga::Observer() const {
  std::lock_guard lock(m_mutex);
  return m_observer;
}

void Fpga::SetObserver(std::shared_ptr<FpgaObserver> observer) {
  std::lock_guard lock(m_mutex);
  m_observer = std::move(observer);
}

DWORD Fpga::Register(char window, DWORD offset) const {
  std::lock_guard lock(m_mutex);
  return ValueOr(m_registers[window == 'A' ? 0 : 1], offset, DWORD{0});
}

std::vector<RegisterWrite> Fpga::Writes() const {
  std::lock_guard lock(m_mutex);
  return m_writes.Entries();
}

void Fpga::ClearWrites() {
  std::lock_guard lock(m_mutex);
  m_writes.Clear();
}

void Fpga::SetWindowCWord(DWORD offset, WORD value) {
  std::lock_guard lock(m_mutex);
  m_windowC[offset] = value;
}

// With a null source the data port reads 0.
void Fpga::SetSampleSource(std::shared_ptr<SampleSource> source) {
  std::lock_guard lock(m_mutex);
  m_samples = std::move(source);
}

}  // namespace board
