// The acquisition FPGA as the program sees it: three register windows.
//   A (physical 0x14000000) acquisition control, timing, read-out and trigger
//     registers; 32-bit, written by the program
//   B (physical 0x14100000) front-end registers; 32-bit, written by the program
//   C (physical 0x14400000) 16-bit registers read by the program: 0x00 design
//     word, 0x10 sample data port (each read gives the next sample: channel 1 in
//     bits 7..0, channel 2 in bits 15..8), 0x24/0x26 edge count, 0x50 TDC count,
//     0x54 board model word, 0x58/0x5C trigger address, 0x60 status word
// Every write is recorded with its window, offset, value, width and board-wide
// order (the most recent ones: the log is bounded). The acquisition model that later drives the status word and fills the
// sample stream works through SetStatus, SetWindowCWord and SetSampleSource.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "board/BoardConfig.h"
#include "board/BoardDriver.h"
#include "platform/RegisterWindow.h"

namespace board {

// Where the data port's samples come from.
class SampleSource {
 public:
  virtual ~SampleSource() = default;
  virtual WORD NextSample() = 0;
  // Successive samples, as many reads of the port give them.
  virtual void NextSamples(std::span<WORD> words) {
    for (WORD& word : words) word = NextSample();
  }
};

// Repeats a fixed sequence of samples; an empty one gives mid-scale (0x8080).
class SequenceSource : public SampleSource {
 public:
  explicit SequenceSource(std::vector<WORD> samples = {}) : m_samples(std::move(samples)) {}
  WORD NextSample() override;
  void NextSamples(std::span<WORD> words) override;

 private:
  std::mutex m_mutex;
  std::vector<WORD> m_samples;
  size_t m_next = 0;
};

// Watches the FPGA's registers: the acquisition model.
class FpgaObserver {
 public:
  virtual ~FpgaObserver() = default;
  // After each write to window A or B.
  virtual void Written(char window, DWORD offset, DWORD value) = 0;
  // Before each read of a window C register other than the data port.
  virtual void BeforeRead(DWORD offset) = 0;
};

struct RegisterWrite {
  char window = 'A';  // 'A', 'B' or 'C'
  DWORD offset = 0;
  DWORD value = 0;
  int bits = 32;
  uint64_t order = 0;
};

class Fpga : public std::enable_shared_from_this<Fpga> {
 public:
  static constexpr DWORD kWindowA = 0x14000000;
  static constexpr DWORD kWindowB = 0x14100000;
  static constexpr DWORD kWindowC = 0x14400000;
  static constexpr DWORD kWindowSize = 0x100000;
  static constexpr DWORD kDesign = 0x00, kDataPort = 0x10, kModel = 0x54, kStatus = 0x60;

  Fpga(const BoardConfig& config, std::shared_ptr<Sequence> sequence);

  platform::RegisterWindowPtr Window(char window);

  std::vector<RegisterWrite> Writes() const;
  void ClearWrites();
  // The last value written to a window A or B register (0 when never written).
  DWORD Register(char window, DWORD offset) const;

  WORD Status() const { return ReadC(kStatus); }
  void SetStatus(WORD status) { SetWindowCWord(kStatus, status); }
  void SetWindowCWord(DWORD offset, WORD value);
  void SetSampleSource(std::shared_ptr<SampleSource> source);
  // The acquisition model; called outside the register lock.
  void SetObserver(std::shared_ptr<FpgaObserver> observer);

  // Register accesses of the windows.
  DWORD Read(char window, DWORD offset, int bits);
  // Successive 16-bit reads of one register; the data port's under one lock.
  void ReadWords(char window, DWORD offset, std::span<WORD> words);
  void Write(char window, DWORD offset, DWORD value, int bits);

 private:
  WORD ReadC(DWORD offset) const;
  std::shared_ptr<FpgaObserver> Observer() const;

  mutable std::mutex m_mutex;
  std::shared_ptr<Sequence> m_sequence;
  std::map<DWORD, DWORD> m_registers[2];  // windows A and B by offset
  std::map<DWORD, WORD> m_windowC;
  std::shared_ptr<SampleSource> m_samples;
  std::shared_ptr<FpgaObserver> m_observer;
  BoundedLog<RegisterWrite> m_writes;
};

}  // namespace board
