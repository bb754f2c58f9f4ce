#include "iface/gui/fixed_layout.h"

#include <wx/control.h>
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
// Room kept between the last control and the edge of a window that grew.
constexpr int kMargin = 10;
// Edges this close count as aligned: they stay aligned when one moves.
constexpr int kAlignSlack = 3;
// A label at most this far above a control is its caption.
constexpr int kCaptionGap = 8;

struct Item {
  wxWindow* win;
  wxRect orig;  // the geometry as given
  wxPoint pos;  // where it goes
  wxSize size;  // what it needs
  bool box;     // a static box framing siblings
};

// A pair that must keep its order: `after` right of (or below) `before`.
struct Order {
  size_t before, after;
  int gap;
};

struct Align {
  size_t a, b;
};

// A label right above a control: it moves right with the control.
struct Caption {
  size_t label, control;
  int offset;  // label x minus control x, as given
};

bool OverlapsVertically(const wxRect& a, const wxRect& b) { return a.y < b.GetBottom() + 1 && b.y < a.GetBottom() + 1; }
bool OverlapsHorizontally(const wxRect& a, const wxRect& b) { return a.x < b.GetRight() + 1 && b.x < a.GetRight() + 1; }

// A panel or static box whose children were placed by its owner.
bool LaysOutChildren(wxWindow* w) {
  return !w->GetChildren().empty() &&
         (dynamic_cast<wxPanel*>(w) != nullptr || dynamic_cast<wxStaticBox*>(w) != nullptr);
}

void FitChildren(wxWindow* parent);

// Grows `w` so that its client area holds its children, with a margin after
// the controls (a panel brings its own).
void GrowToHoldChildren(wxWindow* w) {
  int right = 0, bottom = 0;
  for (wxWindow* c : w->GetChildren()) {
    if (c->IsTopLevel() || !c->IsShown()) continue;
    const int margin = LaysOutChildren(c) ? 0 : kMargin;
    right = std::max(right, c->GetRect().GetRight() + 1 + margin);
    bottom = std::max(bottom, c->GetRect().GetBottom() + 1 + margin);
  }
  const wxSize client = w->GetClientSize();
  const wxSize need(std::max(client.x, right), std::max(client.y, bottom));
  if (need == client) return;
  if (w->IsTopLevel())
    w->SetClientSize(need);
  else
    w->SetSize(w->GetSize() + (need - client));
}

void FitChildren(wxWindow* parent) {
  std::vector<Item> items;
  for (wxWindow* w : parent->GetChildren()) {
    if (w->IsTopLevel() || !w->IsShown()) continue;
    Item it{w, w->GetRect(), w->GetPosition(), w->GetSize(), false};
    if (LaysOutChildren(w)) {
      FitChildren(w);
      it.size = w->GetSize();
    } else if (dynamic_cast<wxControl*>(w) != nullptr) {
      const wxSize need = ContentSize(w);
      it.size = wxSize(std::max(it.size.x, need.x), std::max(it.size.y, need.y));
      it.box = dynamic_cast<wxStaticBox*>(w) != nullptr;
    }
    items.push_back(it);
  }

  // Who frames whom, and who comes after whom, in the given geometry.
  const size_t n = items.size();
  auto frames = [&](size_t box, size_t i) {
    return box != i && items[box].box && items[box].orig.Contains(items[i].orig.GetPosition()) &&
           items[box].orig.Contains(items[i].orig.GetBottomRight());
  };
  std::vector<Order> rightOf, below;
  std::vector<Align> sameLeft, sameTop;
  std::vector<Caption> captions;
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = 0; b < n; ++b) {
      if (a == b || frames(a, b) || frames(b, a)) continue;
      const wxRect& ra = items[a].orig;
      const wxRect& rb = items[b].orig;
      if (OverlapsVertically(ra, rb) && rb.x >= ra.x + ra.width / 2 && rb.x > ra.x)
        rightOf.push_back({a, b, std::clamp(rb.x - (ra.GetRight() + 1), 0, kGapX)});
      else if (OverlapsHorizontally(ra, rb) && rb.y >= ra.y + ra.height / 2 && rb.y > ra.y) {
        const int gap = rb.y - (ra.GetBottom() + 1);
        below.push_back({a, b, std::clamp(gap, 0, kGapY)});
        if (dynamic_cast<wxStaticText*>(items[a].win) != nullptr && gap <= kCaptionGap && ra.x >= rb.x - kAlignSlack)
          captions.push_back({a, b, ra.x - rb.x});
      }
      if (a < b && std::abs(ra.x - rb.x) <= kAlignSlack && OverlapsHorizontally(ra, rb)) sameLeft.push_back({a, b});
      if (a < b && std::abs(ra.y - rb.y) <= kAlignSlack && OverlapsVertically(ra, rb)) sameTop.push_back({a, b});
    }
  }

  // Positions only grow, so this settles; the bound guards against a
  // geometry whose rules contradict each other.
  for (int round = 0; round < 100; ++round) {
    bool moved = false;
    auto atLeast = [&moved](int* v, int min) {
      if (*v < min) {
        *v = min;
        moved = true;
      }
    };
    for (const Order& o : rightOf)
      atLeast(&items[o.after].pos.x, items[o.before].pos.x + items[o.before].size.x + o.gap);
    for (const Order& o : below)
      atLeast(&items[o.after].pos.y, items[o.before].pos.y + items[o.before].size.y + o.gap);
    for (const Caption& c : captions)
      atLeast(&items[c.label].pos.x, items[c.control].pos.x + c.offset);
    for (const Align& p : sameLeft) {
      const int x = std::max(items[p.a].pos.x, items[p.b].pos.x);
      atLeast(&items[p.a].pos.x, x);
      atLeast(&items[p.b].pos.x, x);
    }
    for (const Align& p : sameTop) {
      const int y = std::max(items[p.a].pos.y, items[p.b].pos.y);
      atLeast(&items[p.a].pos.y, y);
      atLeast(&items[p.b].pos.y, y);
    }
    // A static box moves what it frames and grows around it, keeping its
    // margins.
    for (size_t box = 0; box < n; ++box) {
      if (!items[box].box) continue;
      const wxRect& rb = items[box].orig;
      int right = items[box].pos.x + items[box].size.x, bottom = items[box].pos.y + items[box].size.y;
      for (size_t i = 0; i < n; ++i) {
        if (!frames(box, i)) continue;
        const wxRect& ri = items[i].orig;
        atLeast(&items[i].pos.x, items[box].pos.x + (ri.x - rb.x));
        atLeast(&items[i].pos.y, items[box].pos.y + (ri.y - rb.y));
        right = std::max(right, items[i].pos.x + items[i].size.x + (rb.GetRight() - ri.GetRight()));
        bottom = std::max(bottom, items[i].pos.y + items[i].size.y + (rb.GetBottom() - ri.GetBottom()));
      }
      atLeast(&items[box].size.x, right - items[box].pos.x);
      atLeast(&items[box].size.y, bottom - items[box].pos.y);
    }
    if (!moved) break;
  }
  for (const Item& it : items)
    if (it.pos != it.orig.GetPosition() || it.size != it.orig.GetSize()) it.win->SetSize(wxRect(it.pos, it.size));
  GrowToHoldChildren(parent);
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

void FitFixedLayout(wxWindow* top) { FitChildren(top); }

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
