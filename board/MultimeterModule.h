// The simulated multimeter module on "COM4:". It takes one text command a line, each
// ending with CR LF, and answers in the module's own forms, each line ending with CR LF:
//   CONF:VOLT:DC, CONF:VOLT:AC, CONF:VOLT:DCAC [range]   voltage (no answer)
//   CONF:RES [range], CONF:CAP [range]                     resistance, capacitance
//   CONF:DIOD, CONF:CONT threshold, CONF:FREQ              diode, continuity, frequency
//   CONF?    the function and its present range: "VOLT +1.000000E+01", "VOLT:AC ...",
//            "VOLT:DCAC ...", "RES ...", "CAP ...", "CONT ...", "DIOD ...", "FREQ ..."
//   STAT?    the status "0,000000,A": character 0 '0' (no fault), character 9 '1' while
//            the module picks its range itself, '0' on a fixed range
//   FETCH?   the present reading ("+1.500000E+00"), +9.900000E+37 beyond the range
//   CAL:SEC:STAT OFF,code / ON,code   unlock / lock calibration (no answer; a wrong
//            code is answered "*E")
//   CAL:...  any other calibration step: "+0" while unlocked, "+1" while locked
// Ranges are the texts the program appends: "0.1" .. "1000" volts, "1000" .. "100M"
// ohms, "1000n" .. "1000u" and "10M" (10 mF) farads. A command it does not take is
// answered with a line beginning "*E". Writes that a test scripted (ScriptedPeer) get
// the scripted answer instead.
//
// The voltages come from channel 1's signal source (mean, RMS of the alternating part
// with the noise, RMS of both); the other quantities are the settable inputs
// (MultimeterInputs.h). Threads: commands arrive on the writing thread; the setters
// may be called from any thread.
#pragma once
#include <mutex>
#include <string>

#include "board/BoardConfig.h"
#include "board/ScriptedPeer.h"

namespace board {

class MultimeterModule : public ScriptedPeer {
 public:
  explicit MultimeterModule(const BoardConfig& config);

  void OnBytesFromPort(std::string_view bytes) override;

  void SetInputs(const MultimeterInputs& inputs);
  MultimeterInputs Inputs() const;
  // The signal on the voltage input (channel 1's source at start).
  void SetVoltageSource(const SignalSource& source);
  bool CalibrationUnlocked() const;

  // The module's number format: sign, digit, point, six digits, "E", sign, two digits.
  static std::string FormatNumber(double value);

  enum class Function { VoltDc, VoltAc, VoltDcAc, Resistance, Capacitance, Diode, Continuity, Frequency };

 private:
  // The answer to one command line (without its CR LF); empty for none.
  std::string Execute(std::string_view line);
  std::string Configure(std::string_view command);
  std::string Calibrate(std::string_view command);
  // The quantity of the present function at the probes, in its base unit.
  double Measure() const;
  // The range in use for a value: the fixed one, or the smallest that holds it.
  double RangeFor(double value) const;

  mutable std::mutex m_moduleMutex;
  MultimeterInputs m_inputs;
  SignalSource m_voltage;
  Function m_function = Function::VoltDc;
  double m_fixedRange = 0;  // 0 while the module picks its range
  bool m_unlocked = false;
  std::string m_line;  // bytes of the command line not yet complete
};

}  // namespace board
