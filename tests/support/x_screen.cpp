#include "tests/support/x_screen.h"

#include <wx/utils.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vemotest {

namespace {
int MaskShift(unsigned long mask) {
  int s = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}
}  // namespace

// The toolkit's own screen device context is not used: on GTK 3 it hands out
// a copy of the screen that cairo keeps from an earlier read, so a second
// grab in one process showed the first window's picture.
wxImage ReadScreen(const wxRect& r) {
  if (r.width <= 0 || r.height <= 0) return wxImage();
  Display* dpy = wxGetX11Display();
  if (dpy == nullptr) return wxImage();
  XSync(dpy, False);
  const Window root = DefaultRootWindow(dpy);
  const int screenW = DisplayWidth(dpy, DefaultScreen(dpy));
  const int screenH = DisplayHeight(dpy, DefaultScreen(dpy));
  // Reading outside the root window is an X error: read the visible part.
  const wxRect visible = r.Intersect(wxRect(0, 0, screenW, screenH));
  wxImage out(r.width, r.height, true);  // black where nothing is shown
  if (visible.IsEmpty()) return out;
  XImage* img = XGetImage(dpy, root, visible.x, visible.y, static_cast<unsigned>(visible.width),
                          static_cast<unsigned>(visible.height), AllPlanes, ZPixmap);
  if (img == nullptr) return wxImage();
  const int rs = MaskShift(img->red_mask), gs = MaskShift(img->green_mask), bs = MaskShift(img->blue_mask);
  const unsigned long rm = img->red_mask >> rs, gm = img->green_mask >> gs, bm = img->blue_mask >> bs;
  unsigned char* rgb = out.GetData();
  for (int y = 0; y < visible.height; ++y) {
    unsigned char* row = rgb + (static_cast<size_t>(visible.y - r.y + y) * r.width + (visible.x - r.x)) * 3;
    for (int x = 0; x < visible.width; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      row[3 * x] = static_cast<unsigned char>(((p >> rs) & rm) * 255 / (rm ? rm : 1));
      row[3 * x + 1] = static_cast<unsigned char>(((p >> gs) & gm) * 255 / (gm ? gm : 1));
      row[3 * x + 2] = static_cast<unsigned char>(((p >> bs) & bm) * 255 / (bm ? bm : 1));
    }
  }
  XDestroyImage(img);
  return out;
}

}  // namespace vemotest
