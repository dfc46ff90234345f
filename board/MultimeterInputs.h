// What the simulated multimeter module's probes see, besides the voltage that channel
// 1's signal source carries. Board settings "dmm.<name> = value" set them.
#pragma once
#include <string>
#include <string_view>

namespace board {

struct MultimeterInputs {
  double resistance = 10000;    // ohms between the probes in the resistance function ("inf": open)
  double continuity = 5;        // ohms between the probes in the continuity function
  double capacitance = 47e-9;   // farads
  double diode = 0.6;           // forward voltage of the junction, volts ("inf": open)
  double frequency = 1000;      // Hz
  double temperature = 23.5;    // degrees Celsius at the temperature sensor (1 mV per degree)
  double current = 0.25;        // amperes through the current clamp (1 V per ampere)
  // What feeds the DC voltage input: "none" (the probes on channel 1's signal),
  // "temperature" or "current" (the sensor's output).
  std::string sensor = "none";
  // The module's calibration security code: four decimal digits.
  std::string calCode = "2580";
};

// Sets one input by its name ("resistance", "sensor", "cal_code", ...). False, with the
// reason in `error`, for an unknown name or a bad value.
bool ApplyMultimeterSetting(MultimeterInputs& inputs, std::string_view name, std::string_view value,
                            std::string& error);

}  // namespace board
