// Soft-key action classes of the trigger settings and the trigger-type pages.
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"

class CTriggerSetting : public CScopeButton {
 public:
  void Action() override;
};

class CTriggerMode : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CTriggerHoldoff : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CNoiseRejection : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CTriggerType : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CEdgeSource : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CEdgeCoupling : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CEdgeSlope : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CEdgeTriggerLevel : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CGlitchSource : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CGlitchPolarity : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CGlitchTriggerLevel : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CGlitchQualifier : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CGlitchQualifierMin : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CGlitchQualifierMax : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CGlitchCoupling : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CTVSource : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CTVStandard : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CTVMode : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CTVCustomLine : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CNthEdgeSource : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CNthEdgeSlope : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CNthEdgeIdleTime : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CNthEdgeCount : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CNthEdgeTriggerLevel : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CCANSource : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CCANSignal : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CCANTriggerLevel : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CCANBaud : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CCANSamplePoint : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CCANStandard : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CCANTrigger : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CLINSource : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CLINSyncBreak : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CLINTriggerLevel : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CLINBaud : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CLINSamplePoint : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CLINStandard : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CLINTrigger : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};
