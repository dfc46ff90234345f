// The boot view: the splash picture with the firmware version and a progress bar, and
// the boot it drives from a 250 ms timer: the FPGA image on the first tick, the serial
// links at 40 %, and past 100 % the hardware start, the power controller's boot
// notice, the switch to the scope view and the root menu.
#pragma once
#include <vector>

#include "platform/Controls.h"
#include "platform/Device.h"
#include "platform/Window.h"

constexpr UINT TIMER_SPLASH_PROGRESS = 132;
// The image is read into a buffer of this size; a larger image is refused.
constexpr size_t kFpgaImageBufferSize = 2 * 1024 * 1024;

// The model code: the 23rd value of "\Nand Flash\CalDual.txt" as a signed 16-bit
// number; 0 (the 2 GS/s model) when the file is missing or holds fewer than 23
// readable values.
int ReadModelFromCalDual();

class CSplashView : public platform::CView {
 public:
  // Reads the model code and sets the settings archive's model from it.
  CSplashView();
  ~CSplashView() override;

  void OnDraw(platform::CDC* dc) override;

  // "GPX1:" while the image is being sent.
  platform::DeviceHandle m_hGpxDevice;
  platform::CProgressCtrl m_ctrlProgress;
  platform::CFont m_fontText;

 protected:
  int OnCreate(platform::LPCREATESTRUCT cs) override;
  void OnTimer(platform::UINT_PTR id) override;
  // Sends the model's FPGA image to "GPX1:" and starts the configuration.
  void DownloadFpga();

 private:
  // The boot completion past 100 %.
  void CompleteBoot();
  // The first tick loads the FPGA image.
  bool m_bFpgaLoadPending = true;
};
