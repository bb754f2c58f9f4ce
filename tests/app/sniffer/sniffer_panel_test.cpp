// The "Sniffer panel" page in a real frame under X, fed by a real UDP
// interface through the real multiplexer: the once-a-second refresh, Stop,
// the "Clear" button clicked with the mouse, the "Sniffer settings" menu in
// a menu bar as the main window attaches it (buffer size through its dialog,
// column items), a window too small for any row, and the page destroyed
// while it captures.
#include "app/sniffer/sniffer_panel.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/sniffer/packet_grid.h"
#include "display/graph/graph_dialogs.h"
#include "tests/app/sniffer/udp_loop.h"
#include "tests/support/gui_util.h"
#include "tests/support/wait.h"

namespace {

using vemotest::Pump;
using vemotest::PumpUntil;

class SnifferPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "Sniffer panel", wxPoint(0, 0), wxSize(820, 600));
    panel = new SnifferPanel(frame, wxPoint(0, 0), frame->GetClientSize(), &loop.mux);
    frame->Show();
    frame->Raise();
    Pump(200);
  }
  void TearDown() override { delete frame; }  // the page and its client go before the multiplexer

  // Attaches the page's menu under Settings, as the main window does.
  void AttachMenu() {
    auto* settings = new wxMenu;
    settings->AppendSubMenu(panel->menu, "Sniffer settings");
    auto* bar = new wxMenuBar;
    bar->Append(settings, "Settings");
    frame->SetMenuBar(bar);
    Pump(100);
  }
  // A user's choice of menu item `id` (check items toggle first).
  void ChooseMenuItem(int id) { ASSERT_TRUE(frame->ProcessCommand(id)); }

  wxGrid* Grid() { return panel->grid->grid; }
  int Rows() { return Grid()->GetNumberRows(); }
  wxString Label(int row) { return Grid()->GetRowLabelValue(row); }
  wxString Cell(int row, int col) { return Grid()->GetCellValue(row, col); }
  void Shot(const char* name) { vemotest::SaveScreenshot(frame, wxString(VEMO_SCREENSHOT_DIR "/") + name + ".png"); }

  vemotest::UdpLoop loop;
  wxFrame* frame = nullptr;
  SnifferPanel* panel = nullptr;
};

bool AllDigits(const wxString& s) { return !s.empty() && s.find_first_not_of("0123456789") == wxString::npos; }

TEST_F(SnifferPanelTest, LiveUdpTrafficEverySecondThenTheWholeRingAfterStop) {
  // The grid fills the page with a 10-pixel margin, the button sits below it.
  const wxSize client = panel->GetClientSize();
  const wxRect button = panel->clearButton->GetRect();
  EXPECT_EQ(panel->clearButton->GetLabel(), "Clear");
  EXPECT_EQ(button.x, 10);
  EXPECT_EQ(button.GetBottom() + 1, client.y - 10);
  EXPECT_EQ(panel->grid->GetRect(), wxRect(10, 10, client.x - 20, button.y - 15));
  EXPECT_EQ(panel->BufferSize(), 200);
  const char* titles[] = {"Iface", "R/T", "TS ABS", "TS REL", "Len", "payload"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(Grid()->GetColLabelValue(c), titles[c]);
  EXPECT_EQ(Rows(), 0);

  std::unique_ptr<IfaceClient> cmd(loop.mux.NewClient(CLIENT_SEND, "cmdpanel"));
  ASSERT_EQ(panel->Start(), 0);
  EXPECT_TRUE(panel->IsRunning());
  EXPECT_EQ(panel->grid->GetPayloadCapacity(), 65535);  // the UDP interface's largest packet
  ASSERT_TRUE(loop.PeerSends({0x01, 0xAB, 0xFF}));
  ASSERT_TRUE(vemotest::WaitFor([&] { return panel->Sequence() == 1; }));
  const uint8_t command[] = {0x10, 0x20, 0x30, 0x40};
  ASSERT_EQ(cmd->Send(command, 4, "udp"), 0);
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 2; }));

  const char* rx[] = {"udp", "RX", nullptr, "0", "3", "01 ab ff "};
  const char* tx[] = {"Lo: udp", "TX", nullptr, nullptr, "4", "10 20 30 40 "};
  for (int c = 0; c < 6; ++c) {
    if (rx[c] != nullptr) {
      EXPECT_EQ(Cell(0, c), rx[c]) << c;
    }
    if (tx[c] != nullptr) {
      EXPECT_EQ(Cell(1, c), tx[c]) << c;
    }
  }
  EXPECT_TRUE(AllDigits(Cell(0, 2)));
  EXPECT_TRUE(AllDigits(Cell(1, 3)));
  EXPECT_EQ(Label(0), "1");
  EXPECT_EQ(Label(1), "2");
  Shot("sniffer_running");

  // 300 more into a buffer of 200: while running only the newest rows that
  // fit; after Stop the whole ring, 103 to 302, the last row in view.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(loop.PeerSends({static_cast<uint8_t>(i), 0x55}));
  ASSERT_TRUE(PumpUntil([&] { return Rows() > 0 && Label(Rows() - 1) == "302"; }, 6000));
  const int shown = Rows();
  EXPECT_GT(panel->grid->GetVisibleRows(), 10);
  EXPECT_EQ(shown, std::min(panel->grid->GetVisibleRows(), 200));
  EXPECT_EQ(Label(0), wxString::Format("%d", 302 - shown + 1));
  Shot("sniffer_running_full");

  panel->Stop();
  EXPECT_FALSE(panel->IsRunning());
  ASSERT_EQ(Rows(), 200);
  EXPECT_EQ(Label(0), "103");
  EXPECT_EQ(Label(199), "302");
  EXPECT_EQ(Cell(199, 5), "2b 55 ");  // datagram 299 of the 300
  Pump(100);
  EXPECT_TRUE(Grid()->IsVisible(199, 0, false));
  EXPECT_FALSE(Grid()->IsVisible(0, 0, false));
  Shot("sniffer_stopped");

  // Stopped, nothing refreshes: a datagram now changes nothing on the page.
  ASSERT_TRUE(loop.PeerSends({0x99}));
  Pump(1300);
  EXPECT_EQ(Rows(), 200);
  EXPECT_EQ(Label(199), "302");
}

TEST_F(SnifferPanelTest, ClearBufferSizeAndColumnsThroughTheMenu) {
  AttachMenu();
  std::unique_ptr<IfaceClient> cmd(loop.mux.NewClient(CLIENT_SEND, "cmdpanel"));
  const uint8_t command[] = {0x10, 0x20, 0x30, 0x40};
  ASSERT_EQ(panel->Start(), 0);
  for (uint8_t i = 0; i < 5; ++i) ASSERT_TRUE(loop.PeerSends({i}));
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 5; }));

  // "Clear" while running: empty at once, numbering from 1 at the next tick.
  vemotest::ClickOn(panel->clearButton);
  EXPECT_EQ(Rows(), 0);
  ASSERT_TRUE(loop.PeerSends({0xA0}));
  ASSERT_TRUE(loop.PeerSends({0xA1}));
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 2; }));
  EXPECT_EQ(Label(0), "1");
  EXPECT_EQ(Cell(1, 5), "a1 ");

  // "Set buffer size" with the same value: the grid empties, the ring keeps
  // its packets for the next refresh. Another value drops them.
  int typed = 0;
  vemotest::DialogScript script([&](wxDialog* d) {
    auto* buf = dynamic_cast<BufDialog*>(d);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf->GetTitle(), "Buffer size");
    if (typed != 0) vemotest::TypeIntoSpin(buf->spin, wxString::Format("%d", typed).c_str());
    if (typed == 1000) vemotest::SaveScreenshot(buf, VEMO_SCREENSHOT_DIR "/sniffer_buffer_size.png");
    vemotest::ClickButton(buf, 6000);
  });
  const int setSize = panel->menu->FindItem("Set buffer size");
  ASSERT_NE(setSize, wxNOT_FOUND);
  ChooseMenuItem(setSize);
  EXPECT_EQ(script.shown, 1);
  EXPECT_EQ(panel->BufferSize(), 200);
  EXPECT_EQ(Rows(), 0);
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 2; }));

  typed = 1000;
  ChooseMenuItem(setSize);
  EXPECT_EQ(panel->BufferSize(), 1000);
  EXPECT_EQ(panel->ring.Capacity(), 1000);
  EXPECT_EQ(Rows(), 0);
  Pump(1300);  // a tick: nothing left to show
  EXPECT_EQ(Rows(), 0);
  ASSERT_TRUE(loop.PeerSends({0xB0}));
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 1; }));
  EXPECT_EQ(Label(0), "3");  // the numbering goes on: only "Clear" and a start reset it

  // Column items: unchecking "Len" hides column 4; checking it again gives
  // every shown column the width of its title, or of its texts where they
  // need more, and the payload the rest.
  const int defaultWidth = Grid()->GetDefaultColSize();
  ChooseMenuItem(panel->columnItemIds[4]);
  EXPECT_FALSE(panel->menu->IsChecked(panel->columnItemIds[4]));
  EXPECT_EQ(Grid()->GetColSize(4), 0);
  ChooseMenuItem(panel->columnItemIds[4]);
  EXPECT_GT(Grid()->GetColSize(4), 0);
  EXPECT_LT(Grid()->GetColSize(4), defaultWidth);  // "Len" is narrower than a default column
  EXPECT_LT(Grid()->GetColSize(0), defaultWidth);
  int used = Grid()->GetRowLabelSize();
  for (int c = 0; c < 6; ++c) used += Grid()->GetColSize(c);
  EXPECT_EQ(used, Grid()->GetClientSize().x);
  // Every shown cell whole: the 64-bit timestamps and "Lo: udp".
  ASSERT_EQ(cmd->Send(command, 4, "udp"), 0);
  ASSERT_TRUE(PumpUntil([&] { return Rows() > 0 && Cell(Rows() - 1, 0) == "Lo: udp"; }));
  {
    wxClientDC dc(Grid()->GetGridWindow());
    dc.SetFont(Grid()->GetDefaultCellFont());
    const int digits20 = dc.GetTextExtent("18446744073709551615").x;
    EXPECT_GT(Grid()->GetColSize(2), digits20);
    EXPECT_GT(Grid()->GetColSize(3), digits20);
    EXPECT_GT(Grid()->GetColSize(0), dc.GetTextExtent("Lo: udp").x);
  }
  Shot("sniffer_columns_toggled");

  // The payload hidden stays hidden when the window is resized.
  ChooseMenuItem(panel->columnItemIds[5]);
  EXPECT_EQ(Grid()->GetColSize(5), 0);
  frame->SetSize(700, 500);
  Pump(200);
  EXPECT_EQ(Grid()->GetColSize(5), 0);
  Shot("sniffer_payload_hidden");
  ChooseMenuItem(panel->columnItemIds[5]);
  EXPECT_GT(Grid()->GetColSize(5), 0);
  panel->Stop();
}

// Rows on the screen, then a window too small for any row: the grid shows
// none (the rows it showed were packets the ring has since dropped, and no
// count of rows below zero is ever asked for); grown again, the next tick
// shows the newest packets. Then the page goes while it captures a stream of
// datagrams.
TEST_F(SnifferPanelTest, NoVisibleRowsAndDestroyedWhileCapturing) {
  ASSERT_EQ(panel->Start(), 0);
  for (uint8_t i = 0; i < 20; ++i) ASSERT_TRUE(loop.PeerSends({i}));
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 20; }));

  frame->SetClientSize(300, 70);
  Pump(200);
  EXPECT_EQ(panel->grid->GetVisibleRows(), 0);
  for (int i = 0; i < 250; ++i) ASSERT_TRUE(loop.PeerSends({0x33}));  // the first 20 leave the ring of 200
  ASSERT_TRUE(PumpUntil([&] { return panel->ring.DisplayCount() == 200 && Rows() == 0; }));
  Shot("sniffer_no_rows");

  frame->SetClientSize(700, 500);
  Pump(200);
  EXPECT_GT(panel->grid->GetVisibleRows(), 0);
  ASSERT_TRUE(loop.PeerSends({0xEE}));
  ASSERT_TRUE(PumpUntil([&] { return Rows() > 0 && Label(Rows() - 1) == "271"; }));
  EXPECT_EQ(Cell(Rows() - 1, 5), "ee ");

  std::atomic<bool> stop{false};
  std::thread sender([&] {
    for (uint8_t i = 0; !stop.load(); ++i) {
      loop.PeerSends({i, i, i});
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  ASSERT_TRUE(vemotest::WaitFor([&] { return panel->Sequence() > 200; }));
  delete frame;  // still running: no Stop
  frame = nullptr;
  stop = true;
  sender.join();
  EXPECT_FALSE(loop.mux.IsRunning());  // its client was the only one
}

}  // namespace
