// The analyser pages: the math page (operation, scale, offset), the FFT page (source,
// scale, offset, window) and the analyser root's channel display and off keys. Entering
// the math or FFT page switches the analyser into that mode; the trace processing and
// the overlay follow the settings these keys write.
//
// Threads: GUI thread. The sampling and draw threads read the analyser settings while
// they change; the immediate recompute after a step runs through the trace store, which
// takes g_csHardware itself.
#pragma once
#include <cstdint>
#include <string>

#include "menu/ScopeButton.h"

class CSettingArchive;

// A family of math functions: its scale index, scale setter and the scale and offset
// texts of the settings.
struct MathFamily {
  int32_t CSettingArchive::*scale;
  void (CSettingArchive::*setScale)(int);
  std::string (CSettingArchive::*scaleText)() const;
  std::string (CSettingArchive::*offsetText)(int) const;
};
// The family of a math function id; null for an id outside the ten functions.
const MathFamily* FindMathFamily(int32_t function);

// Math F1: opens or closes the math source dialog; its Update enters math mode.
class CMathOperation : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// The value keys of the analyser pages: the repeat counter is the step.
class CAnalyzerValueKey : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override { m_nRepCnt = 0; }

 protected:
  // Moves the value by delta (+step for key 65, -step for key 40).
  virtual void Step(int delta) = 0;
  // Whether a step is shown at once, without a new acquisition, in Normal or Single sweep.
  virtual bool RecomputesAtOnce() const { return true; }
};

// Math F2: the scale of the current function's family.
class CMathScale : public CAnalyzerValueKey {
 public:
  void Update() override;

 protected:
  void Step(int delta) override;
};

// Math F3: the math trace offset.
class CMathOffset : public CAnalyzerValueKey {
 public:
  void Update() override;

 protected:
  void Step(int delta) override;
};

// FFT F1: opens or closes the FFT source dialog; its Update enters FFT mode.
class CFFTSource : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// FFT F2: the FFT scale (dB/div).
class CFFTScale : public CAnalyzerValueKey {
 public:
  void Update() override;

 protected:
  void Step(int delta) override;
  bool RecomputesAtOnce() const override { return false; }
};

// FFT F3: the FFT trace offset.
class CFFTOffset : public CAnalyzerValueKey {
 public:
  void Update() override;

 protected:
  void Step(int delta) override;
};

// FFT F4: the FFT window.
class CFFTWindow : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Analyser F4: which channels are shown beside the analyser trace.
class CAnalyzerShowChannel : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Analyser F5: switches the analyser off.
class CAnalyzerOff : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};
