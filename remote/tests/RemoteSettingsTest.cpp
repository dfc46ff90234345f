// The settings sentences over a real socket: channel, front end, horizontal,
// acquisition, measurement, trigger and run control, with their replies byte for byte,
// the settings and the registers they reach; the status report's layout; the settings
// file after a remote change.
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "board/Fpga.h"
#include "hardware/Hardware.h"
#include "measure/MeasureReadout.h"
#include "menu/MenuManager.h"
#include "menu/ScopeButton.h"
#include "menu/MessageBoxDlg.h"
#include "menu/PopupManager.h"
#include "remote/tests/RemoteFixture.h"
#include "shell/ScopeView.h"

namespace remotetest {
namespace {

// One raw byte field.
std::string B(int value) { return std::string(1, static_cast<char>(value)); }
// Fields joined by "," as they follow the keyword's ",".
std::string Fields(std::initializer_list<std::string> fields) {
  // A comma goes in only once out holds something, so an empty first field would lose its
  // separator: {"", "a"} gives "a". A zero byte from B(0) does count as a field: Fields({B(0),
  // B(1)}) is three bytes long, with the comma in the middle.
  std::string out;
  for (const std::string& field : fields) out += (out.empty() ? "" : ",") + field;
  return out;
}

// A reference to the one settings object the server works on, so a case can prepare state directly
// and check what a request stored without copying anything back.
CSettingArchive& S() { return GetSettingArchive(); }

// Each test gets a started server with one connected client. Requests go through the socket, while
// settings, registers and views are read directly in the same process.
class RemoteSettingsTest : public RemoteFixture {
 protected:
  void SetUp() override {
    // The menu tree and the scope view's texts exist on the instrument before any client.
    GetMenuManager().SetLanguage();
    StartServer();
  }
  // A request over the socket and everything it is answered with: the first byte is
  // awaited however long the server takes, the rest until the socket stays quiet.
  std::string Ask(const std::string& request) {
    m_client.Send(request);
    std::string reply = m_client.Receive(1);
    // Stops at the first quiet wait and not at an expected length, so a reply with surplus bytes
    // fails its comparison just as a short one does.
    for (std::string more; !(more = m_client.ReceiveAny(100)).empty();) reply += more;
    return reply;
  }
  // The line number between the brackets is left out, so edits to the source do not break the
  // tests. The two parts are looked up separately anywhere in the log, which is why the log has to
  // be cleared before the request being checked.
  bool Logged() const { return m_log.Contains("Exception / .\\CorvantaSock(") && m_log.Contains(") / RecvPacket\r\n"); }
  // Reads a little-endian 32-bit word, highest byte first: 46 06 00 00 (hex) gives 0x0646 = 1606.
  // The cast to uint8_t keeps bytes above 0x7F from being sign-extended into the result. The
  // offset is not checked, so the caller makes sure of the file size first.
  static int32_t FileWord(const std::vector<char>& file, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(file[offset + i]);
    return static_cast<int32_t>(v);
  }
};

// One request with its surroundings: prepare runs before it is sent, and check runs once the whole
// reply has been compared.
struct RoundTrip {
  const char* name;
  std::function<void()> prepare;
  std::string request;
  std::string reply;
  std::function<void()> check;
  // Compared both ways: a case that leaves this false also fails if its request writes the
  // exception line.
  bool logs = false;  // a field is refused with the exception line
};

// The cases share one instrument and run in order, and many rely on what earlier ones left behind.
// The TRIL query, for example, expects the fields set by the case before it, and the second TEMP
// case the temperatures of the first. Moving, removing or inserting a case can therefore change
// the replies expected further down.
TEST_F(RemoteSettingsTest, SetSentencesReachTheSettingsAndAreAnsweredByteForByte) {
  board::Fpga& fpga = m_board.GetFpga();
  const RoundTrip cases[] = {
      // ----- channel and front end
      {"IFCH channel 1: 200 mV/div, AC, x10, inverted, 20 MHz limit, position -48",
       [] {},
       SetSentence("IFCH", Fields({B(0), B(1), B(16), B(1), B(1), B(1), B(2), "-00048"})),
       "$XQVRR,IFCH," + Fields({B(0), B(1), B(16), B(1), B(1), B(0), B(2), "-00048", "-2.00 V;"}),
       [] {
         // The volts/div byte counts against the stored index, code = 23 - index, so 16 is stored
         // as 7. Coupling is turned round too: byte 1 is stored as 0. The inversion byte is 1 for
         // inverted in the request but 0 for inverted in the reply.
         const CChannel& c = S().m_Channel1;
         EXPECT_EQ(c.m_nVoltIndex, 7);
         EXPECT_EQ(c.m_nCoupling, 0);
         EXPECT_EQ(c.m_nProbe, 10);
         EXPECT_EQ(c.m_bInvert, 1);
         EXPECT_EQ(c.m_nBandwidth, 2);
         // 48 position steps make one division. With 200 mV/div and a x10 probe a division is 2 V,
         // so -48 reads "-2.00 V".
         EXPECT_EQ(c.m_nPosition, -48);
         EXPECT_EQ(GetScopeView().m_nKeyCh1VoltDivIndex, 7);
       }},
      {"IFCH byte 12 = 5 is channel 2; digit '0' switches it off, DC, no position digits",
       [] {},
       SetSentence("IFCH", Fields({B(5), "0", B(23), B(0), B(0), B(0), B(0), "abcdef"})),
       "$XQVRR,IFCH," + Fields({B(5), B(0), B(23), B(0), B(0), B(1), B(0), "+00000", "0.00 mV;"}),
       [] {
         // Channel byte 5 selects channel 2 and is echoed as 5, not as 1. The character '0' counts
         // as off just like a zero byte, and the position text without digits is taken as 0
         // without an exception line.
         const CChannel& c = S().m_Channel2;
         EXPECT_EQ(c.m_bShow, 0);
         EXPECT_EQ(c.m_nVoltIndex, 0);
         EXPECT_EQ(c.m_nCoupling, 1);
         EXPECT_EQ(c.m_nPosition, 0);
       }},
      {"IFCH bad shown, volts/div, coupling, probe, inversion and limit leave the channel",
       [] {
         // Known valid values, so that a refused field can be seen to keep what was there before.
         CChannel& c = S().m_Channel1;
         c.m_nVoltIndex = 5;
         c.m_nCoupling = 1;
         c.m_nProbe = 1;
         c.m_bInvert = 0;
         c.m_nBandwidth = 0;
       },
       SetSentence("IFCH", Fields({B(0), B(2), B(24), B(2), B(4), B(2), B(3), "+00010"})),
       "$XQVRR,IFCH," + Fields({B(0), B(1), B(18), B(0), B(0), B(1), B(0), "+00010", "208.33 mV;"}),
       [] {
         const CChannel& c = S().m_Channel1;
         EXPECT_EQ(c.m_nVoltIndex, 5);
         EXPECT_EQ(c.m_nCoupling, 1);
         EXPECT_EQ(c.m_nProbe, 1);
         EXPECT_EQ(c.m_bInvert, 0);
         EXPECT_EQ(c.m_nBandwidth, 0);
         // Fields are judged one by one: the position is stored although the fields before it were
         // refused. At 1 V/div and x1, 10 of 48 steps is 10 / 48 V = 208.33 mV, the text in the
         // reply.
         EXPECT_EQ(c.m_nPosition, 10);
       },
       true},
      {"IFCH query reports a probe factor outside the list as its low byte",
       [] { S().m_Channel2.m_nProbe = 5; },
       QuerySentence("IFCH", Fields({B(1)})),
       "$XQVRR,IFCH," + Fields({B(1), B(0), B(23), B(0), B(5), B(1), B(0), "+00000", "0.00 mV;"}),
       [] { EXPECT_EQ(S().m_Channel2.m_nProbe, 5); }},
      {"8370 value 300 is stored as 255 and written to the amplifier",
       [] {},
       SetSentence("8370", Fields({B(0), "000300"})),
       "$XQVRR,8370," + Fields({B(0), "+00255"}),
       [&] {
         // Index 5 is the volts/div the earlier cases left on channel 1. The request changes both
         // codes kept for that index, and the register carries the code from bit 8 upwards.
         EXPECT_EQ(S().m_Channel1.GetGainCode(5, 0), 255);
         EXPECT_EQ(S().m_Channel1.GetGainCode(5, 1), 255);
         EXPECT_EQ(fpga.Register('B', 0x10), 255u << 8);
       }},
      {"8370 negative value is stored as 0 on channel 2",
       [] {},
       SetSentence("8370", Fields({B(1), "-00005"})),
       "$XQVRR,8370," + Fields({B(1), "+00000"}),
       [&] {
         // Here the index is taken from channel 2 itself, since the code is stored for the
         // volts/div in use at the time.
         EXPECT_EQ(S().m_Channel2.GetGainCode(S().m_Channel2.m_nVoltIndex, 0), 0);
         EXPECT_EQ(fpga.Register('B', 0x14), 0u);
       }},
      // ----- horizontal, acquisition, temperature
      {"TIME 27 is 1 ms/div; the delay text +00100 stores -100",
       [] { S().m_nTimeBaseIndex = 10; },
       SetSentence("TIME", Fields({B(27), "+00100"})),
       "$XQVRR,TIME," + Fields({B(27), "+00100", "-3.00 ms;"}),
       [] {
         // The time-base byte is the index plus 10: 27 is stored as 17. The next case sends 42,
         // which would be index 32 and is refused.
         EXPECT_EQ(S().m_nTimeBaseIndex, 17);
         EXPECT_EQ(GetScopeView().m_nKeyTimeBaseIndex, 17);
         // The sign changes on the way in and again on the way out, so the reply repeats +00100.
         // At 1 ms/div a delay of 0 reads -5.00 ms; 100 steps at 50 to a division add 2 ms, which
         // gives -3.00 ms.
         EXPECT_DOUBLE_EQ(S().GetDelay(), -100.0);
       }},
      {"TIME outside the time-base table keeps the time base",
       [] { S().m_nTimeBaseIndex = 17; },
       SetSentence("TIME", Fields({B(42), "+00000"})),
       "$XQVRR,TIME," + Fields({B(27), "+00000", "-5.00 ms;"}),
       [] { EXPECT_EQ(S().m_nTimeBaseIndex, 17); },
       true},
      {"ACQU 4, 3: average type, 1200 points, 16 averages, Acquire menu shown",
       [] { S().m_nRecordLength = 12000; },
       SetSentence("ACQU", Fields({B(4), B(3)})),
       "$XQVRR,ACQU," + Fields({B(4), B(3)}) + ";",
       [] {
         EXPECT_EQ(S().m_nAcquireType, 4);
         // The case starts from 12000 points, so 1200 can only come from the request. The other
         // ACQU cases that check the length also start from the opposite value.
         EXPECT_EQ(S().m_nRecordLength, 1200);
         // The count byte n stands for 2 << n averages: 3 gives 16, 1 gives 4 and 12 gives 8192.
         EXPECT_EQ(S().m_nAverageCount, 16);
         EXPECT_EQ(S().m_bClearRequest, 1);
         EXPECT_EQ(S().m_bRedrawRequest, 1);
         // The first soft key has to be the first child of the Acquire page, which shows that the
         // menu was really switched and not only the setting changed.
         EXPECT_EQ(GetMenuManager().m_pScopeButton[0], GetMenuManager().GetPage(MenuPage::Acquire)->m_pChild[0]);
       }},
      {"ACQU 3, 1: High resolution, 12000 points, as its Acquire key sets them",
       [] { S().m_nRecordLength = 1200; },
       SetSentence("ACQU", Fields({B(3), B(1)})),
       "$XQVRR,ACQU," + Fields({B(3), B(1)}) + ";",
       [] {
         EXPECT_EQ(S().m_nAcquireType, 3);
         EXPECT_EQ(S().m_nRecordLength, 12000);
         EXPECT_EQ(S().m_nAverageCount, 4);
       }},
      {"ACQU 2, 0: Peak detect, 1200 points",
       [] { S().m_nRecordLength = 12000; },
       SetSentence("ACQU", Fields({B(2), B(0)})),
       "$XQVRR,ACQU," + Fields({B(2), B(0)}) + ";",
       [] {
         EXPECT_EQ(S().m_nAcquireType, 2);
         EXPECT_EQ(S().m_nRecordLength, 1200);
       }},
      {"ACQU type 7 keeps the type and applies the count",
       [] { S().m_nAcquireType = 2; },
       SetSentence("ACQU", Fields({B(7), B(12)})),
       "$XQVRR,ACQU," + Fields({B(2), B(12)}) + ";",
       [] {
         // Type 7 is refused and the prepared type 2 stays, yet the count in the same sentence
         // still takes effect.
         EXPECT_EQ(S().m_nAcquireType, 2);
         EXPECT_EQ(S().m_nAverageCount, 8192);
       },
       true},
      {"TEMP reply: board 30, ADC 45.50 degrees; digit '1' shows the readout",
       [] {
         GetHardware().SetBoardTemperature(30);
         GetHardware().SetAdcTemperature(45);
         // A fraction of 128 out of 256 is the ".50" in the reply's 045.50.
         GetHardware().SetAdcTemperatureFraction(128);
       },
       SetSentence("TEMP", "1"),
       "$XQVRR,TEMP,030,045.50;",
       [] { EXPECT_TRUE(GetHardware().GetShowTemperature()); }},
      {"TEMP 2 is refused",
       [] { GetHardware().SetShowTemperature(1); },
       SetSentence("TEMP", B(2)),
       "$XQVRR,TEMP,030,045.50;",
       [] { EXPECT_TRUE(GetHardware().GetShowTemperature()); },
       true},
      // ----- trigger and run control
      {"TRIG: Normal sweep, TV type (stored external TV source becomes channel 1), holdoff 1 raised to 6",
       [] { S().m_nTVTriggerSource = 2; },
       SetSentence("TRIG", Fields({B(0), B(2), B(0), "0000000001"})),
       "$XQVRR,TRIG," + Fields({B(0), B(2), B(0), "0000000006", "60 ns;"}),
       [] {
         EXPECT_EQ(S().GetTriggerMode(), 1157);
         EXPECT_EQ(S().m_nTriggerType, 1105);
         // The TV trigger starts here with its stored source on external (2). Choosing the TV type
         // has to move it to channel 1, although the sentence carries no source.
         EXPECT_EQ(S().m_nTVTriggerSource, 1);
         EXPECT_EQ(S().m_bNoiseRejection, 0);
         // Holdoff counts in steps of 10 ns, so the lower limit of 6 reads "60 ns", and the
         // HOLDOFF case's 1000 reads "10 us".
         EXPECT_EQ(S().m_nHoldoff, 6);
       }},
      {"TRIG holdoff above the limit stores 1,000,000,000; a bad sweep is refused",
       [] {},
       SetSentence("TRIG", Fields({B(3), B(0), B(5), "2000000000"})),
       "$XQVRR,TRIG," + Fields({B(0), B(0), B(0), "1000000000", "10.00000  s;"}),
       [] {
         // Sweep byte 3 is refused, so the mode is still the one the case before stored. The
         // holdoff is cut to 1,000,000,000 steps of 10 ns, which is 10 s.
         EXPECT_EQ(S().GetTriggerMode(), 1157);
         EXPECT_EQ(S().m_nHoldoff, 1000000000);
       },
       true},
      {"HOLDOFF 1000 whatever byte 15 holds",
       [] {},
       "$XQVRS,HOLDOFF,X0000001000",
       "$XQVRR,HOLDOFF,?0000001000;10 us;",
       [] { EXPECT_EQ(S().m_nHoldoff, 1000); }},
      {"TRIE external +00100 stores the external level -100 and reports +00100",
       [] {},
       SetSentence("TRIE", Fields({B(2), B(3), B(1), "+00100"})),
       "$XQVRR,TRIE," + Fields({B(2), B(3), B(1), "+00100", "1.04 V;"}),
       [&] {
         EXPECT_EQ(S().m_nTriggerType, 1103);
         EXPECT_EQ(S().m_nEdgeTriggerSource, 2);
         EXPECT_EQ(S().m_nEdgeCoupling, 3);
         EXPECT_EQ(S().GetEdgeSlope(), 1117);
         // With the external source the edge trigger stores the negated level, and its reply
         // negates it again. The pulse trigger (TRIP) differs: it stores +00100 as 100 and reports
         // -00100.
         EXPECT_EQ(S().m_nTriggerLevelPosition, -100);
         // The value held in the settings must also have reached the converter, otherwise the
         // comparator would keep working at the old level.
         EXPECT_EQ(m_board.Spi().TriggerDac(), static_cast<DWORD>(S().m_nTriggerDacValue));
       }},
      {"TRIE channel 1 at +00999 is clamped; the channel keeps 288 above its position",
       [] { S().m_Channel1.m_nPosition = 0; },
       SetSentence("TRIE", Fields({B(0), B(1), B(0), "+00999"})),
       "$XQVRR,TRIE," + Fields({B(0), B(1), B(0), "+00288", "6.00 V;"}),
       [] {
         // Channel 1 is byte 0 in the sentence but 1 in the settings. The level limit of 288 is
         // six divisions of 48 steps, 6.00 V at 1 V/div.
         EXPECT_EQ(S().m_nEdgeTriggerSource, 1);
         EXPECT_EQ(S().m_Channel1.m_nTriggerLevel, 288);
       }},
      {"TRIE reply negates the level of an inverted channel 1",
       [] { S().m_Channel1.m_bInvert = 1; },
       QuerySentence("TRIE"),
       // the slope reads over the inverted channel as the comparator sees it
       "$XQVRR,TRIE," + Fields({B(0), B(1), B(1), "-00288", "-6.00 V;"}),
       [] {}},
      {"TRIE coupling 5 and slope 4 are refused",
       [] { S().m_Channel1.m_bInvert = 0; },
       SetSentence("TRIE", Fields({B(0), B(5), B(4), "+00000"})),
       "$XQVRR,TRIE," + Fields({B(0), B(1), B(0), "+00000", "0.00 mV;"}),
       [] { EXPECT_EQ(S().m_nEdgeCoupling, 1); },
       true},
      {"TRIP external +00100 stores 100 and reports -00100; widths clamped",
       [] {},
       SetSentence("TRIP", Fields({B(2), B(1), B(0), B(2), "+00100", "0000000005", "3000000000"})),
       "$XQVRR,TRIP," + Fields({B(2), B(1), B(0), B(2), "-00100", "0000000009", "2000000000", "-1.04 V", "45ns",
                               "10.0s;"}),
       [] {
         EXPECT_EQ(S().m_nTriggerType, 1104);
         EXPECT_EQ(S().m_nGlitchTriggerPolarity, 1127);
         EXPECT_EQ(S().m_nGlitchTriggerQualifier, 1333);
         EXPECT_EQ(S().m_nTriggerLevelPosition, 100);
         // Widths count in steps of 5 ns: the lower limit of 9 is 45 ns and the upper limit of
         // 2,000,000,000 is 10 s. The 3,000,000,000 sent is above the largest signed 32-bit number
         // and must still end at the upper limit, not be taken as negative.
         EXPECT_EQ(S().m_nGlitchMin2, 9);
         EXPECT_EQ(S().m_nGlitchMax2, 2000000000);
       }},
      {"TRIT PAL, line of the odd field, line text 00000 stores line 1",
       [] {},
       SetSentence("TRIT", Fields({B(1), B(2), B(2), "00000"})),
       "$XQVRR,TRIT," + Fields({B(1), B(2), B(2), "00001"}) + ";",
       [&] {
         // Channel 2 is byte 1 in the sentence and 0 in the settings, as for the LIN source below.
         EXPECT_EQ(S().m_nTVTriggerSource, 0);
         EXPECT_EQ(S().m_nTVTriggerStandard, 1143);
         EXPECT_EQ(S().GetTVTriggerMode(), 1149);
         EXPECT_EQ(S().GetTVTriggerCustomLine(), 1);
         // Register addresses count bytes, so word 40 is at 160. The standard occupies bits 4 to
         // 7, hence the shift and mask.
         EXPECT_EQ((fpga.Register('A', 40 * 4) >> 4) & 0xF, 2u);  // tv_tmsr standard field: PAL
       }},
      {"TRIT line 99999 stops at the last line of the field; source 2 is refused",
       [] {},
       SetSentence("TRIT", Fields({B(2), B(2), B(2), "99999"})),
       "$XQVRR,TRIT," + Fields({B(1), B(2), B(2), "00313"}) + ";",
       [] { EXPECT_EQ(S().m_nTVTriggerSource, 0); },
       true},
      {"TRIN counts: 70000 stores 65,535; idle time raised to 12",
       [] {},
       SetSentence("TRIN", Fields({B(0), B(1), "0000000005", "70000"})),
       "$XQVRR,TRIN," + Fields({B(0), B(1), "0000000012", "65535", "60ns;"}),
       [] {
         EXPECT_EQ(S().m_nTriggerType, 2002);
         EXPECT_EQ(S().m_nNthEdgeTriggerSource, 1);
         EXPECT_EQ(S().m_nNthEdgeSlope, 2008);
         // The count is cut to 65,535 and does not wrap; 70000 kept to 16 bits would give 4464.
         // The idle time of 12 steps of 5 ns is the "60ns" in the reply.
         EXPECT_EQ(S().m_nNthEdgeCount, 65535);
         EXPECT_EQ(S().m_nNthEdgeIdleTime, 12);
       }},
      {"TRIN count -0001 read as unsigned stores 65,535",
       [] { S().m_nNthEdgeCount = 3; },
       SetSentence("TRIN", Fields({B(0), B(0), "0000001000", "-0001"})),
       "$XQVRR,TRIN," + Fields({B(0), B(0), "0000001000", "65535", "5.00us;"}),
       [] { EXPECT_EQ(S().m_nNthEdgeCount, 65535); }},
      {"TRIC level -00400 clamped to -288",
       [] {},
       SetSentence("TRIC", Fields({B(0), B(2), B(10), B(6), B(1), "-00400"})),
       "$XQVRR,TRIC," + Fields({B(0), B(2), B(10), B(6), B(1), "-00288", "-6.00 V;"}),
       [] {
         EXPECT_EQ(S().m_nTriggerType, 1428);
         EXPECT_EQ(S().m_nCANSignal, 2157);
         EXPECT_EQ(S().m_nCANBaud, 2146);
         EXPECT_EQ(S().m_nCANSamplePoint, 2154);
         EXPECT_EQ(S().m_nCANStandard, 1470);
         // The level meets the same limit of 288 steps downwards: at 1 V/div, -288 / 48 is -6.00
         // V.
         EXPECT_EQ(S().m_Channel1.m_nTriggerLevel, -288);
       }},
      {"TRIC baud 11 (1 Mb/s) is not reachable",
       [] {},
       SetSentence("TRIC", Fields({B(0), B(2), B(11), B(6), B(1), "+00000"})),
       "$XQVRR,TRIC," + Fields({B(0), B(2), B(10), B(6), B(1), "+00000", "0.00 mV;"}),
       [] { EXPECT_EQ(S().m_nCANBaud, 2146); },
       true},
      {"TRIL standard code 2 on channel 2",
       [] {
         // Earlier cases left channel 2 at index 0 with a probe factor of 5. With 1 V/div and x1
         // the level of 50 steps is 50 / 48 V, the "1.04 V" of the reply.
         S().m_Channel2.m_nVoltIndex = 5;
         S().m_Channel2.m_nProbe = 1;
       },
       SetSentence("TRIL", Fields({B(1), B(0), B(5), B(3), B(2), "+00050"})),
       "$XQVRR,TRIL," + Fields({B(1), B(0), B(5), B(3), B(2), "+00050", "1.04 V;"}),
       [] {
         EXPECT_EQ(S().m_nTriggerType, 1433);
         EXPECT_EQ(S().m_nLINTriggerSource, 0);
         EXPECT_EQ(S().m_nLINSync, 1449);
         EXPECT_EQ(S().m_nLINBaud, 1443);
         EXPECT_EQ(S().m_nLINSamplePoint, 1455);
         EXPECT_EQ(S().m_nLINStandard, 1459);
         EXPECT_EQ(S().m_Channel2.m_nTriggerLevel, 50);
       }},
      {"TRIL query keeps standard code 2",
       [] {},
       QuerySentence("TRIL"),
       "$XQVRR,TRIL," + Fields({B(1), B(0), B(5), B(3), B(2), "+00050", "1.04 V;"}),
       [] {}},
      {"CRIF 1 stops",
       [] {},
       SetSentence("CRIF", B(1)),
       "$XQVRR,CRIF," + Fields({B(1), B(0)}) + ";",
       [] { EXPECT_EQ(S().m_bRunning, 0); }},
      {"CRIF 0 starts the acquisition",
       [] {},
       SetSentence("CRIF", B(0)),
       "$XQVRR,CRIF," + Fields({B(0), B(0)}) + ";",
       [] { EXPECT_EQ(S().m_bRunning, 1); }},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    // Cleared after prepare and before the request, so that Logged() sees only what this request
    // wrote.
    m_log.Clear();
    EXPECT_EQ(Ask(c.request), c.reply);
    c.check();
    EXPECT_EQ(Logged(), c.logs);
  }
}

TEST_F(RemoteSettingsTest, ChannelChangeReachesTheStatusBar) {
  // Volts/div code 21 is index 2 (23 - 21), and probe byte 1 is x10. The 41 bytes are the 12 of
  // the header, seven one-byte fields, six for the position, eight for "0.00 mV;" and eight
  // commas.
  EXPECT_EQ(Ask(SetSentence("IFCH", Fields({B(0), B(1), B(21), B(0), B(1), B(0), B(0), "+00000"}))).size(), 41u);
  EXPECT_EQ(GetScopeView().m_StatusBar.Ch1Scale(), CScopeStatusBar::GetStrVolt(2, 10));
  EXPECT_EQ(GetScopeView().m_StatusBar.Ch1Scale(), "100V/");
}

TEST_F(RemoteSettingsTest, MeasurementReadoutKeepsTheLastValidIndex) {
  CScopeView& view = GetScopeView();
  std::string reply = Ask(SetSentence("MEAS", Fields({B(5), B(0)})));
  ASSERT_GE(reply.size(), 17u);
  EXPECT_EQ(reply.substr(0, 16), "$XQVRR,MEAS," + Fields({B(5), B(0)}) + ",");
  {
    // The result table is read under its lock, taken only after the reply has arrived. The block
    // ends the lock before further requests go out, since the server needs the same table to
    // answer them.
    std::lock_guard lock(view.m_csResults);
    EXPECT_EQ(reply, "$XQVRR,MEAS," + Fields({B(5), B(0), view.m_ResultCh1.Text(5)}) + ";");
  }
  // With the old readouts gone, the one found below must have been created by the next request, so
  // its index shows what that request fell back on.
  view.DeleteMeasureReadouts();
  m_log.Clear();
  Ask(SetSentence("MEAS", Fields({B(99), B(1)})));
  EXPECT_TRUE(m_log.Contains("RecvPacket"));
  ASSERT_NE(view.m_pReadout[0], nullptr);
  // Index 99 is refused and the last valid one, 5, is used again, while the source in the same
  // sentence changes to channel 2.
  EXPECT_EQ(view.m_pReadout[0]->m_nResultIndex, 5);
  EXPECT_EQ(S().m_nMeasureSource, 1);

  reply = Ask(QuerySentence("MEAS", Fields({B(21), B(1)})));
  std::lock_guard lock(view.m_csResults);
  EXPECT_EQ(reply, "$XQVRR,MEAS," + Fields({B(21), B(1), view.m_ResultCh2.Text(21)}) + ";");
}

// A result the pass left as a value is formatted when the query reads it: the reply
// carries the text the value and the settings of its pass give.
TEST_F(RemoteSettingsTest, MeasurementQueryFormatsTheResultItReads) {
  struct Case {
    int index, source;
    float value;
    int16_t probeUnit;
    const char* reply;
  };
  const Case cases[] = {
      {5, 0, 1.0f, 0, "1.000 kHz"},
      {21, 1, 0.25f, 1, "250.000 mA"},
      {6, 0, 0.0005f, 0, "500.000 ns"},
      {7, 1, -90.0f, 0, "-90.000 \xB0"},  // the reply's degree sign is one byte
  };
  CScopeView& view = GetScopeView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    ResultValue value;
    value.value = c.value;
    value.index = static_cast<int8_t>(c.index);
    value.channel = static_cast<int8_t>(c.source);
    // Both channels' units are set because the cases use either table. Unit 1 turns 0.25 into
    // "250.000 mA".
    value.settings.probeUnit1 = value.settings.probeUnit2 = c.probeUnit;
    {
      // The lock covers only the write. Ask has to come after the block, as the server reads this
      // table from its side while the test waits.
      std::lock_guard lock(view.m_csResults);
      view.ResultTable(c.source).SetValue(c.index, value);
    }
    EXPECT_EQ(Ask(QuerySentence("MEAS", Fields({B(c.index), B(c.source)}))),
              "$XQVRR,MEAS," + Fields({B(c.index), B(c.source), c.reply}) + ";");
  }
}

TEST_F(RemoteSettingsTest, MeasurementQueryOutsideTheTableSendsNoText) {
  // The third field stays in the reply as an empty text between "," and ";", so a client finds the
  // same number of separators as for a valid index.
  EXPECT_EQ(Ask(QuerySentence("MEAS", Fields({B(40), B(0)}))), "$XQVRR,MEAS," + Fields({B(40), B(0)}) + ",;");
}

TEST_F(RemoteSettingsTest, AllMeasurementsOfBothChannels) {
  const std::string reply = Ask(SetSentence("FMEA"));
  ASSERT_GT(reply.size(), 13u);
  EXPECT_EQ(reply.substr(0, 12), "$XQVRR,FMEA,");
  EXPECT_EQ(reply.back(), ';');
  std::string expected = "$XQVRR,FMEA,";
  CScopeView& view = GetScopeView();
  std::lock_guard lock(view.m_csResults);
  // The order is all 26 results of channel 1, then those of channel 2: 52 texts. Each is converted
  // as the server converts it, because a degree sign, for instance, takes two bytes in UTF-8 but
  // one in the reply.
  for (int table = 0; table < 2; ++table)
    for (int i = 1; i <= 26; ++i) expected += CCorvantaSock::ToReplyText(view.ResultTable(table).Text(i)) + ",";
  // The loop leaves a comma after the last text, and the reply has its ";" in that place.
  expected.back() = ';';
  EXPECT_EQ(reply, expected);
}

// ===== Status report

TEST_F(RemoteSettingsTest, StatusReportPutsFixedFieldsAtTheirOffsets) {
  // The settings are written directly, so the report must translate them by the same codes as the
  // single sentences: volts/div index 7 is byte 16, index 3 is byte 20 and time base 17 is byte
  // 27.
  CSettingArchive& s = S();
  s.m_Channel1.m_nVoltIndex = 7;
  s.m_Channel2.m_nVoltIndex = 3;
  s.m_Channel1.m_nProbe = 1000;
  s.m_Channel1.m_nPosition = 48;
  s.m_Channel2.m_nPosition = -20;
  s.m_nTimeBaseIndex = 17;
  s.m_nZoomSteps = 2;
  s.m_nMathFunction = 1083;
  s.m_nMathMulScale = 9;
  s.m_nMathMode = 1;
  s.m_nMathOffset = -7;
  s.m_nLINSync = 1448;
  s.m_nTriggerMode = 1155;
  s.m_Channel2.m_nCoupling = 0;
  s.m_Channel2.m_nBandwidth = 1;
  s.m_nEdgeTriggerSource = 2;
  s.m_nTriggerLevelPosition = 30;

  const std::string r = Ask(QuerySentence("STAT"));
  // The checks below index fixed places up to byte 239 and cut the texts off from 240, so a
  // shorter reply has to end the test here.
  ASSERT_GT(r.size(), 240u);
  EXPECT_EQ(r.substr(0, 12), "$XQVRR,STAT,");
  const struct {
    size_t at;
    int value;
  } bytes[] = {{12, 16},  {14, 20},  {15, 3},  {16, 9},   {18, 27},  {48, 1},  {52, 2},  {56, 1},
               {60, 1},   {120, 0},  {130, 12}, {152, 3}, {158, 14}, {218, 0}, {220, 232}, {222, 1},
               {226, 3},  {228, 2}};
  // The cast matters for values above 127: the probe factor 1000 is sent as its low byte, 1000 - 3
  // * 256 = 232, which would be negative as a signed char.
  for (const auto& b : bytes) EXPECT_EQ(static_cast<uint8_t>(r[b.at]), b.value) << "byte " << b.at;
  EXPECT_EQ(r.substr(20, 6), "+00048");
  EXPECT_EQ(r.substr(27, 6), "-00020");
  EXPECT_EQ(r.substr(41, 6), "-00007");
  // The external level goes out with the sign it is stored with, unlike in the TRIE reply, which
  // turns a stored -100 into +00100.
  EXPECT_EQ(r.substr(211, 6), "+00030");
  EXPECT_EQ(r.substr(76 - 1, 1), ",");
  EXPECT_EQ(r[111], ',');
  // A ";" already stands inside the fixed part, so a client cannot take the first one as the end
  // of the report.
  EXPECT_EQ(r[113], ';');

  // The texts from byte 240, the first the channel 1 offset, the last one ending in ";".
  const std::string texts = r.substr(240);
  EXPECT_EQ(texts.back(), ';');
  EXPECT_EQ(texts.substr(0, texts.find(',')), FormatChannelOffsetText(0));
}

TEST_F(RemoteSettingsTest, StatusReportLengthFollowsItsTexts) {
  // A missing soft key reads four blanks; the last message ends the reply.
  CMenuManager& menus = GetMenuManager();
  menus.m_pScopeButton[2] = nullptr;
  // The message box becomes the current popup with an empty text. The report's last text is then
  // empty and the reply ends in ",;".
  GetPopupManager().m_nCurrentId = IDD_MESSAGEBOX;
  GetPopupManager().m_pMessageBox->m_strText = "";
  const std::string shortReply = Ask(QuerySentence("STAT"));
  ASSERT_GT(shortReply.size(), 240u);
  EXPECT_EQ(shortReply.substr(shortReply.size() - 2), ",;");

  // A long text of the language grows the reply by exactly its length.
  const std::string longText(3000, 'x');
  GetPopupManager().m_pMessageBox->m_strText = longText;
  // The set form of STAT is answered with the same report as the query form, so the two lengths
  // can be compared.
  const std::string longReply = Ask(SetSentence("STAT"));
  // An exact difference shows that the 3000 characters are neither cut nor padded, and that the
  // rest of the report kept its length.
  ASSERT_EQ(longReply.size(), shortReply.size() + longText.size());
  EXPECT_EQ(longReply.substr(longReply.size() - longText.size() - 2), "," + longText + ";");

  // Texts 8 and 13 (F3's caption and value) are the blanks.
  std::vector<std::string> fields;
  std::string field;
  // Either separator ends a text, so the final ";" closes the last one and nothing is left over in
  // field. The split holds only as long as no text contains a comma or semicolon itself.
  for (size_t i = 240; i < shortReply.size(); ++i) {
    if (shortReply[i] == ',' || shortReply[i] == ';') {
      fields.push_back(field);
      field.clear();
    } else {
      field += shortReply[i];
    }
  }
  ASSERT_EQ(fields.size(), 29u);
  EXPECT_EQ(fields[7], "    ");
  EXPECT_EQ(fields[12], "    ");
}

// ===== Waking a stopped instrument

// A request that may change what a stopped instrument shows wakes its resting sampling
// loop and draw thread; a query, however often it comes, lets them rest.
TEST_F(RemoteSettingsTest, OnlyRequestsThatChangeSomethingWakeAStoppedInstrument) {
  CHardware& hw = GetHardware();
  // TIME and TRIG show that the form decides and not the keyword alone: the TIME query must let
  // the instrument rest, while the TIME sentence that sets a value must wake it.
  const struct {
    const char* name;
    std::string request;
    bool wakes;
  } cases[] = {
      {"WAVE query", QuerySentence("WAVE", B(1)), false},
      {"WAV2 query", QuerySentence("WAV2", B(0)), false},
      {"RESC query", QuerySentence("RESC"), false},
      {"STAT query", QuerySentence("STAT"), false},
      {"TIME query", QuerySentence("TIME"), false},
      {"CALI query", QuerySentence("CALI", Fields({B(0), B(0)})), false},
      {"meter reading", "STAT?", false},
      {"meter configuration query", "CONF?", false},
      {"serial number", "SYSQ", false},
      {"calibration date query", "DATQ:", false},
      {"meter configuration", "CONF:VOLT:DC 10", true},
      {"calibration date", std::string("DATS:\x15,\x0c,\x1f,\x14", 12), true},
      {"TIME set", SetSentence("TIME", Fields({B(30), "+00000"})), true},
      {"TRIG set", SetSentence("TRIG", Fields({B(0), B(0), B(1), "0000000500"})), true},
      {"DC tuning", "FLAS " + B(1), true},
  };
  for (const auto& c : cases) {
    // Both events are put back before each request; one still set from the case before would make
    // a query look as if it had woken the instrument.
    hw.m_hStoppedNews->Reset();
    hw.m_hFrameNews->Reset();
    m_client.Send(c.request);
    m_client.ReceiveAny();  // once the request has been served
    // Each event has its own waiter, so both are checked: waking only one would leave the other
    // resting on old data.
    EXPECT_EQ(hw.m_hStoppedNews->IsSet(), c.wakes) << c.name;
    EXPECT_EQ(hw.m_hFrameNews->IsSet(), c.wakes) << c.name;
  }
}

// ===== Settings file

TEST_F(RemoteSettingsTest, SettingsFileAtPowerOffHoldsRemoteChanges) {
  // Volts/div code 20 is stored as index 3 (23 - 20), and time-base code 30 below as index 20 (30
  // - 10). These stored numbers, not the codes, are what the file must hold.
  Ask(SetSentence("IFCH", Fields({B(0), B(1), B(20), B(0), B(0), B(0), B(0), "+00024"})));
  Ask(SetSentence("TIME", Fields({B(30), "+00000"})));
  Ask(SetSentence("TRIG", Fields({B(0), B(0), B(1), "0000000500"})));
  ASSERT_TRUE(S().SaveEnv(kSettingsFilePath));
  std::ifstream in(m_root.Host("NAND Flash/QuorlinEnv.dat"), std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Has to come before the words are read, as FileWord does not check its offsets against the
  // size.
  ASSERT_EQ(file.size(), 4120u);
  EXPECT_EQ(FileWord(file, 0), 1606);
  // The offsets are plain numbers, so a setting added or moved ahead of these fields fails here.
  // Channel 1 starts at 8 + 92 = 100, which puts its index at 104 and its position at 108.
  EXPECT_EQ(FileWord(file, 8 + 92 + 4), 3);     // channel 1 volts/div index
  EXPECT_EQ(FileWord(file, 8 + 92 + 8), 24);    // channel 1 position
  EXPECT_EQ(FileWord(file, 8 + 2652), 20);      // time-base index
  EXPECT_EQ(FileWord(file, 8 + 3472), 500);     // holdoff
}

}  // namespace
}  // namespace remotetest
