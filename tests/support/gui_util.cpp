#include "tests/support/gui_util.h"

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <vector>

#include "tests/support/screen_grab.h"

namespace vemotest {

int RunModal(wxDialog* dlg, std::function<void()> script) {
  dlg->CallAfter([script] { script(); });
  return dlg->ShowModal();
}

void ClickButton(wxWindow* dlg, int id) {
  wxWindow* button = dlg->FindWindow(id);
  wxCommandEvent ev(wxEVT_BUTTON, id);
  ev.SetEventObject(button != nullptr ? button : dlg);
  (button != nullptr ? button : dlg)->ProcessWindowEvent(ev);
}

void CloseBox(wxDialog* dlg) {
  wxCloseEvent ev(wxEVT_CLOSE_WINDOW, dlg->GetId());
  ev.SetEventObject(dlg);
  ev.SetCanVeto(true);
  dlg->ProcessWindowEvent(ev);
}

void TypeIntoSpin(wxSpinCtrl* spin, const char* text) {
  spin->SetFocus();
  Pump(30);
  spin->SetSelection(-1, -1);
  wxUIActionSimulator sim;
  sim.Text(text);
  Pump(60);
}

void TypeIntoGridCell(wxGrid* grid, int row, int col, const wxString& keys, bool f2) {
  grid->SetFocus();
  grid->SetGridCursor(row, col);
  grid->MakeCellVisible(row, col);
  Pump(30);
  wxUIActionSimulator sim;
  if (f2) {
    sim.Char(WXK_F2);
    Pump(30);
  }
  for (wxString::const_iterator i = keys.begin(); i != keys.end(); ++i) {
    if (*i == '\b') sim.Char(WXK_BACK);
    else sim.Text(wxString(*i).utf8_str());
    Pump(10);
  }
  sim.Char(WXK_RETURN);
  Pump(60);
}

bool InsideParent(wxWindow* win) {
  const wxRect client(wxPoint(0, 0), win->GetParent()->GetClientSize());
  return client.Contains(win->GetRect());
}

bool ChooseInGridCell(wxGrid* grid, int row, int col, const wxString& text) {
  grid->SetFocus();
  grid->SetGridCursor(row, col);
  grid->MakeCellVisible(row, col);
  Pump(30);
  wxUIActionSimulator sim;
  sim.Char(WXK_F2);
  Pump(60);
  wxGridCellEditor* editor = grid->GetCellEditor(row, col);
  auto* combo = wxDynamicCast(editor->GetControl(), wxComboBox);
  editor->DecRef();
  if (combo == nullptr || !grid->IsCellEditControlShown()) return false;
  const int index = combo->FindString(text, true);
  if (index == wxNOT_FOUND) {
    grid->DisableCellEditControl();
    return false;
  }
  combo->SetSelection(index);
  combo->SetFocus();
  Pump(30);
  sim.Char(WXK_RETURN);
  Pump(60);
  if (grid->IsCellEditControlEnabled()) grid->DisableCellEditControl();  // Enter taken by the drop-down
  return true;
}

void ClickOn(wxWindow* win, wxPoint at) {
  if (at == wxDefaultPosition) at = wxPoint(win->GetClientSize().x / 2, win->GetClientSize().y / 2);
  wxUIActionSimulator sim;
  sim.MouseMove(win->ClientToScreen(at));
  Pump(30);
  sim.MouseClick();
  Pump(60);
}

void Pump(int ms) {
  wxStopWatch sw;
  while (sw.Time() < ms) {
    wxTheApp->Yield(true);
    wxMilliSleep(5);
  }
}

bool PumpUntil(const std::function<bool()>& pred, int ms) {
  wxStopWatch sw;
  while (sw.Time() < ms) {
    if (pred()) return true;
    wxTheApp->Yield(true);
    wxMilliSleep(5);
  }
  return pred();
}

wxImage GrabWindow(wxWindow* win) {
  // Read from the X server itself: a blit from wxScreenDC under GTK 3 keeps
  // giving the pixels of its first read, so a later state would not show.
  const wxRect r = win->GetScreenRect();
  std::vector<unsigned char> rgb;
  if (!GrabScreen(r.x, r.y, r.width, r.height, &rgb)) return wxImage();
  wxImage out(r.width, r.height, false);
  std::copy(rgb.begin(), rgb.end(), out.GetData());
  return out;
}

bool SaveScreenshot(wxWindow* win, const wxString& path) {
  win->Update();
  Pump(100);
  const wxImage shot = GrabWindow(win);
  if (!shot.IsOk()) return false;
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
  return shot.SaveFile(path, wxBITMAP_TYPE_PNG);
}

void MaybeScreenshot(wxWindow* win, const wxString& name) {
  wxString dir;
  if (wxGetEnv("VEMO_SCREENSHOT_DIR", &dir) && !dir.empty()) SaveScreenshot(win, dir + "/" + name + ".png");
}

int MessageBoxCatcher::Enter(wxDialog* dialog) {
  if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
    messages.push_back(box->GetMessage());
    captions.push_back(box->GetTitle());
    styles.push_back(box->GetMessageDialogStyle());
    return wxID_OK;
  }
  return wxID_NONE;
}

int DialogScript::Enter(wxDialog* dialog) {
  ++shown;
  dialog->CallAfter([this, dialog] { script_(dialog); });
  return wxID_NONE;  // show it
}

}  // namespace vemotest
