#include "shell/ScopeView.h"

void CScopeView::PrintScreenImage() { ++m_nPrints; }
