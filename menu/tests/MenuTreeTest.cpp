// The menu tree built by the language switch: pages, captions, options, shared keys and
// links, and what a second switch and a missing library leave.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "measure/MeasureReadout.h"
#include "menu/ButtonAction.h"
#include "menu/PopupManager.h"
#include "menu/tests/MenuTestSupport.h"
#include "platform/Debug.h"

using namespace menu_test;
using P = MenuPage;

namespace {

class MenuTreeTest : public MenuTest {
 protected:
  // The objects the tree reaches from its pages, each once.
  std::set<CScopeButton*> Reachable() const {
    // A set, because shared keys hang on several pages and must count once.
    std::set<CScopeButton*> keys;
    for (size_t i = 0; i < kMenuPageCount; ++i) {
      CScopeButton* page = menu.GetPage(static_cast<MenuPage>(i));
      keys.insert(page);
      for (CScopeButton* child : page->m_pChild)
        if (child) keys.insert(child);
    }
    // The F4 position of the meter page holds one range key at a time, so walking the pages alone
    // would miss the others.
    keys.insert({menu.m_pMeterVoltRange, menu.m_pMeterOhmRange, menu.m_pMeterCapRange});
    return keys;
  }
  // Putting the slots in a set makes a doubled object visible: the size then falls below
  // kMenuKeyCount.
  std::set<CScopeButton*> Slots() const { return {std::begin(menu.m_pKeySlot), std::end(menu.m_pKeySlot)}; }
  static std::vector<std::string> OptionTexts(const CScopeButton* key) {
    std::vector<std::string> texts;
    // An option is a pair of id and text; the texts keep the order of the list.
    for (const auto& option : key->m_vecOption) texts.push_back(option.second);
    return texts;
  }
};

TEST_F(MenuTreeTest, EveryPageAndKeyIsOneObjectInOneSlot) {
  const std::set<CScopeButton*> slots = Slots();
  EXPECT_EQ(slots.size(), kMenuKeyCount);
  EXPECT_FALSE(slots.contains(nullptr));
  // Equality works in both directions: no slot holds a key that cannot be reached, and no page
  // points to a key outside the slots.
  EXPECT_EQ(Reachable(), slots);
  for (const CScopeButton* key : slots) EXPECT_EQ(key->m_bEnable, 1);
}

TEST_F(MenuTreeTest, CaptionsComeFromTheLibraryAndTheHiddenMenusKeepTheirLiterals) {
  struct Case {
    MenuPage page;
    int position;  // -1: the page's menu key
    const char* caption;
  } cases[] = {
      {P::Channel, -1, ""},
      {P::Channel, 0, "Kanal 1"},
      {P::Ch1, 3, "Sonden\neinstellung"},
      {P::SystemSettings, 1, "Sprache"},
      {P::SystemSettings, 2, "Datum && Uhrzeit\neinstellen"},
      {P::TriggerSettings, 2, "  Holdoff-Wert"},
      {P::Measure, 3, ""},
      {P::SelfCalCancel, 4, "Zurück"},
      {P::FactoryCalibration, -1, "Debug"},
      {P::FrontEndTuning, -1, "AD5262 & AD8370"},
      {P::RequestPage, -1, "Service\nRequest"},
      {P::ZeroCalCh2, 2, "Interleaving\nZero Cal Ch2"},
      {P::CalibrationMore, 2, "Show ADC \r\n Setting Values"},
  };
  // Captions are compared raw, with their line breaks, leading spaces and the doubled ampersand
  // that stands for a single one in Win32 text.
  for (const Case& c : cases) {
    const CScopeButton* key = c.position < 0 ? Page(c.page) : Key(c.page, c.position);
    EXPECT_EQ(key->m_strCaption, c.caption) << static_cast<int>(c.page) << " F" << c.position + 1;
  }
  EXPECT_EQ(menu.m_pMeterVoltRange->m_strCaption, "Bereich");
  EXPECT_EQ(menu.m_strPosition, "Position");
  EXPECT_EQ(menu.m_strUsbDevice, "USB-Gerät");
}

TEST_F(MenuTreeTest, OptionListsStandAtTheirDefaults) {
  const std::vector<std::string> measures = OptionTexts(Key(P::Measure, 1));
  ASSERT_EQ(measures.size(), 30u);
  EXPECT_EQ(std::vector<std::string>(measures.begin(), measures.begin() + 8),
            (std::vector<std::string>{"Verzögerung", "Arbeitszyklus-", "Arbeitszyklus+", "Abfallzeit", "Frequenz",
                                      "Zeitraum", "Phasenverschie", "Anstiegszeit"}));
  EXPECT_EQ(measures.back(), "Leistungsfaktor");
  // The second list must match the first in order as well as content, as whole vectors are
  // compared.
  EXPECT_EQ(OptionTexts(Key(P::Measure, 2)), measures);

  struct Case {
    MenuPage page;
    int position;
    uint32_t selected;
    size_t options;
  } cases[] = {
      {P::Ch1, 2, 1007, 2},          {P::Ch2, 2, 1290, 2},          {P::TriggerSettings, 1, 1156, 3},
      {P::TriggerEdge, 2, 1112, 4},  {P::GlitchMore, 3, 1132, 4},   {P::Meter, 0, 1171, 10},
      {P::DmmLogging, 0, 1171, 10},  {P::DisplaySettings, 0, 1411, 8}, {P::Acquire, 3, 1309, 13},
      {P::SystemSettings, 1, 1206, 10}, {P::Cursor, 0, 1068, 6},
  };
  // The selection is compared by option id, not by index. The language key stands at 1206 although
  // the fixture sets the language to 1210, so building the tree does not move this option to the
  // current setting.
  for (const Case& c : cases) {
    EXPECT_EQ(Key(c.page, c.position)->GetSelectedId(), c.selected) << static_cast<int>(c.page);
    EXPECT_EQ(Key(c.page, c.position)->m_vecOption.size(), c.options) << static_cast<int>(c.page);
  }
  EXPECT_EQ(Key(P::SystemSettings, 1)->m_vecOption[6].second, "简体中文");
  EXPECT_EQ(Key(P::TriggerEdge, 4)->m_vecUnit, (std::vector<std::string>{"mV", "V"}));
  EXPECT_TRUE(Key(P::TriggerGlitch, 3)->m_vecUnit.empty());
}

TEST_F(MenuTreeTest, SharedKeysAreOneObject) {
  // Together with TriggerEdge, six pages show the same object on F1, so a type chosen on one of
  // them is the type shown on all.
  for (MenuPage page : {P::TriggerGlitch, P::TriggerTV, P::TriggerNthEdge, P::TriggerCAN, P::TriggerLIN})
    EXPECT_EQ(Key(page, 0), Key(P::TriggerEdge, 0));
  EXPECT_NE(dynamic_cast<CTriggerType*>(Key(P::TriggerEdge, 0)), nullptr);
  struct Case {
    MenuPage a, b;
    int position;
  } cases[] = {
      {P::ScopeLogging, P::DmmLogging, 1},        {P::ScopeLogging, P::DmmLogging, 2},
      {P::ZeroCalCh1, P::ZeroCalCh2, 4},          {P::Ch1InterTrigCal, P::Ch1NonInterTrigCal, 3},
      {P::Ch1InterTrigCal, P::Ch1NonInterTrigCal, 4}, {P::Ch2InterTrigCal, P::Ch2NonInterTrigCal, 3},
      {P::Ch2InterTrigCal, P::Ch2NonInterTrigCal, 4},
  };
  // Pointers are compared, not captions: two equal keys built separately would fail here.
  for (const Case& c : cases) EXPECT_EQ(Key(c.a, c.position), Key(c.b, c.position)) << static_cast<int>(c.a);
  // Keys of the same class on other pages stay objects of their own.
  EXPECT_NE(Key(P::MeterLoggerImage, 0), Key(P::ScopeLogging, 1));
  EXPECT_NE(Key(P::OffsetCal, 3), Key(P::ZeroCalCh1, 4));
}

TEST_F(MenuTreeTest, PagesBackTargetsAndLinks) {
  EXPECT_EQ(Key(P::Channel, 0), Page(P::Ch1));
  EXPECT_EQ(Key(P::SelfCal, 4), Page(P::SelfCalCancel));
  EXPECT_NE(dynamic_cast<CSelfCalCancel*>(Page(P::SelfCalCancel)), nullptr);
  // F4 and F5 of this page lead back to different pages, so each key carries its own target.
  EXPECT_EQ(Key(P::SelfCalCancel, 3)->m_pBackButton, Page(P::Service));
  EXPECT_EQ(Key(P::SelfCalCancel, 4)->m_pBackButton, Page(P::SelfCal));
  EXPECT_EQ(Key(P::Ch1Probe, 4)->m_pBackButton, Page(P::Ch1));
  EXPECT_EQ(Key(P::Ch2NonInterTrigCal, 4)->m_pBackButton, Page(P::Ch2TrigCal));
  EXPECT_EQ(Key(P::ConfirmStartMeterLogging, 4)->m_pBackButton, Page(P::DmmLogging));
  EXPECT_EQ(Key(P::ZeroCal, 0)->m_pBackButton, nullptr);

  // The key on F2 is the hub of the measure page: the source key, the add key and the measurement
  // popup all point to it, and it points to the add key as its partner. A rebuild has to renew all
  // these links together.
  CScopeButton* select = Key(P::Measure, 1);
  // Casting to a reference makes a key of the wrong class throw std::bad_cast and fail the test,
  // where a pointer cast would give null to dereference.
  EXPECT_EQ(dynamic_cast<CMeasureSource&>(*Key(P::Measure, 0)).m_pSelectButton, select);
  EXPECT_EQ(dynamic_cast<CMeasureSelect&>(*select).m_pPartner, Key(P::Measure, 2));
  EXPECT_EQ(dynamic_cast<CMeasureAdd&>(*Key(P::Measure, 2)).m_pSelectButton, select);
  EXPECT_EQ(GetPopupManager().m_pMeasurement->GetLinkedButton(), select);
  auto& mode = dynamic_cast<CCursorMode&>(*Key(P::Cursor, 1));
  // Cursor key i sits at position 2 + i, so the mode key on F2 controls F3 to F5.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mode.m_pCursorKey[i], Key(P::Cursor, 2 + i));

  // Channels count from 0: keys for channel 1 hold 0 and keys for channel 2 hold 1.
  EXPECT_EQ(dynamic_cast<CDebugCalInterZero&>(*Key(P::ZeroCalCh1, 2)).m_nChannel, 0);
  EXPECT_EQ(dynamic_cast<CDebugCalInterZero10k&>(*Key(P::ZeroCalCh2, 3)).m_nChannel, 1);
  EXPECT_EQ(dynamic_cast<CDebugCalInterGain&>(*Key(P::InterAcGainCal, 1)).m_nChannel, 1);
  EXPECT_EQ(dynamic_cast<CDebugDP2_2CalInterDCGain&>(*Key(P::InterDcGainCal, 0)).m_nChannel, 0);

  // These manager pointers are shortcuts into the tree; each must name the same object that the
  // page lookup gives.
  EXPECT_EQ(menu.m_pRootMenu, Page(P::Channel));
  EXPECT_EQ(menu.m_pMeasureKey, Page(P::Measure));
  EXPECT_EQ(menu.m_pMeasureSettingKey, Key(P::Measure, 3));
  EXPECT_EQ(menu.m_pSelfCalEndKey, Page(P::Service));
  EXPECT_EQ(menu.m_pMeterPage, Page(P::Meter));
  EXPECT_NE(dynamic_cast<CMeterCapRange*>(menu.m_pMeterCapRange), nullptr);
}

TEST_F(MenuTreeTest, ShortMeasurementNamesAreTheLanguagesTexts) {
  // The index is the place in the measure option list plus one: 1 belongs to the first option, 7
  // to the seventh and 30 to the last of the 30. Entries 0 and 31 lie outside the list and stay
  // empty.
  EXPECT_EQ(g_strMeasureShortName[1], "Δ");
  EXPECT_EQ(g_strMeasureShortName[7], "P");
  EXPECT_EQ(g_strMeasureShortName[30], "Leist.-faktor");
  EXPECT_TRUE(g_strMeasureShortName[0].empty());
  EXPECT_TRUE(g_strMeasureShortName[31].empty());
}

TEST_F(MenuTreeTest, SwitchingTwiceLeavesOneObjectPerSlotAndRepointsTheBar) {
  Open(P::SystemSettings);
  menu.PressButton(Key(P::SystemSettings, 0), 0);  // the USB key becomes the active key
  const std::set<CScopeButton*> first = Slots();
  platform::DebugCapture log;
  // The checks run after each switch, so the second round starts from a tree that has itself
  // replaced another.
  for (int i = 0; i < 2; ++i) {
    menu.SetLanguage();
    // The bar and the active key already name the new keys: nothing freed is reachable.
    for (int f = 0; f < 5; ++f) EXPECT_EQ(menu.m_pScopeButton[f], Key(P::SystemSettings, f));
    // The active key is found again by its place in the tree, since the object it named before the
    // switch has been replaced.
    EXPECT_EQ(g_pActiveButton, Key(P::SystemSettings, 0));
  }
  const std::set<CScopeButton*> slots = Slots();
  EXPECT_EQ(slots.size(), kMenuKeyCount);
  EXPECT_EQ(Reachable(), slots);
  EXPECT_TRUE(log.Contains(">>>>>MenuManager Set Language: \r\n"));
  // Redrawing and pressing the replaced page's keys reach live objects only.
  menu.RedrawSoftKeyBar();
  menu.PressButton(menu.m_pScopeButton[1], 0);
  EXPECT_EQ(Settings().m_nMenuCurrent, 24);
}

TEST_F(MenuTreeTest, TheMeterRangeKeyOnF4FollowsTheSwitch) {
  // Puts the ohm range key on F4 of the meter page. SetLanguage replaces that key too, so the
  // choice has to survive as a choice and not as a pointer.
  menu.SetMeterKeyF4(2);
  menu.SetLanguage();
  EXPECT_EQ(Key(P::Meter, 3), menu.m_pMeterOhmRange);
  EXPECT_EQ(menu.m_pScopeButton[3], menu.m_pMeterOhmRange);
}

// A library that is missing or refused by the library check: the texts compiled into
// the program (the German table, which the German library here holds as well) stand in,
// and no key goes blank.
TEST_F(MenuTreeTest, AMissingOrRefusedLibraryFallsBackToTheBuiltInTexts) {
  // Copied into strings of their own, because the switches below replace the keys that hold these
  // texts.
  const std::string caption = Key(P::SystemSettings, 1)->m_strCaption;
  const std::string option = Key(P::SystemSettings, 1)->m_vecOption.at(0).second;
  const std::string shortName = g_strMeasureShortName[7];
  std::string formatted;
  menu.LoadStringFormat(formatted, 3301, 1, 2, 3);
  // Without this, a fallback that gives blank texts would compare equal to blank originals and
  // pass.
  ASSERT_FALSE(caption.empty() || option.empty() || shortName.empty() || formatted.empty());
  const std::function<void()> breakings[] = {
      [this] { std::filesystem::remove(root.Host("NAND Flash/Font/German.dll")); },
      [this] { std::ofstream(root.Host("NAND Flash/Font/German.dll"), std::ios::binary) << "\x7f" "ELF not a library"; },
  };
  // The order matters little: the first step removes the file, and the second writes a new one
  // that begins like an ELF file but holds no library.
  for (const auto& breakLibrary : breakings) {
    breakLibrary();
    platform::DebugCapture log;
    menu.SetLanguage();
    EXPECT_EQ(menu.m_hLanguageDll, nullptr);
    EXPECT_TRUE(log.Contains("not loaded: the built-in texts are shown")) << log.Text();
    EXPECT_EQ(Key(P::SystemSettings, 1)->m_strCaption, caption);
    EXPECT_EQ(Key(P::SystemSettings, 1)->m_vecOption.size(), 10u);
    EXPECT_EQ(Key(P::SystemSettings, 1)->m_vecOption[0].second, option);
    EXPECT_EQ(g_strMeasureShortName[7], shortName);
    EXPECT_FALSE(menu.m_strPosition.empty());
    // The preset "x" exposes a call that leaves the string as it was.
    std::string text = "x";
    EXPECT_EQ(menu.LoadStringFormat(text, 3301, 1, 2, 3), formatted);
  }
  // These captions are literals in the program and must read the same with or without a library.
  EXPECT_EQ(Page(P::FactoryCalibration)->m_strCaption, "Debug");
  EXPECT_EQ(Key(P::HorizontalPosition, 0)->m_strCaption, "Horiz Pos\n Non Inter");

  // Pages must still open and ids still follow the presses while the built-in texts are in use.
  Open(P::Channel);
  menu.PressButton(menu.m_pScopeButton[0], 0);
  EXPECT_EQ(menu.m_pScopeButton[0], Key(P::Ch1, 0));
  EXPECT_EQ(Settings().m_nMenuCurrent, 1);
  // Another language id loads nothing either.
  Settings().m_nLanguage = 1300;
  // The valid German file is put back first, so the null handle comes from the id 1300 and not
  // from the broken file.
  InstallGerman();
  menu.SetLanguage();
  EXPECT_EQ(menu.m_hLanguageDll, nullptr);
}

TEST_F(MenuTreeTest, ALanguageSwitchFromAnotherThreadRunsOnTheGuiThread) {
  // Used only for comparison; after the switch this object may be gone and must not be
  // dereferenced.
  CScopeButton* const before = Page(P::Channel);
  std::thread remote([this] { menu.SetLanguage(); });
  while (Page(P::Channel) == before) platform::WindowSystem::PumpPending();
  // Joined only after the pumping loop: the switch needs the GUI thread, which is this one, so
  // joining first could block both.
  remote.join();
  EXPECT_EQ(Slots().size(), kMenuKeyCount);
}

TEST_F(MenuTreeTest, APressPostedBeforeTwoSwitchesOpensThePageOfTheNewestTree) {
  // The press is queued; two switches (calls that the GUI thread runs before posted
  // presses) free the tree it named and the one after it.
  std::thread remote([this] { menu.PressButton(Page(P::Display), 0); });
  // Joining before the switches makes sure the press is already queued when the trees are
  // replaced.
  remote.join();
  menu.SetLanguage();
  menu.SetLanguage();
  platform::WindowSystem::PumpPending();
  // The expected keys are looked up now, in the newest tree. The queued press therefore has to
  // find its page again there instead of using the object it was given.
  for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(menu.m_pScopeButton[slot], Key(P::Display, slot)) << slot;
}

}  // namespace
