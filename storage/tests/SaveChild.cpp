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

#include "meter/tests/LoggerTestSupport.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Gdi.h"
#include "platform/Image.h"
#include "platform/Printer.h"
#include "platform/Registry.h"
#include "remote/CorvantaSock.h"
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

// A copy to the stick replacing the copy of the other version (the raw-data, save-to-USB
// and logger folder copies all copy so).
std::string CopySource(int version) { return platform::Format("\\NAND Flash\\Source_%d.bin", version); }

void PrepareCopySources() {
  for (int version : {0, 1}) {
    const auto info = platform::GetFileInfo(CopySource(version));
    if (!info || info->size != kLargeBytes)
      platform::ReplaceFileBytes(CopySource(version), std::string(kLargeBytes, static_cast<char>('A' + version)));
  }
}

void CopyToStick(int version) { platform::CopyFile(CopySource(version), "\\Hard Disk\\Raw_Slot_1.bin", false); }

// The internal logger's Save Data of a meter recording, in slot 1; the clock stands
// still, so both versions have one save name.
void SaveLoggerPages(int version) {
  static meter_test::TestLogger* const logger = [] {
    platform::Clock::Instance().UseVirtual(meter_test::TestStart(), true);
    CSettingArchive& s = GetSettingArchive();
    s.m_nLoggerKind = 1;
    s.m_nMeterLoggerSaveLocation = 1539;
    s.m_nLoggerSlot = 1;
    auto* made = new meter_test::TestLogger;
    made->ReloadLabels();
    made->m_strStartDateEn = "11 Dec 2026  08:30:05";
    made->m_strNowDateEn = "11 Dec 2026  08:55:05";
    made->m_nRecordCount = 1500;
    return made;
  }();
  for (int i = 0; i < logger->m_nRecordCount; ++i) logger->m_pfMeter[i] = static_cast<float>(version ? i : -i) * 0.001f;
  logger->RunLoggerSave(1);
}

// The production records as the remote port's SYSS and PROS requests write them.
void SaveProductionRecords(int version) {
  static CCorvantaSock* const sock = new CCorvantaSock;
  char request[CCorvantaSock::kRequestSize] = {};
  std::memcpy(request, version ? "SYSS MY00000001" : "SYSS SG99999999", 15);
  sock->CommandSyss(request);
  std::memcpy(request, version ? "PROS B1234" : "PROS A9876", 10);
  sock->CommandPros(request);
}

// One printed page, spooled as a PDF.
void PrintPage(int version) {
  platform::SetPrinterSettings({true, ""});
  platform::PAGESETUPDLG setup;
  setup.lStructSize = platform::kPageSetupRecordSize;
  setup.Flags = platform::PSD_RETURNDEFAULT;
  if (!platform::PageSetupDlg(&setup)) return;
  platform::HPRINTDC dc = platform::CreatePrinterDC("pcl.dll", "LPT1:", &setup.devMode);
  platform::Image picture;
  picture.width = 640;
  picture.height = 480;
  picture.pixels.assign(640 * 480, version ? 0x00FF8000u : 0x000080FFu);
  if (platform::StartDoc(dc, "Kill") > 0 && platform::StartPage(dc) > 0) {
    platform::StretchPicture(dc, 0, 0, 2400, 1800, picture);
    platform::EndPage(dc);
    platform::EndDoc(dc);
  }
  platform::DeletePrinterDC(dc);
}

void SaveRegistry(int version) {
  platform::HKEY key = nullptr;
  if (platform::RegCreateKey("\\Software\\Kill", &key) != platform::ERROR_SUCCESS) return;
  platform::RegSetString(key, "Value", std::string(4096, static_cast<char>('a' + version)));
  platform::RegCloseKey(key);
}

const std::map<std::string, std::function<void(int)>> kSaves = {
    {"settings", SaveSettings},     {"calinfo", SaveCalInfo},
    {"bmp", SaveBmp},               {"png", SavePng},
    {"date", SaveDateRecord},       {"large", SaveLarge},
    {"copy", CopyToStick},          {"logger", SaveLoggerPages},
    {"production", SaveProductionRecords}, {"spool", PrintPage},
    {"registry", SaveRegistry},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || !kSaves.count(argv[2])) return 2;
  platform::SetDeviceRoot(argv[1], false);
  for (const char* folder : {"\\NAND Flash\\BMP24", "\\NAND Flash\\PNG", "\\NAND Flash\\RAW\\Slot_1", "\\Hard Disk"})
    platform::CreateDirectory(folder);
  if (std::strcmp(argv[2], "copy") == 0) PrepareCopySources();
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
