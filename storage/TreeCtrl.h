// A tree control: items with a text, one parent and ordered children, a selection and
// the expanded state of each item, painted as indented lines of text. It offers the
// operations of the system's tree view that the slot browser uses.
//
// Item handles are numbers that are never given out twice, so a handle kept from
// before DeleteAllItems never names a new item. Null (0) is no item.
//
// Threading: a window: GUI thread only.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Window.h"

using HTREEITEM = uintptr_t;
inline constexpr HTREEITEM TVI_ROOT = 0;

// Tree view styles of the dialog template.
inline constexpr DWORD TVS_HASBUTTONS = 0x0001, TVS_HASLINES = 0x0002, TVS_LINESATROOT = 0x0004;

class CTreeCtrl : public platform::CWnd {
 public:
  BOOL DeleteAllItems();
  // Inserts an item under parent (TVI_ROOT: the top level), at the end or, when sorted,
  // before the first sibling whose text is greater (case ignored).
  HTREEITEM InsertItem(std::string_view text, HTREEITEM parent = TVI_ROOT, bool sorted = false);
  std::string GetItemText(HTREEITEM item) const;
  HTREEITEM GetRootItem() const;
  HTREEITEM GetParentItem(HTREEITEM item) const;
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  // The items shown before and after item: top-level items and the children of
  // expanded items, in display order.
  HTREEITEM GetPrevVisibleItem(HTREEITEM item) const;
  HTREEITEM GetNextVisibleItem(HTREEITEM item) const;
  HTREEITEM GetSelectedItem() const { return m_selected; }
  // Selects the item (null: none) and expands its ancestors so that it is shown.
  BOOL SelectItem(HTREEITEM item);
  BOOL Expand(HTREEITEM item, bool expand);
  UINT GetCount() const { return static_cast<UINT>(m_items.size()); }
  void SetFont(platform::CFont* font) { m_pFont = font; }
  platform::CFont* GetFont() const { return m_pFont; }

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(platform::CDC*) override { return TRUE; }

 private:
  struct Item {
    std::string text;
    HTREEITEM parent = TVI_ROOT;
    std::vector<HTREEITEM> children;
    bool expanded = false;
  };
  const std::vector<HTREEITEM>& ChildrenOf(HTREEITEM parent) const;
  std::vector<HTREEITEM> VisibleItems() const;
  void AppendVisible(HTREEITEM parent, std::vector<HTREEITEM>& out) const;
  int Depth(HTREEITEM item) const;

  std::map<HTREEITEM, Item> m_items;
  std::vector<HTREEITEM> m_topLevel;
  HTREEITEM m_selected = 0;
  HTREEITEM m_nextHandle = 1;
  platform::CFont* m_pFont = nullptr;
};
