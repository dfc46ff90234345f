// The screen-image saver: captures the overlay frame with the screen around it into
// PNG or BMP files.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// placeholder: only the captures the overlay draw pass calls; each records its name.
// The saver itself comes with the storage subsystem.
class CImageSave {
 public:
  void QuickCaptureToPng() { Record("QuickCaptureToPng"); }
  void QuickCaptureToBmp8() { Record("QuickCaptureToBmp8"); }
  void QuickCaptureToBmp24() { Record("QuickCaptureToBmp24"); }
  void CaptureToPng() { Record("CaptureToPng"); }
  void CaptureToBmp8() { Record("CaptureToBmp8"); }
  void CaptureToBmp24() { Record("CaptureToBmp24"); }

  // placeholder: the captures asked for so far, each followed by ";".
  std::string Calls() const;
  void ClearCalls();

 private:
  void Record(const char* name);
};

// The one image saver, built on first use.
CImageSave& GetImageSave();
