// The main window's menu commands that hand over to a page or a dialog.
#include <wx/aui/auibook.h>
#include <wx/menu.h>

#include "app/about_frame.h"
#include "app/edit_dialog.h"
#include "app/main_window.h"
#include "display/graph/graph_dialogs.h"
#include "display/graph/graph_wrapper.h"
#include "display/graph/trigger_dialog.h"
#include "vars/source_panel.h"

void MainWindow::OnEditDescription(wxCommandEvent&) {
  EditDialog dialog(this, description);
  dialog.ShowModal();
  description = dialog.GetValue();  // however the dialog was left
  UpdateTitle();
}

// The dialog edits `triggerSettings` in place, offered only the variables routed to the graph
// page. The graph page is then handed the record however the dialog was left, as after a settings
// load.
void MainWindow::OnTrigger(wxCommandEvent&) {
  TriggerDialog dialog(this);
  VarsArr vars;
  sourcePanel->GetVarsForDestination(vars, graphPage);
  dialog.Edit(&triggerSettings, vars);
  graphPage->SetTrigger(triggerSettings);
}

void MainWindow::OnHideAdvanced(wxCommandEvent&) {
  advancedHidden = advancedHidden ? 0 : 1;
  ApplyAdvanced();
}

// `numericShown` records what the page was last told, so the page is called only on a change: item
// checked with `numericShown` 0 sets it to 1 and shows the panel; checked with 1 calls nothing.
void MainWindow::OnNumericPanel(wxCommandEvent&) {
  if (menus->IsChecked(kNumericPanelId)) {
    menus->Check(kNumericPanelId, true);
    if (numericShown == 0) {
      numericShown = 1;
      graphPage->ShowNumericPanel();
    }
  } else {
    menus->Check(kNumericPanelId, false);
    if (numericShown == 1) {
      numericShown = 0;
      graphPage->HideNumericPanel();
    }
  }
}

void MainWindow::OnYScale(wxCommandEvent&) { graphPage->EditYScale(); }

void MainWindow::OnLimits(wxCommandEvent&) {
  LimitsDialog dialog(this, limitsEnabled != 0, limitMax, limitMin);
  dialog.ShowModal();
  // Taken over whichever way the dialog closed; ApplyLimits then copies the three values to the
  // numeric table and the time graph.
  limitsEnabled = dialog.enabled != 0 ? 1 : 0;
  limitMax = dialog.max;
  limitMin = dialog.min;
  ApplyLimits();
}

void MainWindow::OnRefreshRate(wxCommandEvent&) { graphPage->EditRefreshRate(); }

void MainWindow::OnMode(wxCommandEvent&) {
  // Only the rolling item is read: unchecked means normal mode.
  rollingMode = menus->IsChecked(kModeRollingId);
  graphPage->SetRollingMode(rollingMode);
}

void MainWindow::OnXyEnable(wxCommandEvent&) {
  if (running) {  // disabled while running; a queued event finds it so
    // The toolkit has already flipped the check mark, so it is set back to match `xyEnabled`.
    menus->Check(kXyEnableId, xyEnabled);
    return;
  }
  xyEnabled = menus->IsChecked(kXyEnableId);
  graphPage->ShowXyGraph(xyEnabled);
}

void MainWindow::OnXyBufferSize(wxCommandEvent&) { graphPage->EditXyBufferSize(); }

void MainWindow::OnPointMinSize(wxCommandEvent&) { graphPage->EditXyPointSize(); }

void MainWindow::OnRollingBufferSize(wxCommandEvent&) {
  // Tested before locking: `running` changes only on the GUI thread, which is also this one.
  if (running) return;
  wxMutexLocker lock(*startStopMutex);
  graphPage->EditHistorySize();
}

void MainWindow::OnAbout(wxCommandEvent&) {
  AboutFrame about(this);
  about.ShowModal();
}
