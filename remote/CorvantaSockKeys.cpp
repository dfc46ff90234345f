// Key injection and the screen and waveform dumps: "KEYS" works the instrument as the
// keypad does; "RESC" sends the persistence map of the waveform area; "WAVE" a display
// trace, the meter screen's texts or the logger's graph with its statistics; "WAV2" a
// trace thinned to every tenth point or the meter screen's status and scale texts.
#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hardware/Hardware.h"
#include "measure/Measurement.h"
#include "measure/MeasurementDlg.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/Keyboard.h"
#include "platform/Text.h"
#include "remote/CorvantaSock.h"
#include "settings/SettingArchive.h"
#include "shell/LanguageDlg.h"
#include "shell/ScopeView.h"

namespace {

constexpr int kViewScope = 1, kViewMeter = 3, kViewLogger = 4;
// The same id serves as the language setting and as the item selected in the language popup.
constexpr int kEnglish = 1206;

// Front-panel keys the codes use (virtual-key codes).
constexpr UINT kKeyCh1RangeInc = 87, kKeyCh1RangeDec = 88, kKeyCh2RangeInc = 67, kKeyCh2RangeDec = 52;
constexpr UINT kKeyTimebaseDec = 39, kKeyTimebaseInc = 56, kKeyAutoscale = 86, kKeyRunStop = 85;
constexpr UINT kKeyMeter = 37, kKeyLogger = 51, kKeyScope = 78;

CSettingArchive& Settings() { return GetSettingArchive(); }

// A key pressed in one view: its key-down handler, then its key-up handler.
void PressIn(int view, UINT key) {
  // The handlers run directly, before this call returns, without passing through the keyboard
  // input as Inject does. Any other view number does nothing.
  switch (view) {
    case kViewScope:
      GetScopeView().OnGlobalKeyDown(key, 0);
      GetScopeView().OnKeyRelease(key, 0);
      break;
    case kViewMeter:
      GetMeterView()->OnGlobalKeyDown(key, 0);
      GetMeterView()->OnKeyRelease(key, 0);
      break;
    case kViewLogger:
      GetLoggerView()->OnGlobalKeyDown(key, 0);
      GetLoggerView()->OnKeyRelease(key, 0);
      break;
    default:
      break;
  }
}

// The mode is read afresh at each call, because a key just pressed may have changed it.
int CurrentView() { return Settings().m_nDisplayMode; }
void PressInCurrentView(UINT key) { PressIn(CurrentView(), key); }

// A key-down and a key-up put into the keyboard input, as the keypad makes them.
void Inject(UINT key) {
  platform::InjectKey(key, true);
  platform::InjectKey(key, false);
}

void OpenPage(MenuPage page) {
  CMenuManager& menus = GetMenuManager();
  // A page without a key object is skipped.
  if (CScopeButton* key = menus.GetPage(page)) menus.PressButton(key, 0);
}

// The key object now on soft key F1..F5.
void OpenSoftKey(int index) {
  // The index counts from 0 for F1 and is not checked here; the key table passes 0 to 4. An empty
  // soft key is skipped.
  CMenuManager& menus = GetMenuManager();
  if (CScopeButton* key = menus.m_pScopeButton[index]) menus.PressButton(key, 0);
}

// Moves the trace by a step relative to the stored position, through the same setter that IFCH
// uses for an absolute one.
void MoveChannel(int channel, int step) {
  CSettingArchive& s = Settings();
  const int position = channel == 0 ? s.m_Channel1.m_nPosition : s.m_Channel2.m_nPosition;
  s.SetChannelPosition(channel, position + step, 1);
}

void BuzzersOff() {
  CHardwareGPIO& gpio = GetHardware().Gpio();
  gpio.SetKeyBuzzer(FALSE);
  gpio.SetMeterBuzzer(FALSE);
}

// Both tests are needed: there may be no current popup at all, or one that exists but is hidden.
bool PopupVisible() {
  platform::CDialog* current = GetPopupManager().m_pCurrent;
  return current && current->IsWindowVisible();
}

// The scope view gets the key and then its menu page, the meter view just the key; in the logger
// view the code has no effect.
void Autoscale() {
  if (CurrentView() == kViewScope) {
    PressIn(kViewScope, kKeyAutoscale);
    OpenPage(MenuPage::Autoscale);
  } else if (CurrentView() == kViewMeter) {
    PressIn(kViewMeter, kKeyAutoscale);
  }
}

void RunStop() {
  // The view is read once, so both tests judge the same state. The scope takes the key through the
  // keyboard input, the meter and logger through their handlers.
  const int view = CurrentView();
  if (view == kViewScope)
    Inject(kKeyRunStop);
  else if (view == kViewMeter || view == kViewLogger)
    PressIn(view, kKeyRunStop);
}

// The language back to English, with every text of the program reloaded.
void ResetLanguage() {
  CSettingArchive& s = Settings();
  // The new language must be stored before the reloads below, since those calls are given no
  // language of their own.
  s.m_nLanguage = kEnglish;
  CPopupManager& popups = GetPopupManager();
  popups.m_pLanguage->SetSelectedItem(kEnglish);
  CMenuManager& menus = GetMenuManager();
  menus.SetLanguage();
  GetHardware().m_Overlay.LoadMessageStrings();
  GetMeterView()->ReloadLabels();
  GetLoggerView()->ReloadLabels();
  popups.m_pMeasurement->ReloadLabels();
  GetMeasurement().LoadResultWords();
  OpenPage(MenuPage::SystemSettings);
  // The bar is redrawn last, after the texts are reloaded and the settings page is opened.
  menus.RedrawSoftKeyBar();
}

// The action is a plain function pointer, so a lambda in the table cannot capture anything.
struct KeyCode {
  int code;
  void (*run)();
};

// SetKeys runs the first entry whose code is equal, so codes must stay unique. Entries naming
// kViewScope call the scope's handlers whatever view is shown; those using PressInCurrentView
// follow the display mode.
constexpr KeyCode kKeyCodes[] = {
    {1000, [] { PressIn(kViewScope, kKeyCh1RangeInc); }},
    {1100, [] { PressIn(kViewScope, kKeyCh1RangeDec); }},
    {1200, [] { MoveChannel(0, -1); }},
    {1300, [] { MoveChannel(0, +1); }},
    {1400, [] { PressIn(kViewScope, kKeyCh2RangeInc); }},
    {1500, [] { PressIn(kViewScope, kKeyCh2RangeDec); }},
    {1600, [] { MoveChannel(1, -1); }},
    {1700, [] { MoveChannel(1, +1); }},
    {2000, [] { PressInCurrentView(kKeyTimebaseDec); }},
    {2100, [] { PressInCurrentView(kKeyTimebaseInc); }},
    {2200, [] { PressInCurrentView(68); }},
    {2300, [] { PressInCurrentView(69); }},
    {2400, [] {
       // This key and the three after it go both into the keyboard input and straight to the scope
       // view's handlers.
       Inject(79);
       PressIn(kViewScope, 79);
     }},
    {2500, [] {
       Inject(38);
       PressIn(kViewScope, 38);
     }},
    {2600, [] {
       Inject(40);
       PressIn(kViewScope, 40);
     }},
    {2700, [] {
       Inject(65);
       PressIn(kViewScope, 65);
     }},
    {3000, [] { OpenSoftKey(0); }},
    {3100, [] { OpenSoftKey(1); }},
    {3200, [] { OpenSoftKey(2); }},
    {3300, [] { OpenSoftKey(3); }},
    {3400, [] { OpenSoftKey(4); }},
    {4000, Autoscale},
    {4100, [] { OpenPage(MenuPage::Horizontal); }},
    {4200, RunStop},
    {4300, [] { OpenPage(MenuPage::Cursor); }},
    {4400, [] { OpenPage(MenuPage::Measure); }},
    {4500, [] { OpenPage(MenuPage::TriggerSettings); }},
    {4600, [] { OpenPage(MenuPage::Display); }},
    {4700, [] { OpenPage(MenuPage::Acquire); }},
    {4800, [] { OpenPage(MenuPage::SaveRecall); }},
    {4900, [] { OpenPage(MenuPage::Utility); }},
    {5000, [] {
       // The key goes to the view that is current when the request arrives; both buzzers are
       // switched off after its handlers have run.
       PressInCurrentView(kKeyScope);
       BuzzersOff();
     }},
    {5100, [] {
       PressInCurrentView(kKeyMeter);
       BuzzersOff();
     }},
    {5200, [] {
       PressInCurrentView(kKeyLogger);
       BuzzersOff();
     }},
    {5300, [] { OpenPage(MenuPage::Analyzer); }},
    {6000, [] {
       if (PopupVisible()) GetPopupManager().Close();
     }},
    {8000, ResetLanguage},
};

// The key code of bytes 12, 14, 16 and 18: the digits up to the first other character.
int KeyCodeOf(const char* req) {
  // The bytes between the digits are skipped unchecked. "4,2,0,0" builds 4, 42, 420 and 4200,
  // which is run/stop; "4,2;" stops at 42, which matches no entry. Without a leading digit the
  // result is 0, also unlisted.
  int code = 0;
  for (int place : {12, 14, 16, 18}) {
    if (!std::isdigit(static_cast<unsigned char>(req[place]))) break;
    code = code * 10 + (req[place] - '0');
  }
  return code;
}

// The data size of a trace reply by the record length, and its size flag.
struct TraceSize {
  size_t bytes;
  char flag;
};
TraceSize TraceSizeOf(int32_t recordLength) {
  // The bands are tested from the longest down, so a record of 5000 points sends 2400 bytes. No
  // size here may exceed kTraceBytes, because ReplyWave copies that many bytes out of a dump
  // buffer of that size.
  if (recordLength >= 12000) return {24000, 0};
  if (recordLength >= 1200) return {2400, 1};
  if (recordLength >= 600) return {1200, 1};
  return {24000, 1};
}

// Must hold the 16 header bytes, the largest trace of 24000 bytes and the closing semicolon, 24017
// in all.
constexpr size_t kWaveReplySize = 24116;
constexpr size_t kWav2ReplySize = 2516;
// Size of the dump buffer, which has to take two bytes for each of CScopeGraph::kTracePoints.
constexpr size_t kTraceBytes = 24000;
constexpr size_t kDecimatedBytes = 2400;
constexpr size_t kLoggerBytes = 1200;
// Twelve bytes of header text, then source, comma, size flag and comma.
constexpr size_t kDataAt = 16;
// The logger arrays start at 14, two bytes earlier than a trace: 14 + 2 * 1200 = 2414, then a zero
// byte and a comma.
constexpr size_t kLoggerTextsAt = 2416;

// The meter screen's status text and its seven scale texts.
std::vector<std::string> MeterStatusAndScale() {
  const CMeterView& view = *GetMeterView();
  // The status text comes first; WAV2 sends these eight texts alone, while WAVE appends the
  // readings to them.
  std::vector<std::string> texts{view.ReadStatusText()};
  for (int i = 0; i < 7; ++i) texts.push_back(view.ReadScaleText(i));
  return texts;
}

std::vector<std::string> MeterScreenTexts() {
  const CMeterView& view = *GetMeterView();
  std::vector<std::string> texts = MeterStatusAndScale();
  // Pointers to members let one loop read the nine texts through ReadText. Their order here is
  // their order in the list, after the eight status and scale texts.
  for (auto text : {&CMeterViewCore::m_strMax, &CMeterViewCore::m_strMin, &CMeterViewCore::m_strAvg,
                    &CMeterViewCore::m_strMaxTime, &CMeterViewCore::m_strMinTime, &CMeterViewCore::m_strSecondary,
                    &CMeterViewCore::m_strAbsolute, &CMeterViewCore::m_strReference, &CMeterViewCore::m_strReading})
    texts.push_back(view.ReadText(text));
  return texts;
}

std::vector<std::string> ScopeLoggerTexts(const CLoggerView& v) {
  // The first 13 texts are the common ones and those of A, the last nine those of B.
  // MeterLoggerTexts has to keep the same count and places, as both fill the same part of the
  // reply.
  return {v.m_strStartDate,
          v.FormatTotalTime(0),
          v.m_strReadoutA,
          v.FormatScopeValueA(v.m_fMaxA, 0),
          v.FormatScopeValueA(v.m_fMinA, 0),
          v.FormatScopeValueA(v.m_fAvgA, 0),
          CLoggerView::FormatElapsed(static_cast<unsigned>(v.m_nMaxTimeA)),
          CLoggerView::FormatElapsed(static_cast<unsigned>(v.m_nMinTimeA)),
          v.GetQuantityLabelA(),
          v.FormatScopeValueA(v.m_fTopA, 0),
          v.FormatScopeValueA(v.m_fBottomA, 0),
          v.FormatElapsedShort(0),
          v.FormatElapsedShort(1),
          v.m_strReadoutB,
          v.FormatScopeValueB(v.m_fMaxB, 0),
          v.FormatScopeValueB(v.m_fMinB, 0),
          v.FormatScopeValueB(v.m_fAvgB, 0),
          CLoggerView::FormatElapsed(static_cast<unsigned>(v.m_nMaxTimeB)),
          CLoggerView::FormatElapsed(static_cast<unsigned>(v.m_nMinTimeB)),
          v.GetQuantityLabelB(),
          v.FormatScopeValueB(v.m_fTopB, 0),
          v.FormatScopeValueB(v.m_fBottomB, 0)};
}

std::vector<std::string> MeterLoggerTexts(const CLoggerView& v) {
  // A minimum that still holds the overflow value is shown as 0.
  const float minimum = CLoggerView::IsOverflowValue(v.m_fMeterMin) ? 0.0f : v.m_fMeterMin;
  // Same 22 places as the scope list. The five "strNULL" entries stand at places 15 to 19, where
  // the scope list has B's maximum, minimum, average and their times, so the texts behind them
  // keep their positions.
  return {v.m_strStartDate,
          v.FormatTotalTime(0),
          v.FormatLastMeterValue(0, 0),
          v.FormatMeterValue(v.m_fMeterMax, 0, 0),
          v.FormatMeterValue(minimum, 0, 0),
          v.FormatMeterValue(v.m_fMeterAvg, 0, 0),
          CLoggerView::FormatElapsed(static_cast<unsigned>(v.m_nMeterMaxTime)),
          CLoggerView::FormatElapsed(static_cast<unsigned>(v.m_nMeterMinTime)),
          v.GetMeterModeName(),
          v.FormatMeterValue(v.m_fMeterTop, 0, 0),
          v.FormatMeterValue(v.m_fMeterBottom, 0, 0),
          v.FormatElapsedShort(0),
          v.FormatElapsedShort(1),
          v.FormatLastScaledValue(0),
          "strNULL",
          "strNULL",
          "strNULL",
          "strNULL",
          "strNULL",
          v.GetMeterSubModeTag(),
          v.FormatScaledValue(v.m_fMeterTop2, 0),
          v.FormatScaledValue(v.m_fMeterBottom2, 0)};
}

// A dump buffer that lives while its reply is built and leaves its field null after.
class DumpBuffer {
 public:
  // The buffer starts zeroed, so a copier that finds no trace leaves zeros to be sent. The field
  // is a reference and must outlive this object.
  DumpBuffer(uint8_t*& field, size_t size) : m_field(field), m_buffer(new uint8_t[size]()) { m_field = m_buffer.get(); }
  // The field is cleared before the member buffer is freed, so it does not point at released
  // memory.
  ~DumpBuffer() { m_field = nullptr; }
  DumpBuffer(const DumpBuffer&) = delete;
  DumpBuffer& operator=(const DumpBuffer&) = delete;
  uint8_t* get() const { return m_buffer.get(); }

 private:
  uint8_t*& m_field;
  std::unique_ptr<uint8_t[]> m_buffer;
};

}  // namespace

// ===== Copiers: 16-bit values most significant byte first

void CCorvantaSock::CopyScopeTrace(const uint16_t* trace, uint8_t* out) {
  // Without a trace the output stays untouched, which means zeros in a fresh DumpBuffer.
  if (!trace) return;
  // Held for the whole copy, so that the points belong to one record.
  std::lock_guard lock(g_csHardware);
  for (int i = 0; i < CScopeGraph::kTracePoints; ++i) {
    // The value 0x1234 goes out as 0x12, 0x34, whatever the byte order of the processor.
    out[2 * i] = static_cast<uint8_t>(trace[i] >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(trace[i]);
  }
}

void CCorvantaSock::CopyScopeTraceDecimated(const uint16_t* trace, uint8_t* out) {
  if (!trace) return;
  std::lock_guard lock(g_csHardware);
  // Point i is taken from trace point 10 * i, so output point 3 is trace point 30. The nine points
  // between are dropped, not averaged.
  for (int i = 0; i < CScopeGraph::kTracePoints / 10; ++i) {
    out[2 * i] = static_cast<uint8_t>(trace[10 * i] >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(trace[10 * i]);
  }
}

void CCorvantaSock::CopyLoggerTrace(const int16_t* columns, uint8_t* out) {
  if (!columns) return;
  for (size_t i = 0; i < kLoggerBytes / 2; ++i) {
    // Going through the unsigned type keeps the bit pattern of negative columns: -2 goes out as
    // 0xFF, 0xFE.
    const auto value = static_cast<uint16_t>(columns[i]);
    out[2 * i] = static_cast<uint8_t>(value >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(value);
  }
}

// The dump buffer field and the trace of a source (0, 1, 2 display; 5, 6, 7 zoom).
uint8_t*& CCorvantaSock::WaveField(int source) {
  // The remainder makes a zoom trace share the field of its display trace: 5 gives 0, 6 gives 1
  // and 7 gives 2. Callers pass only the sources listed above.
  const int trace = source % 5;
  return trace == 0 ? m_pWaveCh1 : trace == 1 ? m_pWaveCh2 : m_pWaveMath;
}

static const uint16_t* TraceOf(int source) {
  const CHardwareOverlay& store = GetHardware().m_Overlay;
  // Indexed by the source number, with null at 3 and 4, which are not traces. The index is not
  // checked, so callers must stay within 0 to 7.
  const std::unique_ptr<uint16_t[]>* const traces[] = {&store.m_pTraceCh1,     &store.m_pTraceCh2,
                                                       &store.m_pTraceMath,    nullptr,
                                                       nullptr,                &store.m_pZoomTraceCh1,
                                                       &store.m_pZoomTraceCh2, &store.m_pZoomTraceMath};
  // Tests the table slot first; the trace pointer itself may still be null, which the copiers
  // accept.
  return traces[source] ? traces[source]->get() : nullptr;
}

// ===== KEYS

void CCorvantaSock::SetKeys(const char* req) {
  const int code = KeyCodeOf(req);
  // An open message box is closed before the key acts, and this happens even when the code turns
  // out to be unlisted.
  if (PopupVisible() && Settings().m_bMessageBoxOpen) GetPopupManager().Close();
  for (const KeyCode& entry : kKeyCodes) {
    if (entry.code == code) {
      entry.run();
      return;
    }
  }
}

void CCorvantaSock::ReplyKeys(const char* req) {
  // The echo is a C text: a zero byte among the four characters ends it there.
  const std::string reply = platform::Format("$XQVRR,KEYS,%c,%c,%c,%c;", req[12], req[14], req[16], req[18]);
  // Without a zero byte, find returns npos and the whole text is sent.
  SendWideString(reply.substr(0, reply.find('\0')));
}

// ===== RESC

void CCorvantaSock::ReplyResc(const char*) {
  constexpr size_t kMapAt = 16, kLength = 57767, kSize = 57776;
  // Bytes 12 and 14 are not written below and go out as zero.
  std::vector<char> reply(kSize, 0);
  std::memcpy(reply.data(), "$XQVRR,RESC,", 12);
  reply[13] = ',';
  reply[15] = ',';
  {
    // The lock covers just the copy and is released before the send, so a slow connection does not
    // hold up the threads that need it.
    std::lock_guard lock(g_csHardware);
    const uint8_t* map = GetHardware().m_Overlay.m_pPersistenceMap.get();
    // Without a map the reply keeps its full length and carries zeros.
    if (map) std::memcpy(reply.data() + kMapAt, map, CScopeGraph::kPersistenceBytes);
  }
  reply[kMapAt + CScopeGraph::kPersistenceBytes] = ';';
  SendAll(reply.data(), static_cast<int32_t>(kLength));
}

// ===== WAVE

void CCorvantaSock::ReplyWave(const char* req) {
  std::vector<char> reply(kWaveReplySize, 0);
  std::memcpy(reply.data(), "$XQVRR,WAVE,", 12);
  // Read as signed, so a byte of 0xFF is -1 and takes the last branch, as does any source not
  // tested before it.
  const int source = static_cast<int8_t>(req[12]);
  reply[13] = ',';
  if (source == 0 || source == 1 || source == 2 || source == 5 || source == 6 || source == 7) {
    const TraceSize size = TraceSizeOf(Settings().m_nRecordLength);
    reply[12] = static_cast<char>(source);
    reply[14] = size.flag;
    reply[15] = ',';
    const DumpBuffer dump(WaveField(source), kTraceBytes);
    CopyScopeTrace(TraceOf(source), dump.get());
    // The full trace is copied to the dump, but only its first part is sent: with 2400 bytes the
    // semicolon lands at 2416 and 2417 bytes go out.
    std::memcpy(reply.data() + kDataAt, dump.get(), size.bytes);
    reply[kDataAt + size.bytes] = ';';
    SendAll(reply.data(), static_cast<int32_t>(kDataAt + size.bytes + 1));
  } else if (source == 3) {
    reply[12] = 3;
    // Outside the meter view the reply is just the 14 header bytes.
    size_t length = 14;
    if (CurrentView() == kViewMeter) length = PutTexts(reply.data(), reply.size(), 14, MeterScreenTexts());
    SendAll(reply.data(), static_cast<int32_t>(length));
  } else {
    reply[12] = 4;
    SendAll(reply.data(), static_cast<int32_t>(BuildLoggerWave(reply)));
  }
}

// The logger source: both graph arrays and the 22 texts of the running logger when its
// screen is shown; else only the header. Returns the length to send.
size_t CCorvantaSock::BuildLoggerWave(std::vector<char>& reply) {
  const int kind = Settings().m_nLoggerKind;
  const bool scope = kind == 2 && CurrentView() == kViewLogger;
  const bool meter = kind == 1 && CurrentView() == kViewMeter;
  // 14 is the header up to the comma behind the source byte, which ReplyWave has already written.
  if (!scope && !meter) return 14;
  const CLoggerView& logger = *GetLoggerView();
  const DumpBuffer a(m_pLogDataA, kLoggerBytes), b(m_pLogDataB, kLoggerBytes);
  // Scope and meter logger share one layout, so their arrays take the same places in the reply.
  CopyLoggerTrace(scope ? logger.m_psColumnsA.get() : logger.m_psMeterColumns.get(), a.get());
  CopyLoggerTrace(scope ? logger.m_psColumnsB.get() : logger.m_psMeterColumns2.get(), b.get());
  std::memcpy(reply.data() + 14, a.get(), kLoggerBytes);
  std::memcpy(reply.data() + 14 + kLoggerBytes, b.get(), kLoggerBytes);
  reply[2414] = 0;
  reply[2415] = ',';
  return PutTexts(reply.data(), reply.size(), kLoggerTextsAt, scope ? ScopeLoggerTexts(logger) : MeterLoggerTexts(logger));
}

// ===== WAV2

void CCorvantaSock::ReplyWav2(const char* req) {
  std::vector<char> reply(kWav2ReplySize, 0);
  std::memcpy(reply.data(), "$XQVRR,WAV2,", 12);
  // Zoom sources are not served here, and a source outside 0 to 3 gets no reply at all.
  const int source = static_cast<int8_t>(req[12]);
  reply[13] = ',';
  if (source >= 0 && source <= 2) {
    reply[12] = static_cast<char>(source);
    // Byte 14, the size flag in WAVE, stays zero here because the data size is fixed.
    reply[15] = ',';
    const DumpBuffer dump(WaveField(source), kTraceBytes);
    CopyScopeTraceDecimated(TraceOf(source), dump.get());
    std::memcpy(reply.data() + kDataAt, dump.get(), kDecimatedBytes);
    reply[kDataAt + kDecimatedBytes] = ';';
    SendAll(reply.data(), static_cast<int32_t>(kDataAt + kDecimatedBytes + 1));
  } else if (source == 3) {
    reply[12] = 3;
    SendAll(reply.data(), static_cast<int32_t>(PutTexts(reply.data(), reply.size(), 14, MeterStatusAndScale())));
  }
}
