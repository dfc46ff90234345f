/*
 * Sends key releases to the math source, FFT source and measurement dialogs and checks which item
 * is chosen, which setting stores it and what changes on the menu page. The expected moves come
 * from Grid, which works out neighbours from the rows alone, and ExpectGridMoves compares them
 * with the dialog for every item and arrow key. Settings, popups, menu and hardware are objects
 * shared by all the tests, so the fixture restores the settings before each test and detaches the
 * test's buttons after it. A test that changes a setting which enables items must call
 * UpdateControls before it sends keys.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "hardware/Hardware.h"
#include "menu/ButtonAction.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

using namespace platform;

namespace {

constexpr UINT kKeys[] = {KEY_NAV_LEFT, KEY_NAV_UP, KEY_NAV_RIGHT, KEY_NAV_DOWN};

// A grid of rows (rows may be shorter than others), walked as the dialogs say: left and
// right wrap within a row; up and down go to the nearest row, wrapping, that has an
// item in the same column.
struct Grid {
  // An id may stand in the grid once, since Move answers for the first place where it finds it.
  std::vector<std::vector<int32_t>> rows;
  // The expected target of a key from an item, derived from the grid alone.
  int32_t Move(int32_t id, UINT key) const {
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < rows[r].size(); ++c) {
        if (rows[r][c] != id) continue;
        const size_t n = rows[r].size();
        // Adding n before subtracting keeps the unsigned column from running below zero: from
        // column 0 of four, (0 + 4 - 1) % 4 = 3.
        if (key == KEY_NAV_LEFT) return rows[r][(c + n - 1) % n];
        if (key == KEY_NAV_RIGHT) return rows[r][(c + 1) % n];
        // Up is a step of one less than the number of rows, which modulo that number is one row
        // back: with eight rows, 0 + 7 gives row 7.
        const size_t step = key == KEY_NAV_DOWN ? 1 : rows.size() - 1;
        // The loop needs no end condition, because at the latest it comes round to the item's own
        // row, which has the column. From 1051 in column 2, down passes over the row of two items
        // and lands on 2033.
        for (size_t next = (r + step) % rows.size();; next = (next + step) % rows.size())
          if (c < rows[next].size()) return rows[next][c];
      }
    }
    return 0;
  }
};

class SelectionDlgTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GetHardware(); }
  void SetUp() override {
    WindowSystem::BindGuiThread();
    const auto fresh = std::make_unique<CSettingArchive>();
    // The shared archive is overwritten in place with a newly built one, so references to it stay
    // valid.
    std::memcpy(static_cast<void*>(&GetSettingArchive()), fresh.get(), sizeof(CSettingArchive));
    popups.Close();
    // The dialogs enable their items from the settings, so this has to follow the copy, or they
    // would still reflect the test before.
    popups.m_pMathSource->UpdateControls();
    popups.m_pFFTSource->UpdateControls();
    popups.m_pMeasurement->UpdateControls(0);
  }
  void TearDown() override {
    popups.Close();
    // Tests link buttons that are their own local variables, while the dialog and the menu live
    // on, so both pointers must be dropped before the next test.
    popups.m_pMeasurement->SetLinkedButton(nullptr);
    GetMenuManager().m_pMeasureSettingKey = nullptr;
  }
  static void Key(CSelectionDlg* dialog, UINT key) {
    MSG msg{dialog->m_hWnd, WM_KEYUP, key, 0, 0};
    EXPECT_FALSE(dialog->PreTranslateMessage(&msg));  // the key goes on to the dialog
  }
  static CSettingArchive& Settings() { return GetSettingArchive(); }
  // Every key from every item of the grid lands where the grid's rules say, and the
  // target is stored in the dialog's setting.
  static void ExpectGridMoves(CSelectionDlg* dialog, const Grid& grid, const std::function<void(int32_t)>& select,
                              const std::function<int32_t()>& stored) {
    for (const auto& row : grid.rows) {
      for (int32_t from : row) {
        for (UINT key : kKeys) {
          // The start is chosen afresh for each key, so one wrong move does not spoil those after
          // it.
          select(from);
          Key(dialog, key);
          const int32_t to = grid.Move(from, key);
          // The dialog keeps an index, the setting an id, so the expected id is converted for the
          // first and compared directly with the second.
          EXPECT_EQ(dialog->m_nSelect, dialog->ConvId2Idx(to)) << from << " key " << key;
          EXPECT_EQ(dialog->m_nCurrent, dialog->m_nSelect);
          EXPECT_EQ(stored(), to) << from << " key " << key;
        }
      }
    }
  }
  CPopupManager& popups = GetPopupManager();
};

TEST_F(SelectionDlgTest, MathNeighboursFollowTheTwoColumns) {
  const Grid grid{{{1080, 1182}, {1081, 1174}, {1082, 1183}, {1083, 1175}, {1084, 1085}}};
  CMathSourceDlg* dialog = popups.m_pMathSource;
  const int redraws = GetMenuManager().m_nSoftKeyRedraws;
  ExpectGridMoves(
      dialog, grid, [&](int32_t id) { dialog->SelectSource(id); }, [] { return Settings().m_nMathFunction; });
  EXPECT_EQ(GetMenuManager().m_nSoftKeyRedraws, redraws + 10 * 4);  // one redraw a move
  // The Part's own examples.
  struct Case {
    int32_t from;
    UINT key;
    int32_t to;
  } cases[] = {{1080, KEY_NAV_RIGHT, 1182}, {1080, KEY_NAV_LEFT, 1182}, {1084, KEY_NAV_DOWN, 1080},
               {1085, KEY_NAV_DOWN, 1182}};
  // These targets are written by hand and test Grid itself; the loop above cannot show a wrong
  // layout rule that Grid and the dialog share.
  for (const Case& c : cases) EXPECT_EQ(grid.Move(c.from, c.key), c.to);
}

TEST_F(SelectionDlgTest, MathMoveToADisabledOperationDoesNothing) {
  CMathSourceDlg* dialog = popups.m_pMathSource;
  Settings().m_Channel2.m_bShow = 0;
  dialog->UpdateControls();
  EXPECT_EQ(dialog->m_nCurrent, 4);
  // The dialog's choice and the stored setting are set separately and must start equal, since a
  // key that finds its target disabled is expected to leave both alone.
  dialog->SelectSource(1182);
  Settings().m_nMathFunction = 1182;
  struct Case {
    UINT key;
    int32_t stored;  // the operation stored and chosen after the key
  } cases[] = {{KEY_NAV_LEFT, 1182}, {KEY_NAV_RIGHT, 1182}, {KEY_NAV_UP, 1182}, {KEY_NAV_DOWN, 1174},
               {KEY_NAV_UP, 1182}};
  // The keys form a sequence in which each starts where the last one ended: down moves from 1182
  // to 1174, and the final up returns from there.
  for (const Case& c : cases) {
    Key(dialog, c.key);
    EXPECT_EQ(Settings().m_nMathFunction, c.stored) << c.key;
    EXPECT_EQ(dialog->m_nSelect, dialog->ConvMathSource2Idx(c.stored)) << c.key;
  }
}

// While stopped, the math dialog goes by the channels that were on in the record, so 1080 and 1183
// are off and 1174 stays on. The FFT dialog goes by the channels shown now, so 1092 stays on.
TEST_F(SelectionDlgTest, MathEnablesByTheStoppedRecordFftByThePresentChannels) {
  Settings().m_bRunning = 0;
  Settings().m_bCh1Running = 1;
  Settings().m_bCh2Running = 0;  // channel 2 was off in the stopped record, is on now
  popups.m_pMathSource->UpdateControls();
  popups.m_pFFTSource->UpdateControls();
  EXPECT_FALSE(popups.m_pMathSource->ConvMathSource2Wnd(1080)->IsWindowEnabled());
  EXPECT_TRUE(popups.m_pMathSource->ConvMathSource2Wnd(1174)->IsWindowEnabled());
  EXPECT_FALSE(popups.m_pMathSource->ConvMathSource2Wnd(1183)->IsWindowEnabled());
  EXPECT_TRUE(popups.m_pFFTSource->ConvFFTSource2Wnd(1092)->IsWindowEnabled());
}

TEST_F(SelectionDlgTest, FftNeighboursFollowTheFourRows) {
  const Grid grid{{{1090, 1091}, {1092, 1093}, {1095, 1094}, {1096, 1097}}};
  CFFTSourceDlg* dialog = popups.m_pFFTSource;
  ExpectGridMoves(
      dialog, grid, [&](int32_t id) { dialog->SelectSource(id); }, [] { return Settings().m_nFFTSource; });
  // One channel: only that channel is a source; a move to another does nothing.
  Settings().m_Channel1.m_bShow = 0;
  dialog->UpdateControls();
  EXPECT_EQ(dialog->m_nCurrent, 1);
  dialog->SelectSource(1091);
  Settings().m_nFFTSource = 1091;
  // In the grid 1091 has 1090 to its left and right, 1097 above and 1093 below; all of these are
  // disabled here, so no key may move the choice.
  for (UINT key : kKeys) {
    Key(dialog, key);
    EXPECT_EQ(Settings().m_nFFTSource, 1091) << key;
    EXPECT_EQ(dialog->m_nSelect, 1) << key;
  }
}

TEST_F(SelectionDlgTest, MeasurementNeighboursFollowTheEightRows) {
  const Grid grid{{{1031, 1032, 1033, 1034},
                   {1035, 1407, 1408, 1036},
                   {1037, 1038, 1039, 1040},
                   {1049, 1042, 1043, 1044},
                   {1047, 1046, 1045, 1048},
                   {1041, 1050, 1051, 1052},
                   {1053, 1054},
                   {2031, 2032, 2033, 2034}}};
  CMeasurementDlg* dialog = popups.m_pMeasurement;
  // On another page a move can also press the page key, as the steering test below shows for page
  // 18.
  Settings().m_nMenuCurrent = 21;  // on the measure page
  ExpectGridMoves(
      dialog, grid, [&](int32_t id) { dialog->SelectMeasure(id); }, [] { return int32_t{Settings().m_nMeasureKind}; });
  struct Case {
    int32_t from;
    UINT key;
    int32_t to;
  } cases[] = {{1031, KEY_NAV_LEFT, 1034},  {1031, KEY_NAV_UP, 2031},    {2034, KEY_NAV_DOWN, 1034},
               {1053, KEY_NAV_RIGHT, 1054}, {1053, KEY_NAV_LEFT, 1054},  {1051, KEY_NAV_DOWN, 2033},
               {2032, KEY_NAV_UP, 1054},    {2033, KEY_NAV_UP, 1051}};
  for (const Case& c : cases) EXPECT_EQ(grid.Move(c.from, c.key), c.to) << c.from;
}

TEST_F(SelectionDlgTest, MeasurementUnderAnFftSource) {
  CMeasurementDlg* dialog = popups.m_pMeasurement;
  Settings().m_nMenuCurrent = 21;
  // The argument 1 enables the items for an FFT trace, where SetUp passes 0; the two lists at the
  // end show some of those on and off.
  dialog->UpdateControls(1);
  struct Case {
    int mathMode;
    int32_t from;
    UINT key;
    int32_t chosen;  // the choice after the key
  } cases[] = {
      {2, 1035, KEY_NAV_UP, 1037},    // Delay is moved to T-Max
      {2, 1037, KEY_NAV_UP, 2031},    // Frequency is moved to Active Pwr
      {2, 1037, KEY_NAV_LEFT, 1037},  // Width(+) stays disabled: no move
      {2, 1049, KEY_NAV_DOWN, 1047},
      {0, 1037, KEY_NAV_UP, 1037},  // not measuring the FFT trace: no remapping, Frequency is off
      {0, 1037, KEY_NAV_RIGHT, 1038},
  };
  // A disabled target is replaced by another item while the measured source is 2 and the math mode
  // is 2. Changing the mode alone is enough to stop that: up from 1037 then stays put, though in
  // mode 2 it goes to 2031.
  Settings().m_nMeasureSource = 2;
  for (const Case& c : cases) {
    Settings().m_nMathMode = c.mathMode;
    // SelectMeasure accepts a disabled item, which the first case needs: it starts from 1035,
    // which is off here.
    dialog->SelectMeasure(c.from);
    Key(dialog, c.key);
    EXPECT_EQ(dialog->m_nSelect, dialog->ConvMeasure2Idx(c.chosen)) << c.from << " key " << c.key;
  }
  for (int32_t id : {1037, 1038, 1049, 1042, 1047, 1046, 2031, 2032, 2033, 2034})
    EXPECT_TRUE(dialog->ConvMeasure2Wnd(id)->IsWindowEnabled()) << id;
  for (int32_t id : {1031, 1035, 1041, 1053, 1054})
    EXPECT_FALSE(dialog->ConvMeasure2Wnd(id)->IsWindowEnabled()) << id;
}

TEST_F(SelectionDlgTest, MeasurementChoiceSteersTheMeasurePage) {
  CMeasurementDlg* dialog = popups.m_pMeasurement;
  CMenuManager& menu = GetMenuManager();
  CMeasureSelect linked;
  CScopeButton partner, settingKey;
  for (uint32_t id : {1031u, 1035u, 2031u}) linked.AddOption(id, "m");
  // The options stand in reverse order to those of linked, so the partner has to be matched by id:
  // 1031 is option 0 there and option 2 here.
  partner.AddOption(2031, "p"), partner.AddOption(1035, "f"), partner.AddOption(1031, "d");
  linked.m_pPartner = &partner;
  dialog->SetLinkedButton(&linked);
  menu.m_pMeasureSettingKey = &settingKey;
  struct Case {
    int menuId;
    int acquisitionMode, display;
    int32_t from;
    UINT key;
    int32_t chosen;
    int power, twoSource, settingKeyEnabled, presses;
    const char* line;
  } cases[] = {
      {21, 110, 115, 1053, KEY_NAV_DOWN, 2031, 1, 1, 1, 0, "1 1\r\n"},  // the two-source flag stays from the start
      {21, 110, 115, 1034, KEY_NAV_RIGHT, 1031, 0, 1, 1, 0, "1 0\r\n"},
      {21, 110, 115, 1036, KEY_NAV_RIGHT, 1035, 0, 0, 0, 0, "0 0\r\n"},
      {18, 110, 115, 1036, KEY_NAV_RIGHT, 1035, 0, 0, 0, 1, "0 0\r\n"},  // another page: the page key
      {21, 114, 116, 1053, KEY_NAV_DOWN, 2031, 1, 0, 0, 0, "0 1\r\n"},  // X-Y: F4 stays off
  };
  for (const Case& c : cases) {
    // Each case needs default settings again, while the linked buttons stay attached, as SetUp
    // does not touch them.
    SetUp();
    Settings().m_nMenuCurrent = static_cast<int16_t>(c.menuId);
    Settings().m_nAcquisitionMode = static_cast<int16_t>(c.acquisitionMode);
    Settings().m_nXYMode = static_cast<int16_t>(c.display);
    Settings().m_Channel1.m_nProbeUnit = Settings().m_Channel2.m_nProbeUnit = 1;
    // The flag starts at 0 in the X-Y case, unlike the first case, so that choosing 2031 is seen
    // to leave it as it was either way.
    if (c.acquisitionMode == 114) Settings().m_nMeasureSelect = 0;
    GetHardware().m_bBootComplete = 1;
    dialog->SelectMeasure(c.from);
    // The counters run on through the cases, so the checks use the difference from here.
    const int presses = menu.m_nButtonPresses, redraws = menu.m_nSoftKeyRedraws;
    DebugCapture log;
    Key(dialog, c.key);
    EXPECT_EQ(Settings().m_nMeasureKind, c.chosen) << c.from;
    EXPECT_EQ(Settings().m_bMeasureDlgWord, c.power) << c.from;
    EXPECT_EQ(Settings().m_nMeasureSelect, c.twoSource) << c.from;
    EXPECT_EQ(settingKey.m_bEnable, c.settingKeyEnabled) << c.from;
    EXPECT_EQ(menu.m_nButtonPresses - presses, c.presses) << c.from;
    // The probe unit was set to 1 above and falls to 0 in the case that presses the page key.
    EXPECT_EQ(Settings().m_Channel1.m_nProbeUnit, c.presses ? 0 : 1) << c.from;
    EXPECT_EQ(menu.m_nSoftKeyRedraws - redraws, 1);
    EXPECT_EQ(linked.m_vecOption[static_cast<size_t>(linked.m_nIndex)].first, static_cast<uint32_t>(c.chosen));
    EXPECT_EQ(partner.m_vecOption[static_cast<size_t>(partner.m_nIndex)].first, static_cast<uint32_t>(c.chosen));
    // In these cases the logged pair is the state of the setting key followed by the power flag,
    // so X-Y with 2031 gives "0 1".
    EXPECT_TRUE(log.Contains(c.line)) << c.from << ": " << log.Text();
    // SetUp does not reset the hardware, so the flag is taken back here for the tests that follow.
    GetHardware().m_bBootComplete = 0;
  }
}

TEST_F(SelectionDlgTest, SoftKeysKeepTheDialogsOpenAsTheirListsSay) {
  // The same key can act differently by dialog: 53 closes the math source list but leaves the
  // measurement list open.
  struct Case {
    UINT popup;
    UINT key;
    bool staysOpen;
  } cases[] = {
      {IDD_MATH_SOURCE, 77, true},   {IDD_MATH_SOURCE, 53, false}, {IDD_MATH_SOURCE, 55, false},
      {IDD_MATH_SOURCE, 50, false},  {IDD_MATH_SOURCE, 71, false}, {IDD_MATH_SOURCE, 87, true},
      {IDD_FFT_SOURCE, 77, true},    {IDD_FFT_SOURCE, 71, false},  {IDD_FFT_SOURCE, 69, true},
      {IDD_MEASUREMENT, 77, true},   {IDD_MEASUREMENT, 53, true},  {IDD_MEASUREMENT, 55, true},
      {IDD_MEASUREMENT, 50, true},   {IDD_MEASUREMENT, 71, true},  {IDD_MEASUREMENT, 39, true},
      {IDD_MEASUREMENT, 100, false},
  };
  DebugCapture quiet;
  for (const Case& c : cases) {
    popups.Show(c.popup);
    auto* dialog = dynamic_cast<CSelectionDlg*>(popups.m_pCurrent.load());
    ASSERT_NE(dialog, nullptr);
    // A key that closes the dialog or leaves it open must not move the choice, so the index is
    // kept for comparison.
    const int chosen = dialog->m_nSelect;
    Key(dialog, c.key);
    // The manager's pointer and the window's visibility are checked separately, as they must agree
    // on whether the dialog is open.
    EXPECT_EQ(popups.m_pCurrent.load() != nullptr, c.staysOpen) << c.popup << " key " << c.key;
    EXPECT_EQ(dialog->IsWindowVisible() != FALSE, c.staysOpen) << c.popup << " key " << c.key;
    EXPECT_EQ(dialog->m_nSelect, chosen);
    popups.Close();
  }
}

TEST_F(SelectionDlgTest, ConversionsOutsideTheTablesAreLoggedAndFallBack) {
  CMeasurementDlg* measure = popups.m_pMeasurement;
  CScopeButton linked;
  linked.AddOption(1031, "Delay");
  linked.AddOption(1035, "Frequency");
  linked.m_nIndex = 1;
  measure->SetLinkedButton(&linked);
  DebugCapture log;
  // An unknown id falls back to index 0 in the dialog, but the linked button must not follow to
  // its own option 0; it starts at 1 so that this would be seen.
  measure->SelectMeasure(4711);
  EXPECT_EQ(measure->m_nSelect, 0);
  EXPECT_EQ(linked.m_nIndex, 1);  // the id matches no option
  EXPECT_TRUE(log.Contains("Exception / .\\MeasurementDlg(374) / CMeasurementDlg::ConvMeasure2Idx\r\n"));
  struct Case {
    std::function<void()> call;
    const char* line;
  } cases[] = {
      {[&] { measure->ConvMeasure2Wnd(1); }, "Exception / .\\MeasurementDlg(334) / CMeasurementDlg::ConvMeasure2Wnd\r\n"},
      {[&] { EXPECT_EQ(measure->ConvKey2Idx(77), 0); }, "Exception / .\\MeasurementDlg(388) / CMeasurementDlg::ConvKey2Idx\r\n"},
      {[&] { popups.m_pMathSource->ConvMathSource2Wnd(1); },
       "Exception / .\\MathSourceDlg(156) / CMathSourceDlg::ConvMathSource2Wnd\r\n"},
      {[&] { EXPECT_EQ(popups.m_pMathSource->ConvMathSource2Idx(1), 0); },
       "Exception / .\\MathSourceDlg(176) / CMathSourceDlg::ConvMathSource2Idx\r\n"},
      {[&] { popups.m_pMathSource->ConvKey2Idx(1); }, "Exception / .\\MathSourceDlg(135) / CMathSourceDlg::ConvKey2Idx\r\n"},
      {[&] { popups.m_pFFTSource->ConvFFTSource2Wnd(1); },
       "Exception / .\\FFTSourceDlg(93) / CFFTSourceDlg::ConvFFTSource2Wnd\r\n"},
      {[&] { popups.m_pFFTSource->ConvFFTSource2Idx(1); },
       "Exception / .\\FFTSourceDlg(155) / CFFTSourceDlg::ConvFFTSource2Idx\r\n"},
      {[&] { popups.m_pFFTSource->ConvKey2Idx(1); }, "Exception / .\\FFTSourceDlg(137) / CFFTSourceDlg::ConvKey2Idx\r\n"},
  };
  for (const Case& c : cases) {
    // The log is emptied before each call because the whole text is compared: one conversion must
    // write exactly one line, with the number in brackets as given.
    log.Clear();
    c.call();
    EXPECT_EQ(log.Text(), c.line);
  }
}

TEST_F(SelectionDlgTest, MeasurementLabelsComeFromTheLanguage) {
  CMeasurementDlg* dialog = popups.m_pMeasurement;
  dialog->ReloadLabels();
  std::string dutyMinus, crest;
  GetMenuManager().LoadStringFormat(dutyMinus, 2089);
  GetMenuManager().LoadStringFormat(crest, 2093);
  // The labels are compared with strings loaded by number from the menu manager, 2089 for item
  // 1032 and 2093 for 1044, so the test holds in whichever language is set.
  EXPECT_EQ(dialog->ConvMeasure2Wnd(1032)->GetWindowText(), dutyMinus);
  EXPECT_EQ(dialog->ConvMeasure2Wnd(1044)->GetWindowText(), crest);
  EXPECT_EQ(dialog->m_staticTime.GetWindowText(), "Time");  // group captions keep the template's
}

}  // namespace
