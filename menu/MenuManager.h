// The menu manager: the menu tree, the five visible soft keys and the language library.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "lang/LanguageText.h"
#include "lang/ReferenceTable.h"
#include "menu/MenuPage.h"
#include "platform/DynamicLibrary.h"

class CScopeButton;

// placeholder: only the members that the settings archive, the measurement engine and
// the boot splash call; the manager itself, with its menu tree, comes with the menu
// system.
class CMenuManager {
 public:
  // placeholder: the measure page opener key; null until the menu tree exists.
  CScopeButton* m_pMeasureKey = nullptr;
  // placeholder: the five keys shown on F1-F5.
  CScopeButton* m_pScopeButton[5] = {};
  // placeholder: the measure page's F4 key, enabled by the measurement dialog.
  CScopeButton* m_pMeasureSettingKey = nullptr;
  // placeholder: the meter page key and the meter range keys that F4 of the meter
  // page carries.
  CScopeButton* m_pMeterPage = nullptr;
  CScopeButton* m_pMeterVoltRange = nullptr;
  CScopeButton* m_pMeterOhmRange = nullptr;
  CScopeButton* m_pMeterCapRange = nullptr;

  // Puts the range key of a meter range kind (0 none, 1 volt, 2 ohm, 3 capacitance) on
  // F4 of the meter page and on the visible slot F4; nothing while meter logging runs.
  // The caller redraws the soft-key bar.
  void SetMeterKeyF4(int kind);

  // placeholder: presses a soft key or opens a menu; here it only counts the presses.
  void PressButton(CScopeButton* button, int flag) { ++m_nButtonPresses; }
  // The menu key that opens a page of the tree (null before the tree is built).
  // placeholder: the slots stay empty until the tree exists.
  CScopeButton* GetPage(MenuPage page) const { return m_pPage[static_cast<size_t>(page)]; }
  CScopeButton* m_pPage[kMenuPageCount] = {};
  // placeholder: the root menu object of the menu tree (none until the tree exists).
  CScopeButton* m_pRootMenu = nullptr;
  std::atomic<int32_t> m_nButtonPresses{0};
  // placeholder: the key pressed when the self-calibration ends, and the enable words of
  // the two keys kept beside it (none until the tree exists).
  CScopeButton* m_pSelfCalEndKey = nullptr;
  std::atomic<int32_t> m_nSelfCalKeyEnable[2]{};

  // placeholder: redraws the soft-key bar. Only counts the requests.
  void RedrawSoftKeyBar() { ++m_nSoftKeyRedraws; }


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

  // placeholder: loads the language library of m_nLanguage and rebuilds the soft keys;
  // only counts the requests.
  void SetLanguage() { ++m_nLanguageLoads; }
  std::atomic<int32_t> m_nLanguageLoads{0};
};

// The one menu manager, built on first use.
CMenuManager& GetMenuManager();
