/*
 * Turns key releases and item ids into choices on a grid of radio buttons. HandleKeyUp looks up
 * the neighbour of the selected row, lets the caller's remap move it and hands an enabled target
 * to chosen; Choose then moves the selection and the focus. Radio indexes, neighbour rows and
 * template places follow the order of the item list, so they must stay in step.
 */
#include "measure/SourceDlg.h"

#include <algorithm>

#include "menu/PopupManager.h"
#include "platform/Debug.h"

using namespace platform;

CSelectionDlg::CSelectionDlg(UINT templateId, std::span<const SelectionItem> items, const SelectionNames& names)
    : CDialog(templateId), m_items(items), m_names(names) {
  for (const SelectionItem& item : items)
    m_nNeighbour.push_back({item.neighbour[0], item.neighbour[1], item.neighbour[2], item.neighbour[3]});
}

CWnd* CSelectionDlg::ConvId2Wnd(int32_t id) {
  for (const SelectionItem& item : m_items)
    if (item.id == id) return GetDlgItem(item.control);
  LogException(m_names.file, m_names.wndLine, m_names.wndName);
  return GetDlgItem(0);
}

int CSelectionDlg::ConvId2Idx(int32_t id) {
  for (size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i].id == id) return static_cast<int>(i);
  LogException(m_names.file, m_names.idxLine, m_names.idxName);
  return 0;
}

bool CSelectionDlg::IsNavigationKey(UINT key) {
  return key == KEY_NAV_LEFT || key == KEY_NAV_UP || key == KEY_NAV_RIGHT || key == KEY_NAV_DOWN;
}

int CSelectionDlg::ConvKey2Idx(UINT key) {
  static constexpr UINT kColumns[] = {KEY_NAV_LEFT, KEY_NAV_UP, KEY_NAV_RIGHT, KEY_NAV_DOWN};
  for (int i = 0; i < 4; ++i)
    if (kColumns[i] == key) return i;
  LogException(m_names.file, m_names.keyLine, m_names.keyName);
  return 0;
}

void CSelectionDlg::SelectIndex(int index) {
  // The index has to be stored before UpdateData(FALSE), which copies m_nSelect to the radio
  // buttons.
  m_nSelect = m_nCurrent = index;
  UpdateData(FALSE);
}

bool CSelectionDlg::IsEnabled(int32_t id) {
  CWnd* control = ConvId2Wnd(id);
  return control && control->IsWindowEnabled();
}

void CSelectionDlg::Choose(int32_t target, int captionControl) {
  SelectIndex(ConvId2Idx(target));
  if (CWnd* caption = GetDlgItem(captionControl)) caption->SetFocus();
}

void CSelectionDlg::HandleKeyUp(UINT key, std::span<const UINT> passive,
                                const std::function<int32_t(int32_t)>& remap,
                                const std::function<void(int32_t)>& chosen) {
  if (!IsNavigationKey(key)) {
    // Passive keys are ignored and leave the popup open.
    if (std::find(passive.begin(), passive.end(), key) == passive.end()) GetPopupManager().Close();
    return;
  }
  // A selection outside the table, such as -1, is treated as row 0. From row 2, KEY_NAV_RIGHT
  // reads m_nNeighbour[2][2].
  const size_t row = m_nSelect >= 0 && static_cast<size_t>(m_nSelect) < m_nNeighbour.size() ? m_nSelect : 0;
  const int32_t target = remap(m_nNeighbour[row][static_cast<size_t>(ConvKey2Idx(key))]);
  if (IsEnabled(target)) chosen(target);
}

void RegisterSelectionTemplate(const SelectionLayout& layout, std::span<const SelectionItem> items) {
  DialogTemplate t;
  t.id = layout.id;
  t.caption = layout.caption;
  t.fontFace = layout.fontFace;
  t.cx = layout.cx, t.cy = layout.cy;
  t.controls = layout.statics;
  for (size_t i = 0; i < items.size(); ++i) {
    // WS_GROUP on the first button alone makes the grid one radio group, so a button's position in
    // the group equals its item index. layout.places needs an entry for each item.
    const DWORD style = BS_AUTORADIOBUTTON | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0);
    t.controls.push_back({"BUTTON", items[i].control, items[i].text, style, layout.places[i][0],
                          layout.places[i][1], layout.itemWidth, layout.itemHeight, 0});
  }
  RegisterDialogTemplate(t);
}
