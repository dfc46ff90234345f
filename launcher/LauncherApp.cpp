#include "launcher/LauncherApp.h"

#include "launcher/LauncherDlg.h"

BOOL CLauncherApp::InitInstance() {
  CLauncherDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  // A reboot request ends the pump with its own status: the program's exit status.
  if (dlg.QuitCode()) m_nExitCode = *dlg.QuitCode();
  m_pMainWnd = nullptr;
  return FALSE;
}
