// The production records: the unit's serial number ("SysInfo.txt"), the five-character
// production record ("Production.txt"), the model query, and the calibration date and
// temperature (the settings' calibration words and "CalInfo.txt"). Bare commands with
// the keyword at byte 0; their replies carry no sentence header.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "remote/CorvantaSock.h"
#include "settings/SettingArchive.h"

namespace {

constexpr char kSysInfoPath[] = "\\Nand Flash\\SysInfo.txt";
constexpr char kProductionPath[] = "\\Nand Flash\\Production.txt";
constexpr char kCalInfoPath[] = "\\Nand Flash\\CalInfo.txt";

constexpr size_t kSerialAt = 5, kSerialLength = 10;
constexpr size_t kProductionAt = 5, kProductionLength = 5;
constexpr char kAccepted = 1, kRejected = 2;

// The serial number at bytes 5-14: "MY" or "SG", then eight decimal digits.
bool CheckSysInfo(const char* req) {
  if (std::memcmp(req + kSerialAt, "MY", 2) != 0 && std::memcmp(req + kSerialAt, "SG", 2) != 0) return false;
  for (size_t i = kSerialAt + 2; i < kSerialAt + kSerialLength; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(req[i]))) {
      platform::DebugPrintf(">>>>>SysInfo fail at %d\r\n", static_cast<int>(i));
      return false;
    }
  }
  return true;
}

// Days of a month of a two-digit year (every fourth year a leap year); 0 for a month
// that does not exist.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && year % 4 == 0 ? 29 : kDays[month - 1];
}

// The log line of the month's check: "dats 1" February, "dats 2" the long months,
// "dats 3" the short ones; none for a month that does not exist.
void LogMonthCheck(int month, int valid) {
  static constexpr int kLine[] = {2, 1, 2, 3, 2, 3, 2, 2, 3, 2, 3, 2};
  if (month >= 1 && month <= 12) platform::DebugPrintf("dats %d %d\r\n", kLine[month - 1], valid);
}

// The four calibration words as CalInfo.txt holds them; empty when it cannot be read.
std::vector<uint32_t> ReadCalInfo() {
  std::string text;
  if (platform::ReadFileBytes(kCalInfoPath, text, platform::kMaxValueFileBytes) != platform::FileResult::Ok) return {};
  return platform::ScanHexValues(text, 4);
}

// Stores the calibration words and writes CalInfo.txt; true when the file reads back
// with them. When it does not, the words keep what they held.
bool SaveCalibrationDate(int year, int month, int day, int temperature) {
  CSettingArchive& s = GetSettingArchive();
  int32_t* const words[] = {&s.m_cal_year, &s.m_cal_month, &s.m_cal_day, &s.m_cal_temperature};
  const int32_t values[] = {year, month, day, temperature};
  int32_t before[4];
  std::vector<uint32_t> expected;
  for (size_t i = 0; i < 4; ++i) {
    before[i] = std::exchange(*words[i], values[i]);
    expected.push_back(static_cast<uint32_t>(values[i]));
  }
  s.SaveCalInfo();
  if (ReadCalInfo() == expected) return true;
  platform::DebugPrintf("Write %s failed\r\n", kCalInfoPath);
  for (size_t i = 0; i < 4; ++i) *words[i] = before[i];
  return false;
}

}  // namespace

void CCorvantaSock::CommandSyss(const char* req) {
  char reply[] = "?,----------";
  const bool valid = CheckSysInfo(req);
  const std::string_view serial(req + kSerialAt, kSerialLength);
  if (valid && platform::ReplaceFileBytes(kSysInfoPath, serial) == platform::FileResult::Ok) {
    reply[0] = kAccepted;
    std::memcpy(reply + 2, serial.data(), kSerialLength);
    platform::DebugWrite(">>>>>String correct\r\n");
  } else {
    reply[0] = kRejected;
    platform::DebugWrite(">>>>>String wrong\r\n");
  }
  // A template reply goes out up to its first zero byte: a raw 0 ends it there.
  SendUpToZero(reply);
}

// The whole file; nothing when it cannot be read or is longer than such a text file can be.
static void SendFile(CCorvantaSock& server, const char* path) {
  std::string bytes;
  if (platform::ReadFileBytes(path, bytes, platform::kMaxValueFileBytes) == platform::FileResult::Ok)
    server.SendAll(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void CCorvantaSock::CommandSysq(const char*) { SendFile(*this, kSysInfoPath); }

void CCorvantaSock::CommandProq(const char*) { SendFile(*this, kProductionPath); }

void CCorvantaSock::CommandModl(const char*) {
  const bool model2020 = GetSettingArchive().GetModelFlag() != 0;
  char reply[] = "MODL,HX2010,??????????;";
  if (model2020) std::memcpy(reply, "MODL,HX2020,", 12);
  std::string serial;
  if (platform::ReadFileBytes(kSysInfoPath, serial, platform::kMaxValueFileBytes) == platform::FileResult::Ok) {
    // The serial field holds ten characters; a longer file gives its first ten.
    std::memcpy(reply + 12, serial.data(), std::min(serial.size(), kSerialLength));
  }
  platform::DebugPrintf(model2020 ? "HX2020 length %d\r\n" : "HX2010 length %d\r\n", static_cast<int>(serial.size()));
  SendUpToZero(reply);
}

void CCorvantaSock::CommandPros(const char* req) {
  char reply[] = "?,-----";
  const std::string_view record(req + kProductionAt, kProductionLength);
  if (platform::ReplaceFileBytes(kProductionPath, record) == platform::FileResult::Ok) {
    reply[0] = kAccepted;
    std::memcpy(reply + 2, record.data(), kProductionLength);
  } else {
    reply[0] = kRejected;
  }
  SendUpToZero(reply);
}

void CCorvantaSock::CommandDats(const char* req) {
  const int year = static_cast<int8_t>(req[5]);
  const int month = static_cast<int8_t>(req[7]);
  const int day = static_cast<int8_t>(req[9]);
  const int temperature = static_cast<int8_t>(req[11]);
  // A date that cannot be (a year outside 0-99, day 0 or below) is refused as well.
  const int valid = year >= 0 && year < 100 && day >= 1 && day <= DaysInMonth(year, month) ? 1 : 0;
  LogMonthCheck(month, valid);
  platform::DebugPrintf("Write valid %d data = %d %d %d \r\n", valid, year, month, day);
  char reply[] = "?,?,?,?,?";
  if (valid && SaveCalibrationDate(year, month, day, temperature)) {
    reply[0] = static_cast<char>(year);
    reply[2] = static_cast<char>(month);
    reply[4] = static_cast<char>(day);
    reply[6] = static_cast<char>(temperature);
    reply[8] = 1;
  }
  SendUpToZero(reply);
}

void CCorvantaSock::CommandDatq(const char*) {
  CSettingArchive& s = GetSettingArchive();
  int32_t* const words[] = {&s.m_cal_year, &s.m_cal_month, &s.m_cal_day, &s.m_cal_temperature};
  const std::vector<uint32_t> values = ReadCalInfo();
  for (size_t i = 0; i < values.size(); ++i) *words[i] = static_cast<int32_t>(values[i]);
  platform::DebugPrintf("Cal Info m_cal_year %X %X %X %X\r\n", static_cast<unsigned>(s.m_cal_year),
                        static_cast<unsigned>(s.m_cal_month), static_cast<unsigned>(s.m_cal_day),
                        static_cast<unsigned>(s.m_cal_temperature));
  char reply[] = "?,?,?,?";
  for (size_t i = 0; i < 4; ++i) reply[2 * i] = static_cast<char>(*words[i] & 0xFF);
  SendUpToZero(reply);
}
