/*
 * Builds and checks the FPGA configuration images. MakeFpgaImage puts a header with length and CRC
 * in front of a payload, DefaultFpgaPayload supplies repeatable filler bytes, and CheckFpgaImage
 * accepts only what matches that header.
 */
#include "board/FpgaImage.h"

#include <zlib.h>

#include <cstring>

namespace board {

DWORD Crc32(std::string_view data) {
  return static_cast<DWORD>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

std::string MakeFpgaImage(char model, std::string_view payload) {
  FpgaImageHeader header{};
  std::memcpy(header.magic, kFpgaImageMagic, sizeof header.magic);
  header.model = model;
  header.payloadLength = static_cast<DWORD>(payload.size());
  header.checksum = Crc32(payload);
  std::string image(reinterpret_cast<const char*>(&header), sizeof header);
  image.append(payload);
  return image;
}

std::string DefaultFpgaPayload(char model, size_t size) {
  std::string payload;
  payload.reserve(size);
  // The model letter enters the seed, so each model gets its own byte stream, the same on every
  // call.
  uint32_t state = 0x9E3779B9u ^ static_cast<BYTE>(model);
  while (payload.size() < size) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    payload.push_back(static_cast<char>(state >> 24));
  }
  return payload;
}

std::optional<char> CheckFpgaImage(std::string_view image) {
  if (image.size() < sizeof(FpgaImageHeader)) return std::nullopt;
  FpgaImageHeader header;
  // Copied out because the view's bytes need not be aligned for the header's DWORD fields.
  std::memcpy(&header, image.data(), sizeof header);
  const std::string_view payload = image.substr(sizeof header);
  if (std::memcmp(header.magic, kFpgaImageMagic, sizeof header.magic) != 0) return std::nullopt;
  if (header.model != 'A' && header.model != 'C') return std::nullopt;
  if (header.payloadLength != payload.size() || header.checksum != Crc32(payload)) return std::nullopt;
  return header.model;
}

}  // namespace board
