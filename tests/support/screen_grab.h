#pragma once
// Reads a rectangle of the X screen, as it is now.
#include <vector>

namespace vemotest {

// Fills `rgb` with width x height pixels (R, G, B, rows top to bottom) of the
// screen at (x, y). Read on an X connection of its own: the toolkit's screen
// device context keeps handing back the picture of its first read, so a
// second grab in one process through it would show the screen as it was
// then. False without a display or for an empty or off-screen rectangle.
bool GrabScreen(int x, int y, int width, int height, std::vector<unsigned char>* rgb);

}  // namespace vemotest
