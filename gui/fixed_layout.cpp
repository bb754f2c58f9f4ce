#include "gui/fixed_layout.h"

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <vector>

namespace {

// Room kept between neighbours that had to move (never more than they had).
constexpr int kGapX = 6;
constexpr int kGapY = 4;
// Room kept between the last control and the edge of a window that grew, and
// at most between a control and the edge of a page it was pulled back into.
constexpr int kMargin = 10;
// Edges this close count as aligned: they stay aligned when one moves.
constexpr int kAlignSlack = 3;
// A label at most this far above a control is its caption.
constexpr int kCaptionGap = 8;
// Windows of one row at most this tall (one line of controls) keep their
// middles aligned, so that a label stays centred beside a taller control;
// taller ones (lists, grids) keep their tops aligned.
constexpr int kRowHeight = 50;
// Room a grid column keeps beside its label, beside a cell's text, and
// beside a choice's text for the arrow of its drop-down editor.
constexpr int kColumnLabelRoom = 16;
constexpr int kColumnTextRoom = 12;
constexpr int kColumnChoiceRoom = 40;

struct Item {
  wxWindow* win;
  wxRect orig;   // the geometry as given
  wxPoint pos;   // where it goes
  wxSize size;   // what it needs
  bool box;      // a static box framing siblings
  bool stretch;  // stretches with its parent: never grows, gives way
};

// A pair that must keep its order: `after` right of (or below) `before`.
struct Order {
  size_t before, after;
  int gap;    // kept when `after` is pushed
  int given;  // the room between them as given (0 when they overlapped)
};

// Two windows of one row (or column): their tops (lefts), or their middles.
struct Align {
  size_t a, b;
  bool middles;
};

// A label right above a control: it moves right with the control.
struct Caption {
  size_t label, control;
  int offset;  // label x minus control x, as given
};

struct Fit {
  bool page = false;                          // the parent keeps its size
  std::vector<wxWindow*> stretchy;            // page mode: windows that give way
  wxSize givenClient = wxDefaultSize;         // page mode: the client size the geometry was given for
};

bool OverlapsVertically(const wxRect& a, const wxRect& b) { return a.y < b.GetBottom() + 1 && b.y < a.GetBottom() + 1; }
bool OverlapsHorizontally(const wxRect& a, const wxRect& b) { return a.x < b.GetRight() + 1 && b.x < a.GetRight() + 1; }

// A panel or static box whose children were placed by its owner.
bool LaysOutChildren(wxWindow* w) {
  return !w->GetChildren().empty() &&
         (dynamic_cast<wxPanel*>(w) != nullptr || dynamic_cast<wxStaticBox*>(w) != nullptr);
}

bool Contains(const std::vector<wxWindow*>& list, wxWindow* w) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

// The client size that holds the shown children of `w` but `skip`, with a
// margin after the controls (a panel brings its own).
wxSize Holding(wxWindow* w, const std::vector<wxWindow*>& skip) {
  int right = 0, bottom = 0;
  for (wxWindow* c : w->GetChildren()) {
    if (c->IsTopLevel() || !c->IsShown() || Contains(skip, c)) continue;
    const int margin = LaysOutChildren(c) ? 0 : kMargin;
    right = std::max(right, c->GetRect().GetRight() + 1 + margin);
    bottom = std::max(bottom, c->GetRect().GetBottom() + 1 + margin);
  }
  return wxSize(right, bottom);
}

// Grows `w` so that its client area holds its children.
void GrowToHoldChildren(wxWindow* w) {
  const wxSize hold = Holding(w, {});
  const wxSize client = w->GetClientSize();
  const wxSize need(std::max(client.x, hold.x), std::max(client.y, hold.y));
  // (Setting the size a window already has before it is shown makes GTK
  // show it a pixel small: only real growth is set.)
  if (need == client) return;
  if (w->IsTopLevel())
    w->SetClientSize(need);
  else
    w->SetSize(w->GetSize() + (need - client));
}

// The relations of the given geometry.
struct Relations {
  std::vector<Order> rightOf, below;
  std::vector<Align> sameLeft, sameTop;
  std::vector<Caption> captions;
};

bool Frames(const std::vector<Item>& items, size_t box, size_t i) {
  return box != i && items[box].box && items[box].orig.Contains(items[i].orig.GetPosition()) &&
         items[box].orig.Contains(items[i].orig.GetBottomRight());
}

bool IsCaption(const Relations& r, size_t a, size_t b) {
  return std::any_of(r.captions.begin(), r.captions.end(), [a, b](const Caption& c) {
    return (c.label == a && c.control == b) || (c.label == b && c.control == a);
  });
}

Relations Relate(const std::vector<Item>& items) {
  Relations r;
  const size_t n = items.size();
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = 0; b < n; ++b) {
      if (a == b || Frames(items, a, b) || Frames(items, b, a)) continue;
      const wxRect& ra = items[a].orig;
      const wxRect& rb = items[b].orig;
      if (OverlapsVertically(ra, rb) && rb.x >= ra.x + ra.width / 2 && rb.x > ra.x) {
        const int given = std::max(0, rb.x - (ra.GetRight() + 1));
        r.rightOf.push_back({a, b, std::min(given, kGapX), given});
      } else if (OverlapsHorizontally(ra, rb) && rb.y >= ra.y + ra.height / 2 && rb.y > ra.y) {
        const int gap = rb.y - (ra.GetBottom() + 1);
        const int given = std::max(0, gap);
        r.below.push_back({a, b, std::min(given, kGapY), given});
        if (dynamic_cast<wxStaticText*>(items[a].win) != nullptr && gap <= kCaptionGap && ra.x >= rb.x - kAlignSlack)
          r.captions.push_back({a, b, ra.x - rb.x});
      }
    }
  }
  // Aligned lefts; a caption keeps its own offset from its control instead
  // (both rules on one pair would push each other right without end).
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = a + 1; b < n; ++b) {
      if (Frames(items, a, b) || Frames(items, b, a)) continue;
      const wxRect& ra = items[a].orig;
      const wxRect& rb = items[b].orig;
      if (std::abs(ra.x - rb.x) <= kAlignSlack && OverlapsHorizontally(ra, rb) && !IsCaption(r, a, b))
        r.sameLeft.push_back({a, b, false});
      if (std::abs(ra.y - rb.y) <= kAlignSlack && OverlapsVertically(ra, rb))
        r.sameTop.push_back({a, b, ra.height <= kRowHeight && rb.height <= kRowHeight});
    }
  }
  return r;
}

// Keeps captions over their controls and aligned edges (or the middles of
// one row) aligned, moving windows only right and down (`grow`) or only left
// and up; true when something moved.
bool KeepAligned(std::vector<Item>& items, const Relations& r, bool grow) {
  bool moved = false;
  auto to = [&moved, grow](int* v, int target) {
    if (grow ? *v < target : *v > target) {
      *v = target;
      moved = true;
    }
  };
  auto pick = [grow](int a, int b) { return grow ? std::max(a, b) : std::min(a, b); };
  for (const Caption& c : r.captions) to(&items[c.label].pos.x, items[c.control].pos.x + c.offset);
  for (const Align& p : r.sameLeft) {
    const int x = pick(items[p.a].pos.x, items[p.b].pos.x);
    to(&items[p.a].pos.x, x);
    to(&items[p.b].pos.x, x);
  }
  for (const Align& p : r.sameTop) {
    Item& a = items[p.a];
    Item& b = items[p.b];
    if (p.middles) {
      // Twice the middle, so that halves do not round the same way from
      // round to round (up when moving down, down when moving up).
      const int mid2 = pick(2 * a.pos.y + a.size.y, 2 * b.pos.y + b.size.y);
      const int round = grow ? 0 : 1;
      to(&a.pos.y, (mid2 - a.size.y + round) / 2);
      to(&b.pos.y, (mid2 - b.size.y + round) / 2);
    } else {
      const int y = pick(a.pos.y, b.pos.y);
      to(&a.pos.y, y);
      to(&b.pos.y, y);
    }
  }
  return moved;
}

// A stretchy window that moved keeps its far edges as given.
void KeepFarEdges(Item* it) {
  if (!it->stretch) return;
  it->size.x = std::max(0, std::min(it->size.x, it->orig.GetRight() + 1 - it->pos.x));
  it->size.y = std::max(0, std::min(it->size.y, it->orig.GetBottom() + 1 - it->pos.y));
}

// Pushes right and down until every relation holds. Positions only grow, so
// this settles; the bound guards against a geometry whose rules contradict
// each other.
void PushApart(std::vector<Item>& items, const Relations& r) {
  const size_t n = items.size();
  for (int round = 0; round < 100; ++round) {
    bool moved = false;
    auto atLeast = [&moved](int* v, int min) {
      if (*v < min) {
        *v = min;
        moved = true;
      }
    };
    for (const Order& o : r.rightOf)
      atLeast(&items[o.after].pos.x, items[o.before].pos.x + items[o.before].size.x + o.gap);
    for (const Order& o : r.below)
      atLeast(&items[o.after].pos.y, items[o.before].pos.y + items[o.before].size.y + o.gap);
    if (KeepAligned(items, r, true)) moved = true;
    // A static box moves what it frames and grows around it, keeping its
    // margins.
    for (size_t box = 0; box < n; ++box) {
      if (!items[box].box) continue;
      const wxRect& rb = items[box].orig;
      int right = items[box].pos.x + items[box].size.x, bottom = items[box].pos.y + items[box].size.y;
      for (size_t i = 0; i < n; ++i) {
        if (!Frames(items, box, i)) continue;
        const wxRect& ri = items[i].orig;
        atLeast(&items[i].pos.x, items[box].pos.x + (ri.x - rb.x));
        atLeast(&items[i].pos.y, items[box].pos.y + (ri.y - rb.y));
        right = std::max(right, items[i].pos.x + items[i].size.x + (rb.GetRight() - ri.GetRight()));
        bottom = std::max(bottom, items[i].pos.y + items[i].size.y + (rb.GetBottom() - ri.GetBottom()));
      }
      atLeast(&items[box].size.x, right - items[box].pos.x);
      atLeast(&items[box].size.y, bottom - items[box].pos.y);
    }
    for (Item& it : items) KeepFarEdges(&it);
    if (!moved) break;
  }
}

// Page mode: what was pushed past the client area's right or bottom edge
// comes back inside, keeping the room it was given from that edge (at most
// kMargin), and what stands left of or above it gives way: a control
// moves, a stretchy window gets smaller. Positions and sizes only shrink,
// so this settles too.
void PullBackInside(std::vector<Item>& items, const Relations& r, wxSize client, wxSize given) {
  bool moved = false;
  auto atMost = [&moved](int* v, int max) {
    if (*v > max) {
      *v = max;
      moved = true;
    }
  };
  for (Item& it : items) {
    const int roomX = given.x - (it.orig.GetRight() + 1), roomY = given.y - (it.orig.GetBottom() + 1);
    if (roomX >= 0) {
      const int edge = client.x - std::min(roomX, kMargin);
      if (it.stretch) atMost(&it.size.x, std::max(0, edge - it.pos.x));
      else atMost(&it.pos.x, edge - it.size.x);
    }
    if (roomY >= 0) {
      const int edge = client.y - std::min(roomY, kMargin);
      if (it.stretch) atMost(&it.size.y, std::max(0, edge - it.pos.y));
      else atMost(&it.pos.y, edge - it.size.y);
    }
  }
  // Before `after` there must be the room the pushing kept, or for a
  // stretchy window (which never pushed) the room it was given.
  auto giveWay = [&](const Order& o, bool vertical) {
    Item& a = items[o.before];
    const Item& b = items[o.after];
    const int gap = a.stretch ? std::min(o.given, kMargin) : o.gap;
    int* pos = vertical ? &a.pos.y : &a.pos.x;
    int* size = vertical ? &a.size.y : &a.size.x;
    const int limit = (vertical ? b.pos.y : b.pos.x) - gap;
    if (a.stretch) atMost(size, std::max(0, limit - *pos));
    else atMost(pos, limit - *size);
  };
  for (int round = 0; round < 100 && moved; ++round) {
    moved = false;
    for (const Order& o : r.rightOf) giveWay(o, false);
    for (const Order& o : r.below) giveWay(o, true);
    if (KeepAligned(items, r, false)) moved = true;
  }
}

void FitChildren(wxWindow* parent, const Fit& fit) {
  std::vector<Item> items;
  for (wxWindow* w : parent->GetChildren()) {
    if (w->IsTopLevel() || !w->IsShown()) continue;
    Item it{w, w->GetRect(), w->GetPosition(), w->GetSize(), false, fit.page && Contains(fit.stretchy, w)};
    if (it.stretch) {
      // Fitted inside once its own place is settled (below).
    } else if (LaysOutChildren(w)) {
      FitChildren(w, Fit());
      it.size = w->GetSize();
    } else if (dynamic_cast<wxControl*>(w) != nullptr) {
      const wxSize need = ContentSize(w);
      it.size = wxSize(std::max(it.size.x, need.x), std::max(it.size.y, need.y));
      it.box = dynamic_cast<wxStaticBox*>(w) != nullptr;
    }
    items.push_back(it);
  }

  const Relations relations = Relate(items);
  PushApart(items, relations);
  if (fit.page) {
    const wxSize client = parent->GetClientSize();
    PullBackInside(items, relations, client, fit.givenClient == wxDefaultSize ? client : fit.givenClient);
  }
  for (const Item& it : items) {
    const wxSize before = it.win->GetClientSize();
    if (it.pos != it.orig.GetPosition() || it.size != it.orig.GetSize()) it.win->SetSize(wxRect(it.pos, it.size));
    if (it.stretch && LaysOutChildren(it.win)) {
      Fit inner = fit;
      inner.givenClient = before;
      FitChildren(it.win, inner);
    }
  }
  if (!fit.page) GrowToHoldChildren(parent);
}

}  // namespace

wxSize ContentSize(wxWindow* control) {
  const wxSize best = control->GetBestSize();
  auto* text = dynamic_cast<wxTextCtrl*>(control);
  if (text == nullptr || text->IsMultiLine()) return best;
  wxString value = text->GetValue();
  if (value.empty()) value = "0";
  return wxSize(text->GetSizeFromTextSize(text->GetTextExtent(value).x).x, best.y);
}

void GrowToContent(wxWindow* control) {
  wxSize size = control->GetSize();
  size.IncTo(ContentSize(control));
  if (size != control->GetSize()) control->SetSize(size);
}

void FitFixedLayout(wxWindow* top) { FitChildren(top, Fit()); }

void FitPage(wxWindow* page, std::initializer_list<wxWindow*> stretchy) {
  Fit fit;
  fit.page = true;
  fit.stretchy.assign(stretchy.begin(), stretchy.end());
  FitChildren(page, fit);
}

wxSize HoldingSize(wxWindow* parent, std::initializer_list<wxWindow*> stretchy) {
  return Holding(parent, std::vector<wxWindow*>(stretchy.begin(), stretchy.end()));
}

int ColumnWidthFor(wxGrid* grid, int col, const std::vector<wxString>& texts, bool choice) {
  wxClientDC dc(grid->GetGridWindow());
  dc.SetFont(grid->GetLabelFont());
  int width = dc.GetTextExtent(grid->GetColLabelValue(col)).x + kColumnLabelRoom;
  dc.SetFont(grid->GetDefaultCellFont());
  const int room = choice ? kColumnChoiceRoom : kColumnTextRoom;
  for (const wxString& t : texts) width = std::max(width, dc.GetTextExtent(t).x + room);
  return width;
}

void FitColumn(wxGrid* grid, int col, const std::vector<wxString>& texts, bool choice) {
  const int width = ColumnWidthFor(grid, col, texts, choice);
  if (width > grid->GetColSize(col)) grid->SetColSize(col, width);
}

wxString WidestCellText(wxGrid* grid, const wxString& chars, int count) {
  wxClientDC dc(grid->GetGridWindow());
  dc.SetFont(grid->GetDefaultCellFont());
  wxChar widest = chars.empty() ? wxChar('0') : static_cast<wxChar>(chars[0].GetValue());
  for (const wxChar c : chars)
    if (dc.GetTextExtent(wxString(c)).x > dc.GetTextExtent(wxString(widest)).x) widest = c;
  return wxString(widest, static_cast<size_t>(std::max(count, 0)));
}

void FitColumnsToCells(wxGrid* grid) {
  for (int col = 0; col < grid->GetNumberCols(); ++col) {
    std::vector<wxString> texts;
    texts.reserve(static_cast<size_t>(grid->GetNumberRows()));
    for (int row = 0; row < grid->GetNumberRows(); ++row) texts.push_back(grid->GetCellValue(row, col));
    FitColumn(grid, col, texts);
  }
}

bool FixedLayoutDialog::Show(bool show) {
  if (!show) return wxDialog::Show(false);
  // Fitted before it shows, so that it opens at its size, and again once
  // its controls are realised and styled: GTK measures a text field's
  // characters in the theme's font only from then on.
  FitFixedLayout(this);
  const bool changed = wxDialog::Show(true);
  FitFixedLayout(this);
  CallAfter([this] { FitFixedLayout(this); });
  return changed;
}
