/*
 * Builds fixed-size, space-padded date records and writes them to device paths. Both writers
 * follow one route: the local clock time becomes the 26-byte text, the text goes into a record
 * image, and the whole image is handed to platform::ReplaceFileBytes. The image builders touch
 * neither clock nor file, so equal input gives equal bytes.
 */
#include "storage/SlotDate.h"

#include <algorithm>
#include <cstdio>

#include "platform/Files.h"
#include "platform/Text.h"

namespace storage {
namespace {

constexpr const char* kDayNames[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
constexpr const char* kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Deducing N lets both record sizes share this code. The length is passed explicitly because the
// images have no terminator.
template <size_t N>
bool WriteWhole(std::string_view devicePath, const std::array<char, N>& image) {
  return platform::ReplaceFileBytes(devicePath, std::string_view(image.data(), image.size())) == platform::FileResult::Ok;
}

}  // namespace

SlotDateText MakeSlotDateText(const platform::SystemTime& time) {
  // An out-of-range clock field never indexes outside the name tables.
  const char* day = kDayNames[time.wDayOfWeek % 7];
  // Months count from 1, so 9 reads index 8, "SEP"; 0 or 13 falls back to "JAN".
  const char* month = kMonthNames[(time.wMonth >= 1 && time.wMonth <= 12) ? time.wMonth - 1 : 0];
  char text[64];
  // The remainders keep each number within its width: "MON SEP 22 14:05:03 2014" is 24 characters,
  // and the two trailing spaces make 26.
  std::snprintf(text, sizeof text, "%s %s %.2d %.2d:%.2d:%.2d %.4d  ", day, month, time.wDay % 100,
                time.wHour % 100, time.wMinute % 100, time.wSecond % 100, time.wYear % 10000);
  SlotDateText result;
  result.fill(' ');
  std::copy_n(text, std::min(result.size(), std::char_traits<char>::length(text)), result.begin());
  return result;
}

SlotDateText SlotDateTextNow() { return MakeSlotDateText(platform::GetLocalTime()); }

std::array<char, kSlotDateRecordSize> MakeSlotDateRecord(std::string_view label, const SlotDateText& date) {
  std::array<char, kSlotDateRecordSize> record;
  record.fill(' ');
  // The label is stored one byte per character: the low byte of its UTF-16 unit.
  const std::u16string units = platform::Utf8ToUtf16(label);
  // A label longer than 12 units is cut; a shorter one leaves the spaces from fill behind it.
  std::transform(units.begin(), units.begin() + std::min(units.size(), kSlotLabelSize), record.begin(),
                 [](char16_t unit) { return static_cast<char>(unit & 0xFF); });
  std::copy(date.begin(), date.end(), record.begin() + kSlotLabelSize);
  return record;
}

std::array<char, kDateSlotRecordSize> MakeDateSlotRecord(const SlotDateText& date) {
  std::array<char, kDateSlotRecordSize> record;
  record.fill(' ');
  std::copy(date.begin(), date.end(), record.begin());
  return record;
}

bool WriteSlotDateRecord(std::string_view devicePath, std::string_view label) {
  return WriteWhole(devicePath, MakeSlotDateRecord(label, SlotDateTextNow()));
}

bool WriteDateSlotRecord(std::string_view devicePath) {
  return WriteWhole(devicePath, MakeDateSlotRecord(SlotDateTextNow()));
}

}  // namespace storage
