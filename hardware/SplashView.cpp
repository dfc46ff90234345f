#include "hardware/SplashView.h"

#include <cstring>

#include "hardware/DriverHandle.h"
#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Screen.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

using namespace platform;

namespace {

constexpr const char* kCalDualPath = "\\Nand Flash\\CalDual.txt";
constexpr size_t kModelLine = 23;
constexpr int kProgressStep = 2, kSerialLinksAt = 40, kProgressEnd = 100;
constexpr DWORD kTickMs = 250, kPowerNoticePause = 250;
constexpr DWORD kStartConfiguration = 145;
constexpr int kPictureModelA = 253, kPictureModelC = 144;

struct ModelImage {
  const char* banner;
  const char* path;
  const char* name;
  const char* version;
  int picture;
};
// By the model flag: 0 the 1 GS/s models, 1 the 2 GS/s model.
constexpr ModelImage kModelImages[2] = {
    {">>> START TO DOWNLOAD [FPGA_C] \r\n", "\\NAND Flash\\daqC.xsvf", "daqC.xsvf", "0.160.6.C", kPictureModelC},
    {">>> START TO DOWNLOAD [FPGA_A] \r\n", "\\NAND Flash\\daqA.xsvf", "daqA.xsvf", "0.160.6.A", kPictureModelA},
};

const ModelImage& CurrentModel() { return kModelImages[GetSettingArchive().GetModelFlag() != 0 ? 1 : 0]; }

// The full-screen splash picture of a model: a dark blue field with the instrument's
// name and what it is.
void LoadSplashPicture(int picture, CBitmap& bitmap) {
  bitmap.CreateBitmap(kScreenWidth, kScreenHeight);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&bitmap);
  for (int y = 0; y < kScreenHeight; ++y) {
    const CRect row(0, y, kScreenWidth, y + 1);
    dc.FillSolidRect(&row, RGB(0x08, 0x18, static_cast<BYTE>(0x40 + y * 0x60 / kScreenHeight)));
  }
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
  CFont title;
  title.CreatePointFont(480, "Tahoma");
  dc.SelectObject(&title);
  dc.DrawText("Quorlin", CRect(40, 90, 600, 170), DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  CFont line;
  line.CreatePointFont(160, "Tahoma");
  dc.SelectObject(&line);
  dc.SetTextColor(RGB(0xC0, 0xD0, 0xFF));
  dc.DrawText(picture == kPictureModelA ? "Oscilloscope 2 GS/s  -  Multimeter  -  Logger"
                                        : "Oscilloscope 1 GS/s  -  Multimeter  -  Logger",
              CRect(44, 175, 620, 205), DT_LEFT | DT_SINGLELINE | DT_VCENTER);
}

}  // namespace

int ReadModelFromCalDual() {
  std::string text;
  if (ReadFileBytes(kCalDualPath, text, platform::kMaxValueFileBytes) != FileResult::Ok) return 0;
  const std::vector<uint32_t> values = ScanHexValues(text, kModelLine);
  // A short or damaged file counts as a missing one.
  if (values.size() < kModelLine) return 0;
  const int model = static_cast<int16_t>(values[kModelLine - 1]);
  DebugPrintf(">>> READ MODEL from 'CalDual.txt': %d", model);
  return model;
}

CSplashView::CSplashView() {
  GetSettingArchive().SetModel(ReadModelFromCalDual());
  // 16 points: the host's face for Tahoma runs wider than the board's, and the version
  // text with its model letter must fit the 280-pixel box it is drawn into.
  m_fontText.CreatePointFont(160, "Tahoma");
}

CSplashView::~CSplashView() { m_fontText.DeleteObject(); }

int CSplashView::OnCreate(LPCREATESTRUCT cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  m_ctrlProgress.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH, CRect(60, 430, 580, 460), this, static_cast<UINT>(-1));
  SetTimer(TIMER_SPLASH_PROGRESS, kTickMs);
  return 0;
}

void CSplashView::OnTimer(UINT_PTR id) {
  if (id == TIMER_SPLASH_PROGRESS) {
    if (m_bFpgaLoadPending) {
      m_bFpgaLoadPending = false;
      DownloadFpga();
    }
    const int position = m_ctrlProgress.GetPos() + kProgressStep;
    m_ctrlProgress.SetPos(position);
    if (position == kSerialLinksAt) {
      GetHardware().OpenSerialLinks();
    } else if (position > kProgressEnd) {
      CompleteBoot();
    }
  }
  CView::OnTimer(id);
}

void CSplashView::CompleteBoot() {
  KillTimer(TIMER_SPLASH_PROGRESS);
  CHardware& hardware = GetHardware();
  hardware.StartHardware();
  DebugWrite(">>> BOOT COMPLETE !!\r\n");
  hardware.m_bBootComplete = 1;
  // The draw thread runs by now and sends its battery queries on the same port: each
  // notice goes out as one frame.
  CSerialPort& power = hardware.m_PowerPort;
  power.SendFrameToPowerController("AL");
  GetScopeView().ShowViewForMode(0);
  Sleep(kPowerNoticePause);
  power.SendFrameToPowerController("AL");
  Sleep(kPowerNoticePause);
  CMenuManager& menus = GetMenuManager();
  menus.PressButton(menus.m_pRootMenu, 0);
  GetSettingArchive().m_nMenuCurrent = 0;
  power.SendFrameToPowerController("AS");
}

void CSplashView::DownloadFpga() {
  std::vector<BYTE> buffer(kFpgaImageBufferSize);
  m_hGpxDevice = OpenDriver("GPX1:", 0);
  if (!m_hGpxDevice) {
    AfxMessageBox("Driver GPX open error!!!");
    return;
  }
  const ModelImage& model = CurrentModel();
  DebugWrite(model.banner);
  File image;
  const bool found = image.Open(model.path, kOpenRead) == FileResult::Ok;
  const int64_t size = found ? image.Size() : -1;
  std::string error;
  if (!found) {
    error = Format("Error : FPGA(%s) file not found.", model.name);
  } else if (size < 0 || static_cast<uint64_t>(size) > buffer.size()) {
    // An image larger than the buffer is refused whole rather than sent cut short.
    error = Format("Error : FPGA(%s) file is larger than %zu bytes.", model.name, buffer.size());
  } else {
    const size_t length = image.Read(buffer.data(), static_cast<size_t>(size));
    image.Close();
    DWORD written = 0;
    const BYTE start = 0;
    // The board refuses a damaged image at the configuration request.
    if (!WriteFile(m_hGpxDevice, buffer.data(), static_cast<DWORD>(length), &written) || written != length ||
        !DeviceIoControl(m_hGpxDevice, kStartConfiguration, &start, 1, nullptr, 0, nullptr))
      error = Format("Error : FPGA(%s) file is damaged.", model.name);
  }
  if (!error.empty()) {
    // The boot ends here: the splash stays with its progress bar at the start.
    KillTimer(TIMER_SPLASH_PROGRESS);
    MessageBox(m_hWnd, error, "FPGA Load Error", MB_ICONSTOP);
  }
  CloseDriverHandle(m_hGpxDevice);
}

void CSplashView::OnDraw(CDC* dc) {
  const ModelImage& model = CurrentModel();
  CDC memory;
  memory.CreateCompatibleDC(dc);
  CBitmap picture;
  LoadSplashPicture(model.picture, picture);
  memory.SelectObject(&picture);
  dc->SetTextColor(RGB(0xFF, 0xFF, 0xFF));
  dc->BitBlt(0, 0, kScreenWidth, kScreenHeight, &memory, 0, 0, SRCCOPY);
  dc->SetBkMode(TRANSPARENT);
  CFont* previous = dc->SelectObject(&m_fontText);
  CRect box(320, 250, 600, 300);
  dc->DrawText(Format("Firmware Version: %s", model.version), &box, DT_LEFT | DT_TOP);
  dc->SelectObject(previous);
  memory.DeleteDC();
  picture.DeleteObject();
}
