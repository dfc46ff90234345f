// The slot date text and the two date records kept beside numbered slots.
//   SlotDateRecord ("SlotDateNo%d.dat", 38 bytes): 12 label bytes padded with spaces,
//     then the 26-byte date text; beside setup and trace slots.
//   DateSlotRecord ("DateSlot_%d.dat", 50 bytes): the 26-byte date text, then 24
//     spaces; beside internal CSV, raw-data and image slots.
// Neither has a header or a terminator. Writers create or truncate the file.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace storage {

constexpr size_t kSlotDateTextSize = 26;
constexpr size_t kSlotLabelSize = 12;
constexpr size_t kSlotDateRecordSize = kSlotLabelSize + kSlotDateTextSize;  // 38
constexpr size_t kDateSlotRecordSize = 50;
// No date record is longer: a longer file is not one and is not read.
constexpr size_t kMaxDateRecordBytes = kDateSlotRecordSize;

using SlotDateText = std::array<char, kSlotDateTextSize>;

// "WED MAR 05 14:07:09 2014" followed by two spaces.
SlotDateText MakeSlotDateText(const platform::SystemTime& time);
// The date text of the local time now (platform clock).
SlotDateText SlotDateTextNow();

// The record images, for writers and tests.
std::array<char, kSlotDateRecordSize> MakeSlotDateRecord(std::string_view label, const SlotDateText& date);
std::array<char, kDateSlotRecordSize> MakeDateSlotRecord(const SlotDateText& date);

// Writes the record of the local time now to a device path; false when the file
// cannot be created or fully written.
bool WriteSlotDateRecord(std::string_view devicePath, std::string_view label);
bool WriteDateSlotRecord(std::string_view devicePath);

}  // namespace storage
