#include "tests/support/gui_util.h"
#include "tests/support/x_screen.h"

#include "gui/fixed_layout.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/bookctrl.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>
#include <wx/stopwatch.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <glib.h>

#include <algorithm>
#include <cstring>

namespace vemotest {

namespace {

// A script that returned with its dialog still open: give a click or key it
// sent a moment to arrive, then end the dialog so that the test fails
// instead of waiting in the modal loop for the ctest time-out.
void EndIfStillOpen(wxDialog* dlg) {
  wxStopWatch sw;
  while (dlg->IsModal() && sw.Time() < 2000) Pump(20);
  if (!dlg->IsModal()) return;
  ADD_FAILURE() << "the script left the dialog \"" << dlg->GetTitle() << "\" open";
  dlg->EndModal(-1);
}

}  // namespace

int RunModal(wxDialog* dlg, std::function<void()> script) {
  dlg->CallAfter([dlg, script] {
    script();
    EndIfStillOpen(dlg);
  });
  return dlg->ShowModal();
}

OnNextModal::OnNextModal(std::function<void(wxDialog*)> script) : script_(std::move(script)) { Register(); }

OnNextModal::~OnNextModal() { Unregister(); }

int OnNextModal::Enter(wxDialog* dialog) {
  if (!armed_ || dynamic_cast<wxMessageDialogBase*>(dialog) != nullptr) return wxID_NONE;
  armed_ = false;
  auto script = script_;
  dialog->CallAfter([this, dialog, script] {
    ran_ = true;
    for (int i = 0; i < 100 && !dialog->IsShownOnScreen(); ++i) Pump(10);
    Pump(30);
    script(dialog);
    EndIfStillOpen(dialog);
  });
  return wxID_NONE;
}

void ClickButton(wxWindow* dlg, int id) {
  wxWindow* button = dlg->FindWindow(id);
  wxCommandEvent ev(wxEVT_BUTTON, id);
  ev.SetEventObject(button != nullptr ? button : dlg);
  (button != nullptr ? button : dlg)->ProcessWindowEvent(ev);
}

void TapButton(wxWindow* button) {
  button->SetFocus();  // the focus-out of an open editor queues its hiding
  wxCommandEvent ev(wxEVT_BUTTON, button->GetId());
  ev.SetEventObject(button);
  button->ProcessWindowEvent(ev);
  Pump(60);
}

void CloseBox(wxDialog* dlg) {
  wxCloseEvent ev(wxEVT_CLOSE_WINDOW, dlg->GetId());
  ev.SetEventObject(dlg);
  ev.SetCanVeto(true);
  dlg->ProcessWindowEvent(ev);
}

namespace {

// Notes the release of a Shift key anywhere in the program.
class ShiftReleased : public wxEventFilter {
 public:
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_KEY_UP && static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_SHIFT)
      seen = true;
    return Event_Skip;
  }
  bool seen = false;
};

}  // namespace

void WaitForKeys(int ms) {
  ShiftReleased shift;
  wxEvtHandler::AddFilter(&shift);
  wxUIActionSimulator sim;
  sim.KeyDown(WXK_SHIFT);
  sim.KeyUp(WXK_SHIFT);
  PumpUntil([&] { return shift.seen; }, ms);
  wxEvtHandler::RemoveFilter(&shift);
  Pump(20);
}

void TypeIntoSpin(wxSpinCtrl* spin, const char* text) {
  spin->SetFocus();
  Pump(30);
  spin->SetSelection(-1, -1);
  wxUIActionSimulator sim;
  sim.Text(text);
  WaitForKeys();
}

bool TypeIntoOpenGridCell(wxGrid* grid, int row, int col, const wxString& keys, bool f2) {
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
  WaitForKeys();
  return grid->IsCellEditControlShown();
}

void TypeIntoGridCell(wxGrid* grid, int row, int col, const wxString& keys, bool f2) {
  TypeIntoOpenGridCell(grid, row, col, keys, f2);
  PressKey(WXK_RETURN);
}

void PressKey(int key) {
  wxUIActionSimulator sim;
  sim.Char(key);
  WaitForKeys();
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
  WaitForKeys();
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
  WaitForKeys();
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

namespace {

// What wxApp::Yield does, with an end: the toolkit's ready events are
// handled one at a time until none is ready or `sw` reaches `ms`, then the
// program's queued events and one round of idle events. Yield itself goes on
// while any event is ready, so a window whose timer comes due again before
// its last paint ends (a loaded machine, the sanitizers) would never give
// the test back.
void PumpOnce(const wxStopWatch& sw, long ms) {
  while (sw.Time() < ms && g_main_context_iteration(nullptr, FALSE)) {
  }
  wxTheApp->ProcessPendingEvents();
  wxTheApp->ProcessIdle();
}

}  // namespace

void Pump(int ms) {
  wxStopWatch sw;
  while (sw.Time() < ms) {
    PumpOnce(sw, ms);
    wxMilliSleep(5);
  }
}

bool PumpUntil(const std::function<bool()>& pred, int ms) {
  wxStopWatch sw;
  while (sw.Time() < ms) {
    if (pred()) return true;
    // A busy toolkit may have events ready all the time: `pred` is looked
    // at again every 20 ms.
    PumpOnce(sw, std::min<long>(ms, sw.Time() + 20));
    wxMilliSleep(5);
  }
  return pred();
}

// ---------------------------------------------------------------- screen grab

namespace {

bool SamePixels(const wxImage& a, const wxImage& b) {
  return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
         std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

}  // namespace

wxImage GrabWindow(wxWindow* win) {
  // GTK paints on its frame clock, some time after the events that asked for
  // a paint: let pending events and paints run, and take the picture once two
  // reads in a row agree (a blinking text cursor gets a few tries).
  wxImage last;
  for (int i = 0; i < 40; ++i) {
    win->Update();
    Pump(i == 0 ? 30 : 25);
    wxImage now = ReadScreen(win->GetScreenRect());
    if (SamePixels(last, now)) return now;
    last = now;
  }
  return last;
}

bool SaveScreenshot(wxWindow* win, const wxString& path) {
  const wxImage shot = GrabWindow(win);
  if (!shot.IsOk()) return false;
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  return shot.SaveFile(path, wxBITMAP_TYPE_PNG);
}

void MaybeScreenshot(wxWindow* win, const wxString& name) {
  wxString dir;
  if (wxGetEnv("VEMO_SCREENSHOT_DIR", &dir) && !dir.empty()) SaveScreenshot(win, dir + "/" + name + ".png");
}

// ---------------------------------------------------------------- whole controls

namespace {

std::string Describe(wxWindow* w) {
  wxString label = w->GetLabel();
  if (auto* spin = dynamic_cast<wxSpinCtrl*>(w)) label = wxString::Format("%d", spin->GetValue());
  else if (auto* text = dynamic_cast<wxTextCtrl*>(w)) label = text->GetValue();
  label.Replace("\n", " ");
  const wxRect r = w->GetRect();
  return wxString::Format("%s \"%s\" at (%d,%d) %dx%d", w->GetClassInfo()->GetClassName(), label, r.x, r.y,
                          r.width, r.height)
      .ToStdString();
}

void CheckGridColumns(wxGrid* grid, std::string* out) {
  wxClientDC dc(grid);
  for (int col = 0; col < grid->GetNumberCols(); ++col) {
    int need = 0;
    dc.SetFont(grid->GetLabelFont());
    need = dc.GetTextExtent(grid->GetColLabelValue(col)).x + 4;
    for (int row = 0; row < grid->GetNumberRows(); ++row) {
      dc.SetFont(grid->GetCellFont(row, col));
      int text = dc.GetTextExtent(grid->GetCellValue(row, col)).x;
      // A renderer that shows less than the whole value on purpose (a long
      // payload ends in a cut mark) needs only the room of what it draws.
      wxGridCellAttrPtr attr(grid->GetTable()->GetAttr(row, col, wxGridCellAttr::Any));
      if (attr && attr->HasRenderer()) {
        // The cell's look as the grid would draw it.
        wxGridCellAttrPtr lookPtr(new wxGridCellAttr);
        wxGridCellAttr& look = *lookPtr;
        look.SetFont(grid->GetCellFont(row, col));
        look.SetTextColour(grid->GetCellTextColour(row, col));
        look.SetBackgroundColour(grid->GetCellBackgroundColour(row, col));
        int h = 0, v = 0;
        grid->GetCellAlignment(row, col, &h, &v);
        look.SetAlignment(h, v);
        look.SetOverflow(grid->GetCellOverflow(row, col));
        wxGridCellRendererPtr renderer = attr->GetRendererPtr(grid, row, col);
        text = std::min(text, renderer->GetBestSize(*grid, look, dc, row, col).x);
      }
      need = std::max(need, text + 4);
    }
    if (grid->GetColSize(col) < need)
      *out += Describe(grid) + ": column \"" + grid->GetColLabelValue(col).ToStdString() + "\" is " +
              std::to_string(grid->GetColSize(col)) + " wide, its texts need " + std::to_string(need) + "\n";
  }
}

void CheckChildren(wxWindow* parent, std::string* out) {
  const wxSize client = parent->GetClientSize();
  std::vector<wxWindow*> shown;
  for (wxWindow* w : parent->GetChildren()) {
    if (w->IsTopLevel() || !w->IsShown()) continue;
    shown.push_back(w);
    const wxRect r = w->GetRect();
    // A frame places its status bar below its client area itself; the text
    // of a status bar's last field (a path) may run on past the bar's end,
    // where the frame cuts it.
    auto* frame = dynamic_cast<wxFrame*>(parent);
    const bool frameBar = frame != nullptr && frame->GetStatusBar() == w;
    auto* bar = dynamic_cast<wxStatusBar*>(parent);
    wxRect lastField;
    const bool inLastField = bar != nullptr && bar->GetFieldRect(bar->GetFieldsCount() - 1, lastField) &&
                             r.x >= lastField.x && r.x <= lastField.GetRight();
    if (!frameBar && (r.x < 0 || r.y < 0 || (r.GetRight() >= client.x && !inLastField) || r.GetBottom() >= client.y))
      *out += Describe(w) + ": outside its parent's client area " + std::to_string(client.x) + "x" +
              std::to_string(client.y) + " (" + Describe(parent) + ")\n";
    // A notebook's pages keep the size it gives them and are checked
    // themselves: its best size (its pages' best) is no need of its own.
    auto* book = dynamic_cast<wxBookCtrlBase*>(w);
    if (auto* c = dynamic_cast<wxControl*>(w); c != nullptr && book == nullptr) {
      const wxSize need = ContentSize(c);
      if (r.width < need.x || r.height < need.y)
        *out += Describe(w) + ": smaller than the " + std::to_string(need.x) + "x" + std::to_string(need.y) +
                " its content needs\n";
    }
    if (auto* grid = dynamic_cast<wxGrid*>(w)) {
      CheckGridColumns(grid, out);
      continue;  // the grid's own windows are its business
    }
    CheckChildren(w, out);
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    if (dynamic_cast<wxStaticBox*>(shown[i]) != nullptr) continue;
    for (size_t j = i + 1; j < shown.size(); ++j) {
      if (dynamic_cast<wxStaticBox*>(shown[j]) != nullptr) continue;
      if (shown[i]->GetRect().Intersects(shown[j]->GetRect()))
        *out += Describe(shown[i]) + ": overlaps " + Describe(shown[j]) + "\n";
    }
  }
}

}  // namespace

::testing::AssertionResult AtLeast(wxSize got, wxSize min) {
  if (got.x >= min.x && got.y >= min.y) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got.x << "x" << got.y << " is smaller than " << min.x << "x" << min.y;
}

std::string CutOffControls(wxWindow* top) {
  std::string out;
  if (auto* c = dynamic_cast<wxControl*>(top)) {
    const wxSize need = ContentSize(c);
    if (top->GetSize().x < need.x || top->GetSize().y < need.y)
      out += Describe(top) + ": smaller than its best size\n";
  }
  CheckChildren(top, &out);
  return out;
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
