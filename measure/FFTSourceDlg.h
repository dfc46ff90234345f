// The FFT-source selection dialog (a popup of the popup manager).
#pragma once
#include "measure/SourceDlg.h"

// placeholder: selects the FFT source; see CSourceDlg.
class CFFTSourceDlg : public CSourceDlg {};
