// Soft-key action classes of the hidden factory calibration pages.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "menu/MenuPage.h"
#include "menu/ScopeButton.h"

// The four-key access sequence of the hidden menus: the registry string value
// "HiddenMenuKeys" under "\Software\Quorlin\Service", four distinct key names or
// decimal codes separated by commas; kDefaultHiddenMenuKeys when the value is missing
// or not of that form (logged).
inline constexpr const char* kServiceRegistryKey = "\\Software\\Quorlin\\Service";
inline constexpr const char* kHiddenMenuKeysValue = "HiddenMenuKeys";
inline constexpr const char* kDefaultHiddenMenuKeys = "HPOS_LEFT,HPOS_RIGHT,PAGE_BACK,PAGE_NEXT";
std::array<int, 4> ReadHiddenMenuKeys();

// A tracker's state: one byte a sequence position, clear, its own marker or rejected.
using HiddenKeyState = std::array<uint8_t, 4>;
inline constexpr uint8_t kHiddenKeyReject = 0xFF;

// A captionless soft key that follows the four-key sequence while it is the active key
// and opens its hidden menu at the next soft-key redraw after a complete sequence.
// GUI thread only.
class CHiddenKeyTracker : public CScopeButton {
 public:
  CHiddenKeyTracker(HiddenKeyState& state, MenuPage opens, const char* name);
  void KeyDown(int key) override;
  void Update() override;

  HiddenKeyState& m_State;
  MenuPage m_nOpens;
  const char* m_pszName;
  std::array<int, 4> m_nSequence;
};

class CChannelHiddenKey : public CHiddenKeyTracker {
 public:
  CChannelHiddenKey();
  static HiddenKeyState s_State;  // program-wide, initially clear
};

class CAnalyzerHiddenKey : public CHiddenKeyTracker {
 public:
  CAnalyzerHiddenKey();
  static HiddenKeyState s_State;  // program-wide, initially clear
};

class CDebugCal2GS : public CScopeButton {
 public:
  void Action() override;
  // What the calibration changes, restored at its end.
  uint8_t m_byFineGain[2] = {};
  int32_t m_bShow[2] = {};
  int32_t m_nTimeBase = 0;
};

class CDebugCalTdc : public CScopeButton {
 public:
  void Action() override;
};

class CDebugHorizPosNonInter : public CScopeButton {
 public:
  void Action() override;
};

class CDebugHorizPosInter : public CScopeButton {
 public:
  void Action() override;
};

class CDebugHorizPosCancel : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalNonInterZeroCh1 : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalNonInterZero10kCh1 : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalInterZero : public CScopeButton {
 public:
  void Action() override;
  int32_t m_nChannel = 0;  // 0 channel 1, 1 channel 2
};

class CDebugCalInterZero10k : public CScopeButton {
 public:
  void Action() override;
  int32_t m_nChannel = 0;  // 0 channel 1, 1 channel 2
};

class CDebugCalCancel : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalNonInterZeroCh2 : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalNonInterZero10kCh2 : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalOffsetCh1 : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalOffsetCh2 : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalNonInterAcGainCh1 : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalNonInterAcGainCh2 : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalInterGain : public CScopeButton {
 public:
  void Action() override;
  int32_t m_nChannel = 0;  // 0 channel 1, 1 channel 2
};

class CDebugCalNonInterDcGainCh1 : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalNonInterDcGainCh2 : public CScopeButton {
 public:
  void Action() override;
};

class CDebugDP2_2CalInterDCGain : public CScopeButton {
 public:
  void Action() override;
  int32_t m_nChannel = 0;  // 0 channel 1, 1 channel 2
};

class CDebugCalExtTrig : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalCh1TrigInterZero : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalCh1TrigInterPositive : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalCh1TrigInterNegative : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalCh1TrigNonInterZero : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalCh1TrigNonInterPositive : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalCh1TrigNonInterNegative : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalCh2TrigInterZero : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalCh2TrigInterPositive : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalCh2TrigInterNegative : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalCh2TrigNonInterZero : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalCh2TrigNonInterPositive : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalCh2TrigNonInterNegative : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalEnd : public CScopeButton {
 public:
  void Action() override;
};

class CDebugShowAdcSetting : public CScopeButton {
 public:
  void Action() override;
};

class CDebugCalStart : public CScopeButton {
 public:
  void Action() override;
};

class CRequestCh1Gain : public CScopeButton {
 public:
  void Action() override;
};

class CRequestCh2Gain : public CScopeButton {
 public:
  void Action() override;
};

class CRequestCh1Gpio : public CScopeButton {
 public:
  void Action() override;
};

class CRequestCh2Gpio : public CScopeButton {
 public:
  void Action() override;
};
