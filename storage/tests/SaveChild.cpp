// A child process for the kill tests: saves one kind of file in one of two versions
// ("0", "1"), or alternately in both until it is killed ("loop"), writing one byte to
// its standard output after each finished save.
//   storage_save_child ROOT KIND VERSION|loop
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "platform/Files.h"
#include "platform/Gdi.h"
#include "platform/Image.h"
#include "settings/SettingArchive.h"
#include "storage/BmpFile.h"
#include "storage/SlotDate.h"

namespace {

// The raw-data slot's largest file: the savers of raw data, traces, maps and CSV text
// all write through a replacing file in blocks like this.
constexpr size_t kLargeBytes = 2000100;
constexpr size_t kBlock = 4096;

void SaveSettings(int version) {
  CSettingArchive& s = GetSettingArchive();
  s.m_nTimeBaseIndex = version ? 20 : 17;
  s.m_nCalMax = version ? 7000 : 6350;
  s.m_Channel1.m_wZeroOffset[0] = static_cast<uint16_t>(version ? 0x1234 : 0x4321);
  s.SaveEnv("\\NAND Flash\\QuorlinEnv.dat");
}

void SaveCalInfo(int version) {
  CSettingArchive& s = GetSettingArchive();
  s.m_cal_year = version ? 2026 : 2011;
  s.SaveCalInfo();
}

void SaveBmp(int version) {
  const size_t rowBytes = static_cast<size_t>(storage::kShotRowBytes);
  const std::string pixels(rowBytes * 465, static_cast<char>(version ? 0xA5 : 0x5A));
  storage::BmpFileHeader file;
  file.bfOffBits = static_cast<uint32_t>(storage::kBmpHeadersSize);
  file.bfSize = static_cast<uint32_t>(storage::kBmpHeadersSize + pixels.size());
  storage::BmpInfoHeader info;
  info.biWidth = storage::kShotWidth;
  info.biHeight = 465;
  info.biBitCount = 24;
  info.biSizeImage = static_cast<uint32_t>(pixels.size());
  storage::WriteBmpFile("\\NAND Flash\\BMP24\\Slot_1.bmp", file, info, {pixels});
}

void SavePng(int version) {
  platform::Surface picture(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) picture.SetPixel(x, y, platform::RGB(static_cast<BYTE>(x * version), static_cast<BYTE>(y), static_cast<BYTE>(x ^ y)));
  platform::SavePngFile(picture, "\\NAND Flash\\PNG\\Slot_1.png");
}

void SaveDateRecord(int version) { storage::WriteSlotDateRecord("\\NAND Flash\\SlotDateNo1.dat", version ? "B" : "A"); }

void SaveLarge(int version) {
  platform::ReplacingFile file;
  if (file.Open("\\NAND Flash\\RAW\\Slot_1\\Raw_Slot_1.bin") != platform::FileResult::Ok) return;
  const std::string block(kBlock, static_cast<char>('a' + version));
  for (size_t done = 0; done < kLargeBytes; done += kBlock) file->Write(block.data(), std::min(kBlock, kLargeBytes - done));
  file.Commit();
}

const std::map<std::string, std::function<void(int)>> kSaves = {
    {"settings", SaveSettings}, {"calinfo", SaveCalInfo}, {"bmp", SaveBmp},
    {"png", SavePng},           {"date", SaveDateRecord}, {"large", SaveLarge},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || !kSaves.count(argv[2])) return 2;
  platform::SetDeviceRoot(argv[1], false);
  for (const char* folder : {"\\NAND Flash\\BMP24", "\\NAND Flash\\PNG", "\\NAND Flash\\RAW\\Slot_1"})
    platform::CreateDirectory(folder);
  const auto& save = kSaves.at(argv[2]);
  if (std::strcmp(argv[3], "loop") != 0) {
    save(std::atoi(argv[3]));
    return 0;
  }
  for (int version = 0;; version ^= 1) {
    save(version);
    if (::write(STDOUT_FILENO, "s", 1) != 1) return 1;
  }
}
