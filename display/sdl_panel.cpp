/*
 * Shows an off-screen pixel surface in a window and turns clicks into listener calls and a
 * crosshair; a second panel maps 64-bit positions onto a scroll bar's int steps. Owners draw into
 * the surface, and each paint converts it afresh, through cairo when a native context exists and
 * through a wxBitmap otherwise. A click only stores the crosshair's place and asks for a repaint,
 * which overlays it on the converted pixels. The scroll panel keeps the scale and range of the
 * last SetScrollbar, and GetPosition depends on both.
 */
#include "display/sdl_panel.h"

#include <cairo.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/scrolbar.h>

#include <algorithm>
#include <cstring>

#include "display/surface.h"

wxBEGIN_EVENT_TABLE(SdlPanel, wxPanel)
  EVT_PAINT(SdlPanel::OnPaint)
  EVT_LEFT_DOWN(SdlPanel::OnLeftDown)
wxEND_EVENT_TABLE()

SdlPanel::SdlPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, wxID_ANY, pos, size, wxBORDER_NONE | wxTAB_TRAVERSAL) {
  // The toolkit no longer erases the background, so OnPaint has to cover the whole client area
  // itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetSurfaceSize(size.x, size.y);
}

SdlPanel::~SdlPanel() {
  if (surface) SDL_FreeSurface(surface);
  if (shown) cairo_surface_destroy(shown);
}

// With w = 10 the window is 10 wide and the surface 8: a row is then 24 bytes, a multiple of 4, so
// it needs no padding and passes the pitch test in ToBitmap. A pointer to the old surface is
// invalid after this call.
void SdlPanel::SetSurfaceSize(int w, int h) {
  if (h < 0) h = 1;
  const int ww = std::max(w, 4);
  surfaceWidth = ww / 4 * 4;
  surfaceHeight = h;
  SetSize(ww, h);
  if (surface) SDL_FreeSurface(surface);
  surface = vemo::display::CreateSurface(surfaceWidth, surfaceHeight);
  // cursorX alone marks the crosshair as absent; the other cursor fields keep old values.
  cursorX = -1;
}

// Two 11-pixel bars: a click at x = 50 gives cursorLeft 45 and covers 45 to 55. At x = 2 the bar
// starts at 0 and covers 0 to 10, so it is off-centre.
void SdlPanel::DrawCrosshair(SDL_Surface* s) {
  vemo::display::FillRect(s, cursorLeft, cursorY, 11, 1, cursorColour);
  vemo::display::FillRect(s, cursorX, cursorTop, 1, 11, cursorColour);
}

bool SdlPanel::ToBitmap(SDL_Surface* s, wxBitmap* out) {
  // wxImage expects rows without padding, so a wider pitch would skew the picture.
  if (!s || s->w <= 0 || s->h <= 0 || s->pitch != s->w * 3) return false;
  const bool lock = SDL_MUSTLOCK(s);
  if (lock && SDL_LockSurface(s) != 0) return false;
  // The image borrows the pixel rows; the bitmap is the one copy per paint.
  wxImage img(s->w, s->h, static_cast<unsigned char*>(s->pixels), true);
  *out = wxBitmap(img);
  // Unlocked only after the bitmap is made, because img points straight into the surface's pixels.
  if (lock) SDL_UnlockSurface(s);
  return out->IsOk();
}

bool SdlPanel::RenderBitmap(wxBitmap* out) {
  if (!surface) return false;
  if (cursorMode == 2 && cursorX != -1) {
    SDL_Surface* copy = vemo::display::CreateSurface(surface->w, surface->h);
    if (copy) {
      const bool lock = SDL_MUSTLOCK(surface);
      bool ok = false;
      if (!lock || SDL_LockSurface(surface) == 0) {
        SDL_BlitSurface(surface, nullptr, copy, nullptr);
        if (lock) SDL_UnlockSurface(surface);
        DrawCrosshair(copy);
        ok = ToBitmap(copy, out);
      }
      SDL_FreeSurface(copy);
      // Without memory for the copy, control falls through to the plain surface and the crosshair
      // is left out.
      return ok;
    }
  }
  return ToBitmap(surface, out);
}

// The surface's pixels, converted once into the kept cairo image that the
// paint shows: bytes R, G, B (as the owners lay them out) become the image's
// 32-bit pixels. With the crosshair shown it is drawn on the image, never on
// the surface.
bool SdlPanel::UpdateShown() {
  SDL_Surface* s = surface;
  if (!s || s->w <= 0 || s->h <= 0) return false;
  if (shown && (cairo_image_surface_get_width(shown) != s->w || cairo_image_surface_get_height(shown) != s->h)) {
    cairo_surface_destroy(shown);
    shown = nullptr;
  }
  if (!shown) shown = cairo_image_surface_create(CAIRO_FORMAT_RGB24, s->w, s->h);
  // cairo reports a failed creation through the status, not a null pointer.
  if (cairo_surface_status(shown) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(shown);
    shown = nullptr;
    return false;
  }
  const bool lock = SDL_MUSTLOCK(s);
  if (lock && SDL_LockSurface(s) != 0) return false;
  // cairo requires a flush before its pixels are written directly and mark_dirty afterwards.
  cairo_surface_flush(shown);
  unsigned char* dst = cairo_image_surface_get_data(shown);
  // cairo picks the stride, so rows are stepped by it and not by width times 4.
  const int stride = cairo_image_surface_get_stride(shown);
  for (int y = 0; y < s->h; ++y) {
    const unsigned char* src = static_cast<const unsigned char*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
    uint32_t* row = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * stride);
    // Bytes 12, 34, 56 (hex) become 0x00123456; this format ignores the top byte.
    for (int x = 0; x < s->w; ++x, src += 3) row[x] = uint32_t{src[0]} << 16 | uint32_t{src[1]} << 8 | src[2];
  }
  if (lock) SDL_UnlockSurface(s);
  if (cursorMode == 2 && cursorX != -1) {
    // The colour as a fill of the surface lays it out.
    unsigned char rgb[3] = {0, 0, 0};
    if (SDL_Surface* one = vemo::display::CreateSurface(1, 1)) {
      vemo::display::FillRect(one, 0, 0, 1, 1, cursorColour);
      std::memcpy(rgb, one->pixels, 3);
      SDL_FreeSurface(one);
    }
    const uint32_t c = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
    auto fill = [&](int x0, int y0, int w, int h) {
      // These writes bypass SDL's clipping, so the bounds are cut here: on a 100-pixel-wide image
      // a bar from 93 stops at column 99, not 103.
      const int x1 = std::min(x0 + w, s->w), y1 = std::min(y0 + h, s->h);
      for (int y = std::max(y0, 0); y < y1; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * stride);
        for (int x = std::max(x0, 0); x < x1; ++x) row[x] = c;
      }
    };
    fill(cursorLeft, cursorY, 11, 1);
    fill(cursorX, cursorTop, 1, 11);
  }
  cairo_surface_mark_dirty(shown);
  return true;
}

void SdlPanel::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize client = GetClientSize();
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  cairo_t* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
  // Both stay 0 when nothing could be shown, and the fills below then whiten the whole client
  // area.
  int w = 0, h = 0;
  if (cr) {
    // One copy of the pixels per paint: into the kept image, which cairo
    // then puts on the window.
    if (UpdateShown()) {
      w = surface->w;
      h = surface->h;
      cairo_save(cr);
      cairo_set_source_surface(cr, shown, 0, 0);
      cairo_rectangle(cr, 0, 0, w, h);
      cairo_fill(cr);
      cairo_restore(cr);
    }
  } else {
    wxBitmap bmp;
    if (RenderBitmap(&bmp)) {
      dc.DrawBitmap(bmp, 0, 0, false);
      w = bmp.GetWidth();
      h = bmp.GetHeight();
    }
  }
  // The columns right of the surface (the window is up to 3 pixels wider,
  // the surface's width being a multiple of 4) and anything below it show
  // the plot's background, never what the window held before.
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(*wxWHITE_BRUSH);
  if (client.x > w) dc.DrawRectangle(w, 0, client.x - w, client.y);
  // The right strip already runs the full height, so this one stops at the surface's width.
  if (client.y > h) dc.DrawRectangle(0, h, std::min(w, client.x), client.y - h);
}

void SdlPanel::OnLeftDown(wxMouseEvent& event) {
  if (cursorMode == 0) return;
  const int x = event.GetX(), y = event.GetY();
  // The listener gets the raw point, before any clamping, and what it draws on the surface appears
  // in the repaint requested below.
  if (listener) listener->OnClick(x, y);
  if (cursorMode == 2) {
    cursorX = x;
    cursorY = y;
    if (clipEnabled) {
      // std::clamp needs its low bound not above its high one, so an enabled clipRect must be at
      // least 1 by 1. With x = 10 and w = 100 the centre stays within 10 to 109.
      cursorX = std::clamp<int>(cursorX, clipRect.x, clipRect.x + clipRect.w - 1);
      cursorY = std::clamp<int>(cursorY, clipRect.y, clipRect.y + clipRect.h - 1);
    }
    cursorLeft = std::max(cursorX - 5, 0);
    cursorTop = std::max(cursorY - 5, 0);
  }
  Refresh(false);
}

// ---------------------------------------------------------------------------

ScrollPanel::ScrollPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, wxID_ANY, pos, size) {
  bar = new wxScrollBar(this, kBarId, wxPoint(0, 0), GetClientSize(), wxSB_HORIZONTAL);
}

void ScrollPanel::DoLayout(int width, int) {
  SetSize(width, 20);
  bar->SetSize(0, 0, width, 20);
  Refresh();
}

// Keeps the step count within the bar's int. A range of 5,000,000,000 at scale 1 exceeds the
// limit, so the scale becomes 5 + 1 = 6 and the bar gets about 833 million steps. A scale below 1
// counts as 1, which also avoids dividing by zero.
int64_t ScrollPanel::EffectiveScale(int64_t range) const {
  int64_t s = std::max<int64_t>(scale, 1);
  constexpr int64_t kMaxSteps = 1000000000;
  if (range / s > kMaxSteps) s = range / kMaxSteps + 1;
  return s;
}

void ScrollPanel::SetScrollbar(int64_t position, int64_t range) {
  lastRange = range;
  shownScale = EffectiveScale(range);
  // The extra step makes the last thumb position equal range / shownScale: range 1000 at scale 300
  // gives 4 steps, thumbs 0 to 3.
  bar->SetScrollbar(static_cast<int>(position / shownScale), 1, static_cast<int>(range / shownScale + 1), 35, true);
}

int64_t ScrollPanel::GetPosition() const {
  const int thumb = bar->GetThumbPosition();
  // Division drops the remainder: in that example thumb 3 would give 900, so the end returns the
  // exact 1000.
  if (thumb >= bar->GetRange() - bar->GetThumbSize()) return lastRange;
  // Uses the scale the bar was set with; a change to `scale` counts only from the next
  // SetScrollbar.
  return static_cast<int64_t>(thumb) * shownScale;
}

void ScrollPanel::Disable() {
  // Enable does nothing when the state already matches, so this makes the next call a real change.
  bar->Enable(true);
  bar->Enable(false);
}
