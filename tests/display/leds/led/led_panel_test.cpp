// The LED panel in a real window, fed through the real multiplexer by an
// in-memory interface: LEDs in their group frames, switched by the consumer
// thread's posted event, and what the screen shows.
#include "display/leds/led_panel.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <memory>
#include <vector>

#include "display/leds/grouping_panel.h"
#include "iface/data_filter.h"
#include "iface/iface_mux.h"
#include "tests/support/gui_util.h"
#include "tests/support/memory_iface.h"
#include "tests/support/wait.h"

namespace {

using vemotest::Pump;

constexpr uint64_t kHold = 125000;

struct VarDef {
  const char* name;
  const char* group;
  int32_t colour;
};

class LedPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mux_.SetErrorReporter([this](const wxString& m) { errors_.push_back(m); });
    ASSERT_EQ(mux_.AddRemoveIface(&iface_, true), 0);
    frame_ = new wxFrame(nullptr, wxID_ANY, "LEDs", wxDefaultPosition, wxSize(640, 480));
    panel_ = new LedPanel(frame_, wxPoint(0, 0), frame_->GetClientSize(), &mux_);
    frame_->Show();
    Pump(50);
  }
  void TearDown() override {
    panel_->Destroy();  // at once, possibly still started, while the multiplexer lives
    frame_->Destroy();
    Pump(50);
    for (auto& f : filters_) mux_.RemoveFilter(f.get());
    mux_.AddRemoveIface(&iface_, false);
  }

  // A variable reading byte 1 (S8) of packets whose byte 0 is its id; the
  // filter tags them with the id and routes them to the LED panel.
  Variable* AddVar(const VarDef& d, int index = -1) {
    auto v = std::make_unique<Variable>();
    v->id = static_cast<int32_t>(vars_.size()) + 1;
    v->name = d.name;
    v->group = d.group;
    v->colour = d.colour;
    v->pos = 1;
    v->SetType("S8");
    auto f = std::make_unique<Filter>();
    Sieve* s = f->AddSieve();
    s->pos = 0;
    s->len = 1;
    s->mask = 0xFF;
    s->val = static_cast<uint64_t>(v->id);
    f->tag_onpass = true;
    f->tag_onpass_v = v->id;
    f->dest = panel_->GetClient();
    mux_.AddFilter(f.get());
    filters_.push_back(std::move(f));
    panel_->AddVar(v.get(), index);
    vars_.push_back(std::move(v));
    return vars_.back().get();
  }
  void Send(const Variable* v, int8_t value, uint64_t ts) {
    iface_.Inject({static_cast<uint8_t>(v->id), static_cast<uint8_t>(value)}, ts);
  }
  // Waits (running the GUI loop) until LED i shows `on`.
  bool WaitShown(int i, bool on) {
    for (int k = 0; k < 300; ++k) {
      if (panel_->leds[i]->shownState == on && panel_->leds[i]->led->IsThisEnabled() == on) return true;
      Pump(10);
    }
    return false;
  }

  IfaceMux mux_;
  vemotest::MemoryIface iface_{"mem"};
  std::vector<wxString> errors_;
  std::vector<std::unique_ptr<Variable>> vars_;
  std::vector<std::unique_ptr<Filter>> filters_;
  wxFrame* frame_ = nullptr;
  LedPanel* panel_ = nullptr;
};

wxColour Rgb(const char* hex) {
  unsigned long v = 0;
  wxString(hex).ToULong(&v, 16);
  return wxColour((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

TEST_F(LedPanelTest, ItemsInTheirFramesWithTheirColours) {
  AddVar({"pump 1", "Pumps", 0xFF0000});
  AddVar({"alarm", "", 0x0000FF});
  AddVar({"valve", "Valves", 0x00C000});
  // Inserted before the end: between its neighbours, inside the Pumps frame.
  AddVar({"pump 2", "Pumps", 0x0A0B0C}, 1);
  ASSERT_EQ(panel_->count, 4);
  EXPECT_EQ(panel_->vars[1]->name, "pump 2");
  EXPECT_EQ(panel_->leds[1]->label->GetLabel(), "pump 2");
  EXPECT_EQ(panel_->groupPanel->elements[1].window, panel_->leds[1]);
  GroupingPanel* g = panel_->groupPanel;
  ASSERT_EQ(g->boxes.GetCount(), 2);
  EXPECT_EQ(g->boxes.Item(0)->GetLabel(), "Pumps");
  EXPECT_EQ(g->boxes.Item(1)->GetLabel(), "Valves");
  const wxRect pumps = g->boxes.Item(0)->GetRect();
  EXPECT_TRUE(pumps.Contains(panel_->leds[0]->GetRect()));
  EXPECT_TRUE(pumps.Contains(panel_->leds[1]->GetRect()));
  EXPECT_FALSE(pumps.Intersects(panel_->leds[2]->GetRect()));

  // Item: a 17 x 17 LED, 10 px, the label.
  LedItem* item = panel_->leds[1];
  EXPECT_EQ(item->led->GetSize(), wxSize(17, 17));
  EXPECT_EQ(item->label->GetPosition(), wxPoint(27, 0));
  EXPECT_EQ(item->GetClientSize().x, 27 + item->label->GetSize().x);
  EXPECT_STREQ(item->led->onColour, "0a0b0c");
  EXPECT_STREQ(item->led->offColour, "020203");
  EXPECT_STREQ(item->led->shownColour, "020203");  // off until a run shows otherwise

  // Edited: new name, colour and group; swapped; removed.
  vars_[0]->name = "main pump";
  vars_[0]->colour = 0xFF8000;
  vars_[0]->group = "Main";
  panel_->UpdateVar(0);
  EXPECT_EQ(panel_->leds[0]->label->GetLabel(), "main pump");
  EXPECT_STREQ(panel_->leds[0]->led->onColour, "ff8000");
  EXPECT_EQ(g->boxes.Item(0)->GetLabel(), "Main");
  panel_->SwapVars(0, 3);
  EXPECT_EQ(panel_->vars[0]->name, "valve");
  EXPECT_EQ(g->elements[0].window, panel_->leds[0]);
  EXPECT_EQ(g->elements[0].group, "Valves");
  panel_->RemoveVar(1);
  EXPECT_EQ(panel_->count, 3);
  EXPECT_EQ(g->elements.GetCount(), 3);
  EXPECT_EQ(panel_->vars[1]->name, "alarm");
  panel_->RemoveAllVars();
  EXPECT_EQ(panel_->count, 0);
  EXPECT_EQ(g->boxes.GetCount(), 0);
}

// A run: values arrive through the multiplexer; the screen shows the on
// colour of the LEDs that are on and the darkened colour of those that are
// off, in their frames.
TEST_F(LedPanelTest, RunShowsOnAndOffColours) {
  Variable* p1 = AddVar({"pump 1", "Pumps", 0xFF0000});
  Variable* p2 = AddVar({"pump 2", "Pumps", 0x00FF00});
  Variable* alarm = AddVar({"alarm", "", 0x0000FF});
  Variable* valve = AddVar({"valve", "Valves", 0xFFFF00});
  ASSERT_EQ(panel_->Start(), 0);
  EXPECT_EQ(panel_->Start(), 0);  // already started: nothing changes
  Send(p1, 1, kHold);
  Send(p2, 0, kHold);       // stays off
  Send(alarm, -1, kHold);   // negative is on
  Send(valve, 1, kHold / 2);  // too early after the start: stays off
  ASSERT_TRUE(WaitShown(0, true));
  ASSERT_TRUE(WaitShown(2, true));
  Pump(100);
  EXPECT_FALSE(panel_->leds[1]->shownState);
  EXPECT_FALSE(panel_->leds[3]->shownState);

  panel_->Refresh();
  Pump(100);
  vemotest::MaybeScreenshot(frame_, "led_panel");
  const wxImage shot = vemotest::GrabWindow(panel_->groupPanel);
  ASSERT_TRUE(shot.IsOk());
  // The LED's lit part: pixel (8, 8) of its image is an "X".
  const struct {
    int led;
    const char* colour;
  } expect[] = {{0, "ff0000"}, {1, "003f00"}, {2, "0000ff"}, {3, "3f3f00"}};
  for (const auto& e : expect) {
    const wxPoint at = panel_->leds[e.led]->GetPosition() + wxPoint(8, 8);
    const wxColour want = Rgb(e.colour);
    EXPECT_EQ(wxColour(shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y), shot.GetBlue(at.x, at.y)), want)
        << "LED " << e.led;
  }

  // The valve follows one hold-off after its last accepted change (0).
  Send(valve, 1, kHold);
  ASSERT_TRUE(WaitShown(3, true));
  panel_->Stop();
  panel_->Stop();  // stopped: nothing
  EXPECT_TRUE(panel_->leds[3]->shownState) << "LEDs keep their last state after a stop";
}

TEST_F(LedPanelTest, StopDiscardsAQueuedEventAndTheNextRunShowsAgain) {
  Variable* v = AddVar({"v", "", 0xFF0000});
  ASSERT_EQ(panel_->Start(), 0);
  Pump(50);
  ASSERT_FALSE(wxTheApp->HasPendingEvents());
  Send(v, 1, kHold);
  // The consumer thread posts; the GUI loop does not run meanwhile.
  ASSERT_TRUE(vemotest::WaitFor([] { return wxTheApp->HasPendingEvents(); }));
  panel_->Stop();
  Pump(100);
  EXPECT_FALSE(panel_->leds[0]->shownState);

  ASSERT_EQ(panel_->Start(), 0);
  Send(v, 1, kHold);
  EXPECT_TRUE(WaitShown(0, true));
  // A start switches every LED off again.
  panel_->Stop();
  ASSERT_EQ(panel_->Start(), 0);
  EXPECT_FALSE(panel_->leds[0]->shownState);
  EXPECT_FALSE(panel_->leds[0]->led->IsThisEnabled());
  EXPECT_STREQ(panel_->leds[0]->led->shownColour, "3f0000");
  // The panel is destroyed while started (TearDown).
}

TEST_F(LedPanelTest, FailedSubscriptionLeavesThePanelStopped) {
  AddVar({"v", "", 0xFF0000});
  iface_.openResult = -1;
  EXPECT_EQ(panel_->Start(), -1);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "interface mem failed..");
  EXPECT_FALSE(mux_.IsRunning());
  panel_->Stop();  // not started: nothing to undo
  iface_.openResult = 0;
  EXPECT_EQ(panel_->Start(), 0) << "the next start subscribes again";
  EXPECT_TRUE(mux_.IsRunning());
  panel_->Stop();
  EXPECT_FALSE(mux_.IsRunning());
}

}  // namespace

namespace {

// On a page of the main window's size the LEDs' pane has its best height
// (600), not a third of the page.
TEST(LedPanelLayout, TheLedsPaneGetsItsBestHeight) {
  IfaceMux mux;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "LEDs", wxDefaultPosition, wxSize(920, 820));
  frame->Show();
  Pump(50);
  auto* panel = new LedPanel(frame, wxPoint(0, 0), wxSize(916, 780), &mux);
  Pump(100);
  const int pane = panel->groupPanel->GetSize().y;
  EXPECT_GE(pane, 600);
  EXPECT_LT(pane, 780);
  panel->Destroy();
  frame->Destroy();
  Pump(50);
}

}  // namespace
