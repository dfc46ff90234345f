// The menu manager: the menu tree, the five visible soft keys and the language library.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "lang/LanguageText.h"
#include "lang/ReferenceTable.h"
#include "platform/DynamicLibrary.h"

// placeholder: the soft-key interface comes with the menu system.
class CScopeButton;

// placeholder: only the members that the settings archive, the measurement engine and
// the boot splash call; the manager itself, with its menu tree, comes with the menu
// system.
class CMenuManager {
 public:
  // placeholder: presses a soft key or opens a menu; here it only counts the presses.
  void PressButton(CScopeButton* button, int flag) { ++m_nButtonPresses; }
  // placeholder: the root menu object of the menu tree (none until the tree exists).
  CScopeButton* m_pRootMenu = nullptr;
  std::atomic<int32_t> m_nButtonPresses{0};
  // placeholder: the key pressed when the self-calibration ends, and the enable words of
  // the two keys kept beside it (none until the tree exists).
  CScopeButton* m_pSelfCalEndKey = nullptr;
  std::atomic<int32_t> m_nSelfCalKeyEnable[2]{};

  // placeholder: redraws the soft-key bar. Only counts the requests.
  void RedrawSoftKeyBar() { ++m_nSoftKeyRedraws; }

  // placeholder: puts a range key on soft key F4 of the meter menu (0 none, 1 voltage,
  // 2 resistance, 3 capacitance); here it only remembers the key.
  void SetMeterKeyF4(int key) { m_nMeterKeyF4 = key; }
  std::atomic<int32_t> m_nMeterKeyF4{0};

  // Puts the text of a language string id, formatted with args, into out and returns it.
  // placeholder: until the manager loads the language library, the texts come from the
  // German table compiled into the program.
  template <typename... Args>
  std::string& LoadStringFormat(std::string& out, int id, const Args&... args) {
    const auto uid = static_cast<UINT>(id);
    if (m_hLanguageDll) {
      out = lang::LoadStringFormat(m_hLanguageDll, uid, args...);
      return out;
    }
    const lang::FormatArg list[] = {lang::FormatArg(args)..., lang::FormatArg(0)};
    const std::string_view text = lang::ReferenceText(uid);
    out = lang::FormatChecked(text, std::span(list, sizeof...(Args))).value_or(std::string(text));
    return out;
  }

  // Handle of the loaded language library.
  platform::HMODULE m_hLanguageDll = nullptr;
  // placeholder: the number of RedrawSoftKeyBar requests so far.
  std::atomic<int32_t> m_nSoftKeyRedraws{0};
};

// The one menu manager, built on first use.
CMenuManager& GetMenuManager();
