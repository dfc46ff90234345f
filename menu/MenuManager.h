// The menu manager: the menu tree, the five visible soft keys and the language library.
#pragma once
#include <string>

#include "lang/LanguageText.h"
#include "lang/ReferenceTable.h"

// placeholder: only the string loader that the measurement engine calls; the manager
// itself, with its language library handle, comes with the menu system.
class CMenuManager {
 public:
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

  platform::HMODULE m_hLanguageDll = nullptr;
};

// The one menu manager, built on first use.
CMenuManager& GetMenuManager();
