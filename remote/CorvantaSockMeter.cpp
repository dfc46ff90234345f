// The multimeter commands: texts in the style of the module's own command set, keyword
// at byte 0. They change the meter settings (the next poll reconfigures the module), send
// the module's last reply texts, or, in the module's calibration mode, pass through to
// the module unchanged.
#include <cstring>
#include <string>
#include <string_view>

#include "meter/MeterData.h"
#include "meter/MeterView.h"
#include "remote/CorvantaSock.h"
#include "settings/SettingArchive.h"

namespace {

constexpr int kAutoRange = 1194;

struct RangeLiteral {
  const char* text;
  int id;
};

// Longer literals first, so that "1000" is not read as "100".
constexpr RangeLiteral kVoltRanges[] = {{"1000", 2104}, {"100", 2103}, {"10", 2102}, {"1", 2101}, {"0.1", 2100}};
constexpr RangeLiteral kOhmRanges[] = {{"100M", 2110}, {"10M", 2109}, {"1M", 2108},
                                       {"100K", 2107}, {"10K", 2106}, {"1000", 2105}};
constexpr RangeLiteral kCapRanges[] = {{"10M", 2115}, {"1000U", 2114}, {"100U", 2113}, {"10U", 2112}, {"1000N", 2111}};

bool At(const char* req, size_t position, std::string_view text) {
  return std::memcmp(req + position, text.data(), text.size()) == 0;
}

// A range text lies within the received bytes: a request that ends before position
// (its zero byte comes earlier) names no range, whatever an earlier request left there.
template <size_t N>
int ParseRange(const RangeLiteral (&table)[N], const char* req, size_t position) {
  if (strnlen(req, position) < position) return kAutoRange;
  for (const RangeLiteral& range : table)
    if (At(req, position, range.text)) return range.id;
  return kAutoRange;
}

CSettingArchive& Settings() { return GetSettingArchive(); }
CMeterData& Meter() { return GetSettingArchive().m_MeterData; }

void ParseMeterVoltRange(const char* req, size_t position) { Meter().SetVoltRange(ParseRange(kVoltRanges, req, position)); }
void ParseMeterOhmRange(const char* req, size_t position) { Meter().SetOhmRange(ParseRange(kOhmRanges, req, position)); }
void ParseMeterCapRange(const char* req, size_t position) { Meter().SetCapRange(ParseRange(kCapRanges, req, position)); }

// The thermocouple letter at byte 10: K or J; anything else leaves the type.
void ParseThermocouple(const char* req) {
  if (req[10] == 'K') Meter().SetThermocoupleType(1345);
  if (req[10] == 'J') Meter().SetThermocoupleType(1346);
}

// A choice among operand literals at one position: the first that stands there sets its
// function.
struct FunctionLiteral {
  const char* text;
  int function;
};

template <size_t N>
void SetFunctionByLiteral(const FunctionLiteral (&table)[N], const char* req, size_t position) {
  for (const FunctionLiteral& entry : table) {
    if (At(req, position, entry.text)) {
      Settings().SetMeterFunction(entry.function);
      return;
    }
  }
}

void ConfigureVolt(const char* req) {
  if (At(req, 10, "DCAC")) {
    ParseMeterVoltRange(req, 15);
    Settings().SetMeterFunction(1173);
  } else if (At(req, 10, "AC")) {
    ParseMeterVoltRange(req, 13);
    Settings().SetMeterFunction(1172);
  } else if (At(req, 10, "DC")) {
    ParseMeterVoltRange(req, 13);
    Settings().SetMeterFunction(1171);
  }
}

void ConfigureTemperature(const char* req) {
  const int function = At(req, 12, "CEL") ? 1180 : At(req, 12, "FAR") ? 1181 : 0;
  if (function == 0) return;
  Settings().SetMeterFunction(function);
  ParseThermocouple(req);
}

void ConfigureFrequency(const char* req) {
  Settings().SetMeterFunction(2234);
  Settings().m_nMeterLoggerFunction = 1374;
  ParseMeterVoltRange(req, 10);
}

void ConfigureRelative(const char* req) {
  if (At(req, 14, "ON"))
    Meter().SetRelative(1192);
  else if (At(req, 14, "OFF"))
    Meter().SetRelative(1191);
}

constexpr FunctionLiteral kPressures[] = {{"KPA", 1189}, {"PSI", 1188}};
constexpr FunctionLiteral kCurrents[] = {{"DCAC", 1186}, {"AC", 1184}, {"DC", 1185}};

// The configuration words at byte 5, in test order ("RESTART" before "RES").
struct ConfigureWord {
  const char* text;
  void (*apply)(const char* req);
};

constexpr ConfigureWord kConfigureWords[] = {
    {"VOLT", ConfigureVolt},
    {"RESTART", [](const char*) { GetMeterView()->ResetMeterStatistics(); }},
    {"RES",
     [](const char* req) {
       ParseMeterOhmRange(req, 9);
       Settings().SetMeterFunction(1176);
     }},
    {"CAP",
     [](const char* req) {
       ParseMeterCapRange(req, 9);
       Settings().SetMeterFunction(1177);
     }},
    {"DIOD", [](const char*) { Settings().SetMeterFunction(1178); }},
    {"CONT",
     [](const char* req) {
       ParseMeterOhmRange(req, 10);
       Settings().SetMeterFunction(1179);
     }},
    {"TEMP", ConfigureTemperature},
    {"PRES", [](const char* req) { SetFunctionByLiteral(kPressures, req, 10); }},
    {"HUM", [](const char*) { Settings().SetMeterFunction(1187); }},
    {"FREQ", ConfigureFrequency},
    {"AMP", [](const char* req) { SetFunctionByLiteral(kCurrents, req, 9); }},
    {"RELITIVE", ConfigureRelative},
};

// The request up to its zero byte, with CR LF, written to the module unchanged.
void PassToModule(const char* req) {
  std::string command(req, strnlen(req, CCorvantaSock::kRequestSize - 1));
  command += "\r\n";
  GetMeterView()->SendMeterCommand(command);
}

}  // namespace

// The module's reply texts go out up to their zero byte; an empty text sends nothing.
void CCorvantaSock::CommandConf(const char* req) {
  CMeterView& view = *GetMeterView();
  if (req[4] == '?') {
    SendUpToZero(view.GetDmmReply().szConf);
  } else if (view.m_bCalibration != 0) {
    PassToModule(req);
  } else {
    for (const ConfigureWord& word : kConfigureWords) {
      if (At(req, 5, word.text)) {
        word.apply(req);
        return;
      }
    }
  }
}

void CCorvantaSock::CommandStat(const char*) { SendUpToZero(GetMeterView()->GetDmmReply().szStat); }

void CCorvantaSock::CommandCalc(const char* req) {
  if (!At(req, 5, "AVER")) return;
  const DmmReplyTexts texts = GetMeterView()->GetDmmReply();
  if (At(req, 10, "MAX?"))
    SendUpToZero(texts.szMax);
  else if (At(req, 10, "MIN?"))
    SendUpToZero(texts.szMin);
  else if (At(req, 10, "AVER?"))
    SendUpToZero(texts.szAvg);
  else if (At(req, 10, "PRES?"))
    SendUpToZero(texts.szFetch);
}

void CCorvantaSock::CommandCal(const char* req) {
  if (At(req, 4, "START"))
    GetMeterView()->SetMeterCalibrationMode(1);
  else if (At(req, 4, "STOP"))
    GetMeterView()->SetMeterCalibrationMode(0);
  else
    PassToModule(req);
}
