// The menu manager: the soft-key menu tree built in the current language, the five keys
// shown on F1-F5, the press of a soft key or a menu key, the rules that enable keys, the
// current-menu id, the soft-key bar and the language library.
//
// Threads: the tree, the bar and the key objects belong to the GUI thread. PressButton
// and RedrawSoftKeyBar called on another thread (the draw, sampling, remote and USB
// threads) are posted to the GUI thread; SetLanguage called on another thread runs on the
// GUI thread and waits for it. A press posted from another thread names its key by the
// key's place in the tree, taken as it is posted, so it reaches the key that stands there
// when it is handled, however many language switches came between. LoadStringFormat may be called on any thread: it reads
// the library under a shared lock, and the switch frees the library only under the
// exclusive one.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <shared_mutex>
#include <string>

#include "display/ScopeStatusBar.h"
#include "lang/LanguageText.h"
#include "lang/ReferenceTable.h"
#include "menu/MenuPage.h"
#include "platform/DynamicLibrary.h"
#include "platform/Gdi.h"

class CScopeButton;
struct MenuKeyRow;

// The number of key objects of the tree: every key of every page once, the menu keys of
// the pages that no key opens, and the three meter range keys.
constexpr size_t kMenuKeyCount = 384;

// The enabled word of a key of the tree, by its place: writes reach the key that stands
// there now (nothing while the tree is not built).
class KeyEnableRef {
 public:
  KeyEnableRef(MenuPage page, int position) : m_page(page), m_position(position) {}
  KeyEnableRef& operator=(int32_t enable);

 private:
  MenuPage m_page;
  int m_position;
};

class CMenuManager {
 public:
  CMenuManager();
  ~CMenuManager() = default;
  CMenuManager(const CMenuManager&) = delete;
  CMenuManager& operator=(const CMenuManager&) = delete;

  // Presses a soft key or opens a menu page (a submenu key opens its page); null does
  // nothing. The integer is not used.
  void PressButton(CScopeButton* button, int flag);
  // The rule applied before a press: the TriggerSettings keys F1-F4 only outside roll
  // mode and the X-Y display.
  void EnableMenuKeys(CScopeButton* button);
  // Writes the current-menu id (and the previous id) for a pressed key.
  void SetMenuCurrent(CScopeButton* button);
  // Updates the five shown keys and repaints the bar in the current view (from another
  // thread: with the next display frame, and only when what the bar shows changed).
  void RedrawSoftKeyBar();
  // Paints the bar: five keys of 128 pixels, a blank key for an empty slot.
  void DrawSoftKeys(platform::CDC* dc);
  // Loads the library of the language setting and builds the tree anew in it.
  void SetLanguage();

  // Puts the range key of a meter range kind (0 none, 1 volt, 2 ohm, 3 capacitance) on
  // F4 of the meter page and on the visible slot F4; nothing while meter logging runs.
  // The caller redraws the soft-key bar.
  void SetMeterKeyF4(int kind);

  // The menu key that opens a page of the tree (null before the tree is built).
  CScopeButton* GetPage(MenuPage page) const { return m_pPage[static_cast<size_t>(page)]; }

  // Puts the text of a language string id, formatted with args, into out and returns it.
  // The text comes from the loaded language library through its handle; an id that the
  // library lacks gives an empty text. Before the first switch (start-up), and when the
  // library of the language could not be loaded, the texts come from the German table
  // compiled into the program. A library text is only used as a format when its placeholders are those of
  // the id (lang::LoadStringFormat).
  template <typename... Args>
  std::string& LoadStringFormat(std::string& out, int id, const Args&... args) {
    std::shared_lock lock(m_csLanguage);
    const auto uid = static_cast<UINT>(id);
    if (m_hLanguageDll) {
      out = lang::LoadStringFormat(m_hLanguageDll, uid, args...);
    } else {
      const lang::FormatArg list[] = {lang::FormatArg(args)..., lang::FormatArg(0)};
      const std::string_view text = lang::ReferenceText(uid);
      out = lang::FormatChecked(text, std::span(list, sizeof...(Args))).value_or(std::string(text));
    }
    return out;
  }

  // The keys now on F1-F5; a null entry is a blank key.
  CScopeButton* m_pScopeButton[5] = {};
  // A key code the meter and logger views keep before they open an exit confirmation.
  std::atomic<int32_t> m_nPendingKey{0};
  // Handle of the loaded language library; null until a library is loaded.
  platform::HMODULE m_hLanguageDll = nullptr;
  // Texts 2185 and 1531 of the language, read by the location keys.
  std::string m_strPosition;
  std::string m_strUsbDevice;
  // The soft-key bar: (0, 430)-(640, 480).
  platform::CRect m_rcSoftKeyBar;

  // Every key object of the tree, owned here; replaced only by the language switch.
  CScopeButton* m_pKeySlot[kMenuKeyCount] = {};
  // The menu key of each page.
  std::atomic<CScopeButton*> m_pPage[kMenuPageCount] = {};

  // Keys that other parts of the program reach directly, set by each build.
  CScopeButton* m_pRootMenu = nullptr;            // the Channel page
  CScopeButton* m_pMeasureKey = nullptr;          // the Measure page
  CScopeButton* m_pMeasureSettingKey = nullptr;   // Measure F4
  CScopeButton* m_pMeterPage = nullptr;           // the Meter page
  CScopeButton* m_pMeterVoltRange = nullptr;      // the range keys for Meter F4
  CScopeButton* m_pMeterOhmRange = nullptr;
  CScopeButton* m_pMeterCapRange = nullptr;
  CScopeButton* m_pSelfCalEndKey = nullptr;       // the Service page, opened when the check ends
  // The enabled words of the self-calibration restore and OK keys (SelfCal F1, F4).
  KeyEnableRef m_nSelfCalKeyEnable[2] = {{MenuPage::SelfCal, 0}, {MenuPage::SelfCal, 3}};

  // Calls of PressButton and RedrawSoftKeyBar so far, from any thread.
  std::atomic<int32_t> m_nButtonPresses{0};
  std::atomic<int32_t> m_nSoftKeyRedraws{0};

  // The number of language switches so far.
  std::atomic<int32_t> m_nLanguageLoads{0};

 private:
  void Press(CScopeButton* key);
  void ApplyEnableRules(CScopeButton* key);
  void BuildTree();
  CScopeButton* NewKey(const MenuKeyRow& row);
  void LinkKeys();
  void RepointToNewKeys();
  // The key of the current tree that stands for key: itself, or the key that replaced it
  // at the last switch.
  CScopeButton* LiveKey(CScopeButton* key) const;
  // The place of a key of the current tree, or of one the last switch replaced; -1 for a
  // key outside the tree. Any thread.
  int SlotOf(const CScopeButton* key) const;
  bool IsPage(const CScopeButton* key, MenuPage page) const { return key && key == GetPage(page); }
  CScopeButton* Child(MenuPage page, int position) const;
  void SetEnable(MenuPage page, std::initializer_list<int> positions, int32_t enable) const;
  std::string Text(int id) {
    std::string text;
    return LoadStringFormat(text, id);
  }

  // What one slot of the bar shows.
  struct SoftKeyFace {
    const CScopeButton* key = nullptr;
    int32_t enable = 0;
    std::string caption, value;
    bool active = false;
    int bracket = 0;
    uint16_t icon = 0;
    COLORREF scheme = 0;
    bool operator==(const SoftKeyFace&) const = default;
  };
  using SoftKeyFaces = std::array<SoftKeyFace, 5>;
  SoftKeyFaces Faces() const;
  CShownContent<SoftKeyFaces> m_shownKeys;  // GUI thread

  std::shared_mutex m_csLanguage;  // the library handle against its release
  // The key objects the last switch replaced (addresses only, never used as keys).
  CScopeButton* m_pRetiredKey[kMenuKeyCount] = {};
  // Guards m_pKeySlot and m_pRetiredKey against a switch while another thread looks a
  // key up in them (the GUI thread, their only writer, reads them without it).
  mutable std::shared_mutex m_csKeySlots;
};

// The one menu manager, built on first use.
CMenuManager& GetMenuManager();

// Short names of the measurement results 1-30 in the current language (0, 31, 32 empty);
// kept with the measurement readouts.
extern std::string g_strMeasureShortName[33];
// Stores a short measurement name; the language switch passes indexes 1-30 only.
void SetMeasureShortName(const std::string& text, int index);
