#include "menu/MenuManager.h"

CMenuManager& GetMenuManager() {
  static CMenuManager manager;
  return manager;
}
