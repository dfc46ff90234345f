// Loading settings files and setup slots, and the calibration reload that follows.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "hardware/Hardware.h"
#include "measure/Measurement.h"
#include "menu/MenuManager.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "shell/MainFrm.h"
#include "shell/ScopeView.h"

namespace {

// Restores the settings record from a file, then reads the unit's calibration text files over it.
// Load takes the file into a separate SettingsFile, checks header, size and the fields listed in
// kFieldRules, and only then copies the image over the record, in one step under g_csHardware.
// ReloadCalibration has to follow that copy, because the image carries calibration fields too; it
// also hands the new indices to the view and refreshes the hardware. A recall refused for its
// contents returns before either step, so the record stays as it was.
constexpr int32_t kFileVersion = 1606;
constexpr UINT kTextBadSetup = 3075;
constexpr UINT kTextRecallFailed = 3070;
constexpr UINT kCaptionSaveRecall = 3208;

constexpr const char* kCalDualPath = "\\Nand Flash\\CalDual.txt";
constexpr const char* kSysInfoPath = "\\NAND Flash\\SysInfo.txt";
constexpr const char* kCalInfoPath = "\\Nand Flash\\CalInfo.txt";
constexpr const char* kNonInterTrigCalPath = "\\Nand Flash\\NonInterTrigCal.txt";
// Twelve bytes are read but at most ten become text, so the last two never reach the serial
// number.
constexpr size_t kSerialBytesRead = 12;
constexpr size_t kSerialTextLength = 10;

// ---- Field rules of a settings image

template <int Low, int High>
bool InRange(int32_t value) {
  // Both ends belong to the range: InRange<0, 13> takes 0 and 13 and refuses -1 and 14.
  return value >= Low && value <= High;
}

template <int... Ids>
bool OneOf(int32_t value) {
  // The fold compares the value with each id in turn and stops at the first match. An empty id
  // list would give false.
  return ((value == Ids) || ...);
}

// Index 0 is the place of the table's first entry, so a result of 0 is not enough to accept an id.
// It passes only when the value is that first entry's own id; any nonzero index passes at once.
bool IsMeasurementId(int32_t value) { return MeasureIdToIndex(value) != 0 || value == kMeasureIndexTable[0].stringId; }
bool IsMathFunction(int32_t value) {
  return InRange<1080, 1085>(value) || OneOf<1174, 1175, 1182, 1183>(value);
}

// One field of the image whose value selects a table, an index or a mode (each element
// of an array field).
struct FieldRule {
  // Used only in the debug line that reports a bad value.
  const char* name;
  // Counted from the start of CSettingArchive. It also serves as the offset into the image,
  // because Load copies the image to the start of the object.
  size_t offset;
  size_t width;  // 1, 2 or 4 bytes, read as a signed value
  size_t count;  // elements of an array field
  // A plain function pointer, so the table can hold template instances and lambdas without
  // captures side by side.
  bool (*valid)(int32_t);
};

// Strips all array dimensions, so an array field is checked element by element. For int16_t[2][3]
// the width is 2 and ElementCount gives 12 / 2 = 6; a field that is no array has a count of 1.
template <typename T>
constexpr size_t ElementWidth() {
  return sizeof(std::remove_all_extents_t<T>);
}
template <typename T>
constexpr size_t ElementCount() {
  return sizeof(T) / sizeof(std::remove_all_extents_t<T>);
}
// Expands to the first four members of a FieldRule: name, offset, width and count. Taking the
// width and count from the declared type keeps the table right when a field changes its type or
// array size. The rule function is then added by hand in each row.
#define IMAGE_FIELD(field)                                                                  \
  #field, offsetof(CSettingArchive, field),                                                 \
      ElementWidth<std::remove_cvref_t<decltype(std::declval<CSettingArchive&>().field)>>(), \
      ElementCount<std::remove_cvref_t<decltype(std::declval<CSettingArchive&>().field)>>()

// Rules shared by several rows of the table. Changing one changes the check for each field that
// names it.
constexpr auto kTimeBase = InRange<0, 31>;
constexpr auto kSlot = InRange<1, 10>;
constexpr auto kSweep = InRange<1155, 1157>;
constexpr auto kHorizontalMode = OneOf<110, 111, 112, 114>;
constexpr auto kCursorSource = InRange<0, 5>;
constexpr auto kMathScale = InRange<0, 44>;
constexpr auto kLocation = OneOf<0, 1531, 1539, 1544, 1545>;
constexpr auto kMeterFunction =
    OneOf<1171, 1172, 1173, 1176, 1177, 1178, 1179, 1180, 1181, 1184, 1185, 1186, 1187, 1188, 1189, 2234>;

// The order of the rows affects only the order of the debug lines, since the check does not stop
// at the first bad value. Values are compared as signed numbers: a 2-byte field holding 0xFFFF is
// read as -1 and fails InRange<0, 13>. When the code starts to accept a new id or index for a
// listed field, its row has to be widened too, or setups saved with that value are refused on
// loading.
const FieldRule kFieldRules[] = {
    {IMAGE_FIELD(m_Channel1.m_nVoltIndex), InRange<0, 13>},
    {IMAGE_FIELD(m_Channel2.m_nVoltIndex), InRange<0, 13>},
    {IMAGE_FIELD(m_Channel1.m_nPosition), InRange<-192, 192>},
    {IMAGE_FIELD(m_Channel2.m_nPosition), InRange<-192, 192>},
    {IMAGE_FIELD(m_Channel1.m_nCoupling), InRange<0, 1>},
    {IMAGE_FIELD(m_Channel2.m_nCoupling), InRange<0, 1>},
    {IMAGE_FIELD(m_Channel1.m_nBandwidth), InRange<0, 2>},
    {IMAGE_FIELD(m_Channel2.m_nBandwidth), InRange<0, 2>},
    {IMAGE_FIELD(m_Channel1.m_nProbe), OneOf<1, 10, 20, 100, 200, 1000>},
    {IMAGE_FIELD(m_Channel2.m_nProbe), OneOf<1, 10, 20, 100, 200, 1000>},
    {IMAGE_FIELD(m_Channel1.m_nProbeUnit), InRange<0, 1>},
    {IMAGE_FIELD(m_Channel2.m_nProbeUnit), InRange<0, 1>},
    {IMAGE_FIELD(m_nTimeBaseIndex), kTimeBase},
    {IMAGE_FIELD(m_nOffsetTimeBaseIndex), kTimeBase},
    {IMAGE_FIELD(m_nStopTimeBaseIndex), kTimeBase},
    {IMAGE_FIELD(m_nPreRollTimeBaseIndex), kTimeBase},
    {IMAGE_FIELD(m_nRollModeTimeBaseIndex), kTimeBase},
    {IMAGE_FIELD(m_nStopRollTimeBaseIndex), kTimeBase},
    {IMAGE_FIELD(m_nPrevTimeBaseIndex), kTimeBase},
    {IMAGE_FIELD(m_nStopCh1VoltDivIndex), InRange<0, 13>},
    {IMAGE_FIELD(m_nStopCh2VoltDivIndex), InRange<0, 13>},
    {IMAGE_FIELD(m_nPrevCh1VoltDivIndex), InRange<0, 13>},
    {IMAGE_FIELD(m_nPrevCh2VoltDivIndex), InRange<0, 13>},
    {IMAGE_FIELD(m_nZoomSteps), InRange<0, 31>},
    {IMAGE_FIELD(m_nRecordLength), OneOf<600, 1200, 12000>},
    {IMAGE_FIELD(m_nAcquisitionMode), kHorizontalMode},
    {IMAGE_FIELD(m_nStopAcquisitionMode), kHorizontalMode},
    {IMAGE_FIELD(m_nXYMode), InRange<115, 116>},
    {IMAGE_FIELD(m_nAcquireType), InRange<0, 4>},
    {IMAGE_FIELD(m_nPersistence), InRange<0, 2>},
    {IMAGE_FIELD(m_nTimeReference), InRange<0, 2>},
    {IMAGE_FIELD(m_nStopTimeReference), InRange<0, 2>},
    {IMAGE_FIELD(m_nTriggerMode), kSweep},
    {IMAGE_FIELD(m_nRunTriggerMode), kSweep},
    {IMAGE_FIELD(m_nSavedTriggerMode), kSweep},
    {IMAGE_FIELD(m_nAutoScaleTriggerMode), kSweep},
    {IMAGE_FIELD(m_nPreRollTriggerMode), kSweep},
    {IMAGE_FIELD(m_nTriggerSetting), InRange<0, 5>},
    {IMAGE_FIELD(m_nTriggerType), OneOf<1103, 1104, 1105, 1428, 1433, 2002>},
    {IMAGE_FIELD(m_nEdgeTriggerSource), InRange<0, 2>},
    {IMAGE_FIELD(m_nEdgeCoupling), InRange<0, 4>},
    {IMAGE_FIELD(m_nGlitchCoupling), InRange<0, 4>},
    {IMAGE_FIELD(m_nTVTriggerStandard), OneOf<1142, 1143, 1144, 1145, 2116, 2117, 2118, 2119, 2121>},
    {IMAGE_FIELD(m_nGlitchTriggerQualifier), InRange<1331, 1334>},
    {IMAGE_FIELD(m_nGlitchTriggerPolarity), InRange<1126, 1127>},
    {IMAGE_FIELD(m_nNthEdgeSlope), InRange<2007, 2008>},
    {IMAGE_FIELD(m_nColorScheme), InRange<1253, 1255>},
    {IMAGE_FIELD(m_nSoundVolume), InRange<1244, 1246>},
    {IMAGE_FIELD(m_nSoundFrequency), InRange<1240, 1242>},
    {IMAGE_FIELD(m_nMathMode), InRange<0, 2>},
    {IMAGE_FIELD(m_nSavedMathMode), InRange<0, 2>},
    {IMAGE_FIELD(m_nMathFunction), IsMathFunction},
    {IMAGE_FIELD(m_nMathOffset), InRange<-192, 192>},
    {IMAGE_FIELD(m_nMathIntegScale), InRange<0, 44>},
    {IMAGE_FIELD(m_nFFTSource), InRange<1090, 1097>},
    {IMAGE_FIELD(m_nFFTOffset), InRange<-384, 384>},
    {IMAGE_FIELD(m_nFFTScale), InRange<0, 6>},
    {IMAGE_FIELD(m_nMeasureSource), InRange<0, 3>},
    {IMAGE_FIELD(m_nSavedMeasureSource), InRange<0, 3>},
    {IMAGE_FIELD(m_nMeasureKind), IsMeasurementId},
    {IMAGE_FIELD(m_nMeasureSlotKind), InRange<0, 3>},
    {IMAGE_FIELD(m_nMeasureSlotParam), OneOf<0, 1388, 1389, 1390>},
    {IMAGE_FIELD(m_nMeasureSlotFlags), InRange<0, 32>},
    {IMAGE_FIELD(m_nMarkerTimeKind), InRange<0, 13>},
    {IMAGE_FIELD(m_nMarkerLevelKind), InRange<0, 21>},
    {IMAGE_FIELD(m_nMarkerReadout), InRange<0, 2>},
    {IMAGE_FIELD(m_nDelayPairCode), InRange<0, 6>},
    {IMAGE_FIELD(m_nCursorSource), kCursorSource},
    {IMAGE_FIELD(m_nCursorSourceMain), kCursorSource},
    {IMAGE_FIELD(m_nCursorSourceZoom), kCursorSource},
    {IMAGE_FIELD(m_nCursorSourceRoll), kCursorSource},
    {IMAGE_FIELD(m_nCursorSourceXY), kCursorSource},
    {IMAGE_FIELD(m_nCursorMode), InRange<0, 1>},
    {IMAGE_FIELD(m_nSelectedXCursor), OneOf<0, 1, 2, 4>},
    {IMAGE_FIELD(m_nSelectedYCursor), OneOf<0, 1, 2, 4>},
    {IMAGE_FIELD(m_nSaveFormat), OneOf<1557, 2179, 2180, 2181, 2182, 2183>},
    {IMAGE_FIELD(m_nRecallWhat), InRange<2214, 2216>},
    {IMAGE_FIELD(m_nPrintFormat), InRange<2181, 2183>},
    {IMAGE_FIELD(m_nSaveSlot), kSlot},
    {IMAGE_FIELD(m_nRecallSlot), kSlot},
    {IMAGE_FIELD(m_nLoggerSlot), kSlot},
    {IMAGE_FIELD(m_nPowerVoltAmp), InRange<1500, 1501>},
    {IMAGE_FIELD(m_nPowerSensitivity), InRange<1509, 1512>},
    {IMAGE_FIELD(m_nAutoScaleChannels), InRange<1479, 1480>},
    {IMAGE_FIELD(m_nDisplayMode), OneOf<1, 3, 4>},
    {IMAGE_FIELD(m_nLanguage), InRange<1206, 1215>},
    {IMAGE_FIELD(m_nUsbMode), InRange<1217, 1219>},
    {IMAGE_FIELD(m_nAutoPowerOff), InRange<1199, 1204>},
    {IMAGE_FIELD(m_nClockMonth), InRange<1, 12>},
    {IMAGE_FIELD(m_nClockDay), InRange<1, 31>},
    {IMAGE_FIELD(m_nClockHour), InRange<0, 23>},
    {IMAGE_FIELD(m_nClockMinute), InRange<0, 59>},
    {IMAGE_FIELD(m_cal_month), InRange<1, 12>},
    {IMAGE_FIELD(m_nLoggerKind), InRange<0, 2>},
    {IMAGE_FIELD(m_nSaveLocation), kLocation},
    {IMAGE_FIELD(m_nMeterLoggerSaveLocation), kLocation},
    {IMAGE_FIELD(m_nMeterFunction), kMeterFunction},
    {IMAGE_FIELD(m_MeterData.m_nVoltRange), [](int32_t v) { return v == 1194 || InRange<2100, 2104>(v); }},
    {IMAGE_FIELD(m_MeterData.m_nOhmRange), [](int32_t v) { return v == 1194 || InRange<2105, 2110>(v); }},
    {IMAGE_FIELD(m_MeterData.m_nCapRange), [](int32_t v) { return v == 1194 || InRange<2111, 2115>(v); }},
    {IMAGE_FIELD(m_MeterData.m_nRelative), InRange<1191, 1192>},
    {IMAGE_FIELD(m_MeterData.m_nSecondary), InRange<1341, 1342>},
    {IMAGE_FIELD(m_MeterData.m_nThermocouple), InRange<1344, 1346>},
    {IMAGE_FIELD(m_nMathAddScale), kMathScale},
    {IMAGE_FIELD(m_nMathMulScale), kMathScale},
    {IMAGE_FIELD(m_nMathDivScale), kMathScale},
    {IMAGE_FIELD(m_nMathDiffScale), InRange<0, 61>},
    {IMAGE_FIELD(m_nFFTWindow), InRange<1324, 1328>},
    {IMAGE_FIELD(m_nAnalyzerChannel), InRange<1551, 1554>},
    {IMAGE_FIELD(m_nPowerVoltProbe), InRange<1503, 1505>},
    {IMAGE_FIELD(m_nAutoScaleMode), InRange<1476, 1477>},
    {IMAGE_FIELD(m_nAutoScaleAcqMode), InRange<1482, 1483>},
    {IMAGE_FIELD(m_nTVTriggerModePerStandard), OneOf<1147, 1148, 1149, 1150, 1151, 1152, 2122, 2123, 2124>},
    {IMAGE_FIELD(m_nCANBaud), InRange<2136, 2147>},
    {IMAGE_FIELD(m_nCANSamplePoint), InRange<2148, 2154>},
    {IMAGE_FIELD(m_nCANStandard), OneOf<1461, 1470>},
    {IMAGE_FIELD(m_nCANSignal), InRange<2157, 2161>},
    {IMAGE_FIELD(m_nLINBaud), InRange<1438, 1443>},
    {IMAGE_FIELD(m_nLINSamplePoint), InRange<1452, 1458>},
    {IMAGE_FIELD(m_nLINStandard), OneOf<1445, 1446, 1459>},
    {IMAGE_FIELD(m_nLINSync), OneOf<1449, 13, 1448, 12, 1447, 11>},
};
#undef IMAGE_FIELD

// The bytes are copied out with memcpy because the image is a plain byte buffer: reading it
// through a cast pointer would break the aliasing rules and could be misaligned. Widths 1 and 2
// are sign-extended on return; any other width is read as 4 bytes.
int32_t ReadSigned(const uint8_t* at, size_t width) {
  switch (width) {
    case 1: return static_cast<int8_t>(*at);
    case 2: {
      int16_t value;
      std::memcpy(&value, at, sizeof value);
      return value;
    }
    default: {
      int32_t value;
      std::memcpy(&value, at, sizeof value);
      return value;
    }
  }
}

// The logger start-date text is 50 single-byte characters without a terminator: a
// byte that is neither printable nor a trailing zero makes the whole text empty.
bool IsDateTextValid(std::span<const uint8_t> text) {
  // Splits the text at its first zero byte. Before it only printable ASCII is allowed, after it
  // only zeros: "12" followed by 48 zeros passes, while "1", 0, "2" fails. All zeros pass as an
  // empty text, and so do 50 printable characters with no zero at all.
  const auto end = std::find(text.begin(), text.end(), 0);
  return std::all_of(text.begin(), end, [](uint8_t c) { return c >= 0x20 && c < 0x7F; }) &&
         std::all_of(end, text.end(), [](uint8_t c) { return c == 0; });
}

// A date text that is not one is emptied rather than refusing the setup for it.
void ClearBadDateText(std::span<uint8_t, kSettingsImageSize> image) {
  // Works on the loaded image before Load copies it, so the record never holds the bad text. All
  // bytes are zeroed, which IsDateTextValid accepts as empty.
  const auto date = image.subspan(offsetof(CSettingArchive, m_szSlotDateText), sizeof CSettingArchive::m_szSlotDateText);
  if (IsDateTextValid(date)) return;
  platform::DebugPrintf(">>>>Load: m_szSlotDateText not a text, cleared\r\n");
  std::fill(date.begin(), date.end(), 0);
}

// ---- Calibration text files

// A record field that a "%X" line fills at its own width.
using HexField = std::variant<int32_t*, int16_t*, uint16_t*>;

// Reads the values of a text file into the fields in order; the first value that
// cannot be read ends the file. False when the file does not open.
bool ReadHexFile(const char* path, std::span<const HexField> fields) {
  // Fields beyond the last value read keep what they held, and the result is still true: it tells
  // only that the file could be read, not that it was complete.
  std::string text;
  if (platform::ReadFileBytes(path, text, platform::kMaxValueFileBytes) != platform::FileResult::Ok) return false;
  // The number of fields is passed as the limit. The loop below indexes fields by the number of
  // values, so it relies on the scan returning no more than that.
  const std::vector<uint32_t> values = platform::ScanHexValues(text, fields.size());
  for (size_t i = 0; i < values.size(); ++i) {
    // Each value is cut to the width and sign of its own field: FFFF becomes -1 in an int16_t but
    // 65535 in an int32_t, and 12345 becomes 2345 hex in a 16-bit field.
    std::visit([&](auto* field) { *field = static_cast<std::remove_pointer_t<decltype(field)>>(values[i]); },
               fields[i]);
  }
  return true;
}

// The serial number: the first ten bytes of "SysInfo.txt", one character each, up to
// the first zero byte; empty without the file.
std::string ReadSerialNumber() {
  // The buffer starts as zeros and is longer than the read, so a short or missing file ends the
  // text at the first byte that was not filled.
  std::array<char, 20> buffer{};
  platform::File file;
  if (file.Open(kSysInfoPath, platform::kOpenRead) == platform::FileResult::Ok) file.Read(buffer.data(), kSerialBytesRead);
  std::u16string text;
  // The cast to unsigned char keeps a byte such as 0xE9 as U+00E9; where char is signed it would
  // otherwise widen to 0xFFE9. Such a character takes two bytes in UTF-8, so the result can be
  // longer than ten bytes.
  for (size_t i = 0; i < kSerialTextLength && buffer[i]; ++i) text.push_back(static_cast<unsigned char>(buffer[i]));
  return platform::Utf16ToUtf8(text);
}

// What a settings file holds: the two header words and as much of the image as it has.
struct SettingsFile {
  int32_t version = 0;
  int32_t modelFlag = 0;
  std::array<uint8_t, kSettingsImageSize> image{};
  // Stays 0 when the header is incomplete. Load accepts only the full kSettingsImageSize, so an
  // image padded with the initial zeros is never applied.
  size_t imageBytes = 0;
  bool oversized = false;  // longer than a header and an image
};

// Two 4-byte header words and the image. A file of exactly this size is the only one that passes
// both the length check and the oversize check.
constexpr int64_t kSettingsFileSize = 2 * sizeof(int32_t) + kSettingsImageSize;

void ReadSettingsFile(platform::File& file, SettingsFile& content) {
  // The size has to be asked for separately, since the read below stops at the end of the image
  // buffer and would not notice bytes after it.
  content.oversized = file.Size() > kSettingsFileSize;
  int32_t header[2] = {0, 0};
  const size_t headerBytes = file.Read(header, sizeof header);
  // Header words that the file does not hold stay 0.
  std::memcpy(&content.version, header, std::min(headerBytes, sizeof(int32_t)));
  // The second word counts only when the whole header was read. A file of 6 bytes gives a version,
  // a model flag of 0 and no image bytes.
  if (headerBytes == sizeof header) content.modelFlag = header[1];
  if (headerBytes == sizeof header) content.imageBytes = file.Read(content.image.data(), content.image.size());
}

}  // namespace

// Returns the number of bad values, counting each array element by itself, plus one for a wrong
// model; 0 means the image may be applied. It goes through the whole table so that the debug
// output names each bad value. Load calls it last in its chain of conditions, so it sees only a
// complete image whose header has already matched.
int CSettingArchive::CountBadFields(std::span<const uint8_t, kSettingsImageSize> image, WORD modelFlag) {
  int bad = 0;
  for (const FieldRule& rule : kFieldRules) {
    for (size_t i = 0; i < rule.count; ++i) {
      // Elements lie one width apart: element 3 of a 2-byte array is read 6 bytes after the
      // field's offset.
      const int32_t value = ReadSigned(image.data() + rule.offset + i * rule.width, rule.width);
      if (rule.valid(value)) continue;
      platform::DebugPrintf(">>>>Load: %s[%zu] %d out of range\r\n", rule.name, i, value);
      ++bad;
    }
  }
  // The model is the unit's own: an image of another model would change its sample
  // rates and time bases.
  const auto model = static_cast<int32_t>(ReadSigned(image.data() + offsetof(CSettingArchive, m_nModelFlag), 2));
  // ReadSigned has sign-extended the two bytes, so they are cut back to a WORD before the
  // comparison. A flag of 0x9000 is read as -28672 and would never equal the unsigned 36864
  // otherwise.
  if (static_cast<WORD>(model) != modelFlag) {
    platform::DebugPrintf(">>>>Load: m_nModelFlag[0] %d out of range\r\n", model);
    ++bad;
  }
  if (bad) LOG_EXCEPTION("CSettingArchive::Load");
  return bad;
}

// With startup nonzero no message is shown and a refused file simply leaves the record as it is.
// The result is TRUE once the file has opened, except for a recall refused for its contents. A
// file that does not open gives FALSE, but the calibration is still reloaded.
BOOL CSettingArchive::Load(std::string_view path, int startup) {
  BOOL result = FALSE;
  platform::File file;
  const platform::FileResult opened = file.Open(path, platform::kOpenRead);
  // A setup that is there but cannot be read fails the recall aloud; a missing one has
  // been reported by the caller.
  if (opened != platform::FileResult::Ok && opened != platform::FileResult::NotFound && !startup)
    GetScopeView().ShowMessage(kTextRecallFailed, kCaptionSaveRecall);
  if (opened == platform::FileResult::Ok) {
    result = TRUE;
    // Read in full before anything in the record changes, and held on the heap because it contains
    // a whole settings image.
    auto content = std::make_unique<SettingsFile>();
    ReadSettingsFile(file, *content);
    file.Close();
    platform::DebugPrintf(">>>>File: %d:%d || Unit: %d:%d\r\n", content->modelFlag, content->version,
                          static_cast<int>(GetModelFlag()), kFileVersion);
    // A file of another format or model, one cut short or too long, or one with a field
    // out of its range is never applied: it would leave a record mixed from two setups
    // or index past a table.
    const bool good = content->version == kFileVersion &&
                      content->modelFlag == static_cast<int32_t>(static_cast<uint32_t>(GetModelFlag())) &&
                      content->imageBytes == kSettingsImageSize && !content->oversized &&
                      CountBadFields(content->image, GetModelFlag()) == 0;
    if (!good && !startup) {
      GetScopeView().ShowMessage(kTextBadSetup, kCaptionSaveRecall);
      // Leaves before ReloadCalibration, so a refused recall touches neither the record nor the
      // hardware.
      return FALSE;
    }
    if (good) {
      ClearBadDateText(content->image);
      // Taken before the copy overwrites m_nUsbMode with the file's value. On a recall it goes
      // back through SetUsbMode once the lock is released.
      const int32_t usbMode = m_nUsbMode;
      {
        // The draw pass and the processing of an acquisition never see half an image.
        std::lock_guard lock(g_csHardware);
        // The values from here to the model code are saved inside the lock, right before the copy
        // that overwrites them.
        const int16_t language = m_nLanguage;
        const int16_t clock[5] = {static_cast<int16_t>(m_nClockYear), static_cast<int16_t>(m_nClockMonth),
                                  static_cast<int16_t>(m_nClockDay), static_cast<int16_t>(m_nClockHour),
                                  static_cast<int16_t>(m_nClockMinute)};
        const int32_t autoPowerOff = m_nAutoPowerOff;
        const int16_t modelCode = m_nModelCode;
        // Replaces the first kSettingsImageSize bytes of the object itself, so the member layout
        // is the file format. Moving, adding or resizing a member within that span changes the
        // meaning of files already saved, and kFileVersion is what tells such files apart.
        std::memcpy(static_cast<void*>(this), content->image.data(), kSettingsImageSize);
        // Kept at startup as well as on a recall. ReloadCalibration sets it again only if
        // CalDual.txt reaches its last value, so without this line a missing or short file would
        // leave the code from the settings file in force.
        m_nModelCode = modelCode;
        // A recalled setup must not change the language, the clock or the power-off time now in
        // use. At startup there is nothing newer to keep, so the file's values stand.
        if (!startup) {
          m_nLanguage = language;
          m_nClockYear = clock[0];
          m_nClockMonth = clock[1];
          m_nClockDay = clock[2];
          m_nClockHour = clock[3];
          m_nClockMinute = clock[4];
          m_nAutoPowerOff = autoPowerOff;
        }
      }
      if (!startup) SetUsbMode(usbMode);
    }
  }
  // Runs also when no file was opened or a startup file was refused, so the calibration and the
  // view are set up in those cases too.
  ReloadCalibration();
  return result;
}

int CSettingArchive::ReloadCalibration() {
  m_Channel1.LoadChannelCal(0);
  m_Channel2.LoadChannelCal(1);

  // The order of this list is the order of the values in the file: three single values, the
  // interleaved trigger words, then eight more with the model code last. Inserting a field
  // anywhere but at the end shifts each value after it into the wrong field.
  std::vector<HexField> calDual = {&m_nCalMax, &m_nCalMin, &m_nCalCheckWord};
  for (uint16_t& word : m_nTrigCalInter) calDual.emplace_back(&word);
  calDual.insert(calDual.end(), {&m_nTrigLevelCalZero, &m_nTrigLevelCalPos, &m_nTrigLevelCalNeg, &m_nHorizCompInter,
                                 &m_nHorizCompNonInter, &m_nDrdaFast, &m_nDrdaSlow, &m_nModelCode});
  ReadHexFile(kCalDualPath, calDual);

  // Without SysInfo.txt the hardware is given an empty serial number.
  GetHardware().SetSerialNumber(ReadSerialNumber());

  const HexField calInfo[] = {&m_cal_year, &m_cal_month, &m_cal_day, &m_cal_temperature};
  ReadHexFile(kCalInfoPath, calInfo);

  // Has to come after CalDual.txt, whose interleaved words are the fallback here. The fallback
  // applies only when the file cannot be read: a file that ends early fills the words it has, and
  // the others keep their earlier values.
  std::vector<HexField> nonInter;
  for (uint16_t& word : m_nTrigCalNonInter) nonInter.emplace_back(&word);
  // Without its own file the non-interleaved set is the interleaved one just read.
  if (!ReadHexFile(kNonInterTrigCalPath, nonInter))
    std::copy(std::begin(m_nTrigCalInter), std::end(m_nTrigCalInter), std::begin(m_nTrigCalNonInter));

  CScopeView& view = GetScopeView();
  // The view holds its own copies of these indices for the keys. They are set from the record
  // before the hardware refresh and the redraws below, so that both sides agree on the loaded
  // setup.
  view.m_nKeyCh1VoltDivIndex = m_Channel1.m_nVoltIndex;
  view.m_nKeyCh2VoltDivIndex = m_Channel2.m_nVoltIndex;
  view.SetTimeBaseIndex(m_nTimeBaseIndex);
  view.m_nKeyZoomSteps = m_nZoomSteps;
  RefreshHardware();
  GetMenuManager().RedrawSoftKeyBar();
  view.UpdateStatusBar();
  SetUsbMode(m_nUsbMode);
  // The main frame may not exist, in which case the timer is left alone.
  if (CMainFrame* frame = GetMainFrame()) frame->ResetAutoShutdownTimer(1);
  view.SetUsbRoot("\\Hard Disk");
  return 0;
}
