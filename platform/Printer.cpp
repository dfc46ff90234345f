/*
 * Collects a print job in memory and turns it into a PDF only when the job ends. StartDoc,
 * StartPage, StretchPicture and EndPage merely record pictures in the printer context; EndDoc then
 * picks a free spool name, draws the recorded pages through cairo into a temporary file, commits
 * it and, with a queue set, runs lp on it. Calls out of that order are refused with a failure
 * value. The settings and the last spooled name are shared by all contexts behind one mutex.
 */
#include "platform/Printer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "platform/Debug.h"
#include "platform/DeviceNotify.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"

extern char** environ;

namespace platform {

namespace {

constexpr const char* kPrinterPort = "LPT1:";
constexpr const char* kPrintersKey = "Printers";
constexpr std::u16string_view kDriverPrinter = u"PCL Inkjet";
constexpr double kPointsPerInch = 72.0;
constexpr int kMaxSpoolNumber = 9999;  // the four digits of the spool names

struct PaperSize {
  int16_t id;
  double widthPt, heightPt;
};
// Sizes are in points, 72 to the inch: letter is 8.5 x 72 = 612 wide. WritePdf falls back to the
// first entry for a paper id not listed here, so letter must stay first.
constexpr PaperSize kPapers[] = {{DMPAPER_LETTER, 612.0, 792.0}, {DMPAPER_A4, 595.2756, 841.8898}};

// The mutex guards both other members; code outside the lock works on copies.
struct PrinterState {
  std::mutex mutex;
  PrinterSettings settings;
  std::string lastDocument;
};
PrinterState& State() {
  static PrinterState state;
  return state;
}

// The default printer's record: the "DEVMODE" value of its registry key, or the
// driver's own portrait letter page.
DEVMODE DefaultMode() {
  DEVMODE mode;
  std::string printer;
  HKEY key = nullptr;
  if (RegOpenKey(kPrintersKey, &key) == ERROR_SUCCESS) RegQueryString(key, "DefaultPrinter", printer);
  RegCloseKey(key);
  // Cuts the name at its first NUL, which would otherwise end up inside the key path below.
  // Without a NUL, find gives npos and min turns that into the size, so nothing is erased.
  printer.erase(std::min(printer.find('\0'), printer.size()));
  DWORD type = 0, size = sizeof mode;
  key = nullptr;
  // The stored record counts only if it is binary and fills the 192-byte structure exactly.
  if (!printer.empty() && RegOpenKey(std::string(kPrintersKey) + "\\" + printer, &key) == ERROR_SUCCESS &&
      RegQueryValue(key, "DEVMODE", &type, &mode, &size) == ERROR_SUCCESS && type == REG_BINARY && size == sizeof mode) {
    RegCloseKey(key);
    return mode;
  }
  RegCloseKey(key);
  // Starts afresh, since a refused query may already have written into mode.
  mode = DEVMODE{};
  SetDeviceName(mode, kDriverPrinter);
  mode.dmSize = sizeof(DEVMODE);
  mode.dmOrientation = DMORIENT_PORTRAIT;
  mode.dmPaperSize = DMPAPER_LETTER;
  mode.dmCopies = 1;
  return mode;
}

// The next free spool name: one under which nothing stands (no file, folder or link, even
// a dangling one) and whose temporary name is free or can be cleared (a name whose
// temporary cannot be, a folder standing there, is skipped); empty when all are taken.
std::string NextSpoolName() {
  CreateDirectory(kSpoolFolder);
  // The search begins at 1 each time, so the number of a deleted document is used again. For n = 7
  // the name ends in "Print_0007.pdf".
  for (int n = 1; n <= kMaxSpoolNumber; ++n) {
    std::string name = Format("%s\\Print_%04d.pdf", kSpoolFolder, n);
    if (NameTaken(name)) continue;
    const FileResult cleared = DeleteName(ReplacingFile::TemporaryPath(name));
    if (cleared == FileResult::Ok || cleared == FileResult::NotFound) return name;
  }
  return {};
}

// Hands the file to lp without a shell; the queue name was checked when it was set.
void SendToHostQueue(const std::string& queue, const std::string& title, const std::string& hostPath) {
  const std::string destination = "-d" + queue;
  const std::string titleOption = "-t" + title;
  // Title and queue are joined to their option letters, so a title with spaces or a leading "-"
  // stays one argument. The "--" keeps the path from being read as an option.
  const char* argv[] = {"lp", destination.c_str(), titleOption.c_str(), "--", hostPath.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "lp", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    DebugPrintf("Printer: lp could not be started\r\n");
    return;
  }
  int status = 0;
  // Blocks until lp exits, and with it EndDoc; this also reaps the child process.
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) DebugPrintf("Printer: lp failed for %s\r\n", hostPath.c_str());
}

// Place and size are in device pixels at kPrinterDpi, while the picture keeps its own pixel size;
// PaintPicture scales one to the other.
struct PlacedPicture {
  int x, y, width, height;
  Image picture;
};

}  // namespace

// State of one printer context between calls. m_inPage is true only while m_inDocument is, and
// while it is true m_pages has a last page for StretchPicture to add to.
class PrinterContext {
 public:
  explicit PrinterContext(const DEVMODE& mode) : m_mode(mode) {}
  DEVMODE m_mode;
  std::string m_document;
  bool m_inDocument = false;
  bool m_inPage = false;
  std::vector<std::vector<PlacedPicture>> m_pages;
};

void SetDeviceName(DEVMODE& mode, std::u16string_view name) {
  // Clearing the whole array first leaves no rest of a longer old name, and copying at most 31 of
  // the 32 characters keeps a closing NUL.
  std::fill(std::begin(mode.dmDeviceName), std::end(mode.dmDeviceName), u'\0');
  std::copy_n(name.begin(), std::min<size_t>(name.size(), std::size(mode.dmDeviceName) - 1), mode.dmDeviceName);
}

BOOL PageSetupDlg(PAGESETUPDLG* setup) {
  if (!setup || setup->lStructSize != kPageSetupRecordSize || !(setup->Flags & PSD_RETURNDEFAULT)) return FALSE;
  if (!GetPrinterSettings().attached) return FALSE;
  setup->devMode = DefaultMode();
  return TRUE;
}

HPRINTDC CreatePrinterDC(std::string_view driver, std::string_view port, const DEVMODE* mode) {
  if (!mode || !EqualsNoCase(port, kPrinterPort) || !GetPrinterSettings().attached) return nullptr;
  // The context keeps its own copy of the record, so later changes to the caller's do not reach
  // the job.
  return std::make_shared<PrinterContext>(*mode);
}

BOOL DeletePrinterDC(HPRINTDC& dc) {
  if (!dc) return FALSE;
  // Drops this handle only; the context lives on while another copy of the shared pointer holds
  // it.
  dc.reset();
  return TRUE;
}

int GetDeviceCaps(const HPRINTDC& dc, int index) {
  if (!dc) return 0;
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return kPrinterDpi;
    case RASTERCAPS:
      return RC_BITBLT;
    default:
      return 0;
  }
}

int StartDoc(const HPRINTDC& dc, std::string_view documentName) {
  if (!dc || dc->m_inDocument) return -1;
  dc->m_document = documentName;
  dc->m_inDocument = true;
  // EndDoc leaves its pages in place, so they are cleared here before the context takes another
  // document.
  dc->m_pages.clear();
  return 1;
}

int StartPage(const HPRINTDC& dc) {
  if (!dc || !dc->m_inDocument || dc->m_inPage) return -1;
  dc->m_inPage = true;
  dc->m_pages.emplace_back();
  return 1;
}

int EndPage(const HPRINTDC& dc) {
  if (!dc || !dc->m_inPage) return -1;
  dc->m_inPage = false;
  return 1;
}

BOOL StretchPicture(const HPRINTDC& dc, int x, int y, int width, int height, const Image& picture) {
  if (!dc || !dc->m_inPage || picture.Empty() || width <= 0 || height <= 0) return FALSE;
  // Pictures are painted in the order they were added, so a later one covers an earlier one where
  // they overlap.
  dc->m_pages.back().push_back({x, y, width, height, picture});
  return TRUE;
}

// Unlike EndDoc, this is accepted with a page still open, and closes it too.
int AbortDoc(const HPRINTDC& dc) {
  if (!dc || !dc->m_inDocument) return -1;
  dc->m_inDocument = dc->m_inPage = false;
  dc->m_pages.clear();
  return 1;
}

namespace {

// Draws one placed picture at its place, in device pixels of kPrinterDpi.
void PaintPicture(cairo_t* cr, const PlacedPicture& placed) {
  const Image& image = placed.picture;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
  // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards, so
  // that it does not work from stale data.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.At(x, y);  // 0x..BBGGRR
      // Swaps red and blue for cairo's RGB24 layout: 0x112233 becomes 0x332211.
      row[x] = ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }
  }
  cairo_surface_mark_dirty(surface);
  cairo_save(cr);
  // Each step works in the units set by the one before, so the order matters. First one unit
  // becomes a device pixel, 72 / 300 = 0.24 points; then the origin moves to the picture's place
  // in those pixels; last, one unit becomes an image pixel. A 320-pixel-wide picture placed 1600
  // wide gets a factor of 5, or 1.2 points a pixel.
  cairo_scale(cr, kPointsPerInch / kPrinterDpi, kPointsPerInch / kPrinterDpi);
  cairo_translate(cr, placed.x, placed.y);
  cairo_scale(cr, static_cast<double>(placed.width) / image.width, static_cast<double>(placed.height) / image.height);
  cairo_set_source_surface(cr, surface, 0, 0);
  // Nearest keeps the edges of enlarged pixels sharp instead of blending them. The filter belongs
  // to the current source, so it is set after the source.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, 0, 0, image.width, image.height);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(surface);
}

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
  // A short write puts the PDF surface into an error state, which WritePdf reads at its end.
  return static_cast<File*>(closure)->Write(data, length) == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

bool WritePdf(File& file, const DEVMODE& mode, const std::vector<std::vector<PlacedPicture>>& pages) {
  const auto* paper = std::find_if(std::begin(kPapers), std::end(kPapers),
                                   [&](const PaperSize& p) { return p.id == mode.dmPaperSize; });
  if (paper == std::end(kPapers)) paper = std::begin(kPapers);
  cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(WriteToFile, &file, paper->widthPt, paper->heightPt);
  cairo_t* cr = cairo_create(pdf);
  for (const auto& page : pages) {
    for (const PlacedPicture& placed : page) PaintPicture(cr, placed);
    // Emits the page even if no picture was placed on it, so an empty page stays in the document
    // as a blank one.
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes out what cairo still holds, so the status is read only afterwards; otherwise
  // an error in the last writes would be missed.
  cairo_surface_finish(pdf);
  const bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(pdf);
  return ok;
}

}  // namespace

int EndDoc(const HPRINTDC& dc) {
  if (!dc || !dc->m_inDocument || dc->m_inPage) return -1;
  // The document counts as ended even if spooling fails below, so the context can take a new
  // StartDoc either way.
  dc->m_inDocument = false;
  const std::string name = NextSpoolName();
  // The page appears under its name only whole: a failed or cut-off print leaves none.
  ReplacingFile file;
  // Each step runs only if the one before succeeded, so Commit is never reached after a failed
  // drawing.
  const bool written = !name.empty() && file.Open(name) == FileResult::Ok && WritePdf(*file, dc->m_mode, dc->m_pages) &&
                       file.Commit();
  std::filesystem::path hostPath;
  if (!written || ResolveDevicePath(name, hostPath) != FileResult::Ok) {
    DebugPrintf("Printer: the page could not be spooled%s%s\r\n", name.empty() ? "" : " as ", name.c_str());
    return -1;
  }
  // Works on a copy, so the mutex is not held while lp runs. A failing lp is only logged: the
  // document is spooled by then and the result stays 1.
  const PrinterSettings settings = GetPrinterSettings();
  {
    std::lock_guard lock(State().mutex);
    State().lastDocument = name;
  }
  if (!settings.hostQueue.empty()) SendToHostQueue(settings.hostQueue, dc->m_document, hostPath.string());
  return 1;
}

bool IsValidQueueName(std::string_view name) {
  const auto plain = [](char c) {
    // The cast matters because isalnum is undefined for negative char values, as bytes above 127
    // can be.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '@';
  };
  return !name.empty() && name.size() <= 127 && name.front() != '-' && std::all_of(name.begin(), name.end(), plain);
}

void SetPrinterSettings(const PrinterSettings& settings) {
  PrinterSettings kept = settings;
  if (!kept.hostQueue.empty() && !IsValidQueueName(kept.hostQueue)) {
    DebugPrintf("Printer: queue name refused\r\n");
    // Only the queue is dropped; the attached setting still takes effect.
    kept.hostQueue.clear();
  }
  // The printer's keys, as the system image holds them.
  for (const char* path : {kPrintersKey, "Printers\\PCL Inkjet"}) {
    HKEY key = nullptr;
    if (RegCreateKey(path, &key) == ERROR_SUCCESS) RegCloseKey(key);
  }
  bool changed = false;
  {
    std::lock_guard lock(State().mutex);
    changed = State().settings.attached != kept.attached;
    State().settings = kept;
  }
  // Announced only when attached changes, so repeating the same settings sends nothing. It comes
  // after the lock is released because the mutex is not recursive: a call back into
  // GetPrinterSettings on this thread would otherwise deadlock.
  if (changed) AdvertiseInterface(kUsbDeviceGuid, kPrinterPort, kept.attached);
}

PrinterSettings GetPrinterSettings() {
  std::lock_guard lock(State().mutex);
  return State().settings;
}

std::string LastSpooledDocument() {
  std::lock_guard lock(State().mutex);
  return State().lastDocument;
}

}  // namespace platform
