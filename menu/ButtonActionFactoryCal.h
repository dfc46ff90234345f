// Soft-key action classes of the hidden factory calibration pages.
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"

class CChannelHiddenKey : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void Update() override;
};

class CAnalyzerHiddenKey : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void Update() override;
};

class CDebugCal2GS : public CScopeButton {
 public:
  void Action() override;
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
