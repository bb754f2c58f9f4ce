#pragma once
// CmdPanel: the notebook page "Command panel": commands (a name, a byte
// template typed as hexadecimal text, a destination interface) and their
// parameters (numbers patched into a command's bytes), with one CmdItem per
// parameter from which the command is sent once, or marked for periodic
// sending on the panel's multimedia timer.
//
// Lock order, outermost first: the main window's start/stop mutex (held by
// the main window around Start and Stop) -> `sender.mutex`, the panel's
// mutex -> the multiplexer's txLock -> rxLock -> a ring mutex (see
// app/commands/cmd_sender.h and iface/iface_mux.h).
// - The periodic tick (OnTimer, on the timer's thread) only tries the
//   panel's mutex; a turn that finds it taken is sent with the next one. It
//   builds from a copy of the definitions taken on the GUI thread at Start
//   and touches no window: colour changes and messages reach the GUI thread
//   through CallAfter (OnTickNotes).
// - The GUI thread holds the panel's mutex while it builds a one-shot
//   command, for every change of a value source (CmdItem::Reparse), every
//   change of `periodicRows`, of the timer's state or period, and of the
//   tick's copy. No thread takes it twice: operations that hold it start the
//   timer themselves (StartTimerLocked) instead of calling OnPeriodChanged.
// - No device write happens under the panel's mutex. Where the GUI thread
//   stops the timer or changes its period (which waits for a running tick),
//   it first cuts the tick's writes short (SendsCut), so a device that takes
//   no data never holds up the window.
// - While acquisition runs both grids and their buttons are disabled, so
//   the definitions do not change under the tick; parameters are created,
//   moved and deleted only while it is stopped.
//
// Every other operation runs on the GUI thread.
#include <wx/aui/framemanager.h>
#include <wx/panel.h>

#include "app/commands/cmd_sender.h"
#include "display/timer_helper.h"

class CmdItem;
class GroupingPanel;
class IfaceClient;
class IfaceMux;
class wxButton;
class wxCheckBox;
class wxGrid;
class wxGridEvent;
class wxSpinCtrl;
class wxSpinEvent;
class wxStaticBox;
class wxStaticText;
class wxXmlNode;

class CmdPanel : public wxPanel, public TimerHandler {
 public:
  // Identifiers of the panel's controls; item i carries kFirstItemId + i.
  enum {
    kNewCmdId = 6000,
    kDelCmdId = 6001,
    kNewParamId = 6002,
    kDelParamId = 6003,
    kSendCheckedId = 6004,
    kUpId = 6005,
    kDownId = 6006,
    kParamGridId = 6007,
    kPeriodicId = 6008,
    kPeriodSpinId = 6009,
    kFirstItemId = 6010,
  };
  static constexpr int kMaxItems = 256;

  CmdPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size, IfaceMux* mux);
  ~CmdPanel() override;

  // Gives the "Dest Intrf" column the multiplexer's current interface names.
  void UpdateInterfaceList();
  // The docking layout of the two panes; restored by the caller with
  // auiManager.LoadPerspective.
  wxString GetPerspective();
  // Writes and reads the "commandpanel" element. LoadXml only while
  // acquisition is stopped.
  void SaveXml(wxXmlNode* element);
  void LoadXml(wxXmlNode* element);
  // "Cmd str #" of parameter row `row`; 0 when it is not a whole number.
  int GetParamCmdNum(int row);

  // Acquisition start: checks the parameters, subscribes the send-only
  // client and unlocks sending; 0 on success (also when already running),
  // -1 on failure (after its message). Stop undoes it. Called with the main
  // window's start/stop mutex held.
  int Start();
  void Stop();
  // The 1-based number of the first parameter whose command number names no
  // command; -1 when all are fine. (Not named Validate: the toolkit's window
  // has a Validate of its own, returning bool.)
  int ValidateParams();
  // Builds and sends the command of parameter row `row` once (GUI thread;
  // takes the panel's mutex itself). A dropped send shows its message.
  void SendCommand(int row);
  // The periodic tick (timer thread).
  void OnTimer(int id) override;
  // Every other parameter of the command of `row` takes the toggle state
  // `pushed`.
  void SetToggleForCommand(int row, bool pushed);
  // Lists `row` for periodic sending unless its command is listed already.
  // Caller holds the panel's mutex.
  void AddPeriodicRow(int row);

  // --- state (GUI thread) ---
  int32_t running = 0;
  wxStaticBox* defsBox = nullptr;
  GroupingPanel* itemsPanel = nullptr;
  wxPanel* defsPanel = nullptr;
  wxGrid* cmdGrid = nullptr;
  wxGrid* paramGrid = nullptr;
  wxButton* newCmdButton = nullptr;
  wxButton* delCmdButton = nullptr;
  wxButton* newParamButton = nullptr;
  wxButton* delParamButton = nullptr;
  wxButton* sendCheckedButton = nullptr;
  wxButton* upButton = nullptr;
  wxButton* downButton = nullptr;
  wxSpinCtrl* periodSpin = nullptr;
  wxCheckBox* periodicCheck = nullptr;
  wxStaticText* cmdStringsLabel = nullptr;
  wxStaticText* paramsLabel = nullptr;  // "Parameters"
  wxStaticText* rateLabel = nullptr;    // "Sample rate:"
  wxStaticText* unitLabel = nullptr;    // "mSec/s"
  CmdItem* items[kMaxItems] = {};
  int32_t itemCount = 0;
  wxAuiPaneInfo itemsPane;
  wxAuiPaneInfo defsPane;
  wxAuiManager auiManager;
  TimerHelper* timer = nullptr;  // owned; guarded by sender.mutex
  // The panel's mutex, `periodicRows` (sender.periodicRows) and the tick.
  vemo::app::CmdSender sender;
  IfaceClient* client = nullptr;  // owned
  IfaceMux* mux;

 private:
  void CreateControls();
  void PlaceControls();
  void CreateItem(int row);
  void DeleteParameter(int row);
  void SwapParameterRows(int a, int b);
  void MoveSelectedParameters(bool up);
  // The command numbers of all parameter rows and their toggles.
  vemo::app::CmdSender::CmdNums CmdNums();
  // Rebuilds the periodic list from the pushed toggles; caller holds the
  // panel's mutex.
  void RebuildPeriodicRows();
  // Sets the period and starts the timer; caller holds the panel's mutex.
  void StartTimerLocked();
  // A copy of the grids' definitions and the items' value sources.
  vemo::app::CmdDefs TakeDefs();
  void EnableEditing(bool enable);
  void ApplyPeriodic();
  void ApplyPeriod();
  void ShowSendProblem(const vemo::app::SendProblem& p);
  void ApplyColourRequests();

  void OnNewCommand(wxCommandEvent& event);
  void OnDelCommand(wxCommandEvent& event);
  void OnNewParameter(wxCommandEvent& event);
  void OnDelParameter(wxCommandEvent& event);
  void OnSendChecked(wxCommandEvent& event);
  void OnMoveUp(wxCommandEvent& event);
  void OnMoveDown(wxCommandEvent& event);
  void OnGridCellChanged(wxGridEvent& event);
  void OnPeriodic(wxCommandEvent& event);
  void OnPeriodChanged(wxSpinEvent& event);
  void OnItemsPaneSize(wxSizeEvent& event);
  void OnDefinitionsPaneSize(wxSizeEvent& event);
  void OnItemSend(wxCommandEvent& event);
  // Send events of item identifiers that no item has bound end here, so
  // that they never reach the main window (whose Start and Stop buttons
  // share identifiers with items 5 and 6).
  void OnStrayItemEvent(wxCommandEvent& event);
  // GUI thread: what the tick handed over (messages, colour changes).
  void OnTickNotes();

  // While set (loading, destruction), items are added to and removed from
  // the grouping panel without a layout pass each; one pass follows.
  bool bulk_ = false;

  wxDECLARE_EVENT_TABLE();
};
