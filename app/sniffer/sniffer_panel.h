#pragma once
// SnifferPanel: the notebook page "Sniffer panel". It shows the raw traffic
// of every interface, received packets and sent packets looped back, in a
// PacketGrid: the capture (client, catch-all filter, consumer thread, ring)
// is SnifferCapture; this class adds the window, the once-a-second refresh,
// the "Clear" button and the "Sniffer settings" menu (buffer size and column
// visibility). Neither the buffer size nor the column choices are stored.
//
// While acquisition runs the grid shows the newest packets that fit in it;
// after Stop it shows the whole display ring (up to the buffer size, at most
// 16777215 rows, made on demand).
//
// Threads and locks, outermost first:
//   the main window's start/stop mutex (around Start and Stop) -> panelMutex
//   -> the ring's displayMutex -> its captureMutex.
// - panelMutex is held by every GUI-thread operation on the rings and the
//   grid: the refresh (OnTimer), Stop's last refresh, Clear and the buffer
//   size. The grid's own mutex is taken under panelMutex, after displayMutex
//   has been released.
// - The consumer thread (OnPacket, in SnifferCapture) takes captureMutex only,
//   for one push, so it never waits for the grid.
// - Everything but OnPacket runs on the GUI thread.
// The main window stops acquisition before it destroys the page; the
// destructor still ends the consumer thread before anything it uses goes.
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/weakref.h>

#include <mutex>

#include "app/sniffer/sniffer_capture.h"
#include "display/timer_helper.h"

class wxButton;
class PacketGrid;

class SnifferPanel : public wxPanel, public TimerHandler, public SnifferCapture {
 public:
  static constexpr int kClearId = 6000;
  static constexpr int kDefaultBufferSize = 200;

  SnifferPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size, IfaceMux* mux);
  ~SnifferPanel() override;

  // Acquisition start, on the GUI thread: empties the grid and the rings
  // (numbering restarts at 1), sizes the payload text for the multiplexer's
  // largest packet, drops what the client queued while stopped, subscribes
  // it, runs the consumer thread and the one-second refresh. -1 when the
  // subscription fails (the multiplexer has shown its message).
  int Start();
  // Acquisition stop (only after a successful Start): unsubscribes, pauses
  // the consumer thread, stops the refresh and shows the whole display ring
  // with the packets captured since the last tick.
  void Stop();

  // The refresh, once a second while started (GUI thread).
  void OnTimer(int id) override;

  // The "Sniffer settings" menu: "Set buffer size", a separator and one
  // check item per grid column. The main window appends it to its Settings
  // menu, which then owns it; a menu never appended is deleted with the page.
  wxMenu* menu = nullptr;

  // The page's parts, for tests that drive it as a user would.
  PacketGrid* grid = nullptr;
  wxButton* clearButton = nullptr;
  int columnItemIds[6] = {};
  int BufferSize() const { return bufferSize; }
  bool IsRunning() const { return running != 0; }

 private:
  void BuildMenu();
  void RefreshGrid();            // panelMutex held
  void ApplyBufferSize(int n);   // panelMutex held
  void ClearAll();               // what "Clear" does

  void OnSize(wxSizeEvent& event);
  void OnClear(wxCommandEvent& event);
  void OnSetBufferSize(wxCommandEvent& event);
  void OnToggleColumn(wxCommandEvent& event);

  TimerHelper* timer = nullptr;
  int bufferSize = 0;
  std::mutex panelMutex;
  int running = 0;
  wxWeakRef<wxMenu> menuRef;  // null once the menu bar that took the menu has deleted it

  wxDECLARE_EVENT_TABLE();
};
