// The simulated multimeter module: its answers to the command set, its ranges and
// over range, the calibration lock and the board settings of its inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/Board.h"
#include "platform/Comm.h"
#include "platform/Device.h"

namespace board {
namespace {

// A board with its own module, talked to through "COM4:" as the program does.
class ModuleLine {
 public:
  explicit ModuleLine(const BoardConfig& config = {}) : m_board(config) {
    // The board is installed before the port is opened, so that "COM4:" leads to this board's own
    // module.
    m_board.Install();
    m_port = platform::CreateFile("COM4:", platform::GENERIC_READ | platform::GENERIC_WRITE, 0);
    // An interval of MAXDWORD with both read totals at zero makes a read return at once with
    // whatever has arrived, even nothing. That lets a test expect an empty answer without waiting;
    // writes may take up to 3000 ms.
    const platform::COMMTIMEOUTS immediate{platform::MAXDWORD, 0, 0, 0, 3000};
    platform::SetCommTimeouts(m_port, &immediate);
  }
  // Writes the bytes as one write and returns what the module answered.
  std::string Send(std::string_view bytes) {
    DWORD n = 0;
    platform::WriteFile(m_port, bytes.data(), static_cast<DWORD>(bytes.size()), &n);
    char reply[512] = {};
    // The read does not wait, so the answer has to be queued by the time the write returns. It
    // overwrites n, which then gives the answer's length; one call returns at most 512 bytes.
    platform::ReadFile(m_port, reply, sizeof reply, &n);
    return std::string(reply, n);
  }
  Board& GetBoard() { return m_board; }

 private:
  // Declared before the handle: members are destroyed in reverse order, so the handle goes while
  // its board still exists.
  Board m_board;
  platform::DeviceHandle m_port;
};

TEST(MultimeterModuleTest, AnswersTheCommandSet) {
  const struct {
    const char* commands;
    // The answers to all commands of the row, joined in order; an accepted CONF adds nothing.
    // +9.9E+37 marks over range, as for 1.5 V on the 0.1 V range. DCAC combines both parts: the
    // square's 1.5 V RMS and its 1.5 V mean give sqrt(1.5² + 1.5²) = 2.12132.
    const char* answer;
  } cases[] = {
      // Channel 1 carries a 1.5 V square wave around 1.5 V.
      {"CONF?\r\n", "VOLT +1.000000E+01\r\n"},
      {"STAT?\r\n", "0,000000,1\r\n"},
      {"FETCH?\r\n", "+1.500000E+00\r\n"},
      {"CONF:VOLT:AC\r\nCONF?\r\nFETCH?\r\n", "VOLT:AC +1.000000E+01\r\n+1.500000E+00\r\n"},
      {"CONF:VOLT:DCAC 10\r\nCONF?\r\nSTAT?\r\nFETCH?\r\n",
       "VOLT:DCAC +1.000000E+01\r\n0,000000,0\r\n+2.121320E+00\r\n"},
      {"CONF:VOLT:DC 0.1\r\nFETCH?\r\n", "+9.900000E+37\r\n"},
      {"CONF:RES 10k\r\nCONF?\r\nFETCH?\r\n", "RES +1.000000E+04\r\n+1.000000E+04\r\n"},
      {"CONF:RES 1000\r\nFETCH?\r\n", "+9.900000E+37\r\n"},
      {"CONF:CAP\r\nCONF?\r\nFETCH?\r\n", "CAP +1.000000E-06\r\n+4.700000E-08\r\n"},
      {"CONF:CAP 10M\r\nCONF?\r\n", "CAP +1.000000E-02\r\n"},
      {"CONF:CAP 1000n\r\nCONF?\r\n", "CAP +1.000000E-06\r\n"},
      {"CONF:DIOD\r\nCONF?\r\nFETCH?\r\n", "DIOD +3.000000E+00\r\n+6.000000E-01\r\n"},
      {"CONF:CONT 1000\r\nCONF?\r\nFETCH?\r\n", "CONT +1.000000E+03\r\n+5.000000E+00\r\n"},
      {"CONF:FREQ\r\nCONF?\r\nFETCH?\r\n", "FREQ +1.000000E+06\r\n+1.000000E+03\r\n"},
      // Refused commands; the function stays.
      {"CONF:RES 7k\r\nCONF?\r\n", "*E Bad range\r\nVOLT +1.000000E+01\r\n"},
      {"CONF:DIOD 5\r\n", "*E Bad range\r\n"},
      {"CONF:TEMP\r\n", "*E Unknown function\r\n"},
      {"MEAS?\r\n", "*E Unknown command\r\n"},
      // A command is taken only whole, with its CR LF.
      {"FETCH?\n", ""},
      {"FETCH?", ""},
      // Calibration steps pass only while unlocked.
      {"CAL:GAIN 1\r\n", "+1\r\n"},
      {"CAL:SEC:STAT OFF,2580\r\nCAL:GAIN 1\r\nCAL:SEC:STAT ON,2580\r\nCAL:GAIN 1\r\n", "+0\r\n+1\r\n"},
      {"CAL:SEC:STAT OFF,1111\r\nCAL:GAIN 1\r\n", "*E Invalid security code\r\n+1\r\n"},
  };
  for (const auto& c : cases) {
    // A new board for each row, so no function, range or unlocked calibration carries over; the
    // refused rows count on starting at VOLT with range 10.
    ModuleLine line;
    EXPECT_EQ(line.Send(c.commands), c.answer) << c.commands;
  }
}

TEST(MultimeterModuleTest, CommandsSplitOverWritesAndScriptedAnswersFirst) {
  ModuleLine line;
  EXPECT_EQ(line.Send("FET"), "");
  EXPECT_EQ(line.Send("CH?\r"), "");
  // The leading line feed completes the FETCH? begun two writes earlier, and STAT? from the same
  // write is answered after it.
  EXPECT_EQ(line.Send("\nSTAT?\r\n"), "+1.500000E+00\r\n0,000000,1\r\n");
  // From here the scripted answer replaces the measured +1.5 for exactly these bytes.
  line.GetBoard().Multimeter().Reply("FETCH?\r\n", "+7.000000E+00\r\n");
  EXPECT_EQ(line.Send("FETCH?\r\n"), "+7.000000E+00\r\n");
  // The log keeps the writes as they were cut, not as whole commands, and includes the one
  // answered by script.
  EXPECT_EQ(line.GetBoard().Multimeter().Writes(),
            (std::vector<std::string>{"FET", "CH?\r", "\nSTAT?\r\n", "FETCH?\r\n"}));
}

TEST(MultimeterModuleTest, BoardSettingsSetTheInputs) {
  const struct {
    std::vector<std::pair<const char*, const char*>> settings;
    const char* commands;
    // The sensor rows show the scaling to volts: 23.5 degrees read as 0.0235 V, a current of 0.5
    // as 0.5 V. A sine of amplitude 2 reads 2/sqrt(2) = 1.414214 on AC, and dc adds its offset: -2
    // + 0.5 = -1.5.
    const char* answer;
  } cases[] = {
      {{{"dmm.resistance", "inf"}}, "CONF:RES\r\nFETCH?\r\nCONF?\r\n", "+9.900000E+37\r\nRES +1.000000E+08\r\n"},
      {{{"dmm.resistance", "56789"}}, "CONF:RES\r\nCONF?\r\nFETCH?\r\n", "RES +1.000000E+05\r\n+5.678900E+04\r\n"},
      {{{"dmm.capacitance", "4.7e-6"}}, "CONF:CAP\r\nFETCH?\r\n", "+4.700000E-06\r\n"},
      {{{"dmm.diode", "0.45"}}, "CONF:DIOD\r\nFETCH?\r\n", "+4.500000E-01\r\n"},
      {{{"dmm.continuity", "1500"}}, "CONF:CONT 1000\r\nFETCH?\r\n", "+9.900000E+37\r\n"},
      {{{"dmm.frequency", "4567.8"}}, "CONF:FREQ\r\nFETCH?\r\n", "+4.567800E+03\r\n"},
      {{{"dmm.sensor", "temperature"}, {"dmm.temperature", "23.5"}}, "CONF:VOLT:DC\r\nFETCH?\r\n", "+2.350000E-02\r\n"},
      {{{"dmm.sensor", "current"}, {"dmm.current", "0.5"}}, "CONF:VOLT:DC 1\r\nFETCH?\r\n", "+5.000000E-01\r\n"},
      {{{"dmm.cal_code", "7351"}}, "CAL:SEC:STAT OFF,7351\r\nCAL:X\r\n", "+0\r\n"},
      {{{"ch1.waveform", "sine"}, {"ch1.amplitude", "2"}, {"ch1.offset", "0"}}, "CONF:VOLT:AC\r\nFETCH?\r\n",
       "+1.414214E+00\r\n"},
      {{{"ch1.waveform", "dc"}, {"ch1.amplitude", "-2"}, {"ch1.offset", "0.5"}}, "FETCH?\r\n", "-1.500000E+00\r\n"},
      {{{"ch1.waveform", "none"}}, "FETCH?\r\n", "+0.000000E+00\r\n"},
  };
  for (const auto& c : cases) {
    BoardConfig config;
    std::string error;
    // A refused setting ends the test here, before a board with the wrong inputs could give a
    // misleading mismatch.
    for (const auto& [key, value] : c.settings) ASSERT_TRUE(ApplyBoardSetting(config, key, value, error)) << error;
    ModuleLine line(config);
    EXPECT_EQ(line.Send(c.commands), c.answer) << c.commands;
  }
}

TEST(MultimeterModuleTest, BadBoardSettingsAreRefused) {
  // In turn: not a number, an unknown sensor, a letter in the code, five digits instead of four,
  // and an unknown key.
  const std::pair<const char*, const char*> cases[] = {
      {"dmm.resistance", "ten"}, {"dmm.sensor", "pressure"}, {"dmm.cal_code", "12a4"},
      {"dmm.cal_code", "12345"}, {"dmm.voltage", "1"},
  };
  for (const auto& [key, value] : cases) {
    BoardConfig config;
    std::string error;
    EXPECT_FALSE(ApplyBoardSetting(config, key, value, error)) << key << " " << value;
    // The message has to name the key, so that the faulty setting can be found among several.
    EXPECT_NE(error.find(key), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace board
