// The main window's files: the settings file (load, save, the file dialogs,
// the start-up load), the layout file and the close that writes both.
#include <sys/stat.h>
#include <wx/aui/framemanager.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/xml/xml.h>

#include <vector>

#include "app/commands/cmd_panel.h"
#include "app/main_window.h"
#include "app/settings/safe_file.h"
#include "app/startup.h"
#include "app/status_bar.h"
#include "display/graph/graph_panel.h"
#include "display/graph/graph_wrapper.h"
#include "display/leds/led_panel.h"
#include "display/graph/numeric_panel.h"
#include "gui/grid_edits.h"
#include "iface/drivers/iface_factory.h"
#include "iface/gui/error_box.h"
#include "iface/iface_mux.h"
#include "vars/source_panel.h"

using vemo::app::FileSystemPath;
using vemo::app::IfaceText;
using vemo::app::LayoutRect;
using vemo::app::SettingsRead;
using vemo::app::Startup;
using vemo::app::UserFile;

namespace {

const char* const kWildcard = "Vemo settings (*.xvmo)|*.xvmo|All Files(*.*)|*.*";
const char* const kFileDialogTitle = "Choose the file";

// The same file on the disk (both must exist).
bool SameFile(const wxString& a, const wxString& b) {
  struct stat sa {}, sb {};
  return ::stat(FileSystemPath(a).c_str(), &sa) == 0 && ::stat(FileSystemPath(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// "Unable to open file <path>: <why>" (the path is given whole: the user
// needs to know which file).
wxString CannotOpenText(const wxString& path, const wxString& why) {
  return "Unable to open file " + (path.empty() ? wxString("(no per-user folder)") : path) + ": " + why;
}

wxString UnreadText(const wxString& path, const std::vector<wxString>& names) {
  wxString list;
  for (const wxString& n : names) list += (list.empty() ? "" : ", ") + n;
  return "The settings file " + path + " has elements this program does not read; they were left out: " + list;
}

// A warning over `parent` (held while the window is being built).
void ShowWarningBox(const wxString& message, wxWindow* parent) {
  wxMessageDialog box(parent, message, "Warning", wxOK | wxICON_WARNING);
  box.ShowModal();
}

// The part of the screen the window's display offers to windows.
LayoutRect WorkArea(const wxWindow* w) {
  int index = wxDisplay::GetFromWindow(w);
  if (index == wxNOT_FOUND) index = 0;
  if (static_cast<unsigned>(index) >= wxDisplay::GetCount()) return LayoutRect();
  const wxRect r = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
  return LayoutRect{r.x, r.y, r.width, r.height};
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings file

bool MainWindow::SaveSettings(const wxString& path) {
  std::vector<IfaceText> texts;
  for (int i = 0; i < ifaceCount; ++i) {
    texts.push_back(IfaceText{ifaces[i]->name, ifaces[i]->GetDriverName() + ":" + ifaces[i]->GetConfig()});
  }
  const std::string bytes = vemo::app::BuildSettingsFile(description, CurrentSwitches(), texts, this);
  std::string error = "the settings could not be put into a file";
  if (bytes.empty() || !vemo::app::WriteFileSafely(FileSystemPath(path), bytes, &error)) {
    ShowErrorBox(CannotOpenText(path, wxString::FromUTF8(error)), this);
    return false;
  }
  return true;
}

SettingsRead MainWindow::LoadSettings(const wxString& path, bool showMessages, LoadReport* report) {
  LoadReport scratch;
  LoadReport& found = report != nullptr ? *report : scratch;
  found = LoadReport();
  wxXmlDocument doc;
  // A file that yields no settings is refused before anything is cleared.
  const SettingsRead read = vemo::app::ReadSettingsDocument(path, &doc, &found.why);
  if (read != SettingsRead::Ok) {
    if (showMessages) ShowErrorBox(CannotOpenText(path, found.why), this);
    return read;
  }
  while (sourcePanel->GetVarCount() > 0) sourcePanel->DeleteVar(0);
  sourcePanel->UpdateButtons();
  DeleteIfaces();
  // The status bar and the source and interface choices follow the emptied
  // list at once: a file without interfaces leaves it empty.
  AfterIfacesChanged();
  statusBar->SetConfigFile(wxEmptyString);

  const wxXmlNode* root = doc.GetRoot();
  wxString filename;
  if (root->GetAttribute("filename", &filename)) description = filename;
  UpdateTitle();
  currentPath = path;
  statusBar->SetConfigFile(path);

  sourceConsistent = true;
  vemo::app::LoadSettingsElements(root, this);
  graphPage->SetTrigger(triggerSettings);
  found.consistent = sourceConsistent;
  found.unread = vemo::app::UnreadElements(root);
  if (!found.consistent || !found.unread.empty()) loadedIncomplete = true;
  if (showMessages && !found.unread.empty()) ShowWarningBox(UnreadText(path, found.unread), this);
  return read;
}

void MainWindow::LoadAtStartup() {
  const wxString autosave = UserFile("autosave.xvmo");
  const bool fromConfig = !Startup().config.empty();
  const wxString path = fromConfig ? Startup().config : autosave;
  LoadReport found;
  const SettingsRead read = LoadSettings(path, false, &found);
  if (read == SettingsRead::Ok && found.consistent && found.unread.empty()) return;
  if (read == SettingsRead::Missing && !fromConfig) return;  // the first start
  if (read != SettingsRead::Ok) loadedIncomplete = true;

  wxString told;
  if (read == SettingsRead::Ok && !found.unread.empty()) told = UnreadText(path, found.unread);
  else if (read == SettingsRead::Ok) told = "The settings file " + path + " is damaged: its variables and filters do not match.";
  else told = CannotOpenText(path, found.why);
  // The autosave is replaced at every close: a damaged one is copied aside
  // now, and so is the one a -c file that did not load would replace, so
  // that what the user had is not lost with it.
  const bool damagedAutosave = read != SettingsRead::Missing && SameFile(path, autosave);
  const std::string kept =
      vemo::app::KeepBackup(FileSystemPath(autosave), damagedAutosave ? ".bad" : ".bak");
  const wxString keptName(kept.c_str(), *wxConvFileName);
  if (!kept.empty()) {
    autosaveKept = true;
    told += damagedAutosave ? "\nA copy of the damaged settings file is kept as\n" + keptName
                            : "\nThe autosave is kept as\n" + keptName + "\nbefore the close replaces it.";
  } else if (damagedAutosave) {
    told += "\nThe damaged settings file could not be copied; it is replaced when the program closes.";
  }
  ShowWarningBox(told, this);  // held until the window is on the screen
}

void MainWindow::SaveTrigger(wxXmlNode* trigger) { triggerSettings.SaveXml(trigger); }
void MainWindow::SaveSourcePanel(wxXmlNode* sourcepanel) { sourcePanel->SaveXml(sourcepanel); }
void MainWindow::SaveCommandPanel(wxXmlNode* commandpanel) { cmdPanel->SaveXml(commandpanel); }
void MainWindow::SaveGraphPanel(wxXmlNode* graphpanel) { graphPage->SaveXml(graphpanel); }

void MainWindow::LoadTrigger(const wxXmlNode* trigger) { triggerSettings.LoadXml(trigger); }
void MainWindow::LoadCommandPanel(wxXmlNode* commandpanel) { cmdPanel->LoadXml(commandpanel); }
void MainWindow::ImportLegacyLeds(const wxXmlNode* first) { sourcePanel->ImportLegacyLeds(first); }
void MainWindow::ImportLegacyGraphs(const wxXmlNode* first) { sourcePanel->ImportLegacyGraphs(first); }
void MainWindow::LoadGraphPanel(wxXmlNode* graphpanel) { graphPage->LoadXml(graphpanel); }

void MainWindow::LoadSourcePanel(const wxXmlNode* sourcepanel) {
  if (!sourcePanel->LoadXml(sourcepanel)) sourceConsistent = false;
}

vemo::app::GeneralSwitches MainWindow::CurrentSwitches() const {
  vemo::app::GeneralSwitches s;
  s.xyEnabled = xyEnabled;
  s.showAdvanced = advancedHidden == 0;
  s.numEnabled = numericShown == 1;
  s.rolling = rollingMode;
  return s;
}

void MainWindow::LoadGeneral(const wxXmlNode* general) {
  // A switch the element does not give keeps its current value.
  vemo::app::GeneralSwitches s = CurrentSwitches();
  vemo::app::LoadGeneral(general, &s);

  advancedHidden = s.showAdvanced ? 0 : 1;
  ApplyAdvanced();
  if (s.xyEnabled != xyEnabled) {
    xyEnabled = s.xyEnabled;
    graphPage->ShowXyGraph(xyEnabled);
  }
  menus->Check(kXyEnableId, xyEnabled);
  menus->Check(kNumericPanelId, s.numEnabled);
  if (s.numEnabled && numericShown == 0) {
    numericShown = 1;
    graphPage->ShowNumericPanel();
  } else if (!s.numEnabled && numericShown == 1) {
    numericShown = 0;
    graphPage->HideNumericPanel();
  }
  rollingMode = s.rolling;
  graphPage->SetRollingMode(rollingMode);
  menus->Check(rollingMode ? kModeRollingId : kModeNormalId, true);
}

void MainWindow::LoadIfaces(const std::vector<IfaceText>& texts) {
  DeleteIfaces();  // a second `ifaces` element replaces the first one's list
  std::vector<Iface*> made;
  for (const IfaceText& t : texts) {
    // A driver name this program does not know gives no interface.
    if (Iface* iface = CreateIfaceFromConfig(t.config, t.name)) made.push_back(iface);
  }
  if (!made.empty()) {
    ifaces = new Iface*[made.size()];
    std::copy(made.begin(), made.end(), ifaces);
  }
  ifaceCount = static_cast<int32_t>(made.size());
  AddIfacesToMux(true);
  AfterIfacesChanged();
}

void MainWindow::OnSaveParameters(wxCommandEvent&) {
  CommitGridEdits(this);  // the file holds what the grids show
  wxFileDialog dialog(this, kFileDialogTitle, wxEmptyString, currentPath, kWildcard,
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return;
  const wxString path = dialog.GetPath();
  SaveSettings(path);
  currentPath = path;
  statusBar->SetConfigFile(path);
}

void MainWindow::OnLoadParameters(wxCommandEvent&) {
  // An open cell edit belongs to the rows the load replaces.
  CommitGridEdits(this);
  const bool wasRunning = running != 0;
  if (wasRunning) {
    wxMutexLocker lock(*startStopMutex);
    StopAcquisition();
  }
  {
    wxFileDialog dialog(this, kFileDialogTitle, wxEmptyString, wxEmptyString, kWildcard, wxFD_OPEN);
    if (dialog.ShowModal() == wxID_OK) LoadSettings(dialog.GetPath(), true);
  }
  if (wasRunning) {
    wxMutexLocker lock(*startStopMutex);
    StartAcquisition();
  }
}

// ---------------------------------------------------------------------------
// Layout file

void MainWindow::LoadIni(const wxString& path) {
  std::string text;
  if (!vemo::app::ReadSmallFile(FileSystemPath(path), vemo::app::kMaxLayoutBytes, &text)) text.clear();
  vemo::app::ApplyLayoutIni(vemo::app::ParseLayoutIni(text), this);
}

std::string MainWindow::IniContents(const wxSize& frameSize) {
  return vemo::app::FormatLayoutIni(limitMax, limitMin, limitsEnabled != 0, frameSize.x, frameSize.y,
                                    graphPage->GetPerspective().utf8_string(),
                                    ledPanel->GetPerspective().utf8_string(),
                                    cmdPanel->GetPerspective().utf8_string());
}

void MainWindow::SetWindowLimits(int32_t max, int32_t min, bool enabled) {
  limitMax = max;
  limitMin = min;
  limitsEnabled = enabled ? 1 : 0;
}

void MainWindow::ApplyLimitsToGraph() { ApplyLimits(); }

void MainWindow::ApplyLimits() {
  NumericPanel* table = graphPage->numericPanel;
  table->limitsEnabled = limitsEnabled != 0;
  table->limitMax = limitMax;
  table->limitMin = limitMin;
  TimeGraph& graph = graphPage->graphPanel->graph;
  graph.limitsEnabled = limitsEnabled;
  graph.limitMax = limitMax;
  graph.limitMin = limitMin;
}

void MainWindow::SetFrameSize(int width, int height) {
  const wxRect now = GetRect();
  const wxSize min = GetMinSize();
  const LayoutRect r = vemo::app::PlaceFrame(LayoutRect{now.x, now.y, now.width, now.height}, width, height,
                                             min.x, min.y, WorkArea(this));
  SetSize(r.x, r.y, r.width, r.height);
}

void MainWindow::LoadLayout(int page, const std::string& layout) {
  wxAuiManager* managers[3] = {&graphPage->dockManager, &ledPanel->auiManager, &cmdPanel->auiManager};
  if (page < 0 || page > 2) return;
  const wxString text = wxString::FromUTF8(layout.data(), layout.size());
  if (!text.empty()) LoadPaneLayout(*managers[page], text);
  // The time graph takes the room the stored layout leaves on this page.
  if (page == 0) graphPage->dockManager.UpdateFilling(graphPage->graphPanel);
}

void MainWindow::LoadPaneLayout(wxAuiManager& manager, const wxString& layout) {
  if (!manager.LoadPerspective(layout, false)) return;
  // A layout text hides every pane it does not name, but no command could
  // show one again: the pages' panes stay visible (the graph page keeps in
  // its manager only the panes the settings enabled). A floating pane is
  // kept on the screen.
  const LayoutRect area = WorkArea(this);
  wxAuiPaneInfoArray& panes = manager.GetAllPanes();
  for (size_t i = 0; i < panes.GetCount(); ++i) {
    wxAuiPaneInfo& pane = panes.Item(i);
    if (!pane.IsShown()) pane.Show();
    if (pane.IsFloating() && pane.floating_size.x > 0 && pane.floating_size.y > 0) {
      const LayoutRect r = vemo::app::KeepInside(
          LayoutRect{pane.floating_pos.x, pane.floating_pos.y, pane.floating_size.x, pane.floating_size.y}, area);
      pane.FloatingPosition(r.x, r.y).FloatingSize(r.width, r.height);
    }
  }
  manager.Update();
}

// ---------------------------------------------------------------------------
// Close

void MainWindow::SaveAndClose() {
  if (closing) return;  // a second close request while the first one's box is up
  closing = true;
  CommitGridEdits(this);  // the autosave holds what the grids show
  {
    wxMutexLocker lock(*startStopMutex);
    StopAcquisition();
  }
  const wxSize outer = GetSize();
  const wxString autosave = UserFile("autosave.xvmo");
  if (loadedIncomplete && !autosaveKept) {
    // What is about to be written did not come whole from a file: the
    // autosave it replaces stays beside it.
    autosaveKept = !vemo::app::KeepBackup(FileSystemPath(autosave), ".bak").empty();
  }
  SaveSettings(autosave);
  // The layout file is written silently: a failure only loses the layout.
  vemo::app::WriteFileSafely(FileSystemPath(UserFile("graph.ini")), IniContents(outer));
  Destroy();
}

void MainWindow::OnQuit(wxCommandEvent&) { SaveAndClose(); }

void MainWindow::OnClose(wxCloseEvent&) { SaveAndClose(); }
