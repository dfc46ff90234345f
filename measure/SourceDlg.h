// What the three selection popups share (the measurement, math-source and FFT-source
// dialogs): a grid of radio buttons, one item a button, walked with the four direction
// keys through a neighbour table (left, up, right, down), and the conversions between
// item ids, radio indexes and controls.
//
// Threads: GUI thread. The selection and enabling operations that other threads call
// (the remote server applying a setup) are posted to the GUI thread.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/Dialog.h"

// The direction keys and the neighbour column each one reads.
constexpr UINT KEY_NAV_LEFT = 79;
constexpr UINT KEY_NAV_UP = 40;
constexpr UINT KEY_NAV_RIGHT = 38;
constexpr UINT KEY_NAV_DOWN = 65;

// One item of a selection grid in radio order.
struct SelectionItem {
  int32_t id;           // language string id of the choice
  int control;          // its radio button
  const char* text;     // the template's text
  int32_t neighbour[4]; // left, up, right, down
};

// The debug-line sources of a dialog's conversions (file, line and name each).
struct SelectionNames {
  const char* file;
  const char* wndName;
  int wndLine;
  const char* idxName;
  int idxLine;
  const char* keyName;
  int keyLine;
};

class CSelectionDlg : public platform::CDialog {
 public:
  CSelectionDlg(UINT templateId, std::span<const SelectionItem> items, const SelectionNames& names);

  // The control of an id (the dialog item 0 for an unknown id, logged).
  platform::CWnd* ConvId2Wnd(int32_t id);
  // The radio index of an id (0 for an unknown id, logged).
  int ConvId2Idx(int32_t id);
  // The neighbour column of a direction key (0 for another key, logged).
  int ConvKey2Idx(UINT key);
  static bool IsNavigationKey(UINT key);

  std::vector<std::array<int32_t, 4>> m_nNeighbour;  // by radio index: left, up, right, down
  int32_t m_nCurrent = 0;
  int32_t m_nSelect = 0;  // exchanged with the radio group

 protected:
  // The choice of index goes to the radio buttons.
  void SelectIndex(int index);
  // Makes the target current: index, radio buttons, focus on the caption control.
  void Choose(int32_t target, int captionControl);
  bool IsEnabled(int32_t id);
  // A key release: a key other than a direction key or one of the passive keys closes
  // the popup; a direction key takes the neighbour of the choice, moved by remap, and
  // hands it to chosen unless its control is disabled.
  void HandleKeyUp(UINT key, std::span<const UINT> passive, const std::function<int32_t(int32_t)>& remap,
                   const std::function<void(int32_t)>& chosen);
  // Enables the items whose ids pass.
  template <class Pred>
  void EnableItems(Pred enabled) {
    for (const SelectionItem& item : m_items)
      if (platform::CWnd* control = GetDlgItem(item.control)) control->EnableWindow(enabled(item.id) ? TRUE : FALSE);
  }
  std::span<const SelectionItem> m_items;

 private:
  SelectionNames m_names;
};

// A selection dialog's template: caption, size in dialog units, the caption statics
// (id, text, x, y) and the radio grid with its column and row positions.
struct SelectionLayout {
  UINT id;
  const char* caption;
  const char* fontFace;
  int cx, cy;
  std::vector<platform::ControlTemplate> statics;
  std::vector<std::array<int, 2>> places;  // x, y of each item in radio order
  int itemWidth, itemHeight;
};
void RegisterSelectionTemplate(const SelectionLayout& layout, std::span<const SelectionItem> items);
