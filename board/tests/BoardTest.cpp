/*
 * Drives the simulated board through the calls a program would use (device handles, control codes,
 * register windows, serial ports) and then checks the result through the board object's own
 * accessors. Tests on the fixture share one pattern: a default board is installed, requests go in
 * by device name, and the matching model is read back. Tests that need other settings fill a
 * BoardConfig first and build their own board from it. Screen, registry and printer state lives in
 * the platform layer, outside the board, so some tests inspect or reset it there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "board/Board.h"
#include "board/FpgaImage.h"
#include "platform/Comm.h"
#include "platform/Debug.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Printer.h"
#include "platform/RegisterWindow.h"
#include "platform/Registry.h"
#include "platform/testing/TestSupport.h"

namespace board {
namespace {

using platform::DeviceHandle;

// Gives a handle that tests false when the device cannot be opened, which the tests of an
// uninstalled board rely on.
DeviceHandle Open(const char* name) {
  return platform::CreateFile(name, platform::GENERIC_READ | platform::GENERIC_WRITE,
                              platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE);
}

// Sends a control code with 32-bit input words, as the device classes do.
BOOL Control(const char* name, DWORD code, std::vector<DWORD> words, void* out = nullptr, DWORD outSize = 0) {
  DWORD returned = 0;
  // Each request opens the device afresh, so what one request leaves for the next is held by the
  // driver and not by a handle. An empty word list goes out as a null pointer with size 0; two
  // words make 8 bytes.
  return platform::DeviceIoControl(Open(name), code, words.empty() ? nullptr : words.data(),
                                   static_cast<DWORD>(words.size() * 4), out, outSize, &returned);
}

// Installs a board with default settings before each test. A test that needs other settings uses
// plain TEST and its own Board, since the configuration is given at construction.
class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override { m_board.Install(); }
  Board m_board;
};

TEST(BoardConfigTest, FileThenOptionsOverrideDefaults) {
  platform::test::TempRoot root;
  ASSERT_EQ(platform::ReplaceFileBytes(kBoardConfigPath,
                                     "# the 1 GS/s board\nmodel = 2\ndesign = 0x2345\n"
                                     "model_version = 2.7\nch2.waveform = triangle\nch2.frequency = 2500\nch1.probe = 1\n"
                                     "ch1.duty = 0.1\n"),
            platform::FileResult::Ok);
  BoardConfig config;
  std::string error;
  ASSERT_TRUE(LoadBoardConfig(kBoardConfigPath, config, error)) << error;
  // Checked before the options are applied: the file does not mention pace, so this is the
  // default, which pace=0 below then turns off.
  EXPECT_TRUE(config.pace);
  // Nine entries, matching the count passed below. The --root pair is not a board option and must
  // be passed over without an error; each --board takes the next entry as key=value.
  const char* argv[] = {"quorlin", "--root", "x", "--board", "temperature=61", "--board", "com4=pty", "--board", "pace=0"};
  ASSERT_TRUE(ParseBoardOptions(9, const_cast<char**>(argv), config, error)) << error;
  EXPECT_EQ(config.model, 2);
  EXPECT_EQ(config.design, 0x2345);
  // The model sits in the top two bits and the version below it, one digit to a part: model 2
  // gives 2 << 6 = 0x80 and version 2.7 gives 0x27, together 0xA7.
  EXPECT_EQ(config.ModelWord(), 0x80 | 0x27);
  EXPECT_EQ(config.ch2.waveform, "triangle");
  EXPECT_EQ(config.ch2.frequency, 2500);
  EXPECT_EQ(config.temperature, 61);
  EXPECT_EQ(config.com4, "pty");
  EXPECT_EQ(config.ch1.probe, 1);
  EXPECT_EQ(config.ch1.duty, 0.1);
  EXPECT_EQ(config.ch2.duty, 0.5);
  EXPECT_FALSE(config.pace);
  EXPECT_EQ(config.ch1.waveform, "square");  // untouched defaults stay
  EXPECT_EQ(config.ch2.probe, 10);
}

TEST(BoardConfigTest, BadSettingsAreRefusedWithAReason) {
  platform::test::TempRoot root;
  // One character more than the limit, so this is the shortest text that must fail. It is static
  // and the table below holds only a pointer into it.
  static const std::string kLongText(100, 'k');  // the registry value holds at most 99 characters
  const char* kLongKernelString = kLongText.c_str();
  BoardConfig config;
  std::string error;
  EXPECT_TRUE(LoadBoardConfig(kBoardConfigPath, config, error));  // no file: defaults
  // Most rows are near misses of a valid value. The duty cycle excludes both ends, 0 and 1, though
  // 0.1 is accepted above. The serials fail by one character too few, by lower-case letters and by
  // a letter where a digit belongs; SG52340117 has the accepted form.
  struct Case {
    const char* key;
    const char* value;
    const char* reason;
  } cases[] = {
      {"modle", "1", "unknown board setting 'modle'"},
      {"model", "4", "bad value '4' for board setting 'model'"},
      {"design", "0x1G", "bad value"},
      {"model_version", "4.0", "bad value"},
      {"ch1.waveform", "sawtooth", "bad value"},
      {"ext.noise", "", "bad value"},
      {"ch2.probe", "0", "bad value"},
      {"ch1.duty", "0", "bad value"},
      {"ch2.duty", "1", "bad value"},
      {"ext.duty", "half", "bad value"},
      {"ext.probe", "10", "unknown board setting"},
      {"pace", "2", "bad value"},
      {"printer", "maybe", "bad value"},
      {"printer_queue", "-oraw", "bad value"},
      {"printer_queue", "a;b", "bad value"},
      {"serial", "SG5234011", "bad value"},
      {"serial", "sg52340117", "bad value"},
      {"serial", "SGX2340117", "bad value"},
      {"kernel_string", kLongKernelString, "bad value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // All rows share one config and one error string, so the reason checked next must have been
    // written by this call, or it would still name an earlier row's fault.
    EXPECT_FALSE(ApplyBoardSetting(config, c.key, c.value, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  ASSERT_EQ(platform::ReplaceFileBytes(kBoardConfigPath, "model = 1\nnonsense\n"), platform::FileResult::Ok);
  EXPECT_FALSE(LoadBoardConfig(kBoardConfigPath, config, error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

// A configuration file longer than any value file is refused before it is read (a
// sparse file of 4 GB takes no time); one within the cap reads with CRLF line ends.
TEST(BoardConfigTest, AnOversizedFileIsRefusedBeforeItIsRead) {
  platform::test::TempRoot root;
  // The stream is a temporary that closes at the end of this statement, so its text is on disk
  // before the file is resized.
  std::ofstream(root.Host("Board.cfg")) << "model = 1\n";
  // The shift is done in 64 bits because 4 << 30 is 4294967296, one more than 32 bits can hold.
  std::filesystem::resize_file(root.Host("Board.cfg"), uint64_t{4} << 30);
  BoardConfig config;
  std::string error;
  EXPECT_FALSE(LoadBoardConfig(kBoardConfigPath, config, error));
  EXPECT_NE(error.find("larger than its format allows"), std::string::npos) << error;
  // Three edge cases in one file: CRLF line ends, a comment line of about 60000 characters, and a
  // last line with no line end. The values on both sides of the long comment must arrive.
  ASSERT_EQ(platform::ReplaceFileBytes(kBoardConfigPath, "model = 2\r\n# " + std::string(60000, 'c') + "\r\ndesign = 7"),
            platform::FileResult::Ok);
  ASSERT_TRUE(LoadBoardConfig(kBoardConfigPath, config, error)) << error;
  EXPECT_EQ(config.model, 2);
  EXPECT_EQ(config.design, 7);
}

TEST(BoardFpgaTest, WindowCGivesIdentificationStatusAndSamples) {
  BoardConfig config;
  config.model = 3;
  config.design = 0xC5A7;
  Board board(config);
  board.Install();
  auto c = platform::MapRegisterWindow(Fpga::kWindowC, Fpga::kWindowSize);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Read16(0x00), 0xC5A7);
  // Model 3 gives 3 << 6 = 0xC0; the 0x10 is the version part, which this test leaves at its
  // default.
  EXPECT_EQ(c->Read16(0x54), 0xC0 | 0x10);
  EXPECT_EQ(c->Read16(0x60), 0);
  board.GetFpga().SetStatus(0x0800 | 0x0400);
  EXPECT_EQ(c->Read16(0x60), 0x0C00);
  board.GetFpga().SetWindowCWord(0x50, 6000);
  EXPECT_EQ(c->Read16(0x50), 6000);

  EXPECT_EQ(c->Read16(0x10), 0x8080);  // no record yet: both channels at mid-scale
  // Each read at 0x10 takes the next word of the sequence, so the order and number of these reads
  // matter. After the last word the source starts again, and the third read gives 0x1020.
  board.GetFpga().SetSampleSource(std::make_shared<SequenceSource>(std::vector<WORD>{0x1020, 0x3040}));
  EXPECT_EQ(c->Read16(0x10), 0x1020);
  EXPECT_EQ(c->Read16(0x10), 0x3040);
  EXPECT_EQ(c->Read16(0x10), 0x1020);
}

TEST_F(BoardTest, WindowWritesAreKeptAndLoggedInOrder) {
  auto a = platform::MapRegisterWindow(Fpga::kWindowA, Fpga::kWindowSize);
  auto b = platform::MapRegisterWindow(Fpga::kWindowB, Fpga::kWindowSize);
  a->Write32(0x10, 0x4000);
  b->Write32(0x14, 0x2A00);
  a->Write32(0x10, 0);
  a->Write32(Fpga::kWindowSize, 1);  // past the window: ignored
  Control("SPI1:", 2, {0x1234, 1});
  const auto writes = m_board.GetFpga().Writes();
  // Three entries, not four: the write past the window is not logged either. This is an ASSERT
  // because the lines below index the list.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].window, 'A');
  EXPECT_EQ(writes[0].value, 0x4000u);
  EXPECT_EQ(writes[1].window, 'B');
  EXPECT_EQ(writes[1].offset, 0x14u);
  EXPECT_EQ(writes[2].value, 0u);
  EXPECT_LT(writes[0].order, writes[1].order);
  // FPGA writes and driver requests take their order numbers from a common count, so a register
  // write can be placed before or after an SPI request. The last window write came before the SPI
  // request.
  EXPECT_LT(writes[2].order, m_board.Spi().Requests().at(0).order);
  // The log keeps both writes to this offset, 0x4000 and then 0, while the register holds only the
  // later one.
  EXPECT_EQ(m_board.GetFpga().Register('A', 0x10), 0u);
  EXPECT_EQ(m_board.GetFpga().Register('B', 0x14), 0x2A00u);
}

TEST_F(BoardTest, GpioKeepsLinesPwmsAndConfiguration) {
  struct Step {
    DWORD code;
    std::vector<DWORD> words;
  } steps[] = {{96, {36}}, {98, {412, 0}}, {48, {1}}, {82, {1}}, {83, {0}}, {84, {127, 25}}, {81, {0}}};
  for (const auto& s : steps) EXPECT_TRUE(Control("GPX1:", s.code, s.words)) << s.code;
  const auto& gpio = m_board.Gpio();
  EXPECT_EQ(gpio.PwmSetup(), 36u);
  EXPECT_EQ(gpio.BacklightLevel(), 5);
  EXPECT_EQ(gpio.Line(48), 1u);
  EXPECT_EQ(gpio.BeepVolume(), 2);
  EXPECT_EQ(gpio.BuzzerPeriod(), 127u);
  EXPECT_EQ(gpio.BuzzerPrescale(), 25u);
  EXPECT_TRUE(gpio.BuzzerSounding());
  EXPECT_FALSE(Control("GPX1:", 48, {2}));  // a line takes 0 or 1
  EXPECT_FALSE(Control("GPX1:", 70, {1}));  // no such code
  // Seven accepted steps and two refused requests make nine: a refused request is logged too.
  EXPECT_EQ(m_board.Gpio().Requests().size(), 9u);

  // Preset to a value the driver does not return here, so reading 0 shows that the byte was really
  // written.
  BYTE status = 0xEE;
  EXPECT_TRUE(Control("GPX1:", 115, {}, &status, 1));
  EXPECT_EQ(status, 0);
  // One handle serves both the write and the configuration request that follows it.
  auto gpx = Open("GPX1:");
  const std::string image = MakeFpgaImage('C', std::string(5000, 'x'));
  DWORD written = 0;
  EXPECT_TRUE(platform::WriteFile(gpx, image.data(), static_cast<DWORD>(image.size()), &written));
  EXPECT_EQ(written, image.size());
  const BYTE zero = 0;
  EXPECT_TRUE(platform::DeviceIoControl(gpx, 145, &zero, 1, nullptr, 0, nullptr));
  EXPECT_TRUE(Control("GPX1:", 115, {}, &status, 1));
  EXPECT_EQ(status, 1);
  // The 16-byte header and 5000 bytes of payload.
  EXPECT_EQ(gpio.ImageSize(), 5016u);
  EXPECT_EQ(gpio.ConfiguredModel(), 'C');
}

// Only a well-formed image configures the FPGA: each damaged copy of a good image
// fails the configuration request and leaves the FPGA unready, and a good image
// written in pieces configures it.
TEST_F(BoardTest, OnlyAWellFormedImageConfiguresTheFpga) {
  const std::string good = MakeFpgaImage('A', DefaultFpgaPayload('A', 4096));
  ASSERT_EQ(CheckFpgaImage(good), 'A');
  // Works on a copy, so each row differs from the good image in one byte only. Offsets follow the
  // header: 0 magic, 4 model letter, 8 length, 12 checksum, and the payload from 16, which puts
  // offset 100 inside the payload.
  auto damaged = [&](size_t at, char value) {
    std::string copy = good;
    copy[at] = value;
    return copy;
  };
  const struct {
    const char* what;
    std::string image;
  } cases[] = {
      {"wrong magic", damaged(0, 'X')},
      {"unknown model letter", damaged(4, 'B')},
      {"length of another payload", damaged(8, static_cast<char>(good[8] + 1))},
      {"payload byte changed", damaged(100, static_cast<char>(good[100] ^ 0x01))},
      {"checksum changed", damaged(12, static_cast<char>(good[12] ^ 0x80))},
      {"cut short", good.substr(0, good.size() - 1)},
      {"header only", good.substr(0, 15)},
      {"plain text", std::string("xsvf")},
  };
  const BYTE zero = 0;
  for (const auto& c : cases) {
    auto gpx = Open("GPX1:");
    DWORD written = 0;
    platform::WriteFile(gpx, c.image.data(), static_cast<DWORD>(c.image.size()), &written);
    // The write itself is not checked, because the image is judged at this request and not as its
    // bytes arrive.
    EXPECT_FALSE(platform::DeviceIoControl(gpx, 145, &zero, 1, nullptr, 0, nullptr)) << c.what;
    EXPECT_FALSE(m_board.Gpio().FpgaConfigured()) << c.what;
    EXPECT_EQ(m_board.Gpio().ConfiguredModel(), '\0') << c.what;
  }
  auto gpx = Open("GPX1:");
  DWORD written = 0;
  // Neither half is a valid image alone, so the driver has to join the two writes. It must also
  // have dropped the bytes of the damaged images before, or they would stand in front of the good
  // header.
  const size_t half = good.size() / 2;
  platform::WriteFile(gpx, good.data(), static_cast<DWORD>(half), &written);
  platform::WriteFile(gpx, good.data() + half, static_cast<DWORD>(good.size() - half), &written);
  EXPECT_TRUE(platform::DeviceIoControl(gpx, 145, &zero, 1, nullptr, 0, nullptr));
  EXPECT_TRUE(m_board.Gpio().FpgaConfigured());
  EXPECT_EQ(m_board.Gpio().ConfiguredModel(), 'A');
  // The count includes failed requests: eight damaged images and the good one make nine.
  EXPECT_EQ(m_board.Gpio().ConfigurationCount(), static_cast<int>(std::size(cases)) + 1);
}

// The header layout read back by hand: magic, letter, length and the CRC-32 of the
// payload ("123456789" has the standard check value CBF43926).
TEST(FpgaImage, HeaderLayoutAndChecksum) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  const std::string image = MakeFpgaImage('C', "123456789");
  // 16 bytes of header and 9 of payload.
  ASSERT_EQ(image.size(), 25u);
  EXPECT_EQ(image.substr(0, 5), "QXSVC");
  EXPECT_EQ(image.substr(5, 3), std::string(3, '\0'));
  // Both numbers are stored low byte first: length 9 as 09 00 00 00 and checksum CBF43926 as 26 39
  // F4 CB. The explicit size 8 is needed because the string constructor would otherwise stop at
  // the first zero byte.
  const std::string expected("\x09\x00\x00\x00\x26\x39\xF4\xCB", 8);
  EXPECT_EQ(image.substr(8, 8), expected);
  EXPECT_EQ(image.substr(16), "123456789");
}

TEST_F(BoardTest, ConfigurationWithoutAnImageLeavesTheFpgaUnready) {
  const BYTE zero = 0;
  // The fixture's board is new and no image was written to it, so the request has nothing to check
  // and must fail.
  EXPECT_FALSE(platform::DeviceIoControl(Open("GPX1:"), 145, &zero, 1, nullptr, 0, nullptr));
  EXPECT_FALSE(m_board.Gpio().FpgaConfigured());
}

// The I2C write record: address, count, then the bytes.
BOOL I2cWrite(DWORD address, std::vector<BYTE> bytes) {
  std::vector<BYTE> record(8 + bytes.size());
  const DWORD count = static_cast<DWORD>(bytes.size());
  // An 8-byte head of two 32-bit words in the host's byte order; the data starts at offset 8.
  // Writing the single byte 0x10 to 0x4C makes a record of 9 bytes.
  std::memcpy(record.data(), &address, 4);
  std::memcpy(record.data() + 4, &count, 4);
  std::memcpy(record.data() + 8, bytes.data(), bytes.size());
  return platform::DeviceIoControl(Open("I2C1:"), 5, record.data(), static_cast<DWORD>(record.size()), nullptr, 0,
                                   nullptr);
}

TEST_F(BoardTest, I2cSensorAndDevice58) {
  m_board.I2c().SetTemperature(47);
  BYTE out[4] = {};
  // A one-byte write selects the register that the next read returns. Register 1 gives the
  // temperature; the same steps with 0x10 read the value set by hand below.
  ASSERT_TRUE(I2cWrite(0x4C, {0x01}));
  ASSERT_TRUE(Control("I2C1:", 4, {0x4C, 1}, out, 4));
  EXPECT_EQ(out[0], 47);
  m_board.I2c().SetSensorRegister(0x10, 5);
  ASSERT_TRUE(I2cWrite(0x4C, {0x10}));
  ASSERT_TRUE(Control("I2C1:", 4, {0x4C, 1}, out, 4));
  EXPECT_EQ(out[0], 5);

  // These four bytes put 144 into register 102, and the two-byte write after them sets the control
  // value to 4. The two are kept apart, as the checks show.
  EXPECT_TRUE(I2cWrite(0x58, {0x01, 102, 0x00, 144}));
  EXPECT_TRUE(I2cWrite(0x58, {0xF0, 4}));
  EXPECT_EQ(m_board.I2c().Device58Register(102), 144);
  EXPECT_EQ(m_board.I2c().Device58Control(), 4);

  EXPECT_FALSE(I2cWrite(0x50, {0x00}));  // nobody answers at 0x50
  // Read straight after the failed call, before another platform call can replace the error.
  EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(platform::ERROR_GEN_FAILURE));
  // The device at 0x58 accepts writes, as shown above, but a read from it is refused.
  EXPECT_FALSE(Control("I2C1:", 4, {0x58, 1}, out, 4));
  EXPECT_FALSE(Control("I2C1:", 4, {0x4C, 8}, out, 4));  // more than the output holds
}

TEST_F(BoardTest, SpiDecodesEachWord) {
  EXPECT_TRUE(Control("SPI1:", 2, {0x00A5005A, 1}));
  // The top nibble picks the channel: 0x4800 goes to channel 1 and 0x8FFF to channel 2. The whole
  // word is kept, nibble included.
  EXPECT_TRUE(Control("SPI1:", 8, {0x4800, 1}));
  EXPECT_TRUE(Control("SPI1:", 8, {0x8FFF, 1}));
  EXPECT_TRUE(Control("SPI1:", 9, {0x8123, 1}));
  EXPECT_TRUE(Control("SPI1:", 10, {0, 0x740F, 1}));
  EXPECT_FALSE(Control("SPI1:", 8, {0x1234, 1}));  // no DAC channel in the top nibble
  EXPECT_FALSE(Control("SPI1:", 10, {2, 128}));    // the last word is missing
  const auto& spi = m_board.Spi();
  EXPECT_EQ(spi.ShiftRegister(), 0x00A5005Au);
  EXPECT_EQ(spi.OffsetDac(1), 0x4800u);
  EXPECT_EQ(spi.OffsetDac(2), 0x8FFFu);
  EXPECT_EQ(spi.TriggerDac(), 0x8123u);
  EXPECT_EQ(spi.AdcRegister(0), 0x740F);
  // The short request named register 2 but was refused before anything was stored, so the register
  // still counts as never written.
  EXPECT_EQ(spi.AdcRegister(2), -1);
  // Index 4 is the fifth request, the ADC write. The log keeps all three words, including the
  // closing 1 that the driver does not store.
  EXPECT_EQ(spi.Requests().at(4).Words(), (std::vector<DWORD>{0, 0x740F, 1}));
}

TEST_F(BoardTest, DaqSignalsTheSampleEventOnlyForAnArmedAcquisition) {
  platform::test::VirtualClock clock;
  // An auto-reset event, initially unset, shared by name with the board. A successful wait clears
  // it, so each later wait with timeout 0 tells whether a new signal came since.
  auto sampleEvent = platform::CreateEvent(false, false, "SampleAPP_Event");
  EXPECT_TRUE(Control("DAQ1:", 7, {}));
  EXPECT_TRUE(Control("DAQ1:", 8, {}));
  EXPECT_TRUE(m_board.Daq().Started());
  EXPECT_TRUE(m_board.Daq().RollMode());
  // Started and in roll mode, but not armed: completion reports false and the event stays unset.
  EXPECT_FALSE(m_board.Daq().CompleteAcquisition());
  EXPECT_EQ(platform::WaitForSingleObject(sampleEvent, 0), platform::WAIT_TIMEOUT);

  EXPECT_TRUE(Control("DAQ1:", 2, {}));
  EXPECT_TRUE(m_board.Daq().Armed());
  EXPECT_TRUE(m_board.Daq().CompleteAcquisition());
  EXPECT_FALSE(m_board.Daq().Armed());
  EXPECT_EQ(platform::WaitForSingleObject(sampleEvent, 0), platform::WAIT_OBJECT_0);
  // A record started under an earlier arm does not complete the present one.
  EXPECT_TRUE(Control("DAQ1:", 2, {}));
  // Taken between two arms. If it is n, the next arm makes the count n + 1, so completing n is
  // refused without a signal and completing n + 1 succeeds.
  const int arm = m_board.Daq().ArmCount();
  EXPECT_TRUE(Control("DAQ1:", 2, {}));
  EXPECT_FALSE(m_board.Daq().CompleteAcquisition(arm));
  EXPECT_EQ(platform::WaitForSingleObject(sampleEvent, 0), platform::WAIT_TIMEOUT);
  EXPECT_TRUE(m_board.Daq().CompleteAcquisition(arm + 1));
  EXPECT_EQ(platform::WaitForSingleObject(sampleEvent, 0), platform::WAIT_OBJECT_0);
  EXPECT_TRUE(Control("DAQ1:", 9, {}));
  EXPECT_FALSE(m_board.Daq().RollMode());
}

TEST_F(BoardTest, OverlayPlaneState) {
  DWORD frame = 0;
  EXPECT_TRUE(Control("OVR1:", 0x2003, {}, &frame, 4));
  EXPECT_EQ(frame, OverlayDriver::kFrameAddress);
  EXPECT_TRUE(Control("OVR1:", 0x2002, {0, 25, 640, 385}));
  EXPECT_EQ(m_board.Overlay().Window(), (OverlayWindow{0, 25, 640, 385}));
  platform::OverlayPlane& plane = platform::Screen::Instance().Overlay();
  // The request gives width and height, but CRect holds the right and bottom edges: 0 + 640 = 640
  // and 25 + 385 = 410.
  EXPECT_EQ(plane.Window(), platform::CRect(0, 25, 640, 410));
  EXPECT_TRUE(Control("OVR1:", 0x2000, {}));
  EXPECT_TRUE(m_board.Overlay().Visible());
  EXPECT_TRUE(plane.IsShown());
  EXPECT_TRUE(Control("OVR1:", 0x2001, {}));
  EXPECT_FALSE(m_board.Overlay().Visible());
  EXPECT_FALSE(plane.IsShown());
  // The plane belongs to the screen singleton, which outlives this board, so its window would
  // otherwise carry over into later tests.
  plane.Reset();
}

TEST_F(BoardTest, KernelBoardArgumentBlock) {
  // Filled with 0xFF, so that a version word the call failed to write would not pass for the
  // configured one.
  std::vector<BYTE> block(608, 0xFF);
  DWORD returned = 0;
  ASSERT_TRUE(platform::KernelIoControl(Board::kBoardArgsRequest, nullptr, 0, block.data(), 608, &returned));
  EXPECT_EQ(returned, 608u);
  DWORD version = 0;
  std::memcpy(&version, block.data() + 600, 4);
  EXPECT_EQ(version, m_board.Config().kernelVersion);
  // The version word takes bytes 600 to 603, so a 600-byte buffer cannot hold it and the request
  // fails.
  EXPECT_FALSE(platform::KernelIoControl(Board::kBoardArgsRequest, nullptr, 0, block.data(), 600, &returned));
}

TEST_F(BoardTest, UninstalledBoardOffersNothing) {
  m_board.Uninstall();
  EXPECT_FALSE(Open("DAQ1:"));
  EXPECT_FALSE(platform::MapRegisterWindow(Fpga::kWindowA, Fpga::kWindowSize));
  EXPECT_FALSE(Open("COM2:"));
}

TEST_F(BoardTest, SerialControllersAnswerWhatTheTestScripts) {
  m_board.Multimeter().Reply("FETCH?\n", "+1.000E+00\n");
  auto com4 = Open("COM4:");
  ASSERT_TRUE(com4);
  // With MAXDWORD as the interval and zero read totals, ReadFile returns at once with whatever has
  // arrived, even nothing.
  const platform::COMMTIMEOUTS immediate{platform::MAXDWORD, 0, 0, 0, 3000};
  platform::SetCommTimeouts(com4, &immediate);
  DWORD n = 0;
  platform::WriteFile(com4, "FETCH?\n", 7, &n);
  platform::WriteFile(com4, "STAT?\n", 6, &n);
  // The unscripted STAT? is recorded like the other write but gets no answer, so the read below
  // finds only the reply to FETCH?.
  EXPECT_EQ(m_board.Multimeter().Writes(), (std::vector<std::string>{"FETCH?\n", "STAT?\n"}));
  char reply[32] = {};
  platform::ReadFile(com4, reply, sizeof reply, &n);
  EXPECT_EQ(std::string(reply, n), "+1.000E+00\n");
  EXPECT_TRUE(m_board.PowerController().Writes().empty());
}

TEST(BoardPtyTest, PortSetToPtyGetsAPseudoTerminal) {
  BoardConfig config;
  config.com2 = "pty";
  Board board(config);
  // Created before Install, which prints the line that this test looks for.
  platform::DebugCapture capture;
  board.Install();
  EXPECT_FALSE(board.PtyPath("COM2:").empty());
  EXPECT_TRUE(capture.Contains("COM2: pseudo-terminal " + board.PtyPath("COM2:"))) << capture.Text();
  // COM4 keeps its default setting and so has no pseudo-terminal; an empty path says so.
  EXPECT_TRUE(board.PtyPath("COM4:").empty());
  EXPECT_TRUE(Open("COM2:"));
}

}  // namespace
}  // namespace board

namespace board {
namespace {

// The power controller answers the boot notice "A", "L" with its battery report and
// nothing else; the battery state set for a test shows in the report.
TEST(PowerControllerPeer, AnswersTheBootNoticeWithTheBatteryReport) {
  platform::test::VirtualClock clock;
  Board board;
  board.Install();
  auto port = Open("COM2:");
  ASSERT_TRUE(port);
  const platform::COMMTIMEOUTS immediate{platform::MAXDWORD, 0, 0, 0, 0};
  ASSERT_TRUE(platform::SetCommTimeouts(port, &immediate));
  // Writes each string as one byte in its own call, then reads once. The command pairs therefore
  // reach the peer split over two writes, and it has to remember the first byte.
  auto exchange = [&](std::initializer_list<const char*> bytes) {
    DWORD count = 0;
    for (const char* b : bytes) platform::WriteFile(port, b, 1, &count);
    char buffer[64];
    platform::ReadFile(port, buffer, sizeof buffer, &count);
    return std::string(buffer, count);
  };
  EXPECT_EQ(exchange({"A", "S"}), "");
  // The byte before this L is the S of the previous exchange, so no A, L pair forms, although an A
  // came earlier.
  EXPECT_EQ(exchange({"L"}), "");
  EXPECT_EQ(exchange({"A", "L"}), "CA080AI-BI");
  // The capacity is clamped to 100, and the frame then reads AO for the missing adapter.
  board.PowerController().SetBattery(104, false, true);
  EXPECT_EQ(exchange({"A", "L"}), "CA100AO-BI");
  board.PowerController().SetBattery(5, true, false);
  EXPECT_EQ(board.PowerController().BatteryReport(), "CA005AI-BO");
  // Seven one-byte writes in order: the peer keeps writes as they came and does not join them into
  // commands. BatteryReport called directly adds none.
  EXPECT_EQ(board.PowerController().Writes(), (std::vector<std::string>{"A", "S", "L", "A", "L", "A", "L"}));
}

TEST(BoardUnitRecordsTest, ASerialAndAKernelStringAsAShippedUnitReports) {
  platform::test::TempRoot root;
  ASSERT_EQ(platform::CreateDirectory("\\NAND Flash"), platform::FileResult::Ok);
  ASSERT_EQ(platform::CreateDirectory("\\Windows"), platform::FileResult::Ok);
  // Opens the key afresh on each call, so it sees a value rewritten since the last one. A missing
  // key gives a text that matches no expected version.
  const auto kernelString = [] {
    platform::HKEY key = nullptr;
    std::string value;
    if (platform::RegOpenKey("\\TARV\\Kernel", &key) != platform::ERROR_SUCCESS) return std::string("(no key)");
    platform::RegQueryString(key, "Version", value);
    platform::RegCloseKey(key);
    return value;
  };
  {
    Board board;
    // Writes both records without Install being called.
    board.ProvideUnitRecords();
    std::string record;
    ASSERT_EQ(platform::ReadFileBytes("\\NAND Flash\\SysInfo.txt", record), platform::FileResult::Ok);
    EXPECT_EQ(record, "SG52340117");
    EXPECT_EQ(kernelString(), "1.06 Build 20110614");
  }
  // The settings change the kernel's string at the next start; a record already there stays.
  BoardConfig config;
  std::string error;
  ASSERT_TRUE(ApplyBoardSetting(config, "serial", "MY52340017", error)) << error;
  ASSERT_TRUE(ApplyBoardSetting(config, "kernel_string", "2.01 Build 20120101", error)) << error;
  ASSERT_EQ(platform::ReplaceFileBytes("\\NAND Flash\\SysInfo.txt", "SG11112222"), platform::FileResult::Ok);
  Board board(config);
  board.ProvideUnitRecords();
  std::string record;
  ASSERT_EQ(platform::ReadFileBytes("\\NAND Flash\\SysInfo.txt", record), platform::FileResult::Ok);
  EXPECT_EQ(record, "SG11112222");
  EXPECT_EQ(kernelString(), "2.01 Build 20120101");
  // With the record gone, the next call writes one from this board's own serial setting. That
  // shows the setting was held all along and only gave way to the existing file.
  platform::DeleteFile("\\NAND Flash\\SysInfo.txt");
  board.ProvideUnitRecords();
  ASSERT_EQ(platform::ReadFileBytes("\\NAND Flash\\SysInfo.txt", record), platform::FileResult::Ok);
  EXPECT_EQ(record, "MY52340017");
}

TEST(BoardPrinterTest, InstallAttachesThePrinterOfTheSetting) {
  platform::test::TempRoot root;
  for (const char* setting : {"present", "absent"}) {
    BoardConfig config;
    config.printer = setting;
    config.printerQueue = "office";
    Board board(config);
    board.Install();
    EXPECT_EQ(platform::GetPrinterSettings().attached, std::string(setting) == "present") << setting;
    // The queue name is passed on under both settings, even when no printer is attached.
    EXPECT_EQ(platform::GetPrinterSettings().hostQueue, "office");
    board.Uninstall();
    // Uninstalling detaches the printer in the platform's settings, so the second pass does not
    // start with the first one's printer.
    EXPECT_FALSE(platform::GetPrinterSettings().attached);
  }
}

}  // namespace
}  // namespace board
