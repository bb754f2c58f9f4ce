#pragma once
// The texts of the main window's status bar, without any window.
#include <wx/string.h>

#include <cstdint>
#include <functional>

namespace vemo::app {

// A traffic counter in at most a few characters: the first of 1 000 000 000
// ("G"), 1 000 000 ("M") and 1 000 ("K") that n reaches divides it
// (truncating) and gives the letter; below 1000, n and a blank. The number
// and the letter are separated by a blank:
//   999 -> "999  ", 1000 -> "1 K", 1234 -> "1 K", 4000000000 -> "4 G".
// 64-bit, so that a counter past 2^32 keeps counting on screen.
wxString FormatCount(uint64_t n);

// "RX [ ok: 1 K, bad: 0  ], TX [ ok: 12  , bad: 3  ]" from RX ok, RX bad,
// TX ok and TX bad, in this order.
wxString FormatCounters(uint64_t rxOk, uint64_t rxBad, uint64_t txOk, uint64_t txBad);

// The data-log field: "Data log ENABLED" or "Data log disabled", followed
// by ", lost: " and the count (as FormatCount writes it) when packets meant
// for the log were dropped: "Data log ENABLED, lost: 6 K". A log on whose
// writing failed in the run (a full disk), and which so logs nothing more,
// reads "Data log FAILED" instead of "Data log ENABLED".
wxString FormatDataLog(bool on, uint64_t lost, bool failed = false);

// `path` as it fits where `fits` says a text fits: whole when it does;
// otherwise shortened in the middle of its folders, where "..." stands for
// what was left out, so that the start of the path and the file name stay;
// the file name is never cut ("..." and the name when nothing more fits).
wxString ShortenPath(const wxString& path, const std::function<bool(const wxString&)>& fits);

// "Configured 3 interfaces".
wxString FormatInterfaceCount(int n);

}  // namespace vemo::app
