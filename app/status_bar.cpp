#include "app/status_bar.h"

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include <algorithm>

#include "app/status_text.h"

using vemo::app::FormatCounters;
using vemo::app::FormatInterfaceCount;

namespace {

wxPanel* FieldPanel(wxStatusBar* bar) {
  return new wxPanel(bar, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
}

wxStaticText* FieldText(wxPanel* panel, const wxString& text) {
  return new wxStaticText(panel, wxID_ANY, text, wxPoint(0, 0), wxDefaultSize, 0);
}

// The room `label` needs to show `text` whole: the text's extent, or the
// label's own size for it where this toolkit makes labels a little larger.
wxSize Room(wxStaticText* label, const wxString& text) {
  const wxString before = label->GetLabel();
  label->SetLabel(text);
  const wxSize best = label->GetBestSize();
  label->SetLabel(before);
  const wxSize extent = VemoStatusBar::GetTextExtent(label, text);
  return wxSize(std::max(best.x, extent.x), std::max(best.y, extent.y));
}

}  // namespace

VemoStatusBar::VemoStatusBar(wxFrame* frame) {
  bar = new wxStatusBar(frame, wxID_ANY, wxSTB_DEFAULT_STYLE);
  bar->SetFieldsCount(4);
  countPanel = FieldPanel(bar);
  countersPanel = FieldPanel(bar);
  dataLogPanel = FieldPanel(bar);
  configPanel = FieldPanel(bar);
  countText = FieldText(countPanel, wxEmptyString);
  countersText = FieldText(countersPanel, wxEmptyString);
  dataLogText = FieldText(dataLogPanel, wxEmptyString);
  configText = FieldText(configPanel, "Config file opened: -");

  countPanel->SetClientSize(Room(countText, FormatInterfaceCount(100)));
  // The counters' sample is "100 K" in every place; letters differ in width,
  // so the widest unit is measured too, to keep every value whole on screen.
  wxSize counters(0, 0);
  for (uint64_t sample : {uint64_t{100000}, uint64_t{999}, uint64_t{999999}, uint64_t{999999999},
                          uint64_t{999000000000}}) {
    const wxSize s = Room(countersText, FormatCounters(sample, sample, sample, sample));
    counters.x = std::max(counters.x, s.x);
    counters.y = std::max(counters.y, s.y);
  }
  countersPanel->SetClientSize(counters);
  const wxSize off = Room(dataLogText, "Data log disabled");
  const wxSize on = Room(dataLogText, "Data log ENABLED");
  dataLogPanel->SetClientSize(std::max(off.x, on.x), off.y);
  configPanel->SetClientSize(configText->GetSize());

  const int widths[4] = {countPanel->GetSize().x + 10, countersPanel->GetSize().x + 10,
                         dataLogPanel->GetSize().x + 10, -1};
  bar->SetStatusWidths(4, widths);
  frame->SetStatusBar(bar);
  bar->Refresh();
  LayoutFields();
  SetDataLog(false);
  SetConfigFile(wxEmptyString);
}

wxSize VemoStatusBar::GetTextExtent(wxStaticText* label, const wxString& text) {
  wxFont font = label->GetFont();
  if (!font.IsOk()) font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  int w = 0, h = 0;
  label->GetTextExtent(text, &w, &h, nullptr, nullptr, &font);
  return wxSize(w, h);
}

void VemoStatusBar::LayoutFields() {
  // The path's field grows and shrinks with the frame.
  if (configText != nullptr) ShowConfigFile();
  wxPanel* panels[4] = {countPanel, countersPanel, dataLogPanel, configPanel};
  for (int i = 0; i < 4; ++i) {
    wxRect r;
    if (!bar->GetFieldRect(i, r)) continue;
    panels[i]->Move(r.x + 5, r.y + (r.height - panels[i]->GetSize().y) / 2);
  }
}

void VemoStatusBar::SetInterfaceCount(int n) { countText->SetLabel(FormatInterfaceCount(n)); }

void VemoStatusBar::SetCounters(uint64_t rxOk, uint64_t txOk, uint64_t rxBad, uint64_t txBad) {
  countersText->SetLabel(FormatCounters(rxOk, rxBad, txOk, txBad));
}

void VemoStatusBar::SetDataLog(bool on, uint64_t lost, bool failed) {
  const wxString text = vemo::app::FormatDataLog(on, lost, failed);
  if (text == dataLogText->GetLabel()) return;  // the text tells the state: the colours follow it
  const wxSize room = Room(dataLogText, text);
  if (room.x > dataLogPanel->GetClientSize().x) {
    dataLogPanel->SetClientSize(room.x, dataLogPanel->GetClientSize().y);
    const int widths[4] = {bar->GetStatusWidth(0), bar->GetStatusWidth(1), dataLogPanel->GetSize().x + 10,
                           bar->GetStatusWidth(3)};
    bar->SetStatusWidths(4, widths);
    LayoutFields();
  }
  dataLogText->SetLabel(text);
  dataLogText->SetForegroundColour(on ? *wxWHITE : *wxBLACK);
  dataLogPanel->SetBackgroundColour(on ? *wxRED : *wxGREEN);
  dataLogPanel->Refresh();
}

void VemoStatusBar::SetConfigFile(const wxString& path) {
  configPath = path;
  ShowConfigFile();
}

void VemoStatusBar::ShowConfigFile() {
  const wxString prefix = "Config file opened: ";
  wxRect field;
  int room = -1;
  if (bar->GetFieldRect(3, field)) room = field.width - 10;
  // A long path is shortened in its middle: the file name stays whole.
  const wxString shown = vemo::app::ShortenPath(configPath, [&](const wxString& text) {
    return room < 0 || GetTextExtent(configText, prefix + text).x <= room;
  });
  configText->SetLabelText(prefix + shown);  // a path as it is: "&" is no mnemonic
  configText->SetToolTip(configPath);
  configText->Fit();
  configPanel->SetSize(configText->GetSize());
}
