/*
 * Keeps a tree as a map from handle to item, where each item holds its parent and its ordered
 * children, and top-level handles stand in a list of their own. Navigation by visible order and
 * painting share one depth-first walk, so both see the same rows. Changes to the items, the
 * selection or the expanded state call Invalidate, and OnPaint then draws everything anew from
 * that state.
 */
#include "storage/TreeCtrl.h"

#include <algorithm>

#include "platform/Text.h"

namespace {
constexpr int kLineHeight = 18, kIndent = 16;
// ChildrenOf returns a reference, so its empty answer must outlive the call.
const std::vector<HTREEITEM> kNoItems;
}  // namespace

// m_nextHandle keeps counting here; resetting it would let an old handle name a new item.
BOOL CTreeCtrl::DeleteAllItems() {
  m_items.clear();
  m_topLevel.clear();
  m_selected = 0;
  Invalidate();
  return TRUE;
}

// TVI_ROOT is 0, so handle 0 gives the top-level list, and GetChildItem(0) returns the first
// top-level item. An unknown handle has no children.
const std::vector<HTREEITEM>& CTreeCtrl::ChildrenOf(HTREEITEM parent) const {
  if (parent == TVI_ROOT) return m_topLevel;
  const auto it = m_items.find(parent);
  return it == m_items.end() ? kNoItems : it->second.children;
}

HTREEITEM CTreeCtrl::InsertItem(std::string_view text, HTREEITEM parent, bool sorted) {
  // An unknown parent is refused before a handle is used up or an item stored.
  if (parent != TVI_ROOT && !m_items.count(parent)) return 0;
  const HTREEITEM item = m_nextHandle++;
  m_items[item] = Item{std::string(text), parent, {}, false};
  std::vector<HTREEITEM>& siblings = parent == TVI_ROOT ? m_topLevel : m_items[parent].children;
  auto at = siblings.end();
  if (sorted) {
    const std::string key = platform::ToLowerAscii(text);
    // The strict comparison puts equal texts after those already there: "b" added to "a", "B", "c"
    // lands between "B" and "c". This relies on the siblings being in order already.
    at = std::find_if(siblings.begin(), siblings.end(),
                      [&](HTREEITEM s) { return platform::ToLowerAscii(m_items.at(s).text) > key; });
  }
  siblings.insert(at, item);
  Invalidate();
  return item;
}

std::string CTreeCtrl::GetItemText(HTREEITEM item) const {
  const auto it = m_items.find(item);
  return it == m_items.end() ? std::string() : it->second.text;
}

HTREEITEM CTreeCtrl::GetRootItem() const { return m_topLevel.empty() ? 0 : m_topLevel.front(); }

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
  const auto it = m_items.find(item);
  return it == m_items.end() ? 0 : it->second.parent;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
  const std::vector<HTREEITEM>& children = ChildrenOf(item);
  return children.empty() ? 0 : children.front();
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
  if (!m_items.count(item)) return 0;
  // The parent of a top-level item is 0, which ChildrenOf reads as the top level, so one search
  // serves every depth.
  const std::vector<HTREEITEM>& siblings = ChildrenOf(GetParentItem(item));
  const auto it = std::find(siblings.begin(), siblings.end(), item);
  return it == siblings.end() || it + 1 == siblings.end() ? 0 : *(it + 1);
}

// Each item comes before its children. An expanded item below a collapsed one is not reached, but
// keeps its state for when the parent opens.
void CTreeCtrl::AppendVisible(HTREEITEM parent, std::vector<HTREEITEM>& out) const {
  for (HTREEITEM child : ChildrenOf(parent)) {
    out.push_back(child);
    if (m_items.at(child).expanded) AppendVisible(child, out);
  }
}

std::vector<HTREEITEM> CTreeCtrl::VisibleItems() const {
  std::vector<HTREEITEM> out;
  AppendVisible(TVI_ROOT, out);
  return out;
}

HTREEITEM CTreeCtrl::GetPrevVisibleItem(HTREEITEM item) const {
  const std::vector<HTREEITEM> visible = VisibleItems();
  const auto it = std::find(visible.begin(), visible.end(), item);
  return it == visible.end() || it == visible.begin() ? 0 : *(it - 1);
}

HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM item) const {
  const std::vector<HTREEITEM> visible = VisibleItems();
  const auto it = std::find(visible.begin(), visible.end(), item);
  return it == visible.end() || it + 1 == visible.end() ? 0 : *(it + 1);
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
  if (item != 0 && !m_items.count(item)) return FALSE;
  m_selected = item;
  // Only ancestors are expanded, not the item itself. The walk ends at 0, the parent of a
  // top-level item, and does nothing when the selection is cleared with 0.
  for (HTREEITEM up = GetParentItem(item); up != 0; up = GetParentItem(up)) m_items[up].expanded = true;
  Invalidate();
  return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM item, bool expand) {
  const auto it = m_items.find(item);
  if (it == m_items.end()) return FALSE;
  it->second.expanded = expand;
  Invalidate();
  return TRUE;
}

int CTreeCtrl::Depth(HTREEITEM item) const {
  int depth = 0;
  for (HTREEITEM up = GetParentItem(item); up != 0; up = GetParentItem(up)) ++depth;
  return depth;
}

void CTreeCtrl::OnPaint() {
  platform::CPaintDC dc(this);
  platform::CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, platform::RGB(255, 255, 255));
  if (m_pFont) dc.SelectObject(m_pFont);
  dc.SetBkMode(platform::TRANSPARENT);
  int y = 0;
  for (HTREEITEM item : VisibleItems()) {
    // Each level moves the left edge by 16 pixels, so an item at depth 2 starts 32 pixels in, and
    // its selection bar starts there too.
    platform::CRect line(client.left + Depth(item) * kIndent, y, client.right, y + kLineHeight);
    const bool selected = item == m_selected;
    if (selected) dc.FillSolidRect(&line, platform::RGB(0, 0, 128));
    dc.SetTextColor(selected ? platform::RGB(255, 255, 255) : platform::RGB(0, 0, 0));
    dc.DrawText(m_items.at(item).text, &line, platform::DT_LEFT | platform::DT_SINGLELINE | platform::DT_VCENTER);
    y += kLineHeight;
  }
}
