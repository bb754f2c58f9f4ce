#include "display/surface.h"

#include <algorithm>
#include <cstring>
#include <climits>
#include <cstdlib>

namespace vemo::display {

namespace {
std::string& FontPathStore() {
  static std::string path = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
  return path;
}
}  // namespace

bool InitSdl() {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  const bool video = SDL_WasInit(SDL_INIT_VIDEO) || SDL_Init(SDL_INIT_VIDEO) == 0;
  const bool ttf = TTF_WasInit() || TTF_Init() == 0;
  return video && ttf;
}

SDL_Surface* CreateSurface(int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
  const Uint32 rmask = 0x0000FF, gmask = 0x00FF00, bmask = 0xFF0000;
#else
  const Uint32 rmask = 0xFF0000, gmask = 0x00FF00, bmask = 0x0000FF;
#endif
  return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, rmask, gmask, bmask, 0);
}

uint32_t SurfacePixel(uint32_t rgb) {
  const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
  return r | (g << 8) | (b << 16);
#else
  return (r << 16) | (g << 8) | b;
#endif
}

uint32_t ReadPixelRgb(const SDL_Surface* s, int x, int y) {
  if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return 0;
  const auto* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 3;
  Uint8 r, g, b;
  const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
  SDL_GetRGB(v, s->format, &r, &g, &b);
  return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

void FillRect(SDL_Surface* s, int x, int y, int w, int h, uint32_t pixel) {
  if (!s || w <= 0 || h <= 0) return;
  long x0 = std::max<long>(x, 0), y0 = std::max<long>(y, 0);
  long x1 = std::min<long>(static_cast<long>(x) + w, s->w), y1 = std::min<long>(static_cast<long>(y) + h, s->h);
  if (x1 <= x0 || y1 <= y0) return;
  // Small rectangles (the points of a plot, many thousands a frame) are
  // written directly: SDL's call costs more than the few pixels. The bytes
  // are those SDL writes; a surface that needs locking, or one with a clip
  // rectangle that is not all of it, is left to SDL.
  const int bpp = s->format->BytesPerPixel;
  if ((x1 - x0) * (y1 - y0) <= 64 && (bpp == 4 || (bpp == 3 && SDL_BYTEORDER == SDL_LIL_ENDIAN)) && !SDL_MUSTLOCK(s) && s->pixels != nullptr &&
      s->clip_rect.x == 0 && s->clip_rect.y == 0 && s->clip_rect.w == s->w && s->clip_rect.h == s->h) {
    auto* row = static_cast<uint8_t*>(s->pixels) + y0 * s->pitch + x0 * bpp;
    for (long yy = y0; yy < y1; ++yy, row += s->pitch) {
      uint8_t* p = row;
      if (bpp == 4) {
        for (long xx = x0; xx < x1; ++xx, p += 4) std::memcpy(p, &pixel, 4);
      } else {
        const uint8_t c0 = pixel & 0xFF, c1 = (pixel >> 8) & 0xFF, c2 = (pixel >> 16) & 0xFF;
        for (long xx = x0; xx < x1; ++xx, p += 3) {
          p[0] = c0;
          p[1] = c1;
          p[2] = c2;
        }
      }
    }
    return;
  }
  SDL_Rect r;
  r.x = static_cast<Sint16>(x0);
  r.y = static_cast<Sint16>(y0);
  r.w = static_cast<Uint16>(x1 - x0);
  r.h = static_cast<Uint16>(y1 - y0);
  SDL_FillRect(s, &r, pixel);
}

const std::string& GraphFontPath() { return FontPathStore(); }
void SetGraphFontPath(const std::string& path) { FontPathStore() = path; }

namespace {

// The labels are drawn in two colours (solid rendering): the glyphs are
// fitted to the pixel grid for that. With the grey-level fitting, a 9-pixel
// "1" shrinks to a stroke at the left of its cell and leaves a gap before the
// next digit ("41 2"); fitted for two colours, every digit fills its cell.
TTF_Font* OpenLabelFont(const char* path) {
  TTF_Font* f = TTF_OpenFont(path, 9);
  if (f != nullptr) TTF_SetFontHinting(f, TTF_HINTING_MONO);
  return f;
}

}  // namespace

TTF_Font* OpenGraphFont() {
  if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
  if (TTF_Font* f = OpenLabelFont(GraphFontPath().c_str())) return f;
  // Without the configured font, any sans-serif TrueType font of the system
  // still gives readable labels.
  for (const char* fallback : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               "/usr/share/fonts/truetype/freefont/FreeSans.ttf"}) {
    if (TTF_Font* f = OpenLabelFont(fallback)) return f;
  }
  return nullptr;
}

void DrawText(SDL_Surface* s, TTF_Font* font, int x, int y, const char* text) {
  if (!s || !font || !text || !*text) return;
  if (x >= s->w || y >= s->h || x < SHRT_MIN || y < SHRT_MIN) return;
  SDL_Color black = {0, 0, 0, 0};
  SDL_Surface* t = TTF_RenderText_Solid(font, text, black);
  if (!t) return;
  SDL_Rect dst;
  dst.x = static_cast<Sint16>(x);
  dst.y = static_cast<Sint16>(y);
  dst.w = 0;
  dst.h = 0;
  SDL_BlitSurface(t, nullptr, s, &dst);
  SDL_FreeSurface(t);
}

}  // namespace vemo::display
