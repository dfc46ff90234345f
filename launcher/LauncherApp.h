// The launcher's application object: runs the one dialog modally and ends with it.
#pragma once
#include "platform/Window.h"

class CLauncherApp : public platform::CWinApp {
 public:
  BOOL InitInstance() override;
};
