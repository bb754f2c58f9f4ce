#pragma once
// The X server's pixels of a screen rectangle, read on the toolkit's own
// connection to the display. Kept apart from the other helpers because the
// X headers define macros (None, Bool, Status) that clash with C++ code.
#include <wx/gdicmn.h>
#include <wx/image.h>

namespace vemotest {

// The pixels of `r` (screen coordinates) as the display shows them now,
// after every request the toolkit has sent was carried out. Parts of `r`
// off the screen are black; an invalid image when nothing could be read.
wxImage ReadScreen(const wxRect& r);

}  // namespace vemotest
