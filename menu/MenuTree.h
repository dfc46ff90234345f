// The menu tree as data: one row for every key of every page, in build order (a page's
// menu key before the keys of its page), read by the language switch.
#pragma once
#include <cstdint>
#include <span>

#include "menu/MenuPage.h"

class CScopeButton;

// Creates a key object; bar: the manager's five visible slots (for submenu keys).
using MenuKeyFactory = CScopeButton* (*)(CScopeButton** bar);

// Positions that are no soft key F1-F5.
constexpr int8_t kPageKey = -1;  // the menu key of a page that no key of another page opens
constexpr int8_t kOffPage = -2;  // a key of no page of its own (the meter range keys)

struct MenuKeyRow {
  MenuPage page;                             // the page the key stands on
  int8_t position;                           // F1 = 0 .. F5 = 4, kPageKey or kOffPage
  MenuPage sharedWith = MenuPage::Count;     // one object with the key at this position there
  MenuKeyFactory create = nullptr;
  uint16_t caption = 0;                      // language string id; 0 none
  const char* literal = nullptr;             // the caption of the hidden menus
  std::span<const uint16_t> options = {};    // string ids, in order
  uint16_t defaultOption = 0;                // selected after the build; 0 the first
  MenuPage opens = MenuPage::Count;          // the page this key is the menu key of
  MenuPage back = MenuPage::Count;           // the page a back key shows
  int8_t channel = -1;                       // 0/1: the channel of an interleaved calibration key
  bool levelUnits = false;                   // the edge-trigger level key: units "mV", "V"
};

// Every row of the tree.
std::span<const MenuKeyRow> MenuTreeRows();

// The string ids of the short measurement names of results 1-30.
std::span<const uint16_t, 30> MeasureShortNameIds();
