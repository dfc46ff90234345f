// The soft keys of the trigger pages: the trigger root page (settings, sweep, holdoff,
// noise rejection), the trigger-type key shared by the six type pages, and the keys of
// the edge, glitch, TV, Nth-edge, CAN and LIN pages with their "more" pages.
//
// Threads: every key operation runs on the GUI thread. The keys write the settings record
// through its setters, which program the FPGA trigger registers; the Single arming of the
// sweep key synchronises with the sampling thread by polling its step number.
#pragma once
#include <cstdint>
#include <string_view>

#include "menu/ButtonActionChannel.h"
#include "platform/Clock.h"

class CSettingArchive;

// Writes the trigger level of the current trigger type's source to the hardware again:
// a channel's level, or the external level position; another source is logged under
// the caller's name.
void ReapplyTriggerLevel(const char* where);
// Writes the stored settings of trigger type index 0..5 (edge, glitch, TV, Nth edge,
// CAN, LIN) to the trigger registers, its source first (a source the type does not
// offer counts as channel 1); false for any other index.
bool ReapplyTriggerTypeSettings(int index);

// Waits until the sampling loop's step number is one done(step) takes (now, or when the
// loop stores one), at most timeoutMs on the platform clock. The line is written once
// with the step at the start when that one does not do. False when the time ran out.
bool AwaitAcquisitionStep(const char* line, DWORD timeoutMs, bool (*done)(int step));

// ===== Trigger root page and the type key

// TriggerSettings F1: opens the page of the current trigger type and writes its settings
// (all but the source) to the hardware again.
class CTriggerSetting : public CScopeButton {
 public:
  void Action() override;
};

// TriggerSettings F2: the sweep (Single, Auto, Normal).
class CTriggerMode : public CScopeButton {
 public:
  void Action() override;
  void Update() override;

  // The longest wait of each step of the Single arming for the sampling loop.
  static constexpr DWORD kArmingWaitMs = 3000;

 private:
  void ArmSingle();
};

// TriggerSettings F3: the holdoff, stepped by the direction keys.
class CTriggerHoldoff : public CRepeatKey {
 public:
  void KeyDown(int key) override;
  void Update() override;
};

// TriggerSettings F4: noise rejection on or off.
class CNoiseRejection : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// F1 of the six trigger-type pages (one object): steps the trigger type, opens its page
// and writes all its stored settings to the hardware again.
class CTriggerType : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// ===== Option keys that store a setting

// An option key whose Action hands the chosen id to a setter and whose Update selects
// the stored id.
class COptionSettingKey : public CScopeButton {
 public:
  void Action() override;
  void Update() override;

 protected:
  using Apply = void (*)(CSettingArchive&, int id);
  using Stored = int (*)(const CSettingArchive&);
  COptionSettingKey(Apply apply, Stored stored) : m_apply(apply), m_stored(stored) {}

 private:
  const Apply m_apply;
  const Stored m_stored;
};

// A coupling key (AC, DC, LF reject, HF reject and the noise reject id not offered).
class CCouplingKey : public CScopeButton {
 public:
  struct Table;
  void Action() override;
  void Update() override;

 protected:
  explicit CCouplingKey(const Table& table) : m_table(table) {}

 private:
  const Table& m_table;
};

// The source key of a trigger type.
class CTriggerSourceKey : public CScopeButton {
 public:
  struct Table;
  void Action() override;
  void Update() override;

 protected:
  explicit CTriggerSourceKey(const Table& table) : m_table(table) {}

 private:
  const Table& m_table;
};

// The trigger level of a trigger type's source, stepped by the direction keys with the
// stop at the ground level.
class CTriggerLevelKey : public CStopAtZeroKey {
 public:
  void KeyDown(int key) override;
  void Update() override;

  // The local time of the last step, the notice stamp's source.
  platform::SystemTime m_time{};

 protected:
  using SourceOf = int (*)(const CSettingArchive&);
  CTriggerLevelKey(SourceOf source, const char* name) : m_source(source), m_szName(name) {}

 private:
  void LogException(const char* method, int line) const;
  const SourceOf m_source;
  const char* const m_szName;
};

// The pulse-width and idle-time keys (5 ns units), stepped by a step that grows with the
// decade of the value.
class CWidthKey : public CRepeatKey {
 public:
  void KeyDown(int key) override;
  void Update() override;

  // The step of a width at value v; the idle time steps by 2 below 200.
  static uint32_t Step(uint32_t v, bool idleTime);
  // One event: code 40 up to at most 2,000,000,000, code 65 down to the floor.
  static uint32_t Next(uint32_t v, int code, int n, uint32_t step, uint32_t floor);

 protected:
  enum class Width { kGlitchMin, kGlitchMax, kIdleTime };
  explicit CWidthKey(Width width) : m_width(width) {}

 private:
  const Width m_width;
};

struct CCouplingKey::Table {
  const char* name;                         // the class name of the debug lines
  uint32_t ids[5];                          // by coupling 0..4
  int32_t& (*field)(CSettingArchive&);      // the stored coupling
};

struct CTriggerSourceKey::Table {
  const char* name;
  uint32_t ids[3];                          // channel 1, channel 2, external (0: none)
  void (*apply)(CSettingArchive&, int source);
  int (*stored)(const CSettingArchive&);
  int16_t menuId;                           // MenuCurrentId written by Update
  bool reappliesLevel;                      // the new source's level is written again
  bool endsTracking;                        // the auto-scale tracking ends first
};

// ===== Edge page

class CEdgeSource : public CTriggerSourceKey {
 public:
  CEdgeSource();
};

class CEdgeCoupling : public CCouplingKey {
 public:
  CEdgeCoupling();
  void Action() override;
};

class CEdgeSlope : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CEdgeTriggerLevel : public CTriggerLevelKey {
 public:
  CEdgeTriggerLevel();
};

// ===== Glitch pages

class CGlitchSource : public CTriggerSourceKey {
 public:
  CGlitchSource();
};

class CGlitchPolarity : public COptionSettingKey {
 public:
  CGlitchPolarity();
};

class CGlitchTriggerLevel : public CTriggerLevelKey {
 public:
  CGlitchTriggerLevel();
};

class CGlitchQualifier : public COptionSettingKey {
 public:
  CGlitchQualifier();
};

class CGlitchQualifierMin : public CWidthKey {
 public:
  CGlitchQualifierMin();
};

class CGlitchQualifierMax : public CWidthKey {
 public:
  CGlitchQualifierMax();
};

class CGlitchCoupling : public CCouplingKey {
 public:
  CGlitchCoupling();
};

// ===== TV page

class CTVSource : public CTriggerSourceKey {
 public:
  CTVSource();
};

class CTVStandard : public COptionSettingKey {
 public:
  CTVStandard();
};

// The TV mode: some modes of a standard have a fixed successor that replaces the option
// the press advanced to.
class CTVMode : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
  // The fixed successor of a mode for a standard; 0 when the mode has none.
  static int Successor(int standard, int mode);
};

class CTVCustomLine : public CRepeatKey {
 public:
  void KeyDown(int key) override;
  void Update() override;
};

// ===== Nth-edge pages

class CNthEdgeSource : public CTriggerSourceKey {
 public:
  CNthEdgeSource();
};

class CNthEdgeSlope : public COptionSettingKey {
 public:
  CNthEdgeSlope();
};

class CNthEdgeIdleTime : public CWidthKey {
 public:
  CNthEdgeIdleTime();
};

class CNthEdgeCount : public CRepeatKey {
 public:
  void KeyDown(int key) override;
  void Update() override;
};

class CNthEdgeTriggerLevel : public CTriggerLevelKey {
 public:
  CNthEdgeTriggerLevel();
};

// ===== CAN pages

class CCANSource : public CTriggerSourceKey {
 public:
  CCANSource();
};

class CCANSignal : public COptionSettingKey {
 public:
  CCANSignal();
};

class CCANTriggerLevel : public CTriggerLevelKey {
 public:
  CCANTriggerLevel();
};

class CCANBaud : public COptionSettingKey {
 public:
  CCANBaud();
};

class CCANSamplePoint : public COptionSettingKey {
 public:
  CCANSamplePoint();
};

class CCANStandard : public COptionSettingKey {
 public:
  CCANStandard();
};

class CCANTrigger : public COptionSettingKey {
 public:
  CCANTrigger();
};

// ===== LIN pages

class CLINSource : public CTriggerSourceKey {
 public:
  CLINSource();
};

class CLINSyncBreak : public COptionSettingKey {
 public:
  CLINSyncBreak();
};

class CLINTriggerLevel : public CTriggerLevelKey {
 public:
  CLINTriggerLevel();
};

class CLINBaud : public COptionSettingKey {
 public:
  CLINBaud();
};

class CLINSamplePoint : public COptionSettingKey {
 public:
  CLINSamplePoint();
};

class CLINStandard : public COptionSettingKey {
 public:
  CLINStandard();
};

class CLINTrigger : public COptionSettingKey {
 public:
  CLINTrigger();
};
