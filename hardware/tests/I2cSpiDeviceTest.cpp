/*
 * Checks the exact bytes and words that the I2C and SPI wrappers hand to their drivers, and what
 * the simulated devices hold afterwards. Checking both sides catches a request that is well formed
 * but lands in the wrong register. Each test creates its wrapper itself, so the failure tests can
 * remove the drivers first and see the open fail.
 */
#include "hardware/I2CDevice.h"
#include "hardware/SpiDevice.h"
#include "hardware/tests/BoardFixture.h"

namespace hwtest {
namespace {

class I2cDeviceTest : public BoardFixture {};

TEST_F(I2cDeviceTest, ReadsASensorRegisterWithAWriteThenARead) {
  m_board.I2c().SetTemperature(52);
  CI2CDevice i2c;
  BYTE value = 0;
  EXPECT_TRUE(i2c.ReadI2CRegister(0x01, value));
  EXPECT_EQ(value, 52);
  const auto requests = m_board.I2c().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].code, 5u);
  // Two little-endian 32-bit words, the device address 0x4C and the payload length 1, come before
  // the payload, here the register number.
  EXPECT_EQ(requests[0].input, (std::vector<BYTE>{0x4C, 0, 0, 0, 1, 0, 0, 0, 0x01}));
  EXPECT_EQ(requests[1].code, 4u);
  EXPECT_EQ(requests[1].Words(), (std::vector<DWORD>{0x4C, 1}));
  EXPECT_EQ(requests[1].outSize, 4u);
}

TEST_F(I2cDeviceTest, Device58GetsARegisterWriteAndAControlWrite) {
  CI2CDevice i2c;
  EXPECT_TRUE(i2c.WriteI2CDevice58(102, 144, 4));
  EXPECT_EQ(m_board.I2c().Device58Register(102), 144);
  EXPECT_EQ(m_board.I2c().Device58Control(), 4);
  const auto requests = m_board.I2c().Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The length word counts only the payload: 4 bytes here, with register 102 and value 144 in the
  // second and fourth, and 2 in the control write that follows.
  EXPECT_EQ(requests[0].input, (std::vector<BYTE>{0x58, 0, 0, 0, 4, 0, 0, 0, 0x01, 102, 0x00, 144}));
  EXPECT_EQ(requests[1].input, (std::vector<BYTE>{0x58, 0, 0, 0, 2, 0, 0, 0, 0xF0, 4}));
}

TEST_F(I2cDeviceTest, FailuresAreReportedWithADefinedByte) {
  m_board.Uninstall();
  m_log.Clear();
  CI2CDevice i2c;
  EXPECT_EQ(m_log.Text(), "Error 2 opening device 'I2C1:' \r\n");
  // A non-zero start value shows that the failed read itself sets the byte to 0.
  BYTE value = 0xAA;
  EXPECT_FALSE(i2c.ReadI2CRegister(0x01, value));
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(i2c.WriteI2CDevice58(70, 64, 4));
}

class SpiDeviceTest : public BoardFixture {};

TEST_F(SpiDeviceTest, EachOperationSendsItsCodeAndWords) {
  CSpiDevice spi;
  const struct {
    // Lambdas without captures convert to plain function pointers, so one table can hold calls
    // with different signatures.
    BOOL (*send)(CSpiDevice&);
    Call call;
    DWORD inSize;
  } cases[] = {
      {[](CSpiDevice& s) { return s.WriteShiftRegister(0x00A5005A, 1); }, {2, {0x00A5005A, 1}}, 8},
      {[](CSpiDevice& s) { return s.WriteOffsetDac(0x4000, 1); }, {8, {0x4000, 1}}, 8},
      {[](CSpiDevice& s) { return s.WriteOffsetDac(0x8FFF, 1); }, {8, {0x8FFF, 1}}, 8},
      {[](CSpiDevice& s) { return s.WriteTriggerDac(0x8000, 1); }, {9, {0x8000, 1}}, 8},
      {[](CSpiDevice& s) { return s.WriteAdcRegister(0, 0x740F, 1); }, {10, {0, 0x740F, 1}}, 12},
      {[](CSpiDevice& s) { return s.WriteAdcRegister(2, 128, 1); }, {10, {2, 128, 1}}, 12},
  };
  for (const auto& c : cases) {
    m_board.Spi().ClearRequests();
    EXPECT_TRUE(c.send(spi));
    EXPECT_EQ(Calls(m_board.Spi()), std::vector<Call>{c.call});
    const auto request = m_board.Spi().Requests().at(0);
    // Four bytes per word: 8 for two words, 12 for the ADC's three.
    EXPECT_EQ(request.inSize, c.inSize);
    EXPECT_EQ(request.outSize, 0u);
  }
  // Clearing the requests in the loop leaves the device state alone, so the writes of all cases
  // can be read back here. The data word itself selects the offset converter: 0x4000 arrives at 1
  // and 0x8FFF at 2.
  EXPECT_EQ(m_board.Spi().ShiftRegister(), 0x00A5005Au);
  EXPECT_EQ(m_board.Spi().OffsetDac(1), 0x4000u);
  EXPECT_EQ(m_board.Spi().OffsetDac(2), 0x8FFFu);
  EXPECT_EQ(m_board.Spi().TriggerDac(), 0x8000u);
  EXPECT_EQ(m_board.Spi().AdcRegister(2), 128);
}

TEST_F(SpiDeviceTest, WithoutTheDriverTheOpenIsLoggedAndCallsFail) {
  m_board.Uninstall();
  m_log.Clear();
  CSpiDevice spi;
  EXPECT_EQ(m_log.Text(), "Error 2 opening device 'SPI1:' \r\n");
  EXPECT_FALSE(spi.WriteShiftRegister(1, 1));
  EXPECT_FALSE(spi.WriteAdcRegister(0, 0x340F, 1));
}

}  // namespace
}  // namespace hwtest
