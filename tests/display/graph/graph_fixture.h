#pragma once
// A time graph drawing into its own 446 x 325 surface: plot width 400,
// plot height 300, value axis 0..100, time base 50000 µs.
#include <SDL/SDL.h>

#include <cstdint>
#include <vector>

#include "display/surface.h"
#include "display/graph/time_graph.h"

namespace vemotest {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00C000, kBlack = 0x000000, kWhite = 0xFFFFFF, kGrey = 0xC0C0C0;

struct GraphFixture {
  explicit GraphFixture(int W = 446, int H = 325) {
    surface = vemo::display::CreateSurface(W, H);
    graph.SetSurface(surface);
    graph.ymax = 100;
    graph.ymin = 0;
    graph.ComputeTimeStep();
  }
  ~GraphFixture() {
    graph.SetSurface(nullptr);
    SDL_FreeSurface(surface);
  }
  void SetVars(std::vector<uint32_t> rgb, bool rolling) {
    pixels.clear();
    for (uint32_t c : rgb) pixels.push_back(vemo::display::SurfacePixel(c));
    graph.SetVariables(static_cast<int>(rgb.size()), pixels.data(), rolling);
  }
  // A new surface of W x H in place of the old one, as the panel's size
  // handler makes it (content lost), the graph's size rule and a redraw of
  // the scales.
  void Resize(int W, int H = 325) {
    SDL_Surface* fresh = vemo::display::CreateSurface(W, H);
    graph.SetSurface(fresh);
    SDL_FreeSurface(surface);
    surface = fresh;
    graph.OnSurfaceResized(true, W);
    graph.RefreshScales();
  }
  uint32_t At(int x, int y) const { return vemo::display::ReadPixelRgb(surface, x, y); }
  // Any pixel of colour `rgb` inside the rectangle.
  bool Any(int x0, int y0, int x1, int y1, uint32_t rgb) const {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (At(x, y) == rgb) return true;
    return false;
  }

  TimeGraph graph;
  SDL_Surface* surface;
  std::vector<uint32_t> pixels;
};

}  // namespace vemotest
