// The language switch: the library of the language setting and the menu tree built anew
// with its texts.
#include <algorithm>
#include <iterator>

#include "lang/LanguageText.h"
#include "menu/ButtonAction.h"
#include "menu/MenuManager.h"
#include "menu/MenuTree.h"
#include "menu/PopupManager.h"
#include "menu/ScopeButton.h"
#include "platform/Debug.h"
#include "platform/Window.h"
#include "settings/SettingArchive.h"

// An index outside 0-32 is dropped without a message.
void SetMeasureShortName(const std::string& text, int index) {
  if (index >= 0 && index < static_cast<int>(std::size(g_strMeasureShortName))) g_strMeasureShortName[index] = text;
}

namespace {

size_t PageIndex(MenuPage page) { return static_cast<size_t>(page); }

// Gives an interleaved calibration key its channel.
template <class... Keys>
void SetCalibrationChannel(CScopeButton* key, int channel) {
  (
      [&] {
        // The fold tries each listed type; a cast to a type the key does not have gives null, so
        // other keys stay untouched.
        if (auto* typed = dynamic_cast<Keys*>(key)) typed->m_nChannel = channel;
      }(),
      ...);
}

}  // namespace

void CMenuManager::SetLanguage() {
  if (!platform::WindowSystem::IsGuiThread()) {
    platform::WindowSystem::RunOnGuiThread([this] { SetLanguage(); });
    return;
  }
  {
    // The block must end before the first Text call: LoadStringFormat locks the same mutex shared,
    // which a thread holding it exclusively must not do.
    std::unique_lock lock(m_csLanguage);
    const auto language = static_cast<UINT>(GetSettingArchive().m_nLanguage);
    m_hLanguageDll = lang::SwitchLanguageLibrary(m_hLanguageDll, language);
    // A library that is missing or refused leaves the texts compiled into the program:
    // keys and names keep their texts instead of going blank.
    if (!m_hLanguageDll)
      platform::DebugPrintf("Language library %s not loaded: the built-in texts are shown\r\n",
                            lang::LanguageLibraryPath(language) ? lang::LanguageLibraryPath(language) : "(none)");
    ++m_nLanguageLoads;
  }
  m_strPosition = Text(2185);
  m_strUsbDevice = Text(1531);
  BuildTree();
  platform::DebugPrintf(">>>>>MenuManager Set Language: \r\n");
  const auto ids = MeasureShortNameIds();
  // The list starts at index 0 and the names at 1, so ids[0] fills name 1.
  for (size_t i = 0; i < ids.size(); ++i) SetMeasureShortName(Text(ids[i]), static_cast<int>(i + 1));
  // BuildTree has replaced the Measure F2 object, so the popup is handed the new one.
  GetPopupManager().m_pMeasurement->SetLinkedButton(Child(MenuPage::Measure, 1));
}

// Creates one key from its row. A literal caption wins over a string id, and id 0 gives an empty
// caption. The options are added before the default is selected by id, since the selection needs
// them in place.
CScopeButton* CMenuManager::NewKey(const MenuKeyRow& row) {
  CScopeButton* key = row.create(m_pScopeButton);
  key->SetCaption(row.literal ? std::string(row.literal) : row.caption ? Text(row.caption) : std::string());
  for (uint16_t id : row.options) key->AddOption(id, Text(id));
  if (row.defaultOption) key->SelectById(row.defaultOption);
  // A key with units does not run its Action when pressed; Press only makes it the active key.
  if (row.levelUnits) key->m_vecUnit = {"mV", "V"};
  if (row.channel >= 0)
    SetCalibrationChannel<CDebugCalInterZero, CDebugCalInterZero10k, CDebugCalInterGain, CDebugDP2_2CalInterDCGain>(
        key, row.channel);
  return key;
}

// Builds the new tree in local arrays and publishes it when complete, while the old keys still
// exist. Rows are handled in order and a page is dereferenced unchecked, so a page's key must come
// before its children, and a shared key before the rows that reuse it.
void CMenuManager::BuildTree() {
  CScopeButton* const oldMeterF4 = m_pMeterPage ? m_pMeterPage->m_pChild[3] : nullptr;
  CScopeButton* fresh[kMenuKeyCount] = {};
  CScopeButton* pages[kMenuPageCount] = {};
  std::vector<CScopeButton*> offPage;
  size_t slot = 0;
  for (const MenuKeyRow& row : MenuTreeRows()) {
    // A row without a create function reuses another page's key and takes no slot, so each object
    // stands once in the table and is deleted once.
    CScopeButton* key = row.create ? (fresh[slot++] = NewKey(row)) : pages[PageIndex(row.sharedWith)]->m_pChild[row.position];
    if (row.position == kPageKey)
      pages[PageIndex(row.page)] = key;
    else if (row.position == kOffPage)
      offPage.push_back(key);
    else
      pages[PageIndex(row.page)]->m_pChild[row.position] = key;
    if (row.opens != MenuPage::Count) pages[PageIndex(row.opens)] = key;
    if (row.back != MenuPage::Count) key->m_pBackButton = pages[PageIndex(row.back)];
  }

  {
    // One exclusive lock covers both copies, so a lookup on another thread cannot see the new keys
    // without the retired ones.
    std::unique_lock lock(m_csKeySlots);
    std::copy(std::begin(m_pKeySlot), std::end(m_pKeySlot), m_pRetiredKey);
    std::copy(std::begin(fresh), std::end(fresh), m_pKeySlot);
  }
  for (size_t i = 0; i < kMenuPageCount; ++i) m_pPage[i] = pages[i];
  m_pRootMenu = GetPage(MenuPage::Channel);
  m_pMeasureKey = GetPage(MenuPage::Measure);
  m_pMeasureSettingKey = Child(MenuPage::Measure, 3);
  m_pMeterPage = GetPage(MenuPage::Meter);
  // The first three off-page rows must be the volt, ohm and capacitance range keys in this order;
  // at() throws if one is lacking.
  m_pMeterVoltRange = offPage.at(0);
  m_pMeterOhmRange = offPage.at(1);
  m_pMeterCapRange = offPage.at(2);
  m_pSelfCalEndKey = GetPage(MenuPage::Service);
  // Keeps the range key chosen before the switch. On the first build the old key is null, LiveKey
  // returns null and F4 is blank.
  m_pMeterPage->m_pChild[3] = LiveKey(oldMeterF4);
  LinkKeys();
  RepointToNewKeys();
  // Deletion comes last, once the shown keys and the active key point to new objects. The
  // addresses stay in the table for SlotOf.
  for (CScopeButton* old : m_pRetiredKey) delete old;
}

void CMenuManager::LinkKeys() {
  // Each link is set only if the key has the expected type; a null key also fails the cast.
  CScopeButton* const select = Child(MenuPage::Measure, 1);
  if (auto* source = dynamic_cast<CMeasureSource*>(Child(MenuPage::Measure, 0))) source->m_pSelectButton = select;
  if (auto* measure = dynamic_cast<CMeasureSelect*>(select)) measure->m_pPartner = Child(MenuPage::Measure, 2);
  if (auto* add = dynamic_cast<CMeasureAdd*>(Child(MenuPage::Measure, 2))) add->m_pSelectButton = select;
  if (auto* mode = dynamic_cast<CCursorMode*>(Child(MenuPage::Cursor, 1))) {
    for (int i = 0; i < 3; ++i) mode->m_pCursorKey[i] = Child(MenuPage::Cursor, 2 + i);
  }
}

void CMenuManager::RepointToNewKeys() {
  // Null entries and keys outside the tree come back from LiveKey unchanged.
  for (CScopeButton*& key : m_pScopeButton) key = LiveKey(key);
  g_pActiveButton = LiveKey(g_pActiveButton);
}
