#include "app/sniffer/sniffer_panel.h"

#include <wx/button.h>
#include <wx/grid.h>

#include <algorithm>
#include <vector>

#include "app/sniffer/packet_grid.h"
#include "app/sniffer/packet_rows.h"
#include "display/graph/graph_dialogs.h"
#include "gui/fixed_layout.h"

namespace {
// The titles of the column items, for the grid's columns 0 to 5.
const char* const kColumnItems[vemo::app::kPacketColumns] = {"Iface",         "R/T", "Timestamp ABS",
                                                             "Timestamp REL", "Len", "Payload"};
}  // namespace

wxBEGIN_EVENT_TABLE(SnifferPanel, wxPanel)
  EVT_SIZE(SnifferPanel::OnSize)
  EVT_BUTTON(SnifferPanel::kClearId, SnifferPanel::OnClear)
wxEND_EVENT_TABLE()

SnifferPanel::SnifferPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size, IfaceMux* mux)
    : wxPanel(parent, wxID_ANY, pos, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"), SnifferCapture(mux) {
  grid = new PacketGrid(this, wxPoint(10, 10), wxDefaultSize);
  timer = new TimerHelper(this, 0, true);
  timer->SetPeriod(1000);
  clearButton = new wxButton(this, kClearId, "Clear", wxDefaultPosition, wxSize(60, 25));
  BuildMenu();
  std::lock_guard<std::mutex> lock(panelMutex);
  ApplyBufferSize(kDefaultBufferSize);
}

SnifferPanel::~SnifferPanel() {
  // No packet may be captured while the page goes.
  EndThread();
  delete timer;
  timer = nullptr;
  grid->Clear();  // the grid's rows borrow the ring's packets
  if (menuRef && menuRef->GetParent() == nullptr && !menuRef->IsAttached()) delete menuRef.get();
}

void SnifferPanel::BuildMenu() {
  menu = new wxMenu;
  menuRef = menu;
  wxMenuItem* setSize = menu->Append(wxID_ANY, "Set buffer size");
  menu->Bind(wxEVT_MENU, &SnifferPanel::OnSetBufferSize, this, setSize->GetId());
  menu->AppendSeparator();
  for (int i = 0; i < vemo::app::kPacketColumns; ++i) {
    wxMenuItem* item = menu->AppendCheckItem(wxID_ANY, kColumnItems[i]);
    item->Check(true);
    columnItemIds[i] = item->GetId();
    menu->Bind(wxEVT_MENU, &SnifferPanel::OnToggleColumn, this, columnItemIds[i]);
  }
}

int SnifferPanel::Start() {
  ClearAll();
  const int largest = Mux()->GetMaxPacketSize();
  if (largest != grid->GetPayloadCapacity()) {
    std::lock_guard<std::mutex> lock(panelMutex);
    grid->SetPayloadCapacity(largest);
  }
  {
    // The texts of the "Iface" column: each interface, received and looped back.
    std::vector<wxString> names;
    for (int i = 0; i < Mux()->GetIfaceCount(); ++i)
      for (int loop = 0; loop < 2; ++loop) names.push_back(Client()->GetIfaceDisplayName(i, loop));
    std::lock_guard<std::mutex> lock(panelMutex);
    grid->SetIfaceNames(names);
  }
  if (StartCapture() != 0) return -1;
  running = 1;
  timer->Start();
  return 0;
}

void SnifferPanel::Stop() {
  StopCapture();
  timer->Stop();
  std::lock_guard<std::mutex> lock(panelMutex);
  running = 0;
  RefreshGrid();
}

void SnifferPanel::OnTimer(int) {
  std::lock_guard<std::mutex> lock(panelMutex);
  RefreshGrid();
}

void SnifferPanel::RefreshGrid() {
  RingView view = ring.Collect();
  // While running, only the newest packets that fit; the grid can show no
  // more without scrolling, and a second later they are old.
  if (running) view = view.Newest(grid->GetVisibleRows());
  grid->ShowRing(view.packets, view.start, view.count, view.capacity);
}

void SnifferPanel::ClearAll() {
  std::lock_guard<std::mutex> lock(panelMutex);
  grid->Clear();  // before the packets its rows show are destroyed
  ResetCapture();
}

void SnifferPanel::OnClear(wxCommandEvent&) { ClearAll(); }

void SnifferPanel::ApplyBufferSize(int n) {
  grid->Clear();  // before the packets its rows show are destroyed
  if (n != bufferSize && ring.SetCapacity(n)) bufferSize = n;
}

void SnifferPanel::OnSetBufferSize(wxCommandEvent&) {
  BufDialog dlg(this, bufferSize, "Sniffer buffer size");
  dlg.ShowModal();
  std::lock_guard<std::mutex> lock(panelMutex);
  ApplyBufferSize(dlg.result);
}

void SnifferPanel::OnToggleColumn(wxCommandEvent&) {
  // Every shown column goes back to the width of its title, or of its texts
  // where they need more ("TS ABS" holds 20 digits).
  for (int i = 0; i < vemo::app::kPacketColumns; ++i) {
    if (menu->IsChecked(columnItemIds[i])) {
      grid->ResetColumnWidth(i);
    } else {
      grid->grid->SetColSize(i, 0);
    }
  }
  grid->Resize(grid->GetSize());
}

void SnifferPanel::OnSize(wxSizeEvent& event) {
  // The grid fills the page with a 10-pixel margin; the button sits below it
  // at the bottom left. A taller button than the layout's 25 pixels stays
  // 10 pixels above the bottom and takes its room from the grid.
  const wxSize size = event.GetSize();
  grid->SetSize(10, 10, std::max(0, size.x - 20), std::max(0, size.y - 50));
  clearButton->SetSize(10, size.y - 35, 60, 25);
  FitPage(this, {grid});
  grid->Resize(grid->GetSize());
}
