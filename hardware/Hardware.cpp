#include "hardware/Hardware.h"

// placeholder: a plain single instance until the hardware object is built.
CHardware& GetHardware() {
  static CHardware hardware;
  return hardware;
}
