// The image saver: pictures of the screen as 24-bit BMP, 8-bit palette BMP or PNG files
// in an internal slot, as date-named files on the USB stick, or as the print file.
//
// Threading: the scope-screen saves run on the overlay draw thread inside its draw pass
// (holding the trace lock), or on the GUI thread for a confirmed quick print; m_bBusy,
// taken by one indivisible test-and-set, turns away a second scope save that starts on
// the other thread meanwhile (message 3212) and is cleared at the end of every save
// that took it. The meter and logger saves run on the GUI thread only and leave the
// flag alone. A capture copies the overlay frame under the trace lock, so a capture on
// the GUI thread never reads a frame being drawn. "\Temp\1.bmp" is the one scratch
// file: it is written only by a save that holds the busy flag.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Types.h"

class CImageSave {
 public:
  CImageSave() = default;
  CImageSave(const CImageSave&) = delete;
  CImageSave& operator=(const CImageSave&) = delete;

  // ---- Pictures (ImageSaveCapture.cpp). Each writes the 640 x 465 24-bit BMP of the
  // screen (header band, window-system screen; the scope picture also the date and the
  // overlay frame) to the path, inverted when asked. 0 when written, -1 on failure
  // (logged; no file is touched by a failure before the file is created).
  int CreateScreenshotBmp24(std::string path, BOOL bInvert);
  int CreateScreenshotBmp24Meter(std::string path, BOOL bInvert);

  // ---- Conversions of a screenshot BMP (ImageSaveConvert.cpp). 0 when the destination
  // was written, -1 otherwise.
  // 8-bit palette BMP: the colour scheme's colours first, then the picture's own.
  int ConvertBmpToBmp8(std::string source, std::string destination, BOOL bDeleteSource, BOOL bInvert);
  int ConvertBmpToPng(std::string source, std::string destination, BOOL bDeleteSource);

  // ---- Saves (ImageSave.cpp): each runs to its end; the user learns the outcome from
  // the message box, the logs from the debug output.
  void CaptureToBmp24();
  void CaptureToBmp8();
  void CaptureToPng();
  void QuickCaptureToBmp24();
  void QuickCaptureToBmp8();
  void QuickCaptureToPng();
  void CaptureToBmp24MeterLogger();
  void QuickCaptureToBmp24MeterLogger();

  // The number of print files ("\Temp\1.bmp" for a print request) written so far: the
  // draw pass prints only when its capture wrote one.
  uint32_t PrintFilesWritten() const { return m_nPrintFiles; }

  // 1 while a scope-screen save runs.
  std::atomic<BYTE> m_bBusy{0};

 private:
  struct ScopeMember;
  void RunScopeSave(const ScopeMember& member);
  void SaveScopePicture(const ScopeMember& member);
  void RunMeterLoggerSave(bool quick);
  bool CheckUsbStorage(const char* where);
  int MakeScreenshot(const std::string& path, BOOL bInvert, bool scope, const char* where);

  std::atomic<uint32_t> m_nPrintFiles{0};
};

// The one image saver, built on first use.
CImageSave& GetImageSave();
