#pragma once
// Drawing helpers for the graphs' 24-bit SDL software surfaces.
//
// The surfaces are shown through wxImage, which reads every pixel as the bytes
// red, green, blue. SDL 1.2's default 24-bit masks store blue first on this
// (little-endian) machine, so the surfaces are created with masks that put red
// in the first byte instead; SDL_MapRGB and TTF blits then produce exactly the
// bytes the image expects, and a colour 0xRRGGBB shows as itself.
//
// No locks: callers draw on the GUI thread under their own mutex.
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <cstdint>
#include <string>

namespace vemo::display {

// Initialises SDL video and SDL_ttf for the graphs. The graphs never open an
// SDL window, so unless SDL_VIDEODRIVER names a driver the "dummy" one is
// used (otherwise SDL 1.2 may pick a text-console driver that writes escape
// codes to the terminal). False when either cannot be initialised; software
// surfaces still work then.
bool InitSdl();

// A 24-bit software surface of w x h in the byte order above; null when SDL
// refuses the size (w or h 0 included).
SDL_Surface* CreateSurface(int w, int h);

// The surface pixel value of the on-screen colour 0xRRGGBB.
uint32_t SurfacePixel(uint32_t rgb);
inline uint32_t SurfacePixel(uint8_t r, uint8_t g, uint8_t b) {
  return SurfacePixel((uint32_t(r) << 16) | (uint32_t(g) << 8) | b);
}
// The on-screen colour 0xRRGGBB of the pixel at (x, y).
uint32_t ReadPixelRgb(const SDL_Surface* s, int x, int y);

// SDL_FillRect with a rectangle in ints, clipped to the surface first (SDL's
// rectangle fields are 16-bit).
void FillRect(SDL_Surface* s, int x, int y, int w, int h, uint32_t pixel);

// The TrueType font the graphs draw their labels with, and its path. The path
// defaults to Liberation Sans (metric-compatible with the font the labels were
// laid out for); change it before the first graph is created.
const std::string& GraphFontPath();
void SetGraphFontPath(const std::string& path);
// Opens the font file at the labels' size (9); initialises SDL_ttf when
// needed. When the file cannot be opened a system sans-serif font is tried;
// null when none opens (labels are then not drawn).
TTF_Font* OpenGraphFont();

// Renders `text` in black at (x, y) with solid rendering. Nothing without a font.
void DrawText(SDL_Surface* s, TTF_Font* font, int x, int y, const char* text);

}  // namespace vemo::display
