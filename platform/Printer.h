// The printer: the default printer's page set-up, a printer device context on the
// USB printer port "LPT1:", and the document and page calls of a print job.
//
// On the host a job's page is rendered as a PDF page (cairo) at the paper size of the
// job's device-mode record and the printer's resolution, and kept in the spool folder
// "\Spool" of the device root ("Print_NNNN.pdf"); when a host print queue is set, the
// same file is handed to the host's print system (lp, started without a shell). Whether
// a printer is attached is a setting: the port "LPT1:" comes and goes with it as a
// device notification.
//
// Threads: the settings are guarded; a printer context belongs to the thread that
// prints with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Image.h"
#include "platform/Types.h"

namespace platform {

// The wide-character device-mode record (192 bytes, little-endian).
struct DEVMODE {
  char16_t dmDeviceName[32]{};
  WORD dmSpecVersion = 0;
  WORD dmDriverVersion = 0;
  WORD dmSize = 0;
  WORD dmDriverExtra = 0;
  DWORD dmFields = 0;
  int16_t dmOrientation = 0;
  int16_t dmPaperSize = 0;
  int16_t dmPaperLength = 0;
  int16_t dmPaperWidth = 0;
  int16_t dmScale = 0;
  int16_t dmCopies = 0;
  int16_t dmDefaultSource = 0;
  int16_t dmPrintQuality = 0;
  int16_t dmColor = 0;
  BYTE dmRest[98]{};
};
static_assert(sizeof(DEVMODE) == 192);
static_assert(offsetof(DEVMODE, dmSpecVersion) == 64 && offsetof(DEVMODE, dmFields) == 72 &&
              offsetof(DEVMODE, dmOrientation) == 76 && offsetof(DEVMODE, dmCopies) == 86 &&
              offsetof(DEVMODE, dmPrintQuality) == 90 && offsetof(DEVMODE, dmColor) == 92 &&
              offsetof(DEVMODE, dmRest) == 94);

constexpr int16_t DMORIENT_PORTRAIT = 1;
constexpr int16_t DMPAPER_LETTER = 1;
constexpr int16_t DMPAPER_A4 = 9;
constexpr int16_t DMRES_HIGH = -4;
constexpr int16_t DMCOLOR_MONOCHROME = 1;
constexpr int16_t DMCOLOR_COLOR = 2;

// Sets the device name (at most 31 characters).
void SetDeviceName(DEVMODE& mode, std::u16string_view name);

// The page set-up request; only the return-defaults form is served.
constexpr DWORD PSD_RETURNDEFAULT = 0x00000400;
constexpr DWORD kPageSetupRecordSize = 84;
struct PAGESETUPDLG {
  DWORD lStructSize = 0;
  DWORD Flags = 0;
  DEVMODE devMode;  // out: the default printer's record
};
// FALSE when no printer is attached or the request is not the return-defaults one.
BOOL PageSetupDlg(PAGESETUPDLG* setup);

// Device capabilities.
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int RC_BITBLT = 1;
// The resolution of the printer, dots per inch.
constexpr int kPrinterDpi = 300;

class PrinterContext;
using HPRINTDC = std::shared_ptr<PrinterContext>;

// Null when no printer is attached or the port is not "LPT1:".
HPRINTDC CreatePrinterDC(std::string_view driver, std::string_view port, const DEVMODE* mode);
BOOL DeletePrinterDC(HPRINTDC& dc);
int GetDeviceCaps(const HPRINTDC& dc, int index);
// Each returns a positive value on success, 0 or below on failure.
int StartDoc(const HPRINTDC& dc, std::string_view documentName);
int StartPage(const HPRINTDC& dc);
int EndPage(const HPRINTDC& dc);
// Writes the document to the spool folder (and hands it to the host queue).
int EndDoc(const HPRINTDC& dc);
// Drops the document.
int AbortDoc(const HPRINTDC& dc);
// Copies a picture onto the page at (x, y), scaled to width x height device pixels.
BOOL StretchPicture(const HPRINTDC& dc, int x, int y, int width, int height, const Image& picture);

// The printer settings: attached or not (the port "LPT1:" is announced accordingly) and
// the host print queue for lp (empty: none). A queue name is a plain printer name:
// letters, digits, "_", "-", "." and "@", not starting with "-".
struct PrinterSettings {
  bool attached = false;
  std::string hostQueue;
};
bool IsValidQueueName(std::string_view name);
void SetPrinterSettings(const PrinterSettings& settings);
PrinterSettings GetPrinterSettings();

// The spool folder and the device path of the last document spooled (empty: none yet).
inline constexpr const char* kSpoolFolder = "\\Spool";
std::string LastSpooledDocument();

}  // namespace platform
