#include "display/leds/led_panel.h"

#include <wx/thread.h>

#include "display/leds/grouping_panel.h"
#include "iface/iface_mux.h"

wxDEFINE_EVENT(ledsChangedEvent, wxCommandEvent);

void LedsArr::Insert(LedItem* item, int index) {
  if (index < 0 || index > GetCount()) index = GetCount();
  items_.insert(items_.begin() + index, item);
}

void LedsArr::RemoveAt(int index) {
  if (Valid(index)) items_.erase(items_.begin() + index);
}

void LedsArr::Swap(int a, int b) {
  if (Valid(a) && Valid(b)) std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
}

wxBEGIN_EVENT_TABLE(LedPanel, wxPanel)
  EVT_COMMAND(wxID_ANY, ledsChangedEvent, LedPanel::OnLedsChanged)
  EVT_SIZE(LedPanel::OnSize)
wxEND_EVENT_TABLE()

LedPanel::LedPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size, IfaceMux* mux_)
    : wxPanel(parent, wxID_ANY, pos, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      mux(mux_),
      ledMutex(new wxMutex()) {
  groupPanel = new GroupingPanel(this, wxPoint(25, 15), wxSize(40, 40));
  groupPanel->leftMargin = 10;
  groupPanel->topMargin = 10;
  groupPanel->colGap = 15;
  groupPanel->rowGap = 15;
  paneInfo.Name("Leds")
      .Caption("Leds")
      .Top()
      .TopDockable(true)
      .BottomDockable(false)
      .LeftDockable(false)
      .RightDockable(false)
      .Floatable(true)
      .Movable(true)
      .Dock()
      .CloseButton(false)
      .BestSize(200, 600)
      .MinSize(200, 200);
  groupPanel->Bind(wxEVT_SIZE, &LedPanel::OnGroupSize, this);
  auiManager.SetFlags(wxAUI_MGR_ALLOW_FLOATING | wxAUI_MGR_ALLOW_ACTIVE_PANE | wxAUI_MGR_TRANSPARENT_HINT |
                      wxAUI_MGR_HINT_FADE);
  auiManager.SetManagedWindow(this);
  // The LEDs' pane gets its best height, not the docking manager's default
  // third of the page (the time graph's page lifts the same limit).
  auiManager.SetDockSizeConstraint(0.9, 0.9);
  auiManager.AddPane(groupPanel, paneInfo);
  auiManager.Update();
  client = mux->NewClient(CLIENT_RX, GetName());
  client->SetQueueSize(8192);
  SetBatchDelay(kDisplayBatchMs);  // drawn once a frame: packets are taken in batches
}

LedPanel::~LedPanel() {
  Stop();
  // The thread goes before its client: it reads the client while it runs.
  EndThread();
  delete client;
  client = nullptr;
  RemoveAllVars();
  groupPanel->Unbind(wxEVT_SIZE, &LedPanel::OnGroupSize, this);
  auiManager.UnInit();
  delete ledMutex;
}

void LedPanel::AddVar(Variable* var, int index) {
  if (index < 0 || index > count) index = count;
  auto* item = new LedItem(groupPanel, wxDefaultPosition, var->name);
  leds.Insert(item, index);
  vars.Insert(var, index);
  groupPanel->Insert(item, var->group, index);
  UpdateVar(index);
  ++count;
}

void LedPanel::RemoveVar(int index) {
  if (index < 0 || index >= count) return;
  LedItem* item = leds[index];
  item->Reparent(groupPanel);
  groupPanel->elements.RemoveAt(index);
  groupPanel->Update();
  item->Destroy();
  leds.RemoveAt(index);
  vars.RemoveAt(index);
  --count;
}

void LedPanel::SwapVars(int a, int b) {
  if (a < 0 || b < 0 || a >= count || b >= count) return;
  leds.Swap(a, b);
  vars.Swap(a, b);
  groupPanel->Swap(a, b);
}

void LedPanel::RemoveAllVars() {
  while (count > 0) RemoveVar(0);
}

void LedPanel::UpdateVar(int index) {
  if (index < 0 || index >= leds.GetCount() || index >= vars.GetCount()) return;
  Variable* v = vars[index];
  leds[index]->SetLabel(v->name);
  SetLedColour(index, v->colour);
  groupPanel->SetGroupName(index, v->group);
}

void LedPanel::SetLedColour(int index, int32_t colour) {
  if (index < 0 || index >= leds.GetCount()) return;
  const vemo::display::LedColours c = vemo::display::LedColourTexts(colour);
  leds[index]->SetColours(c.off, c.on);
}

int LedPanel::Start() {
  wxMutexLocker lock(*ledMutex);
  if (states.started()) return 0;
  if (!states.Start(count)) return -1;
  for (int i = 0; i < leds.GetCount(); ++i) {
    leds[i]->shownState = false;
    leds[i]->led->Enable(false);
  }
  client->Clear();
  if (mux->Subscribe(client) != 0) {
    states.Stop();
    return -1;
  }
  Activate();
  return 0;
}

void LedPanel::Stop() {
  {
    // Every use of the states is under ledMutex, so they can go at once: an
    // OnPacket still running after this finds the panel stopped.
    wxMutexLocker lock(*ledMutex);
    if (!states.started()) return;
    states.Stop();
  }
  mux->Unsubscribe(client);
  Deactivate();  // waits for an OnPacket in progress
  client->Clear();  // what is left would be cleared at the next start: give its memory back now
}

void LedPanel::OnPacket(const uint8_t* data, int len, int, int, uint64_t timestamp, int tag) {
  wxMutexLocker lock(*ledMutex);
  if (states.OnPacket(vars, data, len, timestamp, tag)) wxQueueEvent(this, new wxCommandEvent(ledsChangedEvent, 0));
}

void LedPanel::OnLedsChanged(wxCommandEvent&) {
  wxMutexLocker lock(*ledMutex);
  const bool started = states.started();  // stopped: only the pending mark is cleared
  if (started) Freeze();
  states.ShowChanges(
      leds.GetCount(), [this](int i) -> bool& { return leds[i]->shownState; },
      [this](int i, bool on) { leds[i]->led->Enable(on); });
  if (started) Thaw();
}

void LedPanel::OnGroupSize(wxSizeEvent& event) {
  groupPanel->SetSize(event.GetSize());
  groupPanel->Update();
}

void LedPanel::OnSize(wxSizeEvent&) {}

wxString LedPanel::GetPerspective() { return auiManager.SavePerspective(); }
