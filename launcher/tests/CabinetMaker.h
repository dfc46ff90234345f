// Cabinet files for the tests: made with the gcab tool, then with entry names patched
// in place, so that names gcab itself would never write (absolute, "..", drive
// letters) can be tried. The names are outside the checksummed data blocks.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace launcher::test {

using Entry = std::pair<std::string, std::string>;  // name as stored, content

// The cabinet's bytes. Entry names may hold any byte but NUL; contents are stored
// uncompressed, or deflated with zip = true. With utf8Names, each entry carries the
// mark that its name is UTF-8 (without it the format reads a name as ISO-8859-1).
std::string MakeCabinet(const std::vector<Entry>& entries, bool zip = false, bool utf8Names = false);

}  // namespace launcher::test
