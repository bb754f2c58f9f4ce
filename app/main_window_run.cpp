// The main window's acquisition: Start and Stop, the counter refresh, and
// the commands that may only run while acquisition is stopped (the
// interface list and the data log).
#include <wx/log.h>

#include "app/commands/cmd_panel.h"
#include "app/main_window.h"
#include "app/sniffer/sniffer_panel.h"
#include "app/status_bar.h"
#include "display/graph/graph_wrapper.h"
#include "display/leds/led_panel.h"
#include "display/log/log_dialog.h"
#include "display/log/logger.h"
#include "gui/grid_edits.h"
#include "iface/drivers/device_cfg.h"
#include "iface/iface_mux.h"
#include "platform/clock.h"
#include "vars/source_panel.h"

using vemo::app::AcqPart;

void MainWindow::StartAcquisition() {
  // A cell edit still open is part of what the run starts with: nothing may
  // change the variables or commands once the consumers run.
  CommitGridEdits(this);
  if (!acquisition.Start(dataLogEnabled)) return;  // the part that failed has said why
  running = 1;
  UpdateControls();
  statusTimer->Start();
}

void MainWindow::StopAcquisition() {
  if (!acquisition.Running()) return;
  acquisition.Stop();
  running = 0;
  statusTimer->Stop();
  ShowDataLogState();  // the last tick may have come before the log failed
  UpdateControls();
}

void MainWindow::LockEditor(bool locked) {
  sourcePanel->running = locked;
  sourcePanel->UpdateButtons();
  sourcePanel->UpdateFilterButtons();
}

int MainWindow::StartPart(AcqPart part) {
  switch (part) {
    case AcqPart::Led: return ledPanel->Start();
    case AcqPart::Cmd: return cmdPanel->Start();
    case AcqPart::Sniffer: return snifferPanel->Start();
    case AcqPart::Graph: return graphPage->Start();
    case AcqPart::Logger: return logger->Start();
  }
  return -1;
}

void MainWindow::StopPart(AcqPart part) {
  switch (part) {
    case AcqPart::Led: ledPanel->Stop(); break;
    case AcqPart::Cmd: cmdPanel->Stop(); break;
    case AcqPart::Sniffer: snifferPanel->Stop(); break;
    case AcqPart::Graph: graphPage->Stop(); break;
    case AcqPart::Logger: logger->Stop(); break;
  }
}

void MainWindow::OnStart(wxCommandEvent&) {
  wxMutexLocker lock(*startStopMutex);
  if (running == 0) StartAcquisition();
}

void MainWindow::OnStop(wxCommandEvent&) {
  wxMutexLocker lock(*startStopMutex);
  StopAcquisition();
}

void MainWindow::OnTimer(int) {
  if (!counterRefresh.Due(static_cast<uint32_t>(vemo::platform::TickCountMs()))) return;
  statusBar->SetCounters(mux->GetRxOk(), mux->GetTxOk(), mux->GetRxBad(), mux->GetTxBad());
  ShowDataLogState();
}

void MainWindow::ShowDataLogState() {
  statusBar->SetDataLog(dataLogEnabled, logger->LostCount(), logger->WriteFailed());
}

void MainWindow::AfterIfacesChanged() {
  statusBar->SetInterfaceCount(ifaceCount);
  cmdPanel->UpdateInterfaceList();
  sourcePanel->RefreshSources();
}

void MainWindow::OnDevices(wxCommandEvent&) {
  if (running) return;  // the item is disabled while running; a queued event finds it so
  CommitGridEdits(this);  // the source choices are rebuilt afterwards
  wxMutexLocker lock(*startStopMutex);
  // The dialog deletes interfaces at once: none may stay in the multiplexer.
  AddIfacesToMux(false);
  {
    DeviceCfg dialog(this, &ifaces, &ifaceCount);
    dialog.ShowModal();
  }
  AddIfacesToMux(true);
  AfterIfacesChanged();
}

void MainWindow::OnDataLog(wxCommandEvent&) {
  if (running) return;
  LogDialog dialog(this, dataLogEnabled, wxEmptyString);
  dialog.ShowModal();
  dataLogEnabled = dialog.enabled != 0;
  statusBar->SetDataLog(dataLogEnabled, logger->LostCount());
  if (dataLogEnabled) logger->SetFileName(dialog.GetFileName());
}
