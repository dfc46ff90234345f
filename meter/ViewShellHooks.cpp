// What the meter and logger views ask of the application shell: the view switch of the
// application, the main frame's auto power-off timer, the scope view's key handler and
// the help viewer. Without an application or a frame (a view on its own) the switch and
// the timer have nothing to act on.
#include "menu/PopupManager.h"
#include "meter/ViewSupport.h"
#include "shell/CorvantaApp.h"
#include "shell/HelpDlg.h"
#include "shell/MainFrm.h"
#include "shell/ScopeView.h"

namespace view_shell {

void SwitchView(int index) {
  if (CCorvantaApp* app = GetCorvantaApp()) app->SwitchView(index);
}

void ResetAutoShutdownTimer(int mode) {
  if (CMainFrame* frame = GetMainFrame()) frame->ResetAutoShutdownTimer(mode);
}

void ScopeKeyDown(UINT key) { GetScopeView().OnGlobalKeyDown(key, 0); }

void ShowHelp(int menu, int page, int key) { GetPopupManager().m_pHelp->ShowHelp(menu, page, key); }

}  // namespace view_shell
