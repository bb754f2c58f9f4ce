#pragma once
// SdlPanel: a panel that owns a 24-bit SDL software surface (see surface.h for
// its byte order), shows it on every paint with one copy of its pixels (into
// a kept cairo image that cairo draws onto the window; the columns right of
// the surface show white), and optionally reports left clicks and draws a
// small crosshair at the clicked point (on the shown image; the live surface
// never carries it).
//
// ScrollPanel: a panel holding one horizontal scroll bar (id 6003) whose
// positions are scaled to time units.
//
// Thread-safety: GUI thread only. Owners draw into `surface` under their own
// mutex on the GUI thread; painting reads it there too.
#include <SDL/SDL.h>
#include <wx/panel.h>

#include <cstdint>

class wxScrollBar;
class wxBitmap;
struct _cairo_surface;

class SdlClickListener {
 public:
  virtual ~SdlClickListener() = default;
  virtual void OnClick(int x, int y) = 0;
};

class SdlPanel : public wxPanel {
 public:
  SdlPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size);
  ~SdlPanel() override;

  // A negative h becomes 1; the width is max(w, 4) rounded down to a multiple
  // of 4 (so that a pixel row is exactly width x 3 bytes, as wxImage wants);
  // the window is (max(w, 4), h). The surface is replaced (content lost) and
  // the crosshair removed. When SDL refuses the size (h 0 among them) there is
  // no surface and painting shows nothing.
  void SetSurfaceSize(int w, int h);

  // What a paint shows (with the crosshair in cursor mode 2); false when
  // there is nothing to show. For tests and screenshots.
  bool RenderBitmap(wxBitmap* out);

  int32_t surfaceWidth = 0;
  int32_t surfaceHeight = 0;
  int32_t cursorLeft = -1, cursorTop = -1;
  int32_t cursorX = -1, cursorY = -1;
  int32_t cursorMode = 0;  // 0 clicks ignored, 1 reported, 2 reported + crosshair
  SDL_Surface* surface = nullptr;
  SdlClickListener* listener = nullptr;
  SDL_Rect clipRect = {0, 0, 0, 0};
  int32_t clipEnabled = 0;
  uint32_t cursorColour = 0;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  bool ToBitmap(SDL_Surface* s, wxBitmap* out);
  void DrawCrosshair(SDL_Surface* s);
  bool UpdateShown();

  _cairo_surface* shown = nullptr;  // the image the paint shows, kept between paints

  wxDECLARE_EVENT_TABLE();
};

class ScrollPanel : public wxPanel {
 public:
  static constexpr int kBarId = 6003;
  ScrollPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size);

  void DoLayout(int width, int height);
  // Position and range in time units. A range too large for the bar's int
  // steps is shown with a coarser scale.
  void SetScrollbar(int64_t position, int64_t range);
  // The thumb position in time units; lastRange when the thumb is at the end.
  int64_t GetPosition() const;
  void Disable();

  wxScrollBar* bar;
  int32_t scale = 1;
  int64_t lastRange = 0;

 private:
  int64_t EffectiveScale(int64_t range) const;
  int64_t shownScale = 1;
};
