// The math-source selection dialog (a popup of the popup manager).
#pragma once
#include "measure/SourceDlg.h"

// placeholder: selects the math function; see CSourceDlg.
class CMathSourceDlg : public CSourceDlg {};
