/*
 * Feeds acquired samples into an XY plot and shows the result in an SDL panel. Samples land in the
 * plot's rings under one recursive mutex; a refresh request flips the ring sets, and Redraw then
 * renders the closed set into the panel's surface. Ring allocation depends on the pair table and
 * the rolling mode, so BuildPairs and SetAccumulate have to run before SetBufferSize.
 */
#include "display/graph/xy_graph.h"

#include <wx/thread.h>

#include <algorithm>

#include "display/sdl_panel.h"
#include "display/surface.h"
#include "iface/user_error.h"
#include "vars/variable.h"

wxDEFINE_EVENT(xyRefreshEvent, wxCommandEvent);


wxBEGIN_EVENT_TABLE(XyGraph, wxPanel)
  EVT_SIZE(XyGraph::OnSize)
wxEND_EVENT_TABLE()

XyGraph::XyGraph(wxWindow* parent, const wxPoint& pos, const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, wxID_ANY, pos, size, style | wxTAB_TRAVERSAL, name), mutex(new wxMutex(wxMUTEX_RECURSIVE)) {
  font_ = vemo::display::OpenGraphFont();  // null: no labels, the points still draw
  // The surface is inset by 10 pixels on each side, so a 300x200 pane gets 280x180; OnSize repeats
  // the same arithmetic.
  sdlPanel = new SdlPanel(this, wxPoint(10, 10), wxSize(size.x - 20, size.y - 20));
  sdlPanel->cursorMode = 0;
  Redraw(false);
  Bind(xyRefreshEvent, &XyGraph::OnRefreshEvent, this);
}

XyGraph::~XyGraph() {
  Unbind(xyRefreshEvent, &XyGraph::OnRefreshEvent, this);
  if (font_ != nullptr) TTF_CloseFont(font_);
  // The mutex goes away here, so no thread may still be calling in. The SdlPanel is a child window
  // and is destroyed by wxWidgets with its parent.
  delete mutex;
}

int XyGraph::BuildPairs(const std::vector<XyMember>& vars) {
  wxMutexLocker lock(*mutex);
  return plot.BuildPairs(vars);
}

int XyGraph::BuildPairs(const VarsArr& vars) {
  std::vector<XyMember> members;
  members.reserve(static_cast<size_t>(vars.GetCount()));
  for (int i = 0; i < vars.GetCount(); ++i) {
    const Variable* v = vars.Item(i);
    // The position in this vector becomes the variable index that AddSample later looks up, so no
    // variable may be skipped, even one that is in no pair.
    members.push_back(XyMember{v->xyPair, v->xyAxisY, static_cast<uint32_t>(v->colour) & 0xFFFFFFu});
  }
  return BuildPairs(members);
}

void XyGraph::SetAccumulate(bool rolling) {
  wxMutexLocker lock(*mutex);
  plot.accumulate = rolling ? 1 : 0;
}

void XyGraph::SetPointSize(int size) {
  wxMutexLocker lock(*mutex);
  plot.pointSize = size;
}

uint32_t XyGraph::SetBufferSize(int n) {
  uint32_t kept;
  bool cut;
  {
    wxMutexLocker lock(*mutex);
    kept = plot.SetBufferSize(n);
    // Without pairs nothing is allocated and no limit applies. A request of 0 or less is raised to
    // 1 point, which does not count as a cut.
    cut = plot.pairCount > 0 && kept < static_cast<uint32_t>(std::max(n, 1));
  }
  // The user asked for more points than the memory holds: say so, once for
  // each size asked (acquisition starts again with the same setting).
  if (cut && n != reportedSize_) {
    reportedSize_ = n;
    PostUserError(wxString::Format("XY points buffer size %d is more than the memory allows: %u points are kept", n,
                                   static_cast<unsigned>(kept)));
  }
  return kept;
}

void XyGraph::SetRunning(bool running) {
  wxMutexLocker lock(*mutex);
  // This gates only the drawing that follows a refresh request: AddSample stores regardless, and a
  // direct Redraw still draws.
  running_ = running;
}

void XyGraph::SetRanges(int vMax, int vMin, int hMax, int hMin) {
  {
    wxMutexLocker lock(*mutex);
    plot.vMax = vMax;
    plot.vMin = vMin;
    plot.hMax = hMax;
    plot.hMin = hMin;
  }
  Redraw(false);
}

void XyGraph::AddSample(const int32_t* values, const int32_t* valid, size_t count) {
  wxMutexLocker lock(*mutex);
  plot.AddSample(values, valid, count);
}

void XyGraph::RequestRefresh() {
  if (sdlPanel == nullptr) return;
  wxMutexLocker lock(*mutex);
  // Flipping at once, under the lock, puts each sample clearly before or after the sweep end,
  // however late the event is handled.
  plot.Flip();
  if (!wxThread::IsMain()) {
    auto* ev = new wxCommandEvent(xyRefreshEvent);
    ev->SetInt(1);
    // The queue takes ownership of the event and deletes it after handling.
    wxQueueEvent(this, ev);
    return;
  }
  if (running_) Redraw(true);
}

void XyGraph::OnRefreshEvent(wxCommandEvent& event) {
  // The flip already started the next sweep in the other set: points added
  // since are kept for it, and the drawn set holds the closed sweep only.
  wxMutexLocker lock(*mutex);
  // Redraw locks the mutex a second time, which only a recursive mutex permits.
  if (running_) Redraw(event.GetInt() != 0);
}

void XyGraph::Redraw(bool blink) {
  if (sdlPanel == nullptr) return;
  {
    wxMutexLocker lock(*mutex);
    plot.Render(sdlPanel->surface, font_, blink);
  }
  sdlPanel->Refresh(false);
}

void XyGraph::OnSize(wxSizeEvent& event) {
  const wxSize size = event.GetSize();
  if (size.x - 20 < 0 || size.y - 20 < 0 || sdlPanel == nullptr) return;
  {
    wxMutexLocker lock(*mutex);
    // The lock keeps the surface from being replaced while a render is drawing into it.
    sdlPanel->SetSurfaceSize(size.x - 20, size.y - 20);
  }
  Redraw(false);
}
