/*
 * Runs the popup that selects the multimeter function. Key releases arrive through
 * PreTranslateMessage, and ConvKey2Idx either steps to a neighbouring item, leaves the popup alone
 * or closes it. A step takes effect at once through ApplyFunction, which updates the settings,
 * clears the logger's records and gets the logger or the meter view running again. SelectSource
 * only moves the mark. The row number in the item table is the shared key: m_nSelected, the radio
 * buttons, the neighbour lists and the layout places all rely on the same order.
 */
#include "meter/MeterSourceDlg.h"

#include <algorithm>
#include <mutex>

#include "measure/SourceDlg.h"
#include "menu/MenuManager.h"
#include "menu/MenuPage.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "meter/ViewSupport.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

using namespace platform;

namespace {

// Entry k of a neighbour list belongs to entry k of kDirectionKeys. From 1172, key 65 moves down
// to 1171 and key 40 wraps round to 1179 at the foot of the column; keys 79 and 38 both lead to
// 1180, as there are just two columns.
constexpr SelectionItem kItems[] = {
    {1172, 1000, "V AC", {1180, 1179, 1180, 1171}},        {1171, 1001, "V DC", {1181, 1172, 1181, 1173}},
    {1173, 1002, "V AC+DC", {1181, 1171, 1181, 1176}},     {1176, 1003, "Resistance", {2234, 1173, 2234, 1177}},
    {1177, 1004, "Capacitance", {2234, 1176, 2234, 1178}}, {1178, 1005, "DiodeTest", {2234, 1177, 2234, 1179}},
    {1179, 1006, "Continuity", {2234, 1178, 2234, 1172}},  {1180, 1007, "'C", {1172, 2234, 1172, 1181}},
    {1181, 1008, "'F", {1171, 1180, 1171, 2234}},          {2234, 1009, "Frequency", {1176, 1181, 1176, 1180}},
};
constexpr UINT kDirectionKeys[] = {79, 40, 38, 65};
// Keys passed on with the popup left open: F1 and the range and time-base keys.
constexpr UINT kPassiveKeys[] = {77, 87, 88, 67, 52, 81, 82, 76, 57, 56, 39, 68, 69};

// The logger's function id and the range reset of a selection.
enum class RangeReset { None, Volt, VoltFixed, Ohm, Cap };
struct Selection {
  int32_t function;
  int32_t loggerFunction;
  RangeReset range;
};
constexpr Selection kSelections[] = {
    {1171, 1348, RangeReset::Volt}, {1172, 1347, RangeReset::Volt}, {1173, 1349, RangeReset::VoltFixed},
    {1176, 1350, RangeReset::Ohm},  {1177, 1351, RangeReset::Cap},  {1178, 1352, RangeReset::None},
    {1179, 1353, RangeReset::None}, {1180, 1354, RangeReset::None}, {1181, 1355, RangeReset::None},
    {2234, 1374, RangeReset::Volt},
};

void RegisterMeterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    SelectionLayout layout{CMeterSourceDlg::IDD, "Meter", "Arial Unicode MS", 256, 118, {}, {}, 100, 12};
    const struct {
      const char* text;
      int x, y;
    } groups[] = {{"Volt Meter", 8, 4}, {"Ohm Meter", 8, 50}, {"Temperature", 132, 4}, {"Other Meter", 132, 50}};
    for (const auto& g : groups) layout.statics.push_back({"STATIC", -1, g.text, SS_LEFT | WS_VISIBLE, g.x, g.y, 110, 10, 0});
    // Places are in the order of the item table: rows 0 to 2 at y = 16, 27 and 38, rows 3 to 6
    // from y = 62. Row 4, Capacitance, lands at 62 + 11 = 73. A new item needs its place at the
    // same position.
    for (int i = 0; i < 7; ++i) layout.places.push_back({14, i < 3 ? 16 + i * 11 : 62 + (i - 3) * 11});
    layout.places.push_back({138, 16});
    layout.places.push_back({138, 27});
    layout.places.push_back({138, 62});
    RegisterSelectionTemplate(layout, kItems);
  });
}

}  // namespace

CMeterSourceDlg::CMeterSourceDlg(CWnd* parent) : CDialog(IDD, parent) {
  RegisterMeterTemplate();
  // Here the plain name kItems is the class's own item count, and ::kItems is the table above. The
  // count must not exceed the rows of the table.
  for (int i = 0; i < kItems; ++i) std::copy(std::begin(::kItems[i].neighbour), std::end(::kItems[i].neighbour), m_anNeighbour[i]);
}

void CMeterSourceDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // The radio group starts at control 1000, so index 3 stands for control 1003, Resistance.
  DDX_Radio(dx, ::kItems[0].control, m_nSelected);
}

void CMeterSourceDlg::ReloadLabels() {
  for (const SelectionItem& item : ::kItems) {
    std::string text;
    GetMenuManager().LoadStringFormat(text, item.id);
    if (CWnd* control = GetDlgItem(item.control)) control->SetWindowText(text);
  }
}

int CMeterSourceDlg::ConvMeterSource2Idx(int32_t id) {
  for (int i = 0; i < kItems; ++i)
    if (::kItems[i].id == id) return i;
  // An id of no item is logged and treated as row 0, V AC, so the result can be used as an index.
  DebugPrintf("Exception / %s(%d) / %s\r\n", "MeterSourceDlg", __LINE__, "CMeterSourceDlg::ConvMeterSource2Idx");
  return 0;
}

void CMeterSourceDlg::SelectSource(int32_t id) {
  WindowSystem::RunOnGuiThread([this, id] {
    m_nSelected = ConvMeterSource2Idx(id);
    if (m_hWnd) UpdateData(FALSE);
  });
}

// The result is ignored, and a key that was acted on still goes on to CDialog.
BOOL CMeterSourceDlg::PreTranslateMessage(MSG* msg) {
  ConvKey2Idx(msg);
  return CDialog::PreTranslateMessage(msg);
}

BOOL CMeterSourceDlg::ConvKey2Idx(MSG* msg) {
  // Acting on the release gives one step per key press, however long the key is held.
  if (msg->message != WM_KEYUP && msg->message != WM_SYSKEYUP) return FALSE;
  const UINT key = static_cast<UINT>(msg->wParam);
  const UINT* direction = std::find(std::begin(kDirectionKeys), std::end(kDirectionKeys), key);
  if (direction != std::end(kDirectionKeys)) {
    ApplyFunction(m_anNeighbour[m_nSelected][direction - std::begin(kDirectionKeys)]);
    return FALSE;
  }
  if (std::find(std::begin(kPassiveKeys), std::end(kPassiveKeys), key) != std::end(kPassiveKeys)) return FALSE;
  // Key 50 leaves the popup open only while menu 34 is current; otherwise it closes the popup like
  // other unlisted keys.
  if (key == 50 && GetSettingArchive().m_nMenuCurrent == 34) return FALSE;
  GetPopupManager().Close();
  return FALSE;
}

void CMeterSourceDlg::ApplyFunction(int32_t id) {
  CSettingArchive& s = GetSettingArchive();
  CLoggerView& logger = *GetLoggerView();
  CMeterView& meter = *GetMeterView();
  m_nSelected = ConvMeterSource2Idx(id);
  if (m_hWnd) {
    UpdateData(FALSE);
    if (m_staticFocus.m_hWnd) m_staticFocus.SetFocus();
  }
  // The function must be set before the range: the range setters below set the current function
  // again, which has to be the new one by then.
  s.SetMeterFunction(id);
  logger.ResetRecords();
  meter.m_nSecondaryPhase = 3;
  meter.m_bPhaseStep = 0;
  const Selection* selection = std::find_if(std::begin(kSelections), std::end(kSelections),
                                            [id](const Selection& x) { return x.function == id; });
  // The fallback 1347 is the logger's id for V AC, the same item that ConvMeterSource2Idx falls
  // back to.
  s.m_nMeterLoggerFunction = selection != std::end(kSelections) ? selection->loggerFunction : 1347;
  if (selection != std::end(kSelections) && selection->range != RangeReset::None) {
    switch (selection->range) {
      case RangeReset::Volt: s.m_MeterData.SetVoltRange(1194); break;
      // V AC+DC starts in the fixed range 2104 (suffix " 1000"), while the other voltage
      // selections and Frequency start in the automatic range.
      case RangeReset::VoltFixed: s.m_MeterData.SetVoltRange(2104); break;
      case RangeReset::Ohm: s.m_MeterData.SetOhmRange(1194), meter.m_nReadingCount = 0; break;
      case RangeReset::Cap: s.m_MeterData.SetCapRange(1194); break;
      case RangeReset::None: break;
    }
    logger.m_nMeterSkip = 0;
  }
  // With logger kind 1 a stopped recording is started, and the start time is renewed even if one
  // was already running. Otherwise polling is started only if the meter view is not running.
  if (s.m_nLoggerKind == 1) {
    if (logger.m_bMeterStopped == 1) logger.StartMeterRecording();
    logger.m_tStart = CLoggerView::MonotonicSeconds();
    logger.InvalidateHeader();
  } else if (meter.m_bRunning == 0) {
    meter.m_bRunning = 1;
    meter.StartMeterPolling(1);
    meter.InvalidateStatusBar();
  }
  GetMenuManager().RedrawSoftKeyBar();
}
