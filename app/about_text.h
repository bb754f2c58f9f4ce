#pragma once
// The text of the about box: nine lines joined by "\n" — the product name,
// its long title over two lines, "PC application", the maker's notice, the
// version and the date and time of the build ("Mmm d yyyy - hh:mm:ss").
#include <wx/string.h>

namespace vemo::app {

wxString AboutText();

// The build's date and time as the compiler gives them ("Mar  5 2024",
// "12:34:56"), written "Mar 5 2024 - 12:34:56". Exposed for tests.
wxString BuildStamp(const char* date, const char* time);

}  // namespace vemo::app
