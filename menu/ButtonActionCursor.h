// The cursor page: the cursor source, the cursor axis and the three keys that select and
// move cursor 1, cursor 2 or both together. The keys only edit the cursor fields of the
// settings; the overlay draws the cursors, their readouts and the limit notice from them.
//
// Threads: GUI thread (presses, direction keys and soft-key bar redraws). The draw
// thread reads the cursor fields while they change.
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"
#include "platform/Clock.h"

// What the option keys of the action pages share.
namespace option_key {
// The id of the key's current option (the one a press advanced to); 0 without options.
uint32_t Current(const CScopeButton& key);
// Steps the option index back by one with wrap-around, so that a press leaves the key's
// option as it was.
void StepBack(CScopeButton& key);
// True while a popup of the popup manager is shown.
bool PopupVisible();
}  // namespace option_key

// F1: the cursor source (channel 1, channel 2, analyser, none, off, on in X-Y).
class CDisplayCursor : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// F2: the cursor axis (X pair or Y pair); renames the three cursor keys.
class CCursorMode : public CScopeButton {
 public:
  void Action() override;
  void Update() override;

  CScopeButton* m_pCursorKey[3] = {};  // F3, F4, F5 of the cursor page (set by the tree)
};

// F3-F5: select cursor 1, cursor 2 or both; the direction keys move them, faster while
// held (the n-th repeat moves by n).
class CCursorOffsetKey : public CScopeButton {
 public:
  void Action() override;
  void KeyUp(int key) override;
  void Update() override;

  platform::SystemTime m_stNotice{};  // the local time of the last limit notice

 protected:
  // which: 0 cursor 1, 1 cursor 2, 2 the pair.
  explicit CCursorOffsetKey(int which) : m_nWhich(which) {}
  // One key-down: a direction key moves the key's cursor or pair on the axis it names
  // while that is the axis set; any other code is logged under where.
  void Move(int key, const char* where);
  void StampNotice();

  const int m_nWhich;
};

class CCursorOffset1 : public CCursorOffsetKey {
 public:
  CCursorOffset1() : CCursorOffsetKey(0) {}
  void KeyDown(int key) override;
};

class CCursorOffset2 : public CCursorOffsetKey {
 public:
  CCursorOffset2() : CCursorOffsetKey(1) {}
  void KeyDown(int key) override;
};

class CCursorOffset12 : public CCursorOffsetKey {
 public:
  CCursorOffset12() : CCursorOffsetKey(2) {}
  void KeyDown(int key) override;
};
