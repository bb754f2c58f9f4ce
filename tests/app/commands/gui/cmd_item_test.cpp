// A command parameter item in a real frame under X, its value typed as a
// user types it: a table file of 20 MB is read and shown green; a table that
// is refused is shown red and its tooltip says why. The pane of the items
// of 256 parameters scrolls to every item.
#include "app/commands/cmd_item.h"
#include "app/commands/cmd_panel.h"
#include "display/leds/grouping_panel.h"
#include "iface/iface_mux.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include <fstream>
#include <string>

#include "tests/support/gui_util.h"

namespace {

class CmdItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cmd_item_testXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    frame = new wxFrame(nullptr, wxID_ANY, "items", wxPoint(0, 0), wxSize(400, 200));
    item = new CmdItem(frame, 6010, wxPoint(10, 10), "P 1", 100000, -100000);
    other = new wxButton(frame, wxID_ANY, "other", wxPoint(250, 10));
    frame->Show();
    vemotest::Pump(200);
  }
  void TearDown() override {
    delete frame;
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
  }
  // Types `text` into the value field and leaves it.
  void Type(const std::string& text) {
    item->valueText->SetFocus();
    item->valueText->SelectAll();
    vemotest::Pump(30);
    wxUIActionSimulator sim;
    sim.Text(text.c_str());
    vemotest::WaitForKeys();
    other->SetFocus();
    ASSERT_TRUE(vemotest::PumpUntil([&] { return item->GetValueText() == wxString::FromUTF8(text) && !item->valueText->HasFocus(); }));
    vemotest::Pump(100);
  }
  std::string dir;
  wxFrame* frame = nullptr;
  CmdItem* item = nullptr;
  wxButton* other = nullptr;
};

TEST_F(CmdItemTest, LargeTableReadAndRefusedTableSaysWhy) {
  const std::string table = dir + "/t.csv";
  {
    std::ofstream out(table);
    for (uint64_t i = 0; i < 1600000; ++i) out << i * 1000 << ", " << static_cast<int>(i % 100) << "\n";
  }
  Type("file:" + table);
  EXPECT_EQ(item->Kind(), PATCH_FILE);
  EXPECT_EQ(item->valueText->GetForegroundColour(), wxColour(0, 255, 0));
  EXPECT_FALSE(item->tooltip->GetTip().StartsWith("Not used"));
  vemotest::MaybeScreenshot(frame, "cmd_item_large_table");

  Type("file:" + dir + "/missing.csv");
  EXPECT_EQ(item->Kind(), PATCH_INVALID);
  EXPECT_EQ(item->valueText->GetForegroundColour(), wxColour(255, 0, 0));
  EXPECT_TRUE(item->tooltip->GetTip().StartsWith("Not used: cannot open the file: No such file or directory\n\n"))
      << item->tooltip->GetTip();
  EXPECT_TRUE(item->tooltip->GetTip().EndsWith("command unpatched"));

  Type("7");  // valid again: the syntax alone
  EXPECT_EQ(item->Kind(), PATCH_CONSTANT);
  EXPECT_TRUE(item->tooltip->GetTip().StartsWith("Constants, functions or file map are supported."));
}

// With 256 parameters the items stand in many columns, far past the pane's
// width: the "Commands control" pane scrolls, and the last item can be
// brought into view and clicked.
TEST(CommandsControlPane, EveryItemOf256CanBeScrolledTo) {
  IfaceMux mux;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Command panel", wxPoint(0, 0), wxSize(920, 800));
  auto* panel = new CmdPanel(frame, wxPoint(0, 0), frame->GetClientSize(), &mux);
  frame->Show();
  vemotest::Pump(200);
  for (int i = 0; i < 256; ++i) vemotest::ClickButton(panel, CmdPanel::kNewParamId);
  vemotest::Pump(200);
  ASSERT_EQ(panel->itemCount, 256);
  GroupingPanel* pane = panel->itemsPanel;
  CmdItem* last = panel->items[255];
  const wxRect client(pane->GetClientSize());
  EXPECT_FALSE(client.Contains(last->GetRect()));  // far to the right
  int unitX = 0, unitY = 0;
  pane->GetScrollPixelsPerUnit(&unitX, &unitY);
  ASSERT_GT(unitX, 0) << "the pane does not scroll";
  ASSERT_GT(unitY, 0);
  const wxPoint logical = pane->CalcUnscrolledPosition(last->GetPosition());
  pane->Scroll(logical.x / unitX, logical.y / unitY);
  vemotest::Pump(200);
  EXPECT_TRUE(client.Contains(last->GetRect())) << last->GetRect().x << "," << last->GetRect().y;
  vemotest::MaybeScreenshot(frame, "cmd_pane_scrolled_to_256");
  // A layout pass while scrolled keeps the items where the scroll put them.
  pane->Update();
  vemotest::Pump(100);
  EXPECT_TRUE(client.Contains(last->GetRect()));
  delete frame;
}

}  // namespace
