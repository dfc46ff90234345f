// Key codes and the screen and waveform dumps over the socket, and the dispatcher's way
// to them: the reply stage answers any header and runs after the bare commands.
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "menu/PopupManager.h"
#include "menu/ScopeButton.h"
#include "remote/tests/RemoteFixture.h"
#include "shell/ScopeView.h"

namespace remotetest {
namespace {

// Drives waveform, persistence-map and key-code requests through a real client socket and checks
// the replies byte by byte. A test writes known patterns into the hardware traces, the meter texts
// or the logger columns, sends a sentence, and compares the reply with bytes built from the same
// pattern. What a request yields also depends on shared settings such as the display mode, the
// logger kind and the record length, so these are set before asking. The closing dispatcher test
// skips the socket and collects the reply directly.
class RemoteDumpTest : public RemoteFixture {
 protected:
  // Mode 1 shows the scope view, so a test that needs the meter or logger on screen has to switch
  // to it first.
  RemoteDumpTest() {
    StartServer();
    Settings().m_nDisplayMode = 1;
  }
  // The settings record is global and outlives the test object, so the two values that choose the
  // view are put back here.
  ~RemoteDumpTest() override {
    Settings().m_nDisplayMode = 1;
    Settings().m_nLoggerKind = 0;
  }
  // One raw byte, not a digit: source 0 becomes a zero byte. The count constructor keeps it, where
  // a C string would come out empty.
  static std::string Source(int source) { return std::string(1, static_cast<char>(source)); }
  // A display trace whose point i holds code(i).
  static void FillTrace(const std::unique_ptr<uint16_t[]>& trace, uint16_t (*code)(int)) {
    // The trace must hold at least 12000 points, since the length isn't checked.
    for (int i = 0; i < 12000; ++i) trace[i] = code(i);
  }
  // The 16-bit values of points first, first + step, ... most significant byte first.
  static std::string BigEndian(uint16_t (*code)(int), int count, int step = 1) {
    // With step 10 and count 1200 this takes points 0, 10, ... 11990. A value of 0x1105 becomes
    // the bytes 0x11, 0x05.
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      const uint16_t value = code(i * step);
      bytes += static_cast<char>(value >> 8);
      bytes += static_cast<char>(value & 0xFF);
    }
    return bytes;
  }
  // Rises by 7 from 64 to 442 and starts again every 55 points, because 55 * 7 = 385. The values
  // cross 255, so both bytes of a point vary.
  static uint16_t Ramp(int i) { return static_cast<uint16_t>(64 + (i * 7) % 385); }
  // Runs from 0x1100 to 0x11FE. The constant high byte makes swapped bytes show up at once, and no
  // value is shared with Ramp.
  static uint16_t Steps(int i) { return static_cast<uint16_t>(0x1100 + i % 255); }
  // Gives 14 bytes: 7 for the reply header, 4 for the keyword, then a comma, the raw source byte
  // and another comma.
  static std::string Header(const char* keyword, int source) {
    return std::string("$XQVRR,") + keyword + "," + static_cast<char>(source) + ",";
  }
  // The meter view's status and scale texts, and the rest of its screen texts.
  static void SetMeterTexts() {
    CMeterView& view = *GetMeterView();
    view.m_strStatus = "AUTO 20 \u00B0C";
    // Gives 0, 10, ... 50 and then the unit. The ohm sign has no counterpart in the reply's
    // single-byte text and arrives as a question mark, while the degree sign of the status arrives
    // as byte 0xB0.
    for (int i = 0; i < 7; ++i) view.m_strScale[i] = i == 6 ? "k\u03A9" : std::to_string(i * 10);
    view.m_strMax = "1.250 V";
    view.m_strMin = "0.750 V";
    view.m_strAvg = "1.000 V";
    view.m_strMaxTime = "at 11 Dec 2026  08:30:05";
    view.m_strMinTime = "at 11 Dec 2026  08:30:06";
    view.m_strSecondary = "1.000 kHz";
    // Empty on purpose: an empty text must still keep its comma in the reply, so that later fields
    // don't move up.
    view.m_strAbsolute = "";
    view.m_strReference = "";
    view.m_strReading = "1.001 V";
  }
};

// ===== Waveform replies

TEST_F(RemoteDumpTest, WaveSendsTheDisplayTraceByRecordLength) {
  CHardwareOverlay& store = GetHardware().m_Overlay;
  FillTrace(store.m_pTraceCh1, Ramp);
  FillTrace(store.m_pTraceCh2, Steps);
  // Each point holds its own index, so a reply that starts late or skips a point differs from
  // there on.
  FillTrace(store.m_pTraceMath, [](int i) { return static_cast<uint16_t>(i); });
  FillTrace(store.m_pZoomTraceCh2, [](int i) { return static_cast<uint16_t>(0xFF00 | (i & 0xFF)); });
  // The data size is twice the number of points sent, and the flag is 1 for every length here but
  // 12000. Length 300 is the odd one: it sends the whole 12000 points, 24000 bytes, yet still has
  // the flag set.
  const struct {
    int recordLength, source;
    uint16_t (*code)(int);
    size_t dataBytes;
    char flag;
  } cases[] = {
      {12000, 0, Ramp, 24000, 0},
      {1200, 0, Ramp, 2400, 1},
      {600, 1, Steps, 1200, 1},
      {300, 1, Steps, 24000, 1},
      {12000, 2, [](int i) { return static_cast<uint16_t>(i); }, 24000, 0},
      {12000, 6, [](int i) { return static_cast<uint16_t>(0xFF00 | (i & 0xFF)); }, 24000, 0},
  };
  for (const auto& c : cases) {
    Settings().m_nRecordLength = c.recordLength;
    // The 17 extra bytes are the 14-byte header, the flag with its comma, and the closing
    // semicolon.
    const std::string reply = m_client.Ask(QuerySentence("WAVE", Source(c.source)), c.dataBytes + 17);
    const std::string name = std::to_string(c.recordLength) + " points, source " + std::to_string(c.source);
    ASSERT_EQ(reply.size(), c.dataBytes + 17) << name;
    EXPECT_EQ(reply.substr(0, 16), Header("WAVE", c.source) + c.flag + ",") << name;
    EXPECT_EQ(reply.substr(16, c.dataBytes), BigEndian(c.code, static_cast<int>(c.dataBytes / 2))) << name;
    EXPECT_EQ(reply.back(), ';') << name;
  }
  // The server's wave buffers must not outlive the reply they were filled for.
  EXPECT_EQ(m_server->m_pWaveCh1, nullptr);
  EXPECT_EQ(m_server->m_pWaveCh2, nullptr);
  EXPECT_EQ(m_server->m_pWaveMath, nullptr);
  EXPECT_EQ(m_client.ReceiveAny(), "");
}

TEST_F(RemoteDumpTest, WaveIsAnsweredWhateverTheHeader) {
  Settings().m_nRecordLength = 12000;
  // Seven filler characters stand where "$XQVRQ," would be, which keeps the keyword at bytes 7-10
  // and the source at byte 12. The zero is appended as a character, since it would end a string
  // literal.
  for (const std::string& request : {QuerySentence("WAVE", Source(0)), SetSentence("WAVE", Source(0)),
                                    std::string("#######WAVE,") + '\0'}) {
    const std::string reply = m_client.Ask(request, 24017);
    EXPECT_EQ(reply.size(), 24017u) << request;
    EXPECT_EQ(reply.substr(0, 16), Header("WAVE", 0) + '\0' + ",") << request;
  }
}

TEST_F(RemoteDumpTest, WaveOfTheMeterScreenNeedsTheMeterView) {
  SetMeterTexts();
  // The scope view is shown: the header only.
  EXPECT_EQ(m_client.Ask(QuerySentence("WAVE", Source(3)), 14), Header("WAVE", 3));
  EXPECT_EQ(m_client.ReceiveAny(), "");
  Settings().m_nDisplayMode = 3;
  // The literal is split after \xB0 because the C that follows is itself a hex digit and would be
  // read as part of the escape.
  const std::string texts =
      "AUTO 20 \xB0" "C,0,10,20,30,40,50,k?,1.250 V,0.750 V,1.000 V,at 11 Dec 2026  08:30:05,"
      "at 11 Dec 2026  08:30:06,1.000 kHz,,,1.001 V;";
  EXPECT_EQ(m_client.Ask(QuerySentence("WAVE", Source(3)), 14 + texts.size()), Header("WAVE", 3) + texts);
  EXPECT_EQ(m_client.ReceiveAny(), "");
}

TEST_F(RemoteDumpTest, WaveOfAnyOtherSourceIsTheLogger) {
  // No logger on screen: the logger's header only.
  for (int source : {4, 9, -1, 100})
    EXPECT_EQ(m_client.Ask(QuerySentence("WAVE", Source(source)), 14), Header("WAVE", 4)) << source;

  CLoggerView& logger = *GetLoggerView();
  // A climbs from 0 to 1797 and B falls from 0 to -599, so B also shows how negative samples are
  // sent: -1 goes out as FF FF.
  for (int i = 0; i < 600; ++i) {
    logger.m_psColumnsA[i] = static_cast<int16_t>(i * 3);
    logger.m_psColumnsB[i] = static_cast<int16_t>(-i);
  }
  logger.m_strStartDate = "11 Dec 2026";
  logger.m_strReadoutA = "1.00kHz";
  logger.m_strReadoutB = "3.00V";
  Settings().m_nLoggerKind = 2;
  Settings().m_nDisplayMode = 4;
  // Values the test doesn't set are formatted by the logger itself. What is pinned down is the
  // order of the fields: date and total time, then the A texts, the two short times and the B
  // texts.
  const std::vector<std::string> texts = {logger.m_strStartDate,
                                          logger.FormatTotalTime(0),
                                          "1.00kHz",
                                          logger.FormatScopeValueA(logger.m_fMaxA, 0),
                                          logger.FormatScopeValueA(logger.m_fMinA, 0),
                                          logger.FormatScopeValueA(logger.m_fAvgA, 0),
                                          CLoggerView::FormatElapsed(logger.m_nMaxTimeA),
                                          CLoggerView::FormatElapsed(logger.m_nMinTimeA),
                                          logger.GetQuantityLabelA(),
                                          logger.FormatScopeValueA(logger.m_fTopA, 0),
                                          logger.FormatScopeValueA(logger.m_fBottomA, 0),
                                          logger.FormatElapsedShort(0),
                                          logger.FormatElapsedShort(1),
                                          "3.00V",
                                          logger.FormatScopeValueB(logger.m_fMaxB, 0),
                                          logger.FormatScopeValueB(logger.m_fMinB, 0),
                                          logger.FormatScopeValueB(logger.m_fAvgB, 0),
                                          CLoggerView::FormatElapsed(logger.m_nMaxTimeB),
                                          CLoggerView::FormatElapsed(logger.m_nMinTimeB),
                                          logger.GetQuantityLabelB(),
                                          logger.FormatScopeValueB(logger.m_fTopB, 0),
                                          logger.FormatScopeValueB(logger.m_fBottomB, 0)};
  std::string joined;
  // Each text goes through the server's own conversion, so the length expected below counts reply
  // bytes and not UTF-8 bytes.
  for (size_t i = 0; i < texts.size(); ++i) joined += CCorvantaSock::ToReplyText(texts[i]) + (i + 1 < texts.size() ? "," : ";");
  // 2416 is the 14-byte header, two columns of 600 points at 2 bytes each, and a zero byte with
  // its comma. Column B therefore starts at 1214 and the texts at 2416.
  const std::string reply = m_client.Ask(QuerySentence("WAVE", Source(9)), 2416 + joined.size());
  ASSERT_EQ(reply.size(), 2416 + joined.size());
  EXPECT_EQ(reply.substr(0, 14), Header("WAVE", 4));
  EXPECT_EQ(reply.substr(14, 1200), BigEndian([](int i) { return static_cast<uint16_t>(i * 3); }, 600));
  EXPECT_EQ(reply.substr(1214, 1200), BigEndian([](int i) { return static_cast<uint16_t>(-i); }, 600));
  EXPECT_EQ(reply.substr(2414, 2), std::string("\0,", 2));
  EXPECT_EQ(reply.substr(2416), joined);
  EXPECT_EQ(m_server->m_pLogDataA, nullptr);
  EXPECT_EQ(m_server->m_pLogDataB, nullptr);

  // The meter logger shows through the meter view, with five empty statistics of B.
  Settings().m_nLoggerKind = 1;
  // The display mode is still 4 here, which doesn't count as on screen for logger kind 1, so only
  // the header comes.
  EXPECT_EQ(m_client.Ask(QuerySentence("WAVE", Source(9)), 14), Header("WAVE", 4));
  Settings().m_nDisplayMode = 3;
  // The text part has no length fixed in advance: the binary part is read by size and the
  // remainder as it arrives.
  const std::string meter = m_client.Ask(QuerySentence("WAVE", Source(9)), 2416);
  const std::string rest = m_client.Receive(1000, 300);
  const std::string all = meter + rest;
  EXPECT_EQ(all.substr(1214 + 1200, 2), std::string("\0,", 2));
  // The search starts behind the samples, so column data can't match by chance.
  EXPECT_NE(all.find(",strNULL,strNULL,strNULL,strNULL,strNULL,", 2416), std::string::npos);
  EXPECT_EQ(all.back(), ';');
}

TEST_F(RemoteDumpTest, Wav2SendsEveryTenthPointOrTheMeterScale) {
  CHardwareOverlay& store = GetHardware().m_Overlay;
  FillTrace(store.m_pTraceCh2, Ramp);
  // Unlike WAVE, the record length changes neither the point count nor the flag: both lengths give
  // 1200 points, 2417 bytes in all.
  for (int recordLength : {12000, 1200}) {
    Settings().m_nRecordLength = recordLength;
    const std::string reply = m_client.Ask(SetSentence("WAV2", Source(1)), 2417);
    ASSERT_EQ(reply.size(), 2417u) << recordLength;
    EXPECT_EQ(reply.substr(0, 16), Header("WAV2", 1) + std::string("\0,", 2));
    EXPECT_EQ(reply.substr(16, 2400), BigEndian(Ramp, 1200, 10));
    EXPECT_EQ(reply.back(), ';');
  }
  // The meter's status and scale texts, whichever view is shown.
  SetMeterTexts();
  const std::string scale = Header("WAV2", 3) + "AUTO 20 \xB0" "C,0,10,20,30,40,50,k?;";
  EXPECT_EQ(m_client.Ask(QuerySentence("WAV2", Source(3)), scale.size()), scale);
  // WAVE hands unknown sources to the logger, but WAV2 stays silent, without even a header.
  for (int source : {4, 5, -1}) {
    m_client.Send(QuerySentence("WAV2", Source(source)));
    EXPECT_EQ(m_client.ReceiveAny(), "") << source;
  }
}

TEST_F(RemoteDumpTest, RescSendsThePersistenceMap) {
  uint8_t* map = GetHardware().m_Overlay.m_pPersistenceMap.get();
  // 13 is odd, so the pattern passes through all 256 byte values before it repeats, zero bytes
  // included.
  for (int i = 0; i < CScopeGraph::kPersistenceBytes; ++i) map[i] = static_cast<uint8_t>(i * 13);
  const std::string reply = m_client.Ask(SetSentence("RESC"), 57767);
  ASSERT_EQ(reply.size(), 57767u);
  // The explicit length is needed because the header holds two zero bytes: 12 characters of text,
  // then two zero-and-comma pairs.
  EXPECT_EQ(reply.substr(0, 16), std::string("$XQVRR,RESC,\0,\0,", 16));
  EXPECT_EQ(reply.substr(16, 57750), std::string(reinterpret_cast<const char*>(map), 57750));
  EXPECT_EQ(reply.back(), ';');
  EXPECT_EQ(m_client.ReceiveAny(), "");
}

// ===== Key codes

TEST_F(RemoteDumpTest, KeyCodesOpenPagesAndEchoTheirCharacters) {
  BuildMenus();
  CMenuManager& menus = GetMenuManager();
  const struct {
    const char* digits;
    MenuPage page;
  } cases[] = {
      {"4400", MenuPage::Measure},   {"4100", MenuPage::Horizontal}, {"4300", MenuPage::Cursor},
      {"4500", MenuPage::TriggerSettings}, {"4600", MenuPage::Display}, {"4700", MenuPage::Acquire},
      {"4800", MenuPage::SaveRecall}, {"4900", MenuPage::Utility},   {"5300", MenuPage::Analyzer},
  };
  for (const auto& c : cases) {
    // Puts commas between the digits, so "4400" is sent as 4,4,0,0. With 12 bytes before the
    // fields and a semicolon after them, the echo is 20 bytes.
    const std::string fields = {c.digits[0], ',', c.digits[1], ',', c.digits[2], ',', c.digits[3]};
    const std::string echo = "$XQVRR,KEYS," + fields + ";";
    // The query echoes and opens nothing.
    menus.PressButton(menus.GetPage(MenuPage::Channel), 0);
    EXPECT_EQ(m_client.Ask(QuerySentence("KEYS", fields), 20), echo) << c.digits;
    // The Channel page opened beforehand is none of the pages in the table, so finding its button
    // still in place proves that the query opened nothing.
    EXPECT_EQ(menus.m_pScopeButton[0], menus.GetPage(MenuPage::Channel)->m_pChild[0]) << c.digits;
    EXPECT_EQ(m_client.Ask(SetSentence("KEYS", fields), 20), echo) << c.digits;
    for (int slot = 0; slot < 5; ++slot)
      EXPECT_EQ(menus.m_pScopeButton[slot], menus.GetPage(c.page)->m_pChild[slot]) << c.digits << " F" << slot + 1;
  }
}

TEST_F(RemoteDumpTest, KeyCodesMoveChannelsAndCloseMessages) {
  BuildMenus();
  // Positions are compared with the starting value, so the test doesn't depend on the defaults.
  const int position = Settings().m_Channel1.m_nPosition;
  EXPECT_EQ(m_client.Ask(SetSentence("KEYS", "1,3,0,0"), 20), "$XQVRR,KEYS,1,3,0,0;");
  EXPECT_EQ(Settings().m_Channel1.m_nPosition, position + 1);
  m_client.Ask(SetSentence("KEYS", "1,2,0,0"), 20);
  m_client.Ask(SetSentence("KEYS", "1,2,0,0"), 20);
  // One step up and two steps down leave the channel one below its start.
  EXPECT_EQ(Settings().m_Channel1.m_nPosition, position - 1);
  const int position2 = Settings().m_Channel2.m_nPosition;
  m_client.Ask(SetSentence("KEYS", "1,7,0,0"), 20);
  EXPECT_EQ(Settings().m_Channel2.m_nPosition, position2 + 1);

  // 7700 is no code: nothing happens, the echo comes all the same.
  const std::string before = SettingsBytes();
  EXPECT_EQ(m_client.Ask(SetSentence("KEYS", "7,7,0,0"), 20), "$XQVRR,KEYS,7,7,0,0;");
  EXPECT_EQ(SettingsBytes(), before);

  // 8000: English again, the system settings page open.
  Settings().m_nLanguage = 1210;
  // The language was set to another value first, so the return to 1206 can only come from the key
  // code.
  m_client.Ask(SetSentence("KEYS", "8,0,0,0"), 20);
  EXPECT_EQ(Settings().m_nLanguage, 1206);
  EXPECT_EQ(GetMenuManager().m_pScopeButton[0], GetMenuManager().GetPage(MenuPage::SystemSettings)->m_pChild[0]);
}

// ===== The dispatcher

TEST_F(RemoteDumpTest, BareCommandsPassThroughTheReplyStage) {
  // "CONF?" sends the module's configuration text (none yet), then bytes 7-10 spell a
  // reply keyword.
  {
    std::lock_guard lock(GetMeterView()->m_csTexts);
    GetMeterView()->m_DmmReply = {};
  }
  // The two spaces fill bytes 5 and 6, which puts KEYS at bytes 7-10 and its fields at byte 12,
  // just as in a full sentence. With the module texts cleared, the echo is the whole output.
  EXPECT_EQ(Process("CONF?  KEYS,1,2,3,4"), "$XQVRR,KEYS,1,2,3,4;");
  // A set sentence of no keyword: nothing changes, nothing is sent.
  const std::string before = SettingsBytes();
  EXPECT_EQ(Process(SetSentence("NONE", "1,2,3")), "");
  EXPECT_EQ(SettingsBytes(), before);
}

}  // namespace
}  // namespace remotetest
