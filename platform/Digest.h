// SHA-256 digests of device files, through OpenSSL's libcrypto: the update preparation
// checks each copy against its source with them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

using Sha256Digest = std::array<uint8_t, 32>;

// The digest of a device file's contents; nullopt when it cannot be read whole.
std::optional<Sha256Digest> FileSha256(std::string_view devicePath);
// The digest of bytes in memory.
Sha256Digest Sha256(std::string_view data);

}  // namespace platform
