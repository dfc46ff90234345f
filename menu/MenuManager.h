// The menu manager: the menu tree, the five soft keys and the language library.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "lang/LanguageText.h"
#include "platform/DynamicLibrary.h"

// placeholder: only the members the settings archive uses; the manager itself comes
// with the menu system.
class CMenuManager {
 public:
  // placeholder: redraws the soft-key bar. Only counts the requests.
  void RedrawSoftKeyBar() { ++m_nSoftKeyRedraws; }

  // The text of a language string id from the loaded language library, formatted with
  // the arguments; empty when the library lacks the id or none is loaded.
  template <typename... Args>
  std::string LoadStringFormat(UINT id, const Args&... args) const {
    if (!m_hLanguageDll) return {};
    return lang::LoadStringFormat(m_hLanguageDll, id, args...);
  }

  // Handle of the loaded language library.
  platform::HMODULE m_hLanguageDll{};
  // placeholder: the number of RedrawSoftKeyBar requests so far.
  std::atomic<int32_t> m_nSoftKeyRedraws{0};
};

// placeholder: the one menu manager, built on first use.
inline CMenuManager& GetMenuManager() {
  static CMenuManager manager;
  return manager;
}
