#pragma once
// TEMPORARY stand-in for the command panel page while it is being finished
// on its own branch; removed when the real app/cmd_panel.h is merged. It
// offers the operations the main window calls, doing nothing.
#include <wx/aui/framemanager.h>
#include <wx/panel.h>
#include <wx/stattext.h>

class IfaceMux;
class wxXmlNode;

class CmdPanel : public wxPanel {
 public:
  CmdPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size, IfaceMux* m)
      : wxPanel(parent, wxID_ANY, pos, size), mux(m) {
    auiManager.SetManagedWindow(this);
    auto* text = new wxStaticText(this, wxID_ANY, "Command panel (placeholder)");
    auiManager.AddPane(text, wxAuiPaneInfo().Name("placeholder").CenterPane());
    auiManager.Update();
  }
  ~CmdPanel() override { auiManager.UnInit(); }
  void UpdateInterfaceList() {}
  wxString GetPerspective() { return auiManager.SavePerspective(); }
  void SaveXml(wxXmlNode*) {}
  void LoadXml(wxXmlNode*) {}
  int Start() { return 0; }
  void Stop() {}

  wxAuiManager auiManager;
  IfaceMux* mux;
};
