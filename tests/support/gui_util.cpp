#include "tests/support/gui_util.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

void Pump(int ms) {
  wxStopWatch sw;
  while (sw.Time() < ms) {
    wxTheApp->Yield(true);
    wxMilliSleep(5);
  }
}

wxImage GrabWindow(wxWindow* win) {
  // Read from the X server itself: wxScreenDC under wxGTK 3 keeps the
  // surface of the first screen DC of the process, so every later grab
  // would return the first picture again.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return wxImage();
  const wxRect screen(0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display)));
  const wxRect r = win->GetScreenRect().Intersect(screen);
  wxImage image;
  XImage* xi = r.width > 0 && r.height > 0
                   ? XGetImage(display, DefaultRootWindow(display), r.x, r.y, static_cast<unsigned>(r.width),
                               static_cast<unsigned>(r.height), AllPlanes, ZPixmap)
                   : nullptr;
  if (xi != nullptr) {
    const auto shift = [](unsigned long mask) {
      int n = 0;
      while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++n;
      }
      return n;
    };
    const int rs = shift(xi->red_mask), gs = shift(xi->green_mask), bs = shift(xi->blue_mask);
    image.Create(r.width, r.height);
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        const unsigned long p = XGetPixel(xi, x, y);
        image.SetRGB(x, y, static_cast<unsigned char>((p & xi->red_mask) >> rs),
                     static_cast<unsigned char>((p & xi->green_mask) >> gs),
                     static_cast<unsigned char>((p & xi->blue_mask) >> bs));
      }
    XDestroyImage(xi);
  }
  XCloseDisplay(display);
  return image;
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

}  // namespace vemotest
