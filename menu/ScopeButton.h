// The soft keys. Every item that can stand on one of the five soft keys F1-F5 is a
// CScopeButton: a page key (children, or a back target), an option key (a list of
// language string ids with their texts, stepped by each press) or a value key (a unit
// list and a value text, adjusted with the direction keys once it is the active key).
// The menu manager builds the tree, dispatches presses and draws the soft-key bar with
// CScopeButton::Draw.
//
// Threads: keys are built, pressed, updated and drawn on the GUI thread. The remote
// server also reads GetCaption and GetValueText (copies of the texts).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Gdi.h"

// The adjust icon a key is drawn with.
enum KeyIcon : uint16_t {
  KEY_ICON_NONE = 0,
  KEY_ICON_UP_DOWN = 1,     // diamond divided by a horizontal bar
  KEY_ICON_LEFT_RIGHT = 2,  // diamond divided by a vertical bar
};

// Bitmap resources of the adjust icons (16 x 16).
constexpr UINT IDB_ICON_UPDOWN_NIGHT = 208;
constexpr UINT IDB_ICON_LEFTRIGHT = 209;
constexpr UINT IDB_ICON_LEFTRIGHT_DISABLED = 214;
constexpr UINT IDB_ICON_LEFTRIGHT_NIGHT = 215;
constexpr UINT IDB_ICON_UPDOWN = 216;
constexpr UINT IDB_ICON_UPDOWN_DISABLED = 217;
constexpr int kKeyIconSize = 16;

class CScopeButton {
 public:
  CScopeButton();
  virtual ~CScopeButton() = default;
  CScopeButton(const CScopeButton&) = delete;
  CScopeButton& operator=(const CScopeButton&) = delete;

  // What a press does; the base does nothing.
  virtual void Action() {}
  // The direction keys while this is the active key; the base does nothing.
  virtual void KeyDown(int key) {}
  virtual void KeyUp(int key) {}
  // Brings the key in line with the settings; the base does nothing.
  virtual void Update() {}

  void SetCaption(std::string_view text) { m_strCaption = std::string(text); }
  void AddOption(uint32_t id, std::string_view text) { m_vecOption.emplace_back(id, std::string(text)); }
  // Makes the first option with that id current: 1; 0 (index unchanged) when none has it.
  int SelectById(uint32_t id);
  // The string id of the current option; 0 for a key without options.
  uint32_t GetSelectedId() const;
  // The caption; five blanks when it is empty.
  std::string GetCaption() const;
  // The current option's text, else the value text, else five blanks.
  std::string GetValueText() const;
  // Draws the key into rect; bracket != 0 puts the second line in angle brackets.
  void Draw(platform::CDC* dc, platform::CRect rect, int bracket, uint16_t icon);

  // Members in their order; the destructor releases them in reverse.
  int32_t m_bEnable = 1;
  std::string m_strCaption;
  CScopeButton* m_pChild[5] = {};  // the page this key opens (F1 first)
  CScopeButton* m_pBackButton = nullptr;
  std::vector<std::string> m_vecUnit;
  platform::CFont m_fontNormal;
  platform::CFont m_fontBold;
  std::vector<std::pair<uint32_t, std::string>> m_vecOption;
  int32_t m_nIndex = 0;
  std::string m_strValue;
  int32_t m_nRepCnt = 0;
  int32_t m_bFirstPress = 1;

 private:
  void DrawIcon(platform::CDC* dc, const platform::CRect& rect, uint16_t icon) const;
};

// A key whose press only opens its page: its children go on the visible soft keys.
class CSubMenuButton : public CScopeButton {
 public:
  // target: the five visible key slots (the menu manager's m_pScopeButton).
  explicit CSubMenuButton(CScopeButton** target) : m_ppTarget(target) {}
  void Action() override;

  CScopeButton** m_ppTarget;
};

// The two KeyUp behaviours that the value keys share: a released key starts its next
// hold at the first step again; offset and level keys may also stop at zero again.
inline void ResetRepeat(CScopeButton& key) { key.m_nRepCnt = 0; }
inline void ResetRepeatAndFirstPress(CScopeButton& key) {
  key.m_nRepCnt = 0;
  key.m_bFirstPress = 1;
}

// The key that receives KeyDown and KeyUp (drawn with the bold font); GUI thread.
extern CScopeButton* g_pActiveButton;

// The bitmap resource of an adjust icon for a scheme and enable state; 0 for no icon.
UINT KeyIconResource(uint16_t icon, bool nightVision, bool enabled);
