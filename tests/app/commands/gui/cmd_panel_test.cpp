// The command panel in a real frame under X, driven like a user: commands
// and parameters typed into the grids, values typed into the items, one-shot
// and periodic sends by clicking, to a real UDP interface whose datagrams a
// plain loopback socket receives; the colours of the values on the screen;
// row editing; the settings element; and the frame around the panel never
// seeing the items' send events.
#include "app/commands/cmd_panel.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>
#include <wx/xml/xml.h>

#include <memory>
#include <vector>

#include "app/commands/cmd_item.h"
#include "app/commands/cmd_panel_xml.h"
#include "display/leds/grouping_panel.h"
#include "iface/drivers/iface_factory.h"
#include "iface/iface_mux.h"
#include "tests/support/gui_util.h"
#include "tests/support/udp_peer.h"

namespace {

using namespace vemo::app;
using Bytes = std::vector<uint8_t>;

// The main window's Start and Stop buttons carry these identifiers, which
// are also those of the items of parameter rows 5 and 6.
constexpr int kMainStartId = 6015;
constexpr int kMainStopId = 6016;

class CmdPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    udp.reset(CreateIfaceFromConfig(
        wxString::Format("UDP socket:127.0.0.1,%d,127.0.0.1,%d,0", vemotest::FreePort(), peer.Port()), "udp"));
    ASSERT_EQ(mux.AddRemoveIface(udp.get(), true), 0);
    frame = new wxFrame(nullptr, wxID_ANY, "Command panel", wxPoint(0, 0), wxSize(920, 1000));
    frame->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++mainStarts; }, kMainStartId);
    frame->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++mainStops; }, kMainStopId);
    frame->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { ++mainStarts; }, kMainStartId, kMainStopId);
    panel = new CmdPanel(frame, wxPoint(0, 0), frame->GetClientSize(), &mux);
    panel->UpdateInterfaceList();
    frame->Show();
    frame->Raise();
    vemotest::Pump(300);
  }
  void TearDown() override {
    panel->Stop();
    frame->Destroy();
    vemotest::Pump(50);
    mux.AddRemoveIface(udp.get(), false);
  }

  // A user's click, and time for what it sends to arrive.
  void Click(wxWindow* w) {
    vemotest::ClickOn(w);
    vemotest::Pump(60);
  }
  // Types `text` into a cell as a user would, and presses Enter unless the
  // edit is to stay open.
  void TypeInCell(wxGrid* g, int row, int col, const char* text, bool enter = true) {
    if (enter) {
      vemotest::TypeIntoGridCell(g, row, col, text);
      return;
    }
    g->SetFocus();
    g->SetGridCursor(row, col);
    g->MakeCellVisible(row, col);
    vemotest::Pump(50);
    wxUIActionSimulator sim;
    sim.Text(text);
    vemotest::Pump(100);
  }
  // Types a value source into an item and leaves the field.
  void TypeInItem(int row, const char* text) {
    CmdItem* it = panel->items[row];
    it->valueText->SetFocus();
    it->valueText->SelectAll();
    vemotest::Pump(30);
    wxUIActionSimulator sim;
    sim.Text(text);
    vemotest::Pump(30);
    panel->periodicCheck->SetFocus();
    vemotest::Pump(80);
  }
  void SetCell(wxGrid* g, int row, int col, const wxString& text) {
    g->SetCellValue(row, col, text);
    wxGridEvent ev(g->GetId(), wxEVT_GRID_CELL_CHANGED, g, row, col);
    g->GetEventHandler()->ProcessEvent(ev);
  }
  void Shot(const char* name) {
    vemotest::Pump(100);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    vemotest::GrabWindow(frame).SaveFile(wxString(VEMO_SCREENSHOT_DIR "/") + name + ".png", wxBITMAP_TYPE_PNG);
  }
  bool Quiet(int ms = 150) { return !peer.Pending(ms); }

  vemotest::PlainSocket peer;
  IfaceMux mux;
  std::unique_ptr<Iface> udp;
  wxFrame* frame = nullptr;
  CmdPanel* panel = nullptr;
  int mainStarts = 0;
  int mainStops = 0;
};

// A command and three parameters typed in, sent once by clicking "Send",
// then periodically by pushing a toggle; every toggle of the command moves
// with it; the exact bytes arrive on the loopback socket.
TEST_F(CmdPanelTest, TypedDefinitionsSentOnceAndPeriodically) {
  Click(panel->newCmdButton);
  ASSERT_EQ(panel->cmdGrid->GetNumberRows(), 1);
  EXPECT_EQ(panel->cmdGrid->GetCellValue(0, kCmdName), "C 1");
  EXPECT_EQ(panel->cmdGrid->GetCellValue(0, kCmdDest), "udp");
  TypeInCell(panel->cmdGrid, 0, kCmdString, "a0A1a2a3");
  EXPECT_EQ(panel->cmdGrid->GetCellValue(0, kCmdString), "a0 a1 a2 a3 ");

  for (int i = 0; i < 3; ++i) Click(panel->newParamButton);
  ASSERT_EQ(panel->itemCount, 3);
  EXPECT_EQ(panel->paramGrid->GetCellValue(2, kParamName), "P 3");
  TypeInCell(panel->paramGrid, 0, kParamOffset, "1");
  ASSERT_TRUE(vemotest::ChooseInGridCell(panel->paramGrid, 0, kParamPktType, "U16BE"));
  EXPECT_EQ(panel->paramGrid->GetCellValue(0, kParamPktType), "U16BE");
  TypeInCell(panel->paramGrid, 0, kParamMask, "65535");
  EXPECT_EQ(panel->paramGrid->GetCellValue(0, kParamMask), "0xffff");
  TypeInCell(panel->paramGrid, 0, kParamRangeMax, "100000");
  TypeInCell(panel->paramGrid, 0, kParamName, "speed");
  EXPECT_EQ(panel->items[0]->nameLabel->GetLabel(), "speed");
  TypeInCell(panel->paramGrid, 1, kParamOffset, "3");
  TypeInCell(panel->paramGrid, 1, kParamRangeMax, "255");
  TypeInItem(0, "0x1234");
  TypeInItem(1, "t/10000");
  TypeInItem(2, "none");
  EXPECT_EQ(panel->items[0]->Kind(), PATCH_CONSTANT);
  EXPECT_EQ(panel->items[1]->Kind(), PATCH_FUNCTION);
  EXPECT_EQ(panel->items[2]->Kind(), PATCH_NONE);
  EXPECT_FALSE(panel->items[0]->sendButton->IsEnabled());  // only while acquisition runs

  ASSERT_EQ(panel->Start(), 0);
  EXPECT_FALSE(panel->paramGrid->IsEnabled());
  EXPECT_TRUE(panel->sendCheckedButton->IsEnabled());
  Click(panel->items[2]->sendButton);  // any parameter of the command sends all of them
  EXPECT_EQ(peer.Receive(), (Bytes{0xa0, 0x12, 0x34, 0x00}));
  EXPECT_TRUE(Quiet());
  Shot("cmd_panel_one_shot");

  vemotest::TypeIntoSpin(panel->periodSpin, "10");
  Click(panel->periodicCheck);
  ASSERT_TRUE(panel->items[1]->sendToggle->IsShownOnScreen());
  EXPECT_FALSE(panel->items[1]->sendButton->IsShown());
  Click(panel->items[1]->sendToggle);
  EXPECT_TRUE(panel->items[0]->GetToggle());  // the command's toggles move together
  EXPECT_TRUE(panel->items[2]->GetToggle());
  EXPECT_EQ(panel->timer->periodMs, 10u);
  // t/10000 counts up from 0 in the last byte, one step per 10 ms.
  std::vector<int> last;
  for (int i = 0; i < 15; ++i) {
    const Bytes b = peer.Receive();
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[1], 0x12);
    last.push_back(b[3]);
  }
  EXPECT_LE(last.front(), 2);
  EXPECT_GT(last.back(), last.front());
  Shot("cmd_panel_periodic");
  Click(panel->items[0]->sendToggle);  // release: the command is unmarked
  EXPECT_FALSE(panel->items[1]->GetToggle());
  EXPECT_FALSE(panel->timer->running.load());
  while (peer.Pending(60)) peer.Receive();
  EXPECT_TRUE(Quiet(100));
  // Marked again, then "Periodic" unchecked while running: sending stops
  // at once, every toggle is released and the items show "Send" buttons.
  Click(panel->items[2]->sendToggle);
  EXPECT_EQ(peer.Receive().size(), 4u);
  Click(panel->periodicCheck);
  EXPECT_FALSE(panel->timer->running.load());
  EXPECT_TRUE(panel->sender.periodicRows.empty());
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(panel->items[i]->GetToggle());
    EXPECT_TRUE(panel->items[i]->sendButton->IsShown());
  }
  while (peer.Pending(60)) peer.Receive();
  EXPECT_TRUE(Quiet(100));
  // After two mode changes the button is bound once: one click, one send.
  Click(panel->items[0]->sendButton);
  EXPECT_EQ(peer.Receive().size(), 4u);
  EXPECT_TRUE(Quiet());
  EXPECT_EQ(mainStarts + mainStops, 0);
  panel->Stop();
  EXPECT_TRUE(panel->paramGrid->IsEnabled());
  EXPECT_FALSE(panel->items[0]->sendButton->IsEnabled());
}

// The value text's colours on the screen: grey for NONE, black constants,
// blue formulas, red invalid sources, and a red background for a value
// outside the range, also after the range is typed into the grid.
TEST_F(CmdPanelTest, ColoursOfValuesOnTheScreen) {
  for (int i = 0; i < 6; ++i) Click(panel->newParamButton);
  TypeInItem(0, "none");
  TypeInItem(1, "0x1");
  TypeInItem(2, "2*t");
  TypeInItem(3, "file:/no/such/file");
  TypeInItem(4, "500");
  TypeInCell(panel->paramGrid, 5, kParamRangeMin, "10");
  TypeInCell(panel->paramGrid, 5, kParamRangeMax, "5");
  panel->SetFocus();
  vemotest::Pump(200);
  Shot("cmd_item_colours");

  struct Expect {
    wxColour text;
    wxColour background;
  };
  const Expect expect[] = {{wxColour(192, 192, 192), *wxWHITE}, {*wxBLACK, *wxWHITE}, {*wxBLUE, *wxWHITE},
                           {*wxRED, *wxWHITE},                  {*wxBLACK, *wxRED},  {*wxBLACK, *wxRED}};
  for (int i = 0; i < 6; ++i) {
    const wxImage img = vemotest::GrabWindow(panel->items[i]->valueText);
    ASSERT_TRUE(img.IsOk());
    // The background at the right end of the field, away from the text.
    const int bx = img.GetWidth() - 8, by = img.GetHeight() / 2;
    EXPECT_EQ(wxColour(img.GetRed(bx, by), img.GetGreen(bx, by), img.GetBlue(bx, by)), expect[i].background)
        << "item " << i;
    // Glyph pixels of the text colour (anti-aliased edges aside).
    int glyph = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
      for (int x = 0; x < img.GetWidth() / 2; ++x)
        glyph += std::abs(img.GetRed(x, y) - expect[i].text.Red()) + std::abs(img.GetGreen(x, y) - expect[i].text.Green()) +
                     std::abs(img.GetBlue(x, y) - expect[i].text.Blue()) < 40;
    // A red background would also count as red text: skip that pair.
    if (expect[i].text != expect[i].background) {
      EXPECT_GE(glyph, 4) << "item " << i;
    }
  }
  // The invalid source and the NONE text keep a white background even out of
  // range; min 10 > max 5 always patches 5.
  EXPECT_EQ(panel->items[5]->GetValue(0), 5);
}

// Items 5 and 6 carry the identifiers of the main window's Start and Stop
// buttons: their send events end at the panel in both modes, even for an
// item whose binding is gone.
TEST_F(CmdPanelTest, ItemSendEventsNeverReachTheMainWindow) {
  Click(panel->newCmdButton);
  panel->cmdGrid->SetCellValue(0, kCmdString, "77 ");
  for (int i = 0; i < 7; ++i) vemotest::ClickButton(panel, CmdPanel::kNewParamId);
  vemotest::Pump(100);
  ASSERT_EQ(panel->itemCount, 7);
  ASSERT_EQ(panel->Start(), 0);
  Click(panel->items[5]->sendButton);
  Click(panel->items[6]->sendButton);
  EXPECT_EQ(peer.Receive(), (Bytes{0x00}));  // the items' constant 0 patched in
  EXPECT_EQ(peer.Receive(), (Bytes{0x00}));
  panel->items[6]->DisconnectSend();
  Click(panel->items[6]->sendButton);
  EXPECT_TRUE(Quiet());
  EXPECT_EQ(mainStarts, 0);
  EXPECT_EQ(mainStops, 0);

  Click(panel->periodicCheck);
  Click(panel->items[5]->sendToggle);
  EXPECT_TRUE(panel->items[0]->GetToggle());
  Click(panel->items[5]->sendToggle);
  EXPECT_EQ(mainStarts, 0);
  EXPECT_EQ(mainStops, 0);
}

// Deleting, moving and adding rows keeps rows, items and identifiers
// together; a selection made in any order deletes the rows selected.
TEST_F(CmdPanelTest, RowsItemsAndIdentifiersStayTogether) {
  // Parameter i names command i + 1, whose template is the byte i + 1, and
  // patches nothing: a send shows which row's command went out.
  for (int i = 0; i < 5; ++i) {
    Click(panel->newCmdButton);
    panel->cmdGrid->SetCellValue(i, kCmdString, wxString::Format("%02x ", i + 1));
    Click(panel->newParamButton);
    SetCell(panel->paramGrid, i, kParamCmdNum, wxString::Format("%d", i + 1));
    panel->items[i]->SetValueText("none");
  }
  const auto rowsAndItemsAgree = [this] {
    ASSERT_EQ(panel->itemsPanel->elements.GetCount(), panel->itemCount);
    ASSERT_EQ(panel->paramGrid->GetNumberRows(), panel->itemCount);
    for (int i = 0; i < panel->itemCount; ++i) {
      EXPECT_EQ(panel->items[i]->id, CmdPanel::kFirstItemId + i);
      EXPECT_EQ(panel->itemsPanel->elements[i].window, panel->items[i]);
      EXPECT_EQ(panel->items[i]->nameLabel->GetLabel(), panel->paramGrid->GetCellValue(i, kParamName));
    }
  };
  // Rows 3, then 0, selected in that order: both go.
  panel->paramGrid->SelectRow(3);
  panel->paramGrid->SelectRow(0, true);
  Click(panel->delParamButton);
  ASSERT_EQ(panel->itemCount, 3);
  rowsAndItemsAgree();
  EXPECT_EQ(panel->paramGrid->GetCellValue(0, kParamName), "P 2");
  EXPECT_EQ(panel->paramGrid->GetCellValue(2, kParamName), "P 5");

  // "Up" with rows 0 and 1 selected: row 0 stays, row 1 goes up, and only
  // row 0 is selected afterwards.
  panel->paramGrid->SelectRow(1);
  panel->paramGrid->SelectRow(0, true);
  Click(panel->upButton);
  EXPECT_EQ(panel->paramGrid->GetCellValue(0, kParamName), "P 3");
  rowsAndItemsAgree();
  EXPECT_EQ(panel->paramGrid->GetSelectedRows(), wxArrayInt(1, 0));
  // "Dn" on the last row changes nothing and leaves no row selected.
  panel->paramGrid->SelectRow(2);
  Click(panel->downButton);
  EXPECT_EQ(panel->paramGrid->GetCellValue(2, kParamName), "P 5");
  EXPECT_TRUE(panel->paramGrid->GetSelectedRows().IsEmpty());

  // Each item's send control sends its own row's command.
  ASSERT_EQ(panel->Start(), 0);
  for (int i = 0; i < 3; ++i) {
    Click(panel->items[i]->sendButton);
    EXPECT_EQ(peer.Receive(), Bytes{static_cast<uint8_t>(panel->GetParamCmdNum(i))}) << "row " << i;
  }
  panel->Stop();

  // A group name typed into the grid puts the item in a titled frame.
  TypeInCell(panel->paramGrid, 1, kParamGroup, "drive");
  ASSERT_EQ(panel->itemsPanel->boxes.GetCount(), 1);
  EXPECT_EQ(panel->itemsPanel->boxes.Item(0)->GetLabel(), "drive");
  EXPECT_TRUE(panel->itemsPanel->boxes.Item(0)->GetRect().Contains(panel->items[1]->GetRect()));
  Shot("cmd_panel_group");
}

// Start checks the parameters after ending a pending edit, with the
// operator's message; a send the definitions cannot make shows its message.
TEST_F(CmdPanelTest, StartChecksTheEditedCommandNumbers) {
  vemotest::MessageBoxCatcher boxes;
  Click(panel->newCmdButton);
  panel->cmdGrid->SetCellValue(0, kCmdString, "01 02 ");
  Click(panel->newParamButton);
  Click(panel->newParamButton);
  // "2" typed, editor still open: Start sees it and refuses.
  TypeInCell(panel->paramGrid, 1, kParamCmdNum, "2", false);
  ASSERT_TRUE(panel->paramGrid->IsCellEditControlEnabled());
  EXPECT_EQ(panel->Start(), -1);
  EXPECT_EQ(panel->paramGrid->GetCellValue(1, kParamCmdNum), "2");
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.messages[0], "Parameter 2 has invalid command value");
  EXPECT_EQ(boxes.captions[0], "error");
  EXPECT_TRUE(boxes.styles[0] & wxICON_ERROR);
  EXPECT_EQ(panel->running, 0);
  EXPECT_TRUE(panel->paramGrid->IsEnabled());

  TypeInCell(panel->paramGrid, 1, kParamCmdNum, "1", false);
  TypeInCell(panel->paramGrid, 1, kParamOffset, "1");
  ASSERT_TRUE(vemotest::ChooseInGridCell(panel->paramGrid, 1, kParamPktType, "U16LE"));  // one byte past the end
  ASSERT_EQ(panel->Start(), 0);
  Click(panel->items[0]->sendButton);
  ASSERT_EQ(boxes.messages.size(), 2u);
  EXPECT_EQ(boxes.messages[1], "Offset out of buond for parameter 2!");
  EXPECT_TRUE(Quiet());

  // The same problem on the periodic tick: reported once on the GUI thread.
  Click(panel->periodicCheck);
  Click(panel->items[0]->sendToggle);
  vemotest::Pump(400);
  ASSERT_EQ(boxes.messages.size(), 3u);
  EXPECT_EQ(boxes.messages[2], "Offset out of buond for parameter 2!");
  EXPECT_GT(panel->sender.ticks.load(), 3u);
  EXPECT_TRUE(Quiet());
}

// The settings element: a fixture loaded into the panel (mode, toggles,
// periodic list, groups), saved back, and loaded into another panel.
TEST_F(CmdPanelTest, SettingsElementLoadedAndSaved) {
  const int widthBefore = panel->cmdGrid->GetColSize(0);
  wxXmlDocument doc;
  ASSERT_TRUE(doc.Load(VEMO_FIXTURES "/commandpanel_gaps.xml"));
  wxXmlNode* e = doc.GetRoot()->GetChildren();
  while (e && e->GetName() != "commandpanel") e = e->GetNext();
  ASSERT_TRUE(e);
  panel->LoadXml(e);
  EXPECT_TRUE(panel->periodicCheck->GetValue());
  EXPECT_EQ(panel->periodSpin->GetValue(), 1000);
  EXPECT_EQ(panel->cmdGrid->GetColSize(0), widthBefore);  // absent: kept
  EXPECT_EQ(panel->cmdGrid->GetColSize(1), 120);
  ASSERT_EQ(panel->itemCount, 2);
  EXPECT_EQ(panel->cmdGrid->GetNumberRows(), 2);
  EXPECT_TRUE(panel->items[0]->periodic);
  EXPECT_TRUE(panel->items[1]->periodic);
  EXPECT_TRUE(panel->items[0]->GetToggle());
  EXPECT_FALSE(panel->items[1]->GetToggle());
  EXPECT_EQ(panel->sender.periodicRows, std::vector<int>{0});
  EXPECT_EQ(panel->items[0]->Kind(), PATCH_FUNCTION);
  EXPECT_TRUE(panel->items[0]->GetEnabled());
  EXPECT_EQ(panel->items[1]->GetValueText(), "");
  EXPECT_EQ(panel->paramGrid->GetCellValue(1, kParamShift), "0");
  EXPECT_EQ(panel->itemsPanel->boxes.GetCount(), 1);
  vemotest::Pump(100);
  Shot("cmd_panel_loaded");

  // The toggle read from the file marked the command while stopped: Start
  // starts the periodic tick at once. 2*t passes the range's top at once,
  // so 100 is patched (shifted by 4) and the tick's request turns the
  // value red on the GUI thread.
  vemotest::TypeIntoSpin(panel->periodSpin, "20");
  ASSERT_EQ(panel->Start(), 0);
  EXPECT_TRUE(panel->timer->running.load());
  EXPECT_EQ(peer.Receive(), (Bytes{0x01, 0x02, 0x06, 0x40}));
  vemotest::Pump(100);
  EXPECT_EQ(panel->items[0]->valueText->GetBackgroundColour(), *wxRED);
  panel->Stop();
  EXPECT_FALSE(panel->timer->running.load());
  while (peer.Pending(50)) peer.Receive();
  EXPECT_TRUE(Quiet());

  wxXmlNode saved(wxXML_ELEMENT_NODE, "commandpanel");
  panel->SaveXml(&saved);
  const CommandPanelSettings s = LoadCommandPanel(&saved);
  EXPECT_EQ(s.periodic, true);
  ASSERT_EQ(s.params.size(), 2u);
  EXPECT_TRUE(s.params[0].togglePushed);
  EXPECT_EQ(s.params[0].defaultVal, "2*t");
  EXPECT_EQ(s.commands[0].cells[kCmdString], "01 02 03 04 ");

  // One-shot mode in the element: every toggle released, nothing listed.
  saved.DeleteAttribute("periodic_en");
  saved.AddAttribute("periodic_en", "false");
  panel->LoadXml(&saved);
  EXPECT_FALSE(panel->items[0]->periodic);
  EXPECT_FALSE(panel->items[0]->GetToggle());
  EXPECT_TRUE(panel->sender.periodicRows.empty());
  EXPECT_TRUE(panel->items[0]->sendButton->IsShown());
}

// A settings element with more than 256 parameters loads the first 256 and
// every command; "New" then adds nothing.
TEST_F(CmdPanelTest, TheParameterLimit) {
  wxXmlNode e(wxXML_ELEMENT_NODE, "commandpanel");
  for (int i = 0; i < CmdPanel::kMaxItems + 1; ++i) {
    auto* p = new wxXmlNode(wxXML_ELEMENT_NODE, "parameter");
    p->AddAttribute("name", wxString::Format("P %d", i + 1));
    p->AddAttribute("cmdnum", "1");
    e.AddChild(p);
  }
  auto* c = new wxXmlNode(wxXML_ELEMENT_NODE, "cmdstring");
  c->AddAttribute("cmdstring", "01 ");
  c->AddAttribute("interf", "udp");
  e.AddChild(c);
  panel->LoadXml(&e);
  ASSERT_EQ(panel->itemCount, CmdPanel::kMaxItems);
  EXPECT_EQ(panel->cmdGrid->GetNumberRows(), 1);
  EXPECT_EQ(panel->items[255]->id, CmdPanel::kFirstItemId + 255);
  Click(panel->newParamButton);
  EXPECT_EQ(panel->itemCount, CmdPanel::kMaxItems);
  EXPECT_EQ(panel->paramGrid->GetNumberRows(), CmdPanel::kMaxItems);
  // The last item sends like the first.
  ASSERT_EQ(panel->Start(), 0);
  panel->items[255]->SetValueText("none");
  vemotest::ClickButton(panel, CmdPanel::kFirstItemId + 255);
  EXPECT_EQ(peer.Receive().size(), 1u);
}

// Every control is at least its best size and every column at least as
// wide as its title; the panel's fixed arrangement stays.
TEST_F(CmdPanelTest, ControlsShowTheirWholeContent) {
  Click(panel->newCmdButton);
  for (int i = 0; i < 3; ++i) Click(panel->newParamButton);
  vemotest::Pump(100);
  for (wxWindow* w : std::initializer_list<wxWindow*>{
           panel->newCmdButton, panel->delCmdButton, panel->newParamButton, panel->delParamButton,
           panel->sendCheckedButton, panel->upButton, panel->downButton, panel->periodSpin, panel->periodicCheck,
           panel->cmdStringsLabel, panel->items[0]->valueText, panel->items[0]->sendButton,
           panel->items[0]->enableCheck, panel->items[0]->nameLabel}) {
    EXPECT_GE(w->GetSize().x, w->GetBestSize().x) << w->GetLabel();
    EXPECT_GE(w->GetSize().y, w->GetBestSize().y) << w->GetLabel();
    EXPECT_TRUE(vemotest::InsideParent(w)) << w->GetLabel();
  }
  wxClientDC dc(panel->paramGrid->GetGridColLabelWindow());
  dc.SetFont(panel->paramGrid->GetLabelFont());
  for (int c = 0; c < kParamColumns; ++c)
    EXPECT_GT(panel->paramGrid->GetColSize(c), dc.GetTextExtent(panel->paramGrid->GetColLabelValue(c)).x);
  // Buttons in a column left of the grids, the grids side by side with it.
  EXPECT_LT(panel->newParamButton->GetRect().GetRight(), panel->paramGrid->GetPosition().x);
  EXPECT_LT(panel->delParamButton->GetPosition().y, panel->upButton->GetPosition().y);
  EXPECT_LE(panel->paramGrid->GetRect().GetBottom(), panel->cmdGrid->GetPosition().y);
  // The items stand in the items pane, whole.
  const wxRect pane = panel->itemsPanel->GetClientRect();
  EXPECT_TRUE(pane.Contains(panel->items[2]->GetRect()));
  Shot("cmd_panel_layout");
}

// Escape in "Val Mask" brings back that row's mask, not the one the
// column's editor stored last in another row.
TEST_F(CmdPanelTest, EscapeInTheMaskColumnKeepsTheRowsMask) {
  Click(panel->newParamButton);
  Click(panel->newParamButton);
  vemotest::TypeIntoGridCell(panel->paramGrid, 0, kParamMask, "0x1234");
  ASSERT_EQ(panel->paramGrid->GetCellValue(1, kParamMask), "0xff");
  for (const char* keys : {"7", ""}) {
    ASSERT_TRUE(vemotest::TypeIntoOpenGridCell(panel->paramGrid, 1, kParamMask, keys, true));
    vemotest::PressKey(WXK_ESCAPE);
    EXPECT_EQ(panel->paramGrid->GetCellValue(1, kParamMask), "0xff") << "typed '" << keys << "'";
  }
  EXPECT_EQ(panel->paramGrid->GetCellValue(0, kParamMask), "0x1234");
}

// A button tapped while a cell editor is open: the typed text goes to the
// row it was typed into (and its item), never to the row that moves into
// that row's place.
TEST_F(CmdPanelTest, ButtonsTappedWithAnEditorOpenKeepTheEditInItsRow) {
  struct Case {
    const char* what;
    bool commands;  // the commands grid, else the parameters grid
    int row;        // selected and edited
    int col;        // edited column
    const char* keys;
    wxButton* CmdPanel::*button;
    std::vector<std::string> texts;  // the edited column's texts afterwards
  };
  const Case cases[] = {
      {"parameter Del", false, 0, kParamName, "EDITED", &CmdPanel::delParamButton, {"P 2"}},
      {"parameter Up", false, 1, kParamName, "EDITED", &CmdPanel::upButton, {"EDITED", "P 1"}},
      {"parameter Dn", false, 0, kParamName, "EDITED", &CmdPanel::downButton, {"P 2", "EDITED"}},
      {"command Del", true, 0, kCmdName, "EDITED", &CmdPanel::delCmdButton, {"C 2"}},
      // A new command copies the template of the one above, as typed.
      {"command New", true, 1, kCmdString, "ab", &CmdPanel::newCmdButton, {"", "ab ", "ab "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    panel->Destroy();
    vemotest::Pump(30);
    panel = new CmdPanel(frame, wxPoint(0, 0), frame->GetClientSize(), &mux);
    panel->UpdateInterfaceList();
    frame->SendSizeEvent();
    vemotest::Pump(100);
    for (int i = 0; i < 2; ++i) {
      Click(panel->newCmdButton);
      Click(panel->newParamButton);
    }
    wxGrid* g = c.commands ? panel->cmdGrid : panel->paramGrid;
    g->SelectRow(c.row);
    ASSERT_TRUE(vemotest::TypeIntoOpenGridCell(g, c.row, c.col, c.keys));
    vemotest::TapButton(panel->*c.button);
    EXPECT_FALSE(g->IsCellEditControlEnabled());
    std::vector<std::string> texts;
    for (int r = 0; r < g->GetNumberRows(); ++r) texts.push_back(g->GetCellValue(r, c.col).ToStdString());
    EXPECT_EQ(texts, c.texts);
    for (int i = 0; !c.commands && i < panel->itemCount; ++i)
      EXPECT_EQ(panel->items[i]->nameLabel->GetLabel(), panel->paramGrid->GetCellValue(i, kParamName)) << "item " << i;
  }
}

}  // namespace
