/*
 * Turns counters, the data-log state and paths into the texts the status bar shows; the functions
 * keep no state, and ShortenPath leaves measuring to its caller's callback.
 */
#include "app/status_text.h"

#include <string>

namespace vemo::app {

wxString FormatCount(uint64_t n) {
  static const struct {
    uint64_t unit;
    char letter;
  } kUnits[] = {{1000000000u, 'G'}, {1000000u, 'M'}, {1000u, 'K'}};
  // Largest unit first, and the division truncates: 999999 gives "999 K", 1000000 gives "1 M".
  for (const auto& u : kUnits)
    if (n >= u.unit) return std::to_string(n / u.unit) + ' ' + u.letter;
  // Two spaces take the place of the blank and unit letter.
  return std::to_string(n) + "  ";
}

wxString FormatCounters(uint64_t rxOk, uint64_t rxBad, uint64_t txOk, uint64_t txBad) {
  return "RX [ ok: " + FormatCount(rxOk) + ", bad: " + FormatCount(rxBad) + "], TX [ ok: " + FormatCount(txOk) +
         ", bad: " + FormatCount(txBad) + " ]";
}

wxString FormatDataLog(bool on, uint64_t lost, bool failed) {
  // `failed` counts only while `on` is true.
  wxString text = !on ? "Data log disabled" : failed ? "Data log FAILED" : "Data log ENABLED";
  if (lost > 0) text += ", lost: " + FormatCount(lost);
  return text;
}

wxString ShortenPath(const wxString& path, const std::function<bool(const wxString&)>& fits) {
  if (fits(path)) return path;
  const size_t slash = path.find_last_of('/');
  const wxString name = slash == wxString::npos ? path : path.substr(slash);  // "/name"
  const wxString folders = slash == wxString::npos ? wxString() : path.substr(0, slash);
  // Characters leave the folders from their middle, one at a time, until
  // the text fits.
  for (size_t keep = folders.length(); keep-- > 0;) {
    // The head gets the odd character: for folders "/home/u", keep 6 gives "/ho...e/u", then keep
    // 5 gives "/ho.../u".
    const size_t head = (keep + 1) / 2, tail = keep - head;
    const wxString text = folders.substr(0, head) + "..." + folders.substr(folders.length() - tail) + name;
    if (fits(text)) return text;
  }
  // Returned without asking `fits`, so a long name may still be too wide.
  return "..." + name;
}

wxString FormatInterfaceCount(int n) { return wxString::Format("Configured %d interfaces", n); }

}  // namespace vemo::app
