// The graphs' labels on a software surface: numbers read as numbers, each
// digit standing apart from its neighbours with even room between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/surface.h"

namespace {

using vemo::display::CreateSurface;
using vemo::display::DrawText;
using vemo::display::FillRect;
using vemo::display::OpenGraphFont;
using vemo::display::ReadPixelRgb;
using vemo::display::SurfacePixel;

// The blank columns between the runs of columns with ink, left to right, of
// `text` drawn at (2, 2); the number of runs in `runs`.
std::vector<int> GapsBetweenInk(TTF_Font* font, const char* text, int* runs) {
  SDL_Surface* s = CreateSurface(120, 20);
  FillRect(s, 0, 0, s->w, s->h, SurfacePixel(0xFFFFFF));
  DrawText(s, font, 2, 2, text);
  std::vector<int> gaps;
  *runs = 0;
  int blank = -1;  // blank columns since the last ink; -1 before any
  for (int x = 0; x < s->w; ++x) {
    bool ink = false;
    for (int y = 0; y < s->h && !ink; ++y) ink = ReadPixelRgb(s, x, y) != 0xFFFFFF;
    if (ink) {
      if (blank != 0) ++*runs;
      if (blank > 0) gaps.push_back(blank);
      blank = 0;
    } else if (blank >= 0) {
      ++blank;
    }
  }
  SDL_FreeSurface(s);
  return gaps;
}

TEST(GraphLabels, DigitsStandApartWithEvenRoomBetweenThem) {
  TTF_Font* font = OpenGraphFont();
  ASSERT_NE(font, nullptr);
  // Value labels ("%3ld") and time labels (" %5llu"). Where the narrow "1"
  // stood beside wide digits that touched each other, a number read as two
  // ("41 2", "1 824").
  for (const char* text : {"412", "1824", " 41", "110", "1001", " 10000", " 50000", "-15", "911", "2147"}) {
    const std::string t(text);
    const int glyphs = static_cast<int>(t.size() - std::count(t.begin(), t.end(), ' '));
    int runs = 0;
    const std::vector<int> gaps = GapsBetweenInk(font, text, &runs);
    EXPECT_EQ(runs, glyphs) << '"' << text << "\": digits run into each other";
    if (gaps.empty()) continue;
    const int narrowest = *std::min_element(gaps.begin(), gaps.end());
    const int widest = *std::max_element(gaps.begin(), gaps.end());
    EXPECT_LE(widest, 2 * narrowest) << '"' << text << "\": " << narrowest << " to " << widest << " pixels apart";
  }
  TTF_CloseFont(font);
}

}  // namespace
