// File names the storage saves make: date-named files on the USB stick and names taken
// from date records.
#pragma once
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace storage {

// prefix + "month_day_year-hour_minute_second" + extension, numbers without leading
// zeros ("WAVE_9_22_2014-14_5_3.csv"). When that name is taken already (a second save in
// the same second, or anything else standing there) "_2", "_3", ... goes before the
// extension, so no save overwrites another. When every one of these names is taken (or
// the folder is reached through a link) the name is empty: the save fails and writes
// nothing.
std::string DatedUsbFileName(std::string_view prefix, const platform::SystemTime& time, std::string_view extension);

// A file name from record bytes: ':' and ' ' become '-', as does every byte that a file
// name cannot hold (control bytes, path separators, wildcards, quotes, bytes above 0x7E);
// the name ends at the first NUL byte.
std::string FileNameFromRecord(std::string_view bytes);

}  // namespace storage
