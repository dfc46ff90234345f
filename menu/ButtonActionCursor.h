// Soft-key action classes of the cursor page.
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"

// Declares the cursor soft keys; the three offset keys also take KeyDown and KeyUp, where a
// release resets the key repeat.
class CDisplayCursor : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CCursorMode : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
  // All null at first, so a slot must be filled before it is used; no destructor here frees them.
  CScopeButton* m_pCursorKey[3] = {};  // F3, F4 and F5 of the cursor page
};

class CCursorOffset1 : public CScopeButton {
 public:
  void Action() override;
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CCursorOffset2 : public CScopeButton {
 public:
  void Action() override;
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CCursorOffset12 : public CScopeButton {
 public:
  void Action() override;
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};
