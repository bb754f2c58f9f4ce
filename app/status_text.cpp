#include "app/status_text.h"

#include <string>

namespace vemo::app {

wxString FormatCount(uint64_t n) {
  static const struct {
    uint64_t unit;
    char letter;
  } kUnits[] = {{1000000000u, 'G'}, {1000000u, 'M'}, {1000u, 'K'}};
  for (const auto& u : kUnits)
    if (n >= u.unit) return std::to_string(n / u.unit) + ' ' + u.letter;
  return std::to_string(n) + "  ";
}

wxString FormatCounters(uint64_t rxOk, uint64_t rxBad, uint64_t txOk, uint64_t txBad) {
  return "RX [ ok: " + FormatCount(rxOk) + ", bad: " + FormatCount(rxBad) + "], TX [ ok: " + FormatCount(txOk) +
         ", bad: " + FormatCount(txBad) + " ]";
}

wxString FormatDataLog(bool on, uint64_t lost, bool failed) {
  wxString text = !on ? "Data log disabled" : failed ? "Data log FAILED" : "Data log ENABLED";
  if (lost > 0) text += ", lost: " + FormatCount(lost);
  return text;
}

wxString FormatInterfaceCount(int n) { return wxString::Format("Configured %d interfaces", n); }

}  // namespace vemo::app
