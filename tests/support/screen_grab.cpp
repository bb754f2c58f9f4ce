/*
 * Takes a snapshot over a private X connection: the rectangle is checked against the default
 * screen, fetched from the root window as one XImage, and split pixel by pixel through the image's
 * channel masks into packed RGB bytes.
 */
#include "tests/support/screen_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vemotest {

namespace {
// A channel of `pixel` under `mask`, scaled to 0..255.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  // Mask and pixel shift together until the channel starts at bit 0; the zero test above keeps
  // this loop finite. Mask 0xF800 ends as 31, so a channel value of 16 gives 16 * 255 / 31 = 131.
  while ((mask & 1) == 0) {
    mask >>= 1;
    pixel >>= 1;
  }
  return static_cast<unsigned char>((pixel & mask) * 255 / mask);
}
}  // namespace

bool GrabScreen(int x, int y, int width, int height, std::vector<unsigned char>* rgb) {
  if (width <= 0 || height <= 0) return false;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  // A rectangle reaching off the screen would end the process through the
  // default X error handler.
  const int screen = DefaultScreen(display);
  if (x < 0 || y < 0 || x + width > DisplayWidth(display, screen) || y + height > DisplayHeight(display, screen)) {
    XCloseDisplay(display);
    return false;
  }
  XImage* shot = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (shot != nullptr) {
    rgb->resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    unsigned char* out = rgb->data();
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const unsigned long p = XGetPixel(shot, col, row);
        *out++ = Channel(p, shot->red_mask);
        *out++ = Channel(p, shot->green_mask);
        *out++ = Channel(p, shot->blue_mask);
      }
    }
    XDestroyImage(shot);
  }
  XCloseDisplay(display);
  // Only the pointer is compared here; the image itself is already freed.
  return shot != nullptr;
}

}  // namespace vemotest
