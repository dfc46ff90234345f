// Soft-key action classes of the analyzer, math and FFT pages.
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"

// Splits its keys by the way they take input: one kind overrides Action, while the scale and
// offset keys override KeyDown and KeyUp. Both kinds override Update for the refresh, and no class
// adds data of its own.
class CAnalyzerShowChannel : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CAnalyzerOff : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMathOperation : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// KeyUp is overridden along with KeyDown because a release has to reset the repeat state, which it
// does through ResetRepeat.
class CMathScale : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CMathOffset : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CFFTSource : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CFFTScale : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CFFTOffset : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CFFTWindow : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};
