// Screen printing: the printer's registry defaults, and the print job of the captured screen.
#include <string>

#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/Printer.h"
#include "platform/Registry.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"
#include "storage/BmpFile.h"

using namespace platform;

namespace {

constexpr const char* kPrinterName = "PCL Inkjet";
constexpr const char* kPrintersKey = "Printers";
constexpr const char* kPrinterKey = "Printers\\PCL Inkjet";
constexpr const char* kPrinterPortValue = "COM1: 57600";
constexpr const char* kCapturePath = "\\Temp\\1.bmp";
constexpr UINT kNoPrinterContext = 3060;
constexpr UINT kNoPageSetup = 3061;
constexpr UINT kPrintCaption = 3208;
constexpr DWORD kQueryLimit = 128;

// The printer defaults kept in the registry: portrait letter, one copy, high quality,
// monochrome.
DEVMODE RegistryDefaults() {
  DEVMODE mode;
  SetDeviceName(mode, u"PCL Inkjet");
  mode.dmSpecVersion = 0x0400;
  mode.dmDriverVersion = 0x0100;
  mode.dmSize = sizeof(DEVMODE);
  mode.dmFields = 0x00000D03;
  mode.dmOrientation = DMORIENT_PORTRAIT;
  mode.dmPaperSize = DMPAPER_LETTER;
  mode.dmCopies = 1;
  mode.dmPrintQuality = DMRES_HIGH;
  mode.dmColor = DMCOLOR_MONOCHROME;
  return mode;
}

void LogQuery(HKEY key, const char* name, const char* what) {
  char buffer[kQueryLimit] = {};
  DWORD type = 0, size = sizeof buffer - 1;
  const LONG error = RegQueryValue(key, name, &type, buffer, &size);
  if (error == ERROR_SUCCESS)
    DebugPrintf(">>>>>>>> %s %s : %s\r\n", what, name, buffer);
  else
    DebugPrintf("Error reading registry value %s, error %d\r\n", name, static_cast<int>(error));
}

void SetValue(HKEY key, const char* name, DWORD type, const void* data, DWORD size) {
  const LONG error = RegSetValue(key, name, type, data, size);
  if (error == ERROR_SUCCESS)
    DebugPrintf(">>>>>>>> [SUCCESS] RegSetValueEx : %s\r\n", name);
  else
    DebugPrintf("Error setting registry value, error %d\r\n", static_cast<int>(error));
}

// Opens a key (never creating it); a key that cannot be opened makes the calls on it
// fail, each logged.
HKEY OpenPrinterKey(const char* path) {
  HKEY key = nullptr;
  if (const LONG error = RegOpenKey(path, &key); error != ERROR_SUCCESS)
    DebugPrintf("Error opening registry key %s, error %d\r\n", path, static_cast<int>(error));
  return key;
}

// Rewrites a string value (with its terminating null) and logs it before and after.
void RewriteString(const char* keyPath, const char* name, const std::string& value) {
  HKEY key = OpenPrinterKey(keyPath);
  LogQuery(key, name, "[CURRENT]");
  SetValue(key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
  LogQuery(key, name, "[CHANGED]");
  RegCloseKey(key);
}

// Stops the acquisition for the job and starts it again afterwards if it ran.
class AcquisitionPause {
 public:
  AcquisitionPause() : m_running(GetSettingArchive().m_bRunning != 0) {
    if (m_running) GetSettingArchive().SetRunStopAndClear();
  }
  ~AcquisitionPause() {
    if (m_running) GetSettingArchive().SetRunStopAndClear();
  }
  AcquisitionPause(const AcquisitionPause&) = delete;
  AcquisitionPause& operator=(const AcquisitionPause&) = delete;

 private:
  bool m_running;
};

// The printer context of a job, deleted on every way out.
class PrinterJob {
 public:
  explicit PrinterJob(const DEVMODE& mode) : m_dc(CreatePrinterDC("pcl.dll", "LPT1:", &mode)) {}
  ~PrinterJob() {
    if (!m_dc) return;
    DeletePrinterDC(m_dc);
    DebugWrite(">>>> [Printing Process] : END ...... \r\n");
  }
  PrinterJob(const PrinterJob&) = delete;
  PrinterJob& operator=(const PrinterJob&) = delete;
  const HPRINTDC& Dc() const { return m_dc; }

 private:
  HPRINTDC m_dc;
};

}  // namespace

void CScopeView::SetupPrinterRegistry() {
  DebugWrite("\r\n>>> Printer Registry >>>\r\n");
  RewriteString(kPrintersKey, "DefaultPrinter", kPrinterName);
  RewriteString(kPrinterKey, "Port", kPrinterPortValue);
  HKEY key = OpenPrinterKey(kPrinterKey);
  const DEVMODE mode = RegistryDefaults();
  SetValue(key, "DEVMODE", REG_BINARY, &mode, sizeof mode);
  RegCloseKey(key);
}

void CScopeView::PrintScreenImage() {
  ++m_nPrints;
  const AcquisitionPause pause;
  PAGESETUPDLG setup;
  setup.lStructSize = kPageSetupRecordSize;
  setup.Flags = PSD_RETURNDEFAULT;
  if (!PageSetupDlg(&setup)) {
    ShowMessage(kNoPageSetup, kPrintCaption);
    return;
  }
  DEVMODE mode = setup.devMode;
  SetDeviceName(mode, u"PCL Inkjet");
  mode.dmOrientation = DMORIENT_PORTRAIT;
  mode.dmPaperSize = DMPAPER_A4;
  mode.dmPrintQuality = DMRES_HIGH;
  mode.dmColor = DMCOLOR_COLOR;
  const PrinterJob job(mode);
  const HPRINTDC& dc = job.Dc();
  if (!dc) {
    ShowMessage(kNoPrinterContext, kPrintCaption);
    return;
  }
  DebugWrite(">>>> [Printing Process] : START ...... \r\n");
  // A page that does not reach the printer is said on the screen.
  if (StartDoc(dc, "Test Document") <= 0 || StartPage(dc) <= 0 || !(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT)) {
    ShowMessage(kNoPrinterContext, kPrintCaption);
    return;
  }
  const int x = GetDeviceCaps(dc, LOGPIXELSX);
  const int y = GetDeviceCaps(dc, LOGPIXELSY);
  // The capture is checked before its size is used: without it the job ends unprinted.
  std::string bytes;
  Image capture;
  if (ReadFileBytes(kCapturePath, bytes, kMaxPictureFileBytes) != FileResult::Ok || !storage::DecodeBmp(bytes, capture)) {
    DebugPrintf("Printing: %s could not be loaded\r\n", kCapturePath);
    AbortDoc(dc);
    ShowMessage(kNoPrinterContext, kPrintCaption);
    return;
  }
  StretchPicture(dc, x, y, 4 * x, 4 * x * capture.height / capture.width, capture);
  const int result = EndPage(dc);
  DebugPrintf(">>>> [Printing Process] : Result : %d\r\n", result);
  if (result > 0 && EndDoc(dc) > 0) {
    DebugWrite(">>>> [Printing Process] : COMPLETE ...... \r\n");
    return;
  }
  ShowMessage(kNoPrinterContext, kPrintCaption);
}
