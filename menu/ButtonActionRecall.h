// The recall page's "press to recall" key (F5): restores a setup, traces or both from a
// numbered slot of the NAND flash or the USB stick and brings the screen in line.
#pragma once
#include "menu/ScopeButton.h"

class CPressToRecall : public CScopeButton {
 public:
  // GUI thread, from the press dispatcher.
  void Action() override;
};
