// The soft keys of the channel pages (Channel, Ch1, Ch2 and their probe and option
// pages), the probe-compensation switch and the accelerated stepping of the direction
// keys that every value key of the channel and trigger pages uses.
//
// Threads: every key operation runs on the GUI thread (the menu manager's presses and
// the views' key messages). The keys write the settings record without a lock; the
// sampling and draw threads pick the changes up through the wake-up event and the
// settings-changed flag.
#pragma once
#include <cstdint>
#include <optional>

#include "menu/ProbeCompensation.h"
#include "menu/ScopeButton.h"

// ===== Accelerated stepping of the direction keys

namespace key_step {

// The two direction codes the value keys act on: 40 raises the shown value, 65 lowers it.
constexpr int kCodeUp = 40;
constexpr int kCodeDown = 65;

inline bool IsDirection(int code) { return code == kCodeUp || code == kCodeDown; }

// The option id the key stands on (0 for a key without options or a damaged index).
uint32_t SelectedId(const CScopeButton& key);

// One key-down event of a hold: adds one to the key's repeat counter and returns it (n);
// the event moves the value by n x step, so a hold ramps up 1, 2, 3 ... steps.
int CountEvent(CScopeButton& key);

// A value measured from its zero (the channel's ground, position 0) moved by delta with
// the stop at zero: a move that would reach zero from one side or carry the value across
// it sets exactly 0 and clears the key's first-press flag, after which the events of the
// same hold move nothing (nullopt) until KeyUp sets the flag again. A value at zero
// moves away from it.
std::optional<int> MoveStoppingAtZero(CScopeButton& key, int value, int delta);
// Whether the last MoveStoppingAtZero stopped at zero (the flag it clears).
inline bool StoppedAtZero(const CScopeButton& key) { return key.m_bFirstPress == 0; }

}  // namespace key_step

// A value key whose release only resets the repeat counter.
class CRepeatKey : public CScopeButton {
 public:
  void KeyUp(int key) override { m_nRepCnt = 0; }
};

// A value key that stops once at zero per hold: its release also re-arms the stop.
class CStopAtZeroKey : public CScopeButton {
 public:
  void KeyUp(int key) override {
    m_nRepCnt = 0;
    m_bFirstPress = 1;
  }
};

// ===== The channel keys. Channel 0 is channel 1, 1 channel 2; each class below names
// its channel in its constructor and writes its own class name into its debug lines.

class CChannelKey : public CScopeButton {
 protected:
  CChannelKey(int channel, const char* name) : m_nChannel(channel), m_szName(name) {}
  void LogException(const char* method, int line) const;
  const int m_nChannel;
  const char* const m_szName;
};

class CChannelOnOffKey : public CChannelKey {
 public:
  void Action() override;
  void Update() override;

 protected:
  using CChannelKey::CChannelKey;

 private:
  void SwitchOn();
  void SwitchOff();
};

class CChannelOffsetKey : public CStopAtZeroKey {
 public:
  void KeyDown(int key) override;
  void Update() override;

 protected:
  explicit CChannelOffsetKey(int channel) : m_nChannel(channel) {}
  const int m_nChannel;
};

class CChannelCouplingKey : public CChannelKey {
 public:
  void Action() override;
  void Update() override;

 protected:
  using CChannelKey::CChannelKey;
};

class CChannelProbeUnitKey : public CChannelKey {
 public:
  void Action() override;
  void Update() override;

 protected:
  using CChannelKey::CChannelKey;
};

class CChannelProbeKey : public CChannelKey {
 public:
  void Action() override;
  void Update() override;

 protected:
  using CChannelKey::CChannelKey;
};

class CChannelInvertKey : public CChannelKey {
 public:
  void Action() override;
  void Update() override;

 protected:
  using CChannelKey::CChannelKey;
};

class CChannelBandwidthKey : public CChannelKey {
 public:
  void Action() override;
  void Update() override;

 protected:
  using CChannelKey::CChannelKey;
};

// Ch1 and Ch2 F1: the channel on or off.
class CCh1OnOff : public CChannelOnOffKey {
 public:
  CCh1OnOff() : CChannelOnOffKey(0, "CCh1OnOff") {}
};
class CCh2OnOff : public CChannelOnOffKey {
 public:
  CCh2OnOff() : CChannelOnOffKey(1, "CCh2OnOff") {}
};

// Ch1 and Ch2 F2: the vertical position, stepped by the direction keys.
class CCh1Offset : public CChannelOffsetKey {
 public:
  CCh1Offset() : CChannelOffsetKey(0) {}
};
class CCh2Offset : public CChannelOffsetKey {
 public:
  CCh2Offset() : CChannelOffsetKey(1) {}
};

// Ch1 and Ch2 F3: AC or DC input coupling.
class CCh1Coupling : public CChannelCouplingKey {
 public:
  CCh1Coupling() : CChannelCouplingKey(0, "CCh1Coupling") {}
};
class CCh2Coupling : public CChannelCouplingKey {
 public:
  CCh2Coupling() : CChannelCouplingKey(1, "CCh2Coupling") {}
};

// Ch1Probe and Ch2Probe F1: probe unit volt or ampere.
class CCh1ProbeUnit : public CChannelProbeUnitKey {
 public:
  CCh1ProbeUnit() : CChannelProbeUnitKey(0, "CCh1ProbeUnit") {}
};
class CCh2ProbeUnit : public CChannelProbeUnitKey {
 public:
  CCh2ProbeUnit() : CChannelProbeUnitKey(1, "CCh2ProbeUnit") {}
};

// Ch1Probe and Ch2Probe F2: the probe factor (volt) or sensitivity (ampere).
class CCh1Probe : public CChannelProbeKey {
 public:
  CCh1Probe() : CChannelProbeKey(0, "CCh1Probe") {}
};
class CCh2Probe : public CChannelProbeKey {
 public:
  CCh2Probe() : CChannelProbeKey(1, "CCh2Probe") {}
};

// Ch1Options and Ch2Options F1: the trace inverted.
class CCh1Invert : public CChannelInvertKey {
 public:
  CCh1Invert() : CChannelInvertKey(0, "CCh1Invert") {}
};
class CCh2Invert : public CChannelInvertKey {
 public:
  CCh2Invert() : CChannelInvertKey(1, "CCh2Invert") {}
};

// Ch1Options and Ch2Options F2: the bandwidth limit.
class CCh1Bandwidth : public CChannelBandwidthKey {
 public:
  CCh1Bandwidth() : CChannelBandwidthKey(0, "CCh1Bandwidth") {}
};
class CCh2Bandwidth : public CChannelBandwidthKey {
 public:
  CCh2Bandwidth() : CChannelBandwidthKey(1, "CCh2Bandwidth") {}
};

// Channel F4: the quick probe choice of the first channel shown.
class ProbeCalCH : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Channel F5: the probe-compensation output on channel 1, channel 2 or off.
class CChProbeCal : public CScopeButton {
 public:
  void Action() override;
  void Update() override;

 private:
  void SwitchOn(int channel);
  void SwitchOff();
};
