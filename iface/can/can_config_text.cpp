/*
 * Cuts config texts apart from the front; TakeField shortens the caller's string, so fields must
 * be taken in the order they stand.
 */
#include "iface/can/can_config_text.h"

#include "platform/numtext.h"

bool ReadCanNumber(const wxString& text, int base, int32_t* out) {
  return vemo::platform::ParseInt32Prefix(text.ToStdString(), base, out);
}

void RemoveFirst(wxString* text, const wxString& what) {
  const size_t at = text->find(what);
  if (at != wxString::npos) text->erase(at, what.length());
}

wxString TakeField(wxString* text) {
  const int comma = text->Find(',');
  const wxString field = comma == wxNOT_FOUND ? *text : text->Left(comma);
  // The field is a prefix, so its first occurrence is the front one: "0, x" becomes ", x", then "
  // x".
  RemoveFirst(text, field);
  RemoveFirst(text, ",");
  return field;
}
