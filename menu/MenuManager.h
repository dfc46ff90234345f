// The menu manager: the menu tree, the five visible soft keys and the language library.
#pragma once
#include <string>

// placeholder: only the string loader that the measurement engine calls; the manager
// itself comes with the menu system.
class CMenuManager {
 public:
  // placeholder: puts the text of language string id into out and returns it. Until the
  // language library is loaded here, the texts come from a small built-in German table;
  // an id that the table does not hold gives an empty text. Further arguments are the
  // format arguments of the string and are not used by the built-in texts.
  std::string& LoadStringFormat(std::string& out, int id, ...);
};

// The one menu manager, built on first use.
CMenuManager& GetMenuManager();
