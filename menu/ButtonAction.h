// The soft-key action classes of the menu tree, one header per family of pages.
#pragma once
#include "menu/ButtonActionChannel.h"
#include "menu/ButtonActionDisplay.h"
#include "menu/ButtonActionHorizontal.h"
#include "menu/ButtonActionTrigger.h"
#include "menu/ScopeButton.h"

// placeholder: the measure page's select key (F2) with only the partner key that the
// measurement dialog also selects; its actions come with the menu actions.
class CMeasureSelect : public CScopeButton {
 public:
  CScopeButton* m_pPartner = nullptr;
};
