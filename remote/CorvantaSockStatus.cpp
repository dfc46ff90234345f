// The status report STAT: the instrument's state in fixed fields up to byte 228, then
// the texts the screen shows, each followed by ",", the last by ";".
#include <cstring>
#include <string>

#include "display/ColorScheme.h"
#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "menu/MessageBoxDlg.h"
#include "menu/PopupManager.h"
#include "menu/ScopeButton.h"
#include "meter/LoggerView.h"
#include "meter/MeterSourceDlg.h"
#include "meter/MeterView.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Text.h"
#include "remote/CorvantaSock.h"
#include "remote/CorvantaSockFields.h"
#include "settings/SettingArchive.h"
#include "shell/BatteryStatus.h"
#include "shell/ScopeView.h"

using namespace remote_fields;

namespace {

// The trigger source ids put channel 2 at 0 and channel 1 at 1, the reverse of the channel index
// that GetChannelTriggerLevel and GetChannelOffsetString take (0 for channel 1). Convert through
// these names and do not pass an id as an index.
constexpr int kSourceCh2 = 0, kSourceCh1 = 1, kSourceExternal = 2;
constexpr int kViewScope = 1, kViewMeter = 3, kViewLogger = 4;
// The last fixed field is byte 228; bytes 229 to 239 keep the template's ";" and the texts start
// here.
constexpr size_t kTextsAt = 240;
// The fixed four-digit number of bytes 206..209.
constexpr int kStatusConstant = 1606;

// "$XQVRR,STAT," and the fixed fields' template up to byte 111, then 532 ";": 644 bytes.
std::string StatusTemplate() {
  // The lengths must add up, because the fields are written by absolute position: 12 + 8 = 20,
  // then 4 x 7 gives 48, 14 x 2 gives 76, 4 x 6 gives 100, 5 + 7 gives 112, and 532 more gives
  // 644. A piece made longer or shorter here shifts the separators behind it away from their
  // fields.
  std::string text = "$XQVRR,STAT,?,?,?,?,";
  for (int i = 0; i < 4; ++i) text += "??????,";
  for (int i = 0; i < 14; ++i) text += "?,";
  for (int i = 0; i < 4; ++i) text += "?????,";
  text += "????,??????,";
  text.append(532, ';');
  return text;
}

CSettingArchive& Settings() { return GetSettingArchive(); }

// The meter function as the status report codes it; V AC and V AC+DC read 10 while the
// module's last configuration reply names the frequency function.
int GetMeterFunctionCode() {
  struct Row {
    int id, code;
  };
  static constexpr Row kCodes[] = {{1171, 2}, {1172, 3}, {1173, 1}, {1176, 4}, {1177, 5},
                                   {1178, 6}, {1179, 7}, {1180, 8}, {1181, 9}};
  const int function = Settings().GetMeterFunction();
  // This test has to come before the table, since 1172 and 1173 have rows of their own and would
  // otherwise read 3 and 1.
  if (function == 1172 || function == 1173) {
    const CMeterView* meter = GetMeterView();
    if (meter && std::strncmp(meter->GetDmmReply().szConf, "FREQ", 4) == 0) return 10;
  }
  for (const Row& row : kCodes)
    if (row.id == function) return row.code;
  // An id without a row, such as the pressure ids 1188 and 1189, reports 0.
  return 0;
}

// Which selection popup is open, by the current menu: 1 measurement, 2 math source, 3
// FFT source, 4 meter source; 0 for none, a message box or another menu.
int GetPopupStateCode() {
  const platform::CDialog* popup = GetPopupManager().m_pCurrent;
  // An open message box gives 0 here; its state goes out separately in byte 134.
  if (!popup || !popup->IsWindowVisible() || Settings().m_bMessageBoxOpen) return 0;
  switch (Settings().m_nMenuCurrent) {
    case 21: case 40: return 1;
    case 6: return 2;
    case 7: return 3;
    case 38: case 34: return 4;
    default: return 0;
  }
}

// The text of the message box shown last.
std::string LastMessageText() {
  const CPopupManager& popups = GetPopupManager();
  // The text is returned whether or not the box is still open, so a reader of the report needs
  // byte 134 to tell a present message from an old one.
  return popups.m_nCurrentId == IDD_MESSAGEBOX1 ? popups.m_pMessageBox1->m_strText : popups.m_pMessageBox->m_strText;
}

// Run state of the view on screen: 1 running.
int RunState(const CSettingArchive& s) {
  const CLoggerView* logger = GetLoggerView();
  const CMeterView* meter = GetMeterView();
  switch (s.m_nDisplayMode) {
    case kViewScope: return s.m_bRunning;
    case kViewMeter:
      // With logger kind 1 the meter view's state comes from the logger's stop flag, which has the
      // opposite sense: 0 there means running. A view that does not exist counts as stopped.
      if (s.m_nLoggerKind == 1) return logger && logger->m_bMeterStopped == 0 ? 1 : 0;
      return meter ? meter->m_bRunning.load() : 0;
    case kViewLogger: return logger && logger->m_bScopeStopped == 0 ? 1 : 0;
    default: return 0;
  }
}

// The scale index of the present math function (-1 for none of the families).
int MathScaleIndex(const CSettingArchive& s) {
  switch (s.m_nMathFunction) {
    case 1080: case 1081: case 1082: return s.m_nMathAddScale;
    case 1083: return s.m_nMathMulScale;
    case 1084: case 1085: return s.m_nMathDivScale;
    case 1182: case 1183: return s.m_nMathDiffScale;
    case 1174: case 1175: return s.m_nMathIntegScale;
    // The caller writes byte 16 only for an index of 0 or more, so for these functions the
    // template's "?" goes out.
    default: return -1;
  }
}

// 1 AC, 2 AC with a bandwidth limit, 3 DC, 4 DC with a limit; 0 otherwise.
int InputCode(const CChannel& channel) {
  if (channel.m_nCoupling != 0 && channel.m_nCoupling != 1) return 0;
  if (channel.m_nBandwidth < 0 || channel.m_nBandwidth > 2) return 0;
  // Coupling 0 or 1 selects the pair and any bandwidth setting other than 0 the second of it:
  // coupling 0 with bandwidth 0 gives 0 * 2 + 1 = 1, coupling 1 with bandwidth 2 gives 1 * 2 + 2 =
  // 4. Bandwidths 1 and 2 therefore read the same.
  return channel.m_nCoupling * 2 + (channel.m_nBandwidth ? 2 : 1);
}

int SweepCode(int sweep) { return sweep == 1156 ? 1 : sweep == 1157 ? 2 : sweep == 1155 ? 3 : 0; }

// Turns the settings' order round, so that the report has 0 for channel 1 and 1 for channel 2. An
// unknown source also reads 0.
int SourceCode(int source) { return source == kSourceCh1 ? 0 : source == kSourceCh2 ? 1 : source == kSourceExternal ? 2 : 0; }

// An external source is never inverted, whatever the channels are set to.
bool SourceInverted(const CSettingArchive& s, int source) {
  return (source == kSourceCh1 && s.m_Channel1.m_bInvert) || (source == kSourceCh2 && s.m_Channel2.m_bInvert);
}

void PutScopeFields(TemplateReply& r, CSettingArchive& s) {
  // The report counts the volt ranges in the opposite direction: index 3 goes out as 20, index 4
  // as 19.
  r.Put(12, 23 - s.m_Channel1.m_nVoltIndex);
  r.Put(14, 23 - s.m_Channel2.m_nVoltIndex);
  // The field is one byte wide, with byte 16 next to it. The offset makes the low byte count from
  // 0 at the first math function: 1080 - 56 = 1024 has low byte 0, 1083 - 56 = 1027 has 3.
  r.Put(15, s.m_nMathFunction - 56);
  if (const int scale = MathScaleIndex(s); scale >= 0) r.Put(16, scale);
  r.Put(17, s.m_nFFTScale);
  r.Put(18, s.m_nTimeBaseIndex + 10);
  CCorvantaSock::PutSigned5(s.m_Channel1.m_nPosition, r.At(20));
  CCorvantaSock::PutSigned5(s.m_Channel2.m_nPosition, r.At(27));
  // The sign is turned before the cast, which drops the fraction: a delay of 12.7 goes out as -12.
  CCorvantaSock::PutSigned5(static_cast<int32_t>(-s.GetDelay()), r.At(34));
  // Both modes share this field; with math mode 0 it holds the FFT offset.
  CCorvantaSock::PutSigned5(s.m_nMathMode == 1 ? s.m_nMathOffset : s.m_nFFTOffset, r.At(41));
  r.Put(48, s.m_nMathMode);
  r.Put(50, s.m_nTimeReference);
  r.Put(52, SourceCode(s.GetTriggerSource()));
  r.Put(54, GetHardware().GetTriggeredFlag() ? 1 : 0);
  r.Put(56, s.m_Channel1.m_bShow);
  r.Put(58, s.m_Channel2.m_bShow);
  r.Put(60, s.m_nMathMode != 0);
  r.Put(62, s.m_bVectors);
  r.Put(64, s.m_nDisplayMode);
  r.Put(66, static_cast<int>(GetColorScheme().m_Colors[28]));
  r.Put(68, s.m_bAdapterIn);
  r.Put(70, GetMeterFunctionCode());
  r.Put(72, s.m_MeterData.IsRelative() ? 1 : 0);
  r.Put(74, RunState(s));
}

// Views that do not exist yet report 0 in their number fields, so the report keeps its layout.
void PutMeterAndLoggerFields(TemplateReply& r, const CSettingArchive& s) {
  const CLoggerView* logger = GetLoggerView();
  const CMeterView* meter = GetMeterView();
  r.Put(76, s.m_nLoggerKind);
  r.Put(78, s.m_nScopeLoggerItemCount);
  r.Put(80, s.m_nScopeLoggerStatistic - 115);
  CCorvantaSock::PutDec3(logger ? logger->m_nPlotColumns : 0, r.At(84));
  CCorvantaSock::PutDec5(meter ? meter->m_nBarLength : 0, r.At(88));
  CCorvantaSock::PutDec5(meter ? meter->m_nMaxMarkX : 0, r.At(94));
  CCorvantaSock::PutDec5(meter ? meter->m_nMinMarkX : 0, r.At(100));
  CCorvantaSock::PutDec5(meter ? meter->m_nAvgMarkX : 0, r.At(106));
}

// From byte 112 on the template holds only ";", so the bytes left between these fields separate
// them with ";" and not with ",".
void PutDisplayFields(TemplateReply& r, CSettingArchive& s) {
  const CPopupManager& popups = GetPopupManager();
  const CLoggerView* logger = GetLoggerView();
  const CHardwareOverlay& overlay = GetHardware().m_Overlay;
  r.Put(112, s.m_nXYMode == 116 ? 1 : 0);
  r.Put(114, s.m_nPersistence == 0 || s.m_nPersistence == 1 ? s.m_nPersistence : 2);
  r.Put(116, s.GetAcquisitionMode());
  r.Put(118, s.m_nMenuCurrent);
  r.Put(120, s.m_nLanguage + 74);
  // Three values packed in one number, three bits for each cursor selection: readout 1, X cursor 2
  // and Y cursor 3 give (1 * 8 + 2) * 8 + 3 = 83. A selection of 8 or more would run into the
  // value above it.
  r.Put(122, (s.m_bCursorReadout * 8 + s.m_nSelectedXCursor) * 8 + s.m_nSelectedYCursor);
  r.Put(124, GetBatteryStatus().m_iState);
  r.Put(126, s.m_bBatteryIn);
  r.Put(128, s.m_bChargeBlocked);
  r.Put(130, s.m_nLINSync + 100);
  // Two flags in one byte: 32 requested, 1 running, 33 both.
  r.Put(132, s.m_bSelfCalRequested * 32 + s.m_bSelfCalRunning);
  r.Put(134, s.m_bMessageBoxOpen);
  r.Put(136, GetPopupStateCode());
  r.Put(138, s.m_bAutoScaleTracking);
  // Only the lowest bit goes out, so a reader sees a change between two reports and not a count.
  r.Put(140, GetHardware().m_nClearToggle & 1);
  r.Put(142, popups.m_pMeasurement->m_nSelect);
  r.Put(144, popups.m_pMathSource->m_nSelect);
  r.Put(146, popups.m_pFFTSource->m_nSelect);
  r.Put(148, popups.m_pMeterSource->m_nSelected);
  r.Put(150, s.m_nMeasureSource);
  r.Put(152, SweepCode(s.GetTriggerMode()));
  r.Put(154, logger ? logger->m_bSaveRequest : 0);
  r.Put(156, s.m_nMeterLoggerSaveLocation == 1544 ? 0 : s.m_nMeterLoggerSaveLocation == 1545 ? 1 : 2);
  r.Put(158, s.CalcOffsetTimeBaseIndex());
  r.Put(160, s.m_Channel1.m_nProbeUnit == 1 ? 1 : 0);
  r.Put(162, s.m_Channel2.m_nProbeUnit == 1 ? 1 : 0);
  CCorvantaSock::PutSigned5(static_cast<int32_t>(-s.GetHorizontalPosition()), r.At(164));
  // Both edges come from one call, so they belong to the same band.
  const CHardwareOverlay::ZoomBand band = overlay.GetZoomBand();
  CCorvantaSock::PutDec3(band.left, r.At(171));
  CCorvantaSock::PutDec3(band.right, r.At(175));
  r.Put(179, s.m_nCursorSource);
  r.Put(181, s.m_nCursorMode);
  // The offsets move positions that may be negative into the range of an unsigned three-digit
  // field: column -300 becomes 0, column 0 becomes 300, row -192 becomes 0.
  const int positions[] = {overlay.m_nCursorColumnX1 + 300, overlay.m_nCursorColumnX2 + 300,
                           overlay.m_nCursorRowY1 + 192,    overlay.m_nCursorRowY2 + 192,
                           overlay.m_nZoomCursorColumnX1 + 300, overlay.m_nZoomCursorColumnX2 + 300};
  // Each position takes three digits and the separator behind them, hence the step of four: bytes
  // 182, 186 and so on to 202, just before the constant at 206.
  for (size_t i = 0; i < std::size(positions); ++i) CCorvantaSock::PutDec3(positions[i], r.At(182 + 4 * i));
  CCorvantaSock::PutDec4(kStatusConstant, r.At(206));
}

// Adds a text and its separator ","; returns the position behind the separator.
size_t AddText(TemplateReply& r, size_t at, const std::string& text) {
  at = r.Text(at, text);
  r.Put(at, ',');
  return at + 1;
}

}  // namespace

// Fills the fixed fields by absolute position, then appends the texts one after another, with "at"
// as the next free byte. The texts have no numbers or lengths of their own, so a reader finds them
// by their order alone; adding or moving one shifts those behind it.
void CCorvantaSock::ReplyStat(const char*) {
  CSettingArchive& s = Settings();
  const std::string blanks = "    ";
  TemplateReply r(StatusTemplate());
  PutScopeFields(r, s);
  PutMeterAndLoggerFields(r, s);
  PutDisplayFields(r, s);

  // Read once, so that the level field, its sign and the level text below all follow the same
  // source.
  const int source = s.GetTriggerSource();
  switch (source) {
    case kSourceCh2: m_settingsMemory.statusLevel = s.GetChannelTriggerLevel(1); break;
    case kSourceCh1: m_settingsMemory.statusLevel = s.GetChannelTriggerLevel(0); break;
    case kSourceExternal: m_settingsMemory.statusLevel = s.GetTriggerLevelPosition(); break;
    // The level is kept in a member, so an unknown source is logged and the field repeats the
    // level of the last report that had a known one.
    default: LOG_EXCEPTION("RecvPacket"); break;
  }
  // On an inverted channel the level changes its sign: 25 goes out as -25.
  PutSigned5(SourceInverted(s, source) ? -m_settingsMemory.statusLevel : m_settingsMemory.statusLevel, r.At(211));
  r.Put(218, s.GetTriggerSetting());
  r.Put(220, s.m_Channel1.m_nProbe);
  r.Put(222, s.m_Channel2.m_nProbe);
  r.Put(224, s.m_bRecalledTraceShown);
  r.Put(226, InputCode(s.m_Channel1));
  r.Put(228, InputCode(s.m_Channel2));

  size_t at = AddText(r, kTextsAt, FormatChannelOffsetText(0));
  at = AddText(r, at, FormatChannelOffsetText(1));
  std::string level;
  switch (source) {
    case kSourceCh1: at = AddText(r, at, s.GetChannelOffsetString(level, 0)); break;
    case kSourceCh2: at = AddText(r, at, s.GetChannelOffsetString(level, 1)); break;
    case kSourceExternal: at = AddText(r, at, s.GetTriggerLevelString(level)); break;
    default: LOG_EXCEPTION("RecvPacket"); break;
  }
  at = AddText(r, at, s.GetTimeOffsetString(2));
  // The time base index for this text lies below the main one by the zoom steps and one more:
  // index 20 with 3 zoom steps gives 16.
  at = AddText(r, at, s.GetStringDelay(2, static_cast<int16_t>(s.m_nTimeBaseIndex - s.m_nZoomSteps - 1),
                                       s.GetHorizontalPosition()));
  const CMenuManager& menus = GetMenuManager();
  // A missing key sends four blanks in its place, so the number of texts stays the same. All
  // captions go first, then all values in the same key order.
  for (const CScopeButton* key : menus.m_pScopeButton) at = AddText(r, at, key ? key->GetCaption() : blanks);
  for (const CScopeButton* key : menus.m_pScopeButton) at = AddText(r, at, key ? key->GetValueText() : blanks);

  const platform::SystemTime now = platform::GetLocalTime();
  // Stored before the line below calls GetStringMonth, which is given no month as an argument.
  s.m_nClockMonth = now.wMonth;
  at = AddText(r, at, platform::Format("%d %s %d  %.2d:%.2d:%.2d", now.wDay, s.GetStringMonth().c_str(), now.wYear,
                                       now.wHour, now.wMinute, now.wSecond));

  CHardware& hw = GetHardware();
  for (int box = 0; box < CHardwareOverlay::kReadoutBoxes; ++box) at = AddText(r, at, hw.m_Overlay.ReadoutText(box));
  const CScreenTexts& texts = hw.m_ScreenTexts;
  at = AddText(r, at, texts.Get(CScreenTexts::kDeltaX));
  at = AddText(r, at, texts.Get(CScreenTexts::kInverseDeltaX));
  // The source label goes over the delta-Y text from its fifth byte on; the field keeps
  // the length of the delta-Y text.
  const size_t deltaY = at;
  at = AddText(r, at, texts.Get(CScreenTexts::kDeltaY));
  // "at" already stands behind the separator, so the comma is one byte before it.
  const size_t separator = at - 1;
  r.Text(deltaY + 4, texts.Get(CScreenTexts::kDeltaYLabel));
  // A label longer than the rest of the delta-Y text runs over the comma. With the text at 300 and
  // ten characters long, the comma is at 310; a label of eight characters from 304 covers it and
  // 311. The comma is put back here, and the next text starts at 311 over the remainder.
  r.Put(separator, ',');
  for (auto kind : {CScreenTexts::kSampleRate, CScreenTexts::kCh1Scale, CScreenTexts::kCh2Scale,
                    CScreenTexts::kMainTimeDiv, CScreenTexts::kZoomTimeDiv})
    at = AddText(r, at, texts.Get(kind));
  at = AddText(r, at, LastMessageText());
  // The last text's comma becomes the closing ";". The report is sent up to "at", just behind it,
  // so its length varies with the texts.
  r.Put(at - 1, ';');
  r.Send(*this, at);
}
