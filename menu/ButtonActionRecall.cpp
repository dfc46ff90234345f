#include "menu/ButtonActionRecall.h"

// placeholder: does nothing until the menu actions exist.
void CPressToRecall::Action() {}
