// The configuration images of the simulated acquisition FPGA ("daqA.xsvf",
// "daqC.xsvf"). The board's own format, little-endian:
//   0   4 bytes  magic "QXSV"
//   4   1 byte   model letter: 'A' (the 2 GS/s FPGA) or 'C' (the 1 GS/s FPGA)
//   5   3 bytes  zero
//   8   u32      payload length in bytes
//   12  u32      CRC-32 (IEEE) of the payload
//   16  payload
// "GPX1:" reports the FPGA ready only after it has been given a well-formed image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace board {

struct FpgaImageHeader {
  char magic[4];
  char model;
  BYTE reserved[3];
  DWORD payloadLength;
  DWORD checksum;
};
static_assert(sizeof(FpgaImageHeader) == 16);
static_assert(offsetof(FpgaImageHeader, model) == 4);
static_assert(offsetof(FpgaImageHeader, payloadLength) == 8);
static_assert(offsetof(FpgaImageHeader, checksum) == 12);

inline constexpr char kFpgaImageMagic[4] = {'Q', 'X', 'S', 'V'};

DWORD Crc32(std::string_view data);
// An image of the model letter around the payload.
std::string MakeFpgaImage(char model, std::string_view payload);
// The payload the set-up puts into the image of a model: fixed, pseudo-random bytes.
std::string DefaultFpgaPayload(char model, size_t size);
// The model letter of a well-formed image; nullopt for anything else (short, wrong
// magic or letter, a length that is not the payload's, a wrong checksum).
std::optional<char> CheckFpgaImage(std::string_view image);

}  // namespace board
