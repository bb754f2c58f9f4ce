// The command panel's sending: acquisition start and stop, one-shot sends,
// the items' send events, the periodic tick and what it hands to the GUI
// thread.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include "app/commands/cmd_item.h"
#include "app/commands/cmd_panel.h"
#include "gui/grid_edits.h"
#include "iface/iface_mux.h"

using namespace vemo::app;

int CmdPanel::ValidateParams() {
  const int commands = cmdGrid->GetNumberRows();
  for (int i = 0; i < itemCount; ++i) {
    const int n = GetParamCmdNum(i);
    if (n < 1 || n > commands) return i + 1;
  }
  return -1;
}

void CmdPanel::EnableEditing(bool enable) {
  for (wxWindow* w : {static_cast<wxWindow*>(paramGrid), static_cast<wxWindow*>(cmdGrid),
                      static_cast<wxWindow*>(newCmdButton), static_cast<wxWindow*>(delCmdButton),
                      static_cast<wxWindow*>(newParamButton), static_cast<wxWindow*>(delParamButton),
                      static_cast<wxWindow*>(upButton), static_cast<wxWindow*>(downButton)})
    w->Enable(enable);
  sendCheckedButton->Enable(!enable);
}

int CmdPanel::Start() {
  if (running) return 0;
  // An edit in progress first, so that the check and the tick's copy see
  // what the grid shows.
  CommitGridEdits(this);
  const int r = ValidateParams();
  if (r != -1) {
    wxMessageBox(wxString::Format("Parameter %d has invalid command value", r), "error", wxOK | wxICON_ERROR, this);
    return -1;
  }
  if (mux->Subscribe(client) != 0) return -1;
  running = 1;
  for (int i = 0; i < itemCount; ++i) {
    items[i]->sendButton->Enable();
    items[i]->SetColours(items[i]->Kind(), false);
    items[i]->GetValue(0);
  }
  EnableEditing(false);
  CmdDefs defs = TakeDefs();
  std::lock_guard<std::mutex> lock(sender.mutex);
  sender.SetTickCopy(std::move(defs));
  if (!sender.periodicRows.empty()) StartTimerLocked();
  return 0;
}

void CmdPanel::Stop() {
  if (!running) return;
  {
    // The timer stops before the client leaves, so no tick sends through an
    // unsubscribed client; a tick's write in progress gives up at once, so
    // the stop never waits for a device that takes no data.
    SendsCut cut(&sender);
    std::lock_guard<std::mutex> lock(sender.mutex);
    timer->Stop();
  }
  mux->Unsubscribe(client);
  running = 0;
  for (int i = 0; i < itemCount; ++i) {
    items[i]->valueText->Enable();
    items[i]->sendButton->Disable();
  }
  EnableEditing(true);
}

void CmdPanel::StartTimerLocked() {
  timer->SetPeriod(static_cast<unsigned>(periodSpin->GetValue()));
  sender.ResetReports();
  timer->Start();
}

CmdDefs CmdPanel::TakeDefs() {
  std::vector<CmdRowText> commands(static_cast<size_t>(cmdGrid->GetNumberRows()));
  for (size_t r = 0; r < commands.size(); ++r)
    for (int c = 0; c < kCmdColumns; ++c) commands[r].cells[c] = cmdGrid->GetCellValue(static_cast<int>(r), c);
  std::vector<ParamRowText> params(static_cast<size_t>(itemCount));
  std::vector<std::shared_ptr<CmdParamSource>> sources(static_cast<size_t>(itemCount));
  for (int r = 0; r < itemCount; ++r) {
    for (int c = 0; c < kParamColumns; ++c) params[static_cast<size_t>(r)].cells[c] = paramGrid->GetCellValue(r, c);
    sources[static_cast<size_t>(r)] = items[r]->source;
  }
  return CmdDefs(commands, params, sources);
}

void CmdPanel::SendCommand(int row) {
  if (row < 0 || row >= itemCount) return;
  const CmdDefs defs = TakeDefs();
  // Takes the panel's mutex for the build only, not for the write.
  const SendProblem p = sender.SendCommand(defs, row);
  // The colours and the message after the lock: a modal box must not hold
  // up the periodic tick.
  ApplyColourRequests();
  if (p.kind != SendProblem::kNone) ShowSendProblem(p);
}

void CmdPanel::ShowSendProblem(const SendProblem& p) {
  const long style = p.kind == SendProblem::kBadCommand ? wxOK | wxCENTRE : wxOK | wxICON_ERROR;
  wxMessageBox(SendProblemText(p), SendProblemCaption(p), style, this);
}

void CmdPanel::ApplyColourRequests() {
  for (int i = 0; i < itemCount; ++i) items[i]->ApplyColourRequest();
}

void CmdPanel::OnItemSend(wxCommandEvent& event) {
  const int row = event.GetId() - kFirstItemId;
  if (row < 0 || row >= itemCount) return;
  if (!periodicCheck->GetValue()) {
    SendCommand(row);
    return;
  }
  // A stop of the timer below must not wait for a tick's write in progress.
  SendsCut cut(running && !items[row]->GetToggle() ? &sender : nullptr);
  std::lock_guard<std::mutex> lock(sender.mutex);
  SetToggleForCommand(row, items[row]->GetToggle());
  const size_t old = sender.periodicRows.size();
  RebuildPeriodicRows();
  if (!running) return;  // only the marks change
  if (old > 0 && sender.periodicRows.empty()) timer->Stop();
  if (old == 0 && !sender.periodicRows.empty()) StartTimerLocked();
}

void CmdPanel::OnStrayItemEvent(wxCommandEvent&) {}

void CmdPanel::OnSendChecked(wxCommandEvent&) {
  for (int i = 0; i < itemCount; ++i)
    if (items[i]->GetEnabled()) SendCommand(i);
}

void CmdPanel::OnTimer(int) { sender.Tick(); }

void CmdPanel::OnTickNotes() {
  const std::vector<SendProblem> notes = sender.TakeNotes();
  ApplyColourRequests();
  for (const SendProblem& p : notes) ShowSendProblem(p);
}
