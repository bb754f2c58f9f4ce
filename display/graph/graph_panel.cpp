/*
 * Builds the window around the time graph and passes traffic both ways between the controls and
 * `graph`. Slider, scroll bar and click events go into the graph core, which answers through the
 * host callbacks at the end, such as scroll bar updates and redraw requests. A redraw asked for by
 * another thread travels as a queued graphRedrawEvent and is drawn on the GUI thread. The time
 * base and the surface are changed under the graph's recursive mutex, since the core also uses
 * them.
 */
#include "display/graph/graph_panel.h"

#include <wx/scrolbar.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/thread.h>

#include <algorithm>

#include "display/surface.h"
#include "gui/fixed_layout.h"

wxDEFINE_EVENT(graphRedrawEvent, wxCommandEvent);

wxBEGIN_EVENT_TABLE(GraphPanel, wxPanel)
  EVT_SIZE(GraphPanel::OnSize)
  EVT_COMMAND_SCROLL(GraphPanel::kSliderId, GraphPanel::OnTimeBaseSlider)
  EVT_COMMAND_SCROLL(ScrollPanel::kBarId, GraphPanel::OnHistoryScroll)
wxEND_EVENT_TABLE()

GraphPanel::GraphPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                       const wxString& name)
    : wxPanel(parent, id, pos, size, style, name), graph(this) {
  // A default size carries -1, so 100 stands in for it; these positions last only until the first
  // usable size event.
  const int height = size.y > 0 ? size.y : 100;
  sdlPanel = new SdlPanel(this, wxPoint(10, 10), wxSize(50, 50));
  sdlPanel->cursorMode = 2;
  sdlPanel->listener = this;
  sdlPanel->cursorColour = vemo::display::SurfacePixel(48, 64, 240);
  selLabel = new wxStaticText(this, wxID_ANY, "Sel", wxPoint(5, height - 40));
  axisLabel = new wxStaticText(this, wxID_ANY, "X axis max time", wxPoint(40, height - 40));
  // 250 pixels long; as high as the toolkit draws a slider (GTK's thumb
  // needs more than the 25 pixels left below the readout on other systems).
  slider = new wxSlider(this, kSliderId, 50000, TimeGraph::kMinTimeBase, TimeGraph::kMaxTimeBase,
                        wxPoint(100, height - 35), wxSize(250, -1), wxSL_HORIZONTAL);
  // As wide as its widest text, whatever the time base shows now, so that
  // the page can keep room for it.
  timeBaseLabel = new wxStaticText(this, wxID_ANY, wxString::Format("%u", TimeGraph::kMaxTimeBase),
                                   wxPoint(500, height - 35), wxDefaultSize, wxST_NO_AUTORESIZE);
  // The label was created with the largest time base to fix its width; with auto-resize off, this
  // shorter text leaves that width alone.
  timeBaseLabel->SetLabel(wxString::Format("%d", slider->GetValue()));
  scrollPanel = new ScrollPanel(this, wxPoint(10, height - 70), wxSize(50, 20));
  scrollPanel->Disable();
  graph.ComputeTimeStep();
  Bind(graphRedrawEvent, &GraphPanel::OnRedrawEvent, this);
}

// Waits for a holder of the mutex to finish, then detaches the surface. The lock is local to the
// body, so it is released before the member `graph` and its mutex are destroyed.
GraphPanel::~GraphPanel() {
  std::lock_guard<std::recursive_mutex> lock(graph.mutex);
  graph.SetSurface(nullptr);
}

void GraphPanel::ShowTimeBase() {
  timeBaseLabel->SetLabel(wxString::Format("%lu", static_cast<unsigned long>(graph.timeBase)));
}

// The slider is moved first and its value read back, so control and graph agree on the clamped
// number. Setting a wxSlider from code sends no scroll event, so OnTimeBaseSlider does not run as
// well.
void GraphPanel::SetTimeBase(uint32_t us) {
  const uint32_t v = std::clamp<uint32_t>(us, TimeGraph::kMinTimeBase, TimeGraph::kMaxTimeBase);
  slider->SetValue(static_cast<int>(v));
  {
    std::lock_guard<std::recursive_mutex> lock(graph.mutex);
    graph.timeBase = static_cast<uint32_t>(slider->GetValue());
    graph.ComputeTimeStep();
  }
  ShowTimeBase();
  graph.RefreshScales();
}

// With no listener, clicks on the surface no longer reach OnClick until SetStopped registers this
// panel again.
void GraphPanel::Reset() {
  sdlPanel->cursorX = -1;
  sdlPanel->cursorMode = 0;
  sdlPanel->listener = nullptr;
  graph.Reset();
}

void GraphPanel::SetStopped() {
  sdlPanel->cursorMode = 2;
  sdlPanel->listener = this;
}

void GraphPanel::OnSize(wxSizeEvent& event) {
  const wxSize sz = event.GetSize();
  const int wp = sz.x, hp = sz.y;
  // Size events can arrive while the constructor is still creating the children, hence the null
  // test. A panel under 20 wide or 90 high keeps its previous layout.
  if (wp - 20 < 0 || hp - 90 < 0 || !scrollPanel) return;
  {
    std::lock_guard<std::recursive_mutex> lock(graph.mutex);
    const int scrollY = PlaceBottomRows(hp);
    // The surface starts at y = 10 and must end above the scroll bar. With hp = 400 and the bar at
    // 330 it is 310 high; if tall controls push the bar up to 310, it shrinks to 299.
    const int surfaceHeight = std::min(hp - 90, scrollY - 10 - 1);
    sdlPanel->SetSurfaceSize(wp - 20, surfaceHeight);
    graph.SetSurface(sdlPanel->surface);
    sdlPanel->clipRect.x = 45;
    sdlPanel->clipRect.y = 0;
    // Leaves out 45 pixels at the left and 24 at the bottom. The floor of 0 matters because a
    // negative difference would wrap to a huge width in Uint16.
    sdlPanel->clipRect.w = static_cast<Uint16>(std::max(wp - 20 - 45, 0));
    sdlPanel->clipRect.h = static_cast<Uint16>(std::max(surfaceHeight - 24, 0));
    sdlPanel->clipEnabled = 1;
    scrollPanel->DoLayout(wp - 20, 20);
    scrollPanel->Move(10, scrollY);
    graph.OnSurfaceResized(true, wp - 20);
  }
  graph.RefreshScales();
}

int GraphPanel::PlaceBottomRows(int hp) {
  // The slider row at hc - 25 and the readout at hc - 45, the scroll bar at
  // hp - 70; where the toolkit's slider or labels are taller than that
  // leaves room for, each row moves up just enough to show them whole
  // (the panel places its rows by their content sizes).
  const int hc = GetClientSize().y;
  const int sliderH = ContentSize(slider).y;
  // Example with hp and hc 400, a slider 40 high and labels 17 high: the row starts at 360, the
  // readout goes to 342 and the returned bar top is 321. With a 25 pixel slider the results are
  // 375, 355 and 330.
  const int rowH = std::max({25, sliderH, ContentSize(axisLabel).y, ContentSize(timeBaseLabel).y});
  const int rowY = hc - rowH;
  slider->SetSize(150, rowY + (rowH - sliderH) / 2, 250, sliderH);
  auto centre = [&](wxStaticText* label, int x) { label->Move(x, rowY + (rowH - ContentSize(label).y) / 2); };
  centre(timeBaseLabel, 450);
  centre(axisLabel, 10);
  const int selY = std::min(hc - 45, rowY - ContentSize(selLabel).y - 1);
  selLabel->Move(10, selY);
  return std::min(hp - 70, selY - 20 - 1);
}

void GraphPanel::OnTimeBaseSlider(wxScrollEvent&) {
  // Ignores a scroll event that arrives while an earlier one is still being handled.
  if (inSlider) return;
  inSlider = true;
  sdlPanel->cursorX = -1;
  if (graph.ChangeTimeBase(static_cast<uint32_t>(slider->GetValue()))) ShowTimeBase();
  inSlider = false;
}

void GraphPanel::OnHistoryScroll(wxScrollEvent&) {
  // The bar counts from the oldest end, the graph from the newest: with a range of 1000, position
  // 1000 gives offset 1 and position 0 gives 1001. Negative results become 0 before the unsigned
  // cast.
  const int64_t offset = scrollPanel->lastRange - scrollPanel->GetPosition() + 1;
  graph.ScrollTo(static_cast<uint64_t>(std::max<int64_t>(offset, 0)));
}

void GraphPanel::OnRedrawEvent(wxCommandEvent&) { graph.OnRedrawEvent(); }

void GraphPanel::OnClick(int x, int y) { selLabel->SetLabel(graph.ClickReadout(x, y)); }

void GraphPanel::RefreshSurface() {
  if (wxThread::IsMain()) sdlPanel->Refresh(false);
}

// wxQueueEvent may be called from any thread and takes ownership of the event, so nothing is
// deleted here.
void GraphPanel::PostRedraw() { wxQueueEvent(this, new wxCommandEvent(graphRedrawEvent)); }

bool GraphPanel::IsGuiThread() const { return wxThread::IsMain(); }

void GraphPanel::SetScrollbar(int64_t position, int64_t range) { scrollPanel->SetScrollbar(position, range); }

void GraphPanel::SetScrollScale(int scale) { scrollPanel->scale = scale; }

void GraphPanel::EnableScrollbar(bool on) {
  if (on)
    scrollPanel->bar->Enable(true);
  else
    scrollPanel->Disable();
}
