#include "app/about_text.h"

#include <wx/tokenzr.h>

namespace vemo::app {

wxString BuildStamp(const char* date, const char* time) {
  // The compiler pads a one-digit day with a blank; the words are kept.
  wxString out;
  wxStringTokenizer words(wxString::FromAscii(date), " ", wxTOKEN_STRTOK);
  while (words.HasMoreTokens()) {
    if (!out.empty()) out += ' ';
    out += words.GetNextToken();
  }
  return out + " - " + wxString::FromAscii(time);
}

wxString AboutText() {
  return wxString("VEMO \n") +
         "(Versatile Engineering MOnitor\n"
         "for buses, networks and serial lines)\n"
         "PC application\n"
         "\n"
         "Made by the vemoview developers\n"
         "\n"
         "V. 02 - Windows 64bit\n" +
         BuildStamp(__DATE__, __TIME__);
}

}  // namespace vemo::app
