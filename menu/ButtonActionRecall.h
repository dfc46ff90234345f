// Soft-key action classes of the recall page.
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"

class CPressToRecall : public CScopeButton {
 public:
  void Action() override;
};
