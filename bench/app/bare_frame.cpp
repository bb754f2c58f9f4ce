// The toolkit's own floor for the application benchmark: a frame of the
// main window's size with its menu bar, a notebook of five empty pages, two
// buttons and a status bar, and nothing else (no pages' contents, no
// settings files, no SDL, no threads).
#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>

namespace {

class BareApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bare frame", wxPoint(0, 0), wxSize(920, 800));
    auto* bar = new wxMenuBar;
    for (const char* name : {"File", "Settings", "About"}) {
      auto* menu = new wxMenu;
      menu->Append(wxID_ANY, wxString(name) + " item");
      bar->Append(menu, name);
    }
    frame->SetMenuBar(bar);
    frame->CreateStatusBar(4);
    auto* base = new wxPanel(frame);
    const wxSize client = frame->GetClientSize();
    auto* book = new wxAuiNotebook(base, wxID_ANY, wxPoint(0, 0), wxSize(client.x, client.y - 40), wxAUI_NB_TOP);
    for (const char* page : {"Var source", "Graph", "LED panel", "Command panel", "Sniffer panel"}) {
      book->AddPage(new wxPanel(book), page, false);
    }
    new wxButton(base, wxID_ANY, "Start", wxPoint(client.x - 220, client.y - 37), wxSize(100, 34));
    new wxButton(base, wxID_ANY, "Stop", wxPoint(client.x - 110, client.y - 37), wxSize(100, 34));
    frame->Show();
    return true;
  }
};

}  // namespace

wxIMPLEMENT_APP(BareApp);
