// placeholder: the application object, the main frame and the help viewer come with
// the application shell; until then these hooks keep the view on screen themselves and
// send the show notices to the meter and logger views.
#include <atomic>

#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "meter/ViewSupport.h"
#include "platform/Debug.h"
#include "shell/ScopeView.h"

namespace view_shell {
namespace {

std::atomic<int>& CurrentSlot() {
  static std::atomic<int> current{1};
  return current;
}

platform::CWnd* ViewOf(int index) {
  if (index == 3) return GetMeterView();
  if (index == 4) return GetLoggerView();
  return nullptr;
}

void Notify(int index, int show) {
  platform::CWnd* view = ViewOf(index);
  if (view != nullptr && view->m_hWnd != nullptr) view->SendMessage(WM_USER_SHOW_VIEW, show, 0);
}

}  // namespace

void SwitchView(int index) {
  const int old = CurrentSlot().exchange(index);
  Notify(index, platform::SW_SHOW);
  if (old != index) Notify(old, platform::SW_HIDE);
  GetPopupManager().Close();
}

void ResetAutoShutdownTimer(int mode) { platform::DebugPrintf("ResetAutoShutdownTimer %d\r\n", mode); }

void ScopeKeyDown(UINT key) { GetScopeView().OnGlobalKeyDown(key, 0); }

void ShowHelp(int menu, int page, int key) { platform::DebugPrintf("ShowHelp %d %d %d\r\n", menu, page, key); }

}  // namespace view_shell
