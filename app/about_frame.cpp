#include "app/about_frame.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/about_text.h"
#include "app/startup.h"

namespace {
constexpr int kTextLeft = 120;
constexpr int kTextTop = 15;
}  // namespace

wxIMPLEMENT_CLASS(AboutFrame, wxDialog);

wxBEGIN_EVENT_TABLE(AboutFrame, FixedLayoutDialog)
  EVT_BUTTON(AboutFrame::kOkId, AboutFrame::OnOk)
wxEND_EVENT_TABLE()

AboutFrame::AboutFrame(wxWindow* parent)
    // A caption only: no system menu, no close box.
    : FixedLayoutDialog(parent, wxID_ANY, "About VEMO", wxDefaultPosition, wxSize(300, 240), wxCAPTION) {
  panel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxSize(300, 240), wxTAB_TRAVERSAL | wxNO_BORDER);

  wxBitmap image;
  {
    wxLogNull quiet;  // a missing or unreadable picture leaves the area empty, without a message
    const wxString path = vemo::app::ProgramFile("orv.bmp");
    if (!path.empty() && !image.LoadFile(path, wxBITMAP_TYPE_BMP)) image = wxNullBitmap;
  }
  picture = new wxStaticBitmap(panel, wxID_ANY, image, wxPoint(2, 10), wxSize(100, 100));

  text = new wxStaticText(panel, wxID_ANY, vemo::app::AboutText(), wxPoint(kTextLeft, kTextTop));
  okButton = new wxButton(panel, kOkId, "OK", wxPoint(110, text->GetSize().y + 40), wxSize(80, 25));
  FitControls();

  // The box grows with its text; the button is centred below it.
  const wxRect button = okButton->GetRect();
  const wxSize client(kTextLeft + text->GetSize().x + 30, button.y + button.height + 20);
  if (client != GetClientSize()) SetClientSize(client);  // (the size it has would show a pixel small)
  okButton->Move(client.x / 2 - button.width / 2, button.y);
}

void AboutFrame::OnOk(wxCommandEvent&) { EndModal(0); }
