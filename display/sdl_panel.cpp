#include "display/sdl_panel.h"

#include <wx/bitmap.h>
#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/scrolbar.h>

#include <algorithm>

#include "display/surface.h"

wxBEGIN_EVENT_TABLE(SdlPanel, wxPanel)
  EVT_PAINT(SdlPanel::OnPaint)
  EVT_LEFT_DOWN(SdlPanel::OnLeftDown)
wxEND_EVENT_TABLE()

SdlPanel::SdlPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, wxID_ANY, pos, size, wxBORDER_NONE | wxTAB_TRAVERSAL) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetSurfaceSize(size.x, size.y);
}

SdlPanel::~SdlPanel() {
  if (surface) SDL_FreeSurface(surface);
}

void SdlPanel::SetSurfaceSize(int w, int h) {
  if (h < 0) h = 1;
  const int ww = std::max(w, 4);
  surfaceWidth = ww / 4 * 4;
  surfaceHeight = h;
  SetSize(ww, h);
  if (surface) SDL_FreeSurface(surface);
  surface = vemo::display::CreateSurface(surfaceWidth, surfaceHeight);
  cursorX = -1;
}

void SdlPanel::DrawCrosshair(SDL_Surface* s) {
  vemo::display::FillRect(s, cursorLeft, cursorY, 11, 1, cursorColour);
  vemo::display::FillRect(s, cursorX, cursorTop, 1, 11, cursorColour);
}

bool SdlPanel::ToBitmap(SDL_Surface* s, wxBitmap* out) {
  if (!s || s->w <= 0 || s->h <= 0 || s->pitch != s->w * 3) return false;
  const bool lock = SDL_MUSTLOCK(s);
  if (lock && SDL_LockSurface(s) != 0) return false;
  // The image borrows the pixel rows; the bitmap is the one copy per paint.
  wxImage img(s->w, s->h, static_cast<unsigned char*>(s->pixels), true);
  *out = wxBitmap(img);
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
      return ok;
    }
  }
  return ToBitmap(surface, out);
}

void SdlPanel::OnPaint(wxPaintEvent&) {
  wxBufferedPaintDC dc(this);
  wxBitmap bmp;
  if (!RenderBitmap(&bmp)) return;
  dc.DrawBitmap(bmp, 0, 0, false);
}

void SdlPanel::OnLeftDown(wxMouseEvent& event) {
  if (cursorMode == 0) return;
  const int x = event.GetX(), y = event.GetY();
  if (listener) listener->OnClick(x, y);
  if (cursorMode == 2) {
    cursorX = x;
    cursorY = y;
    if (clipEnabled) {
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

int64_t ScrollPanel::EffectiveScale(int64_t range) const {
  int64_t s = std::max<int64_t>(scale, 1);
  constexpr int64_t kMaxSteps = 1000000000;
  if (range / s > kMaxSteps) s = range / kMaxSteps + 1;
  return s;
}

void ScrollPanel::SetScrollbar(int64_t position, int64_t range) {
  lastRange = range;
  shownScale = EffectiveScale(range);
  bar->SetScrollbar(static_cast<int>(position / shownScale), 1, static_cast<int>(range / shownScale + 1), 35, true);
}

int64_t ScrollPanel::GetPosition() const {
  const int thumb = bar->GetThumbPosition();
  if (thumb >= bar->GetRange() - bar->GetThumbSize()) return lastRange;
  return static_cast<int64_t>(thumb) * shownScale;
}

void ScrollPanel::Disable() {
  bar->Enable(true);
  bar->Enable(false);
}
