#include "menu/MenuManager.h"

namespace {

struct BuiltInString {
  int id;
  const char* text;
};

// placeholder: the German texts of the strings the program asks for so far.
constexpr BuiltInString kBuiltInStrings[] = {
    {1400, "Keine Flanken"},
    {1401, "Kein Signal"},
    {1402, "Undefiniert"},
};

}  // namespace

std::string& CMenuManager::LoadStringFormat(std::string& out, int id, ...) {
  out.clear();
  for (const BuiltInString& entry : kBuiltInStrings) {
    if (entry.id == id) out = entry.text;
  }
  return out;
}

CMenuManager& GetMenuManager() {
  static CMenuManager manager;
  return manager;
}
