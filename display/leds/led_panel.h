#pragma once
// LedPanel: the "LED panel" page. One LED per variable assigned to the
// destination "Led", grouped in titled frames by the variables' group names;
// while acquisition runs an LED is on when its variable's value is not 0.
//
// Threads and locks, outermost first:
//   consumer pause gate -> ledMutex -> the multiplexer's txLock and rxLock ->
//   the client's ring mutex.
// - OnPacket runs on the panel's consumer thread under the pause gate and
//   takes ledMutex; it decides the states (LedStates) and, when a change was
//   accepted and none is pending, posts one ledsChangedEvent while holding it.
// - OnLedsChanged (GUI thread) takes ledMutex and switches, inside one
//   freeze of the panel, only the LEDs whose state differs from the shown one
//   (each wxLed's bitmapMutex is taken inside).
// - Start (GUI thread) holds ledMutex while it empties the ring and
//   subscribes. Stop marks the panel stopped and frees the states under it
//   (an OnPacket that still runs finds it stopped), then unsubscribes and
//   deactivates the thread without it. An event still queued after Stop
//   finds the panel stopped and only clears the pending mark.
// - The item windows and the variables list change only on the GUI thread
//   while acquisition is stopped (the source editor's contract).
#include <wx/aui/framemanager.h>
#include <wx/event.h>
#include <wx/panel.h>

#include <cstdint>
#include <vector>

#include "display/leds/led_item.h"
#include "display/leds/led_states.h"
#include "iface/client_thread.h"
#include "vars/variable.h"

class GroupingPanel;
class IfaceMux;
class wxMutex;

// Posted by the LED panel's consumer thread when LED states changed.
wxDECLARE_EVENT(ledsChangedEvent, wxCommandEvent);

// The LED items in the order of the panel's variables; never owns them (the
// panel destroys the windows).
class LedsArr {
 public:
  // Inserts at `index`; an index outside 0..count appends.
  void Insert(LedItem* item, int index);
  // Frees the cell only; an index outside the array is ignored.
  void RemoveAt(int index);
  void Swap(int a, int b);
  int GetCount() const { return static_cast<int>(items_.size()); }
  LedItem* Item(int index) const { return items_[static_cast<size_t>(index)]; }
  LedItem* operator[](int index) const { return Item(index); }

 private:
  bool Valid(int index) const { return index >= 0 && index < GetCount(); }
  std::vector<LedItem*> items_;
};

class LedPanel : public wxPanel, public ClientThread, public VarDestination {
 public:
  LedPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size, IfaceMux* mux);
  ~LedPanel() override;

  // --- VarDestination (the source editor, GUI thread, acquisition stopped)
  wxString GetName() override { return "Led"; }
  // index -1 (or any index outside 0..count) appends.
  void AddVar(Variable* var, int index) override;
  void RemoveVar(int index) override;
  void SwapVars(int a, int b) override;
  void RemoveAllVars() override;
  void UpdateVar(int index) override;
  IfaceClient* GetClient() override { return client; }

  // On colour: the variable's colour 0xRRGGBB; off colour: each channel / 4.
  void SetLedColour(int index, int32_t colour);

  // The main window's start and stop of acquisition. Start: 0, or -1 when
  // the subscription fails (the panel stays stopped). A Start while started
  // returns 0 and changes nothing; Stop while stopped does nothing. The
  // LEDs keep their last shown state after Stop.
  int Start();
  void Stop();

  // The docking manager's layout text, for the layout file; the main window
  // loads a saved one into `auiManager`.
  wxString GetPerspective();

  int32_t count = 0;
  LedsArr leds;
  VarsArr vars;  // not owned
  GroupingPanel* groupPanel = nullptr;
  wxAuiPaneInfo paneInfo;
  wxAuiManager auiManager;

 protected:
  void OnPacket(const uint8_t* data, int len, int ifaceIndex, int direction, uint64_t timestamp,
                int tag) override;

 private:
  void OnLedsChanged(wxCommandEvent& event);
  void OnGroupSize(wxSizeEvent& event);
  void OnSize(wxSizeEvent& event);

  IfaceMux* mux;
  wxMutex* ledMutex;
  vemo::display::LedStates states;  // started, states, lastChange, pending; under ledMutex

  wxDECLARE_EVENT_TABLE();
};
