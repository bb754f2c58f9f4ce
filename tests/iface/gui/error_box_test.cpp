// The program's error box posted from a worker thread: it is shown later on
// the GUI thread, also when the window it named has gone meanwhile (a data
// log write error posted just before the user closes the window).
#include "iface/gui/error_box.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <thread>

#include "tests/support/gui_util.h"

namespace {

TEST(ErrorBox, PostedFromAThreadShownLaterEvenWhenItsWindowIsGone) {
  vemotest::MessageBoxCatcher boxes;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "owner");
  frame->Show();
  vemotest::Pump(100);
  std::thread worker([frame] { PostErrorBox("Unable to write the data log", frame); });
  worker.join();
  delete frame;  // gone before the GUI thread shows the box
  ASSERT_TRUE(vemotest::PumpUntil([&] { return !boxes.messages.empty(); }));
  EXPECT_EQ(boxes.messages[0], "Unable to write the data log");
  EXPECT_EQ(boxes.captions[0], "Error");

  // With its window still there, the box is shown all the same.
  auto* other = new wxFrame(nullptr, wxID_ANY, "owner");
  other->Show();
  std::thread second([other] { PostErrorBox("interface udp failed..", other); });
  second.join();
  ASSERT_TRUE(vemotest::PumpUntil([&] { return boxes.messages.size() == 2; }));
  EXPECT_EQ(boxes.messages[1], "interface udp failed..");
  delete other;
}

}  // namespace
