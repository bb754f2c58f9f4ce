#include "display/graph/graph_wrapper.h"

#include <wx/grid.h>

#include <algorithm>

#include "display/graph/graph_panel.h"
#include "display/graph/numeric_panel.h"
#include "display/sdl_panel.h"
#include "display/graph/xy_graph.h"
#include "gui/fixed_layout.h"
#include "iface/iface_mux.h"
#include "iface/user_error.h"

namespace {

constexpr const char* kDestinationName = "Graph";

// Pane heights under GTK: the time graph's slider, scroll bar and labels need
// about 260 pixels besides a useful plot; the numeric table shows its column
// labels and four whole rows (at least one). The overhead is what two pane
// captions, their borders and the sash take.
constexpr int kGraphMinHeight = 260;
constexpr int kNumericBestRows = 4;
constexpr int kPaneOverhead = 50;

// The page's time graph: a sweep end posts graphRedrawEvent only when none is
// pending, and taking one up frees the gate again.
class PageTimeGraph : public GraphPanel {
 public:
  PageTimeGraph(wxWindow* parent, const wxSize& size) : GraphPanel(parent, wxID_ANY, wxPoint(0, 0), size) {
    // Bound after the panel's own handler, so it runs first and then lets
    // the panel draw.
    Bind(graphRedrawEvent, &PageTimeGraph::OnRedrawTaken, this);
  }
  void SetGate(RedrawGate* g) { gate = g; }
  void PostRedraw() override {
    if (gate == nullptr || gate->Claim()) GraphPanel::PostRedraw();
  }

 private:
  void OnRedrawTaken(wxCommandEvent& event) {
    if (gate != nullptr) gate->Handled();
    event.Skip();
  }
  RedrawGate* gate = nullptr;
};

// The XY pane as the engine feeds it.
class XyPaneSink : public XySink {
 public:
  explicit XyPaneSink(XyGraph* g) : graph(g) {}
  void AddSample(const int32_t* values, const int32_t* valid, size_t count) override {
    graph->AddSample(values, valid, count);
  }
  void RequestRefresh() override { graph->RequestRefresh(); }

 private:
  XyGraph* graph;
};

wxColour FromRgb(int32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

GraphWrapper::GraphWrapper(wxWindow* parent, const wxPoint& pos, const wxSize& size, IfaceMux* m)
    : wxPanel(parent, wxID_ANY, pos, size), mux(m) {
  refreshTimer = new TimerHelper(this, 1, true);
  valuesTimer = new TimerHelper(this, 2, true);
  const int width = std::max(GetClientSize().x, 1);
  auto* timeGraph = new PageTimeGraph(this, wxSize(width, 100));
  graphPanel = timeGraph;
  numericPanel = new NumericPanel(this, wxID_ANY, wxPoint(0, 0), wxSize(width, 100));
  dockManager.SetManagedWindow(this);
  // The sizes given are minimums. At first the time graph fills the page
  // above a numeric table of a few rows, with its controls whole (the docks
  // may take more than the toolkit's default third of the page for that).
  const int height = GetClientSize().y;
  const int numericHeight = numericPanel->HeightForRows(kNumericBestRows);
  const int graphHeight = std::max(kGraphMinHeight, height - numericHeight - kPaneOverhead);
  dockManager.SetDockSizeConstraint(0.9, 0.9);
  // Nor is the time graph narrower than the row of controls below its plot:
  // an XY graph docked beside it takes what is left.
  graphPanel->SendSizeEvent();
  const int controlsWidth = HoldingSize(graphPanel, {graphPanel->sdlPanel, graphPanel->scrollPanel}).x;
  timeGraphPane.Name("VarTimeGraph").Caption("Var/Time graph").Top().TopDockable(true).BottomDockable(false)
      .LeftDockable(false).RightDockable(false).BestSize(std::max(width, 200), graphHeight)
      .MinSize(std::max(200, controlsWidth), kGraphMinHeight).Floatable(true).Movable(true).CloseButton(false);
  numericPane.Name("NumericValues").Caption("Numeric values").Bottom().TopDockable(false).BottomDockable(true)
      .LeftDockable(false).RightDockable(false).BestSize(std::max(width, 100), numericHeight)
      .MinSize(100, numericPanel->HeightForRows(1)).Floatable(true).Movable(true).CloseButton(false);
  xyPane.Name("XY graph").Caption("XY graph").Top().TopDockable(true).BottomDockable(false)
      .LeftDockable(false).RightDockable(true).BestSize(200, 100).MinSize(200, 100).Floatable(true)
      .Movable(true).CloseButton(false);
  dockManager.AddPane(numericPanel, numericPane);
  dockManager.AddPane(graphPanel, timeGraphPane);
  dockManager.UpdateFilling(graphPanel);
  // The docking manager lays the panes out first (it sees the size event
  // before the page); then the time graph takes the room the others leave.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    dockManager.UpdateFilling(graphPanel);
    event.Skip();
  });

  ClientThread::client = mux->NewClient(CLIENT_RX | CLIENT_LOOP, kDestinationName);
  ClientThread::client->SetQueueSize(65536);
  SetBatchDelay(kDisplayBatchMs);  // drawn once a frame: packets are taken in batches
  engine = std::make_unique<GraphEngine>(&graphPanel->graph);
  engine->SetClient(ClientThread::client);
  engine->SetFps(GraphEngine::kMaxFps);
  engine->SetMemoryReporter([this](const std::string& text) { PostUserError(wxString::FromUTF8(text), this); });
  timeGraph->SetGate(&engine->graphRedraw);
  refreshTimer->SetPeriod(40);
  valuesTimer->SetPeriod(125);
}

GraphWrapper::~GraphWrapper() {
  // No OnPacket may run on a half-destroyed page.
  EndThread();
  refreshTimer->Stop();
  valuesTimer->Stop();
  dockManager.UnInit();
  engine->SetXy(nullptr);
  delete ClientThread::client;
  ClientThread::client = nullptr;
  delete refreshTimer;
  delete valuesTimer;
}

wxString GraphWrapper::GetPerspective() { return dockManager.SavePerspective(); }

// ---------------------------------------------------------------------------
// Acquisition

int GraphWrapper::Start() {
  engine->PrepareRun();
  const bool rolling = engine->RunRolling();
  if (xyGraph != nullptr) {
    xyGraph->BuildPairs(engine->Vars());
    xyGraph->SetAccumulate(rolling);
    xyGraph->SetBufferSize(xyBufferSize);
  }
  UpdateTriggerMarker();
  graphPanel->RefreshScales();
  graphPanel->SetVariables(engine->Count(), engine->Colours().data(), rolling);
  ApplyYScale();
  if (engine->BeginRun() != 0) return -1;
  graphPanel->Reset();
  if (xyGraph != nullptr) xyGraph->SetRunning(true);
  Activate();
  if (rolling) refreshTimer->Start();
  valuesTimer->Start();
  return 0;
}

void GraphWrapper::Stop() {
  engine->EndRun();
  graphPanel->SetStopped();
  {
    std::lock_guard<std::recursive_mutex> lock(graphPanel->graph.mutex);
    graphPanel->graph.live = 0;
  }
  if (engine->RunRolling()) graphPanel->UpdateHistoryScroll();
  if (xyGraph != nullptr) xyGraph->SetRunning(false);
  refreshTimer->Stop();
  valuesTimer->Stop();
  Deactivate();
  mux->Unsubscribe(ClientThread::client);
  ClientThread::client->Clear();  // what is left would be cleared at the next start: give its memory back now
}

void GraphWrapper::OnPacket(const uint8_t* data, int len, int, int, uint64_t timestamp, int tag) {
  engine->OnPacket(data, len, timestamp, tag);
}

void GraphWrapper::OnTimer(int id) {
  if (id == 1) {
    if (xyGraph != nullptr) xyGraph->RequestRefresh();
    graphPanel->RedrawRolling();
  } else if (id == 2) {
    const int rows = std::min(engine->Count(), numericPanel->grid->GetNumberRows());
    for (int i = 0; i < rows; ++i) numericPanel->ShowValues(i, engine->ShownValue(i), engine->ShownRaw(i));
  }
}

// ---------------------------------------------------------------------------
// Variable destination

wxString GraphWrapper::GetName() { return kDestinationName; }

IfaceClient* GraphWrapper::GetClient() { return ClientThread::client; }

void GraphWrapper::AddNumericRow(int index) {
  const Variable* v = engine->Vars().Item(index);
  numericPanel->AddVariable(v->name, index, static_cast<uint32_t>(v->colour) & 0xFFFFFFu);
}

void GraphWrapper::AddVar(Variable* var, int index) {
  if (var == nullptr) return;
  const int count = engine->Count();
  engine->InsertVar(var, index);
  AddNumericRow(index < 0 || index > count ? count : index);
}

void GraphWrapper::RemoveVar(int index) {
  if (index < 0 || index >= engine->Count()) return;
  engine->RemoveVar(index);
  if (index < numericPanel->grid->GetNumberRows()) numericPanel->grid->DeleteRows(index);
}

void GraphWrapper::SwapVars(int a, int b) {
  const int n = engine->Count();
  if (a < 0 || b < 0 || a >= n || b >= n || a == b) return;
  engine->SwapVars(a, b);
  UpdateVar(a);
  UpdateVar(b);
  // The two rows are made anew in their places.
  const int lo = std::min(a, b), hi = std::max(a, b);
  numericPanel->grid->DeleteRows(hi);
  numericPanel->grid->DeleteRows(lo);
  AddNumericRow(lo);
  AddNumericRow(hi);
}

void GraphWrapper::RemoveAllVars() {
  engine->RemoveAllVars();
  const int rows = numericPanel->grid->GetNumberRows();
  if (rows > 0) numericPanel->grid->DeleteRows(0, rows);
}

void GraphWrapper::UpdateVar(int index) {
  if (index < 0 || index >= engine->Count()) return;
  engine->UpdateColour(index);
  if (index >= numericPanel->grid->GetNumberRows()) return;
  const Variable* v = engine->Vars().Item(index);
  numericPanel->grid->SetCellBackgroundColour(index, NumericPanel::kName, FromRgb(v->colour));
  numericPanel->grid->ForceRefresh();
  numericPanel->SetVarName(index, v->name);
}

// ---------------------------------------------------------------------------
// Panes

void GraphWrapper::ShowNumericPanel() {
  if (numericShown) return;
  numericShown = true;
  numericPane.Show(true);
  dockManager.AddPane(numericPanel, numericPane);
  dockManager.UpdateFilling(graphPanel);
  numericPanel->Show();
}

void GraphWrapper::HideNumericPanel() {
  if (!numericShown) return;
  numericShown = false;
  numericPane.Hide();
  dockManager.DetachPane(numericPanel);
  dockManager.UpdateFilling(graphPanel);
  numericPanel->Hide();
}

void GraphWrapper::ShowXyGraph(bool on) {
  if (on) {
    if (xyGraph != nullptr) return;
    xyGraph = new XyGraph(this, wxPoint(0, 0), wxSize(std::max(GetClientSize().x, 1), 100));
    // Bound after the graph's own handler, so it runs first: the pending
    // request is taken up.
    xyGraph->Bind(xyRefreshEvent, [this](wxCommandEvent& event) {
      engine->xyRefresh.Handled();
      event.Skip();
    });
    dockManager.AddPane(xyGraph, xyPane);
    dockManager.UpdateFilling(graphPanel);
    xyGraph->SetRanges(ymax, ymin, ymax, ymin);
    xyGraph->SetPointSize(xyPointSize);
    xySink = std::make_unique<XyPaneSink>(xyGraph);
    engine->SetXy(xySink.get());
    return;
  }
  if (xyGraph == nullptr) return;
  engine->SetXy(nullptr);
  dockManager.DetachPane(xyGraph);
  dockManager.UpdateFilling(graphPanel);
  xyGraph->Destroy();
  xyGraph = nullptr;
  xySink.reset();
}
