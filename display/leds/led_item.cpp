/*
 * Draws an LED as a bitmap and lays it out beside a text label. Switching and recolouring both end
 * in BuildBitmap, which replaces the bitmap only when the wanted colour differs from shownColour
 * and then asks for a repaint. OnPaint just copies the finished bitmap, under the same mutex that
 * covers its replacement.
 */
#include "display/leds/led_item.h"

#include <wx/dcclient.h>
#include <wx/stattext.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/leds/led_states.h"

namespace {

void CopyColour(char* to, const char* from) {
  // At most six hex digits, always terminated.
  const size_t n = strnlen(from, 6);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

}  // namespace

wxBEGIN_EVENT_TABLE(wxLed, wxWindow)
  EVT_PAINT(wxLed::OnPaint)
wxEND_EVENT_TABLE()

wxLed::wxLed(LedItem* parent, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, wxID_ANY, pos, size, 0, "panel") {
  CopyColour(onColour, "BB0000");
  CopyColour(offColour, "220000");
  // Must be empty before the first BuildBitmap: that differs from any six-digit colour, so the
  // bitmap gets built.
  shownColour[0] = '\0';
  m_isEnabled = false;  // off, without touching the toolkit's state
  BuildBitmap(offColour);
}

wxLed::~wxLed() {
  wxMutexLocker lock(bitmapMutex);
  delete bitmap;
  bitmap = nullptr;
}

bool wxLed::Enable(bool state) {
  const bool changed = wxWindow::Enable(state);
  BuildBitmap(state ? onColour : offColour);
  return changed;
}

void wxLed::SetColours(const char* off, const char* on) {
  if (off != nullptr && std::strlen(off) == 6) CopyColour(offColour, off);
  if (on != nullptr && std::strlen(on) == 6) CopyColour(onColour, on);
  BuildBitmap(IsThisEnabled() ? onColour : offColour);
}

void wxLed::BuildBitmap(const char* colour) {
  // The comparison is case-sensitive: "BB0000" after "bb0000" builds the same picture again.
  if (std::strncmp(colour, shownColour, 6) == 0) return;
  const std::vector<std::string> lines = vemo::display::LedXpm(colour);
  std::vector<const char*> xpm;
  // These pointers refer into `lines`, which must stay alive and unchanged until the bitmap has
  // been made.
  for (const std::string& line : lines) xpm.push_back(line.c_str());
  {
    wxMutexLocker lock(bitmapMutex);
    delete bitmap;
    bitmap = new wxBitmap(xpm.data());
    SetSize(bitmap->GetWidth(), bitmap->GetHeight());
  }
  Refresh(true);
  CopyColour(shownColour, colour);
}

void wxLed::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  wxMutexLocker lock(bitmapMutex);
  if (bitmap != nullptr && bitmap->IsOk()) dc.DrawBitmap(*bitmap, 0, 0, true);
}

LedItem::LedItem(wxWindow* parent, const wxPoint& pos, const wxString& text)
    : wxPanel(parent, wxID_ANY, pos, wxSize(10, 10), wxTAB_TRAVERSAL | wxNO_BORDER, "panel") {
  led = new wxLed(this, wxPoint(0, 0), wxSize(50, 50));
  // The LED has already shrunk to its 17-pixel image here, not the 50 passed in, so the label
  // starts at x = 27.
  label = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(led->GetSize().x + 10, 0), wxDefaultSize, 0,
                           "staticText");
  SetLabel(text);
}

void LedItem::Fit() {
  const wxSize l = led->GetSize();
  const wxSize t = label->GetSize();
  SetClientSize(l.x + t.x + 10, l.y > t.y ? l.y : t.y);
}

void LedItem::SetLabel(const wxString& text) {
  label->SetLabelText(text);  // a variable's name as it is: "&" is no mnemonic
  Fit();
}

void LedItem::SetColours(const wxString& off, const wxString& on) {
  // The temporary ASCII buffers last until the call returns, which suffices because wxLed copies
  // the digits.
  led->SetColours(off.ToAscii(), on.ToAscii());
}
