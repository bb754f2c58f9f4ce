// The main window: construction, menus, pages, layout and destruction.
#include "app/main_window.h"

#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>
#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include <algorithm>
#include <csignal>

#include "app/commands/cmd_panel.h"
#include "app/held_messages.h"
#include "app/sniffer/sniffer_panel.h"
#include "app/startup.h"
#include "app/status_bar.h"
#include "display/graph/graph_wrapper.h"
#include "display/leds/led_panel.h"
#include "display/log/logger.h"
#include "gui/fixed_layout.h"
#include "iface/iface_mux.h"
#include "vars/source_panel.h"

using vemo::app::ProgramFile;
using vemo::app::Startup;
using vemo::app::UserFile;

const char* const MainWindow::kTitle = "Vemo! Windows 64bit edition";

namespace {

// The buttons' size and their strip under the notebook, as laid out; the
// toolkit's buttons may need more, and then the strip grows with them.
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 25;
constexpr int kStripHeight = 30;
// Client sizes below this, in either direction, are passing states of the
// frame (see OnSize).
constexpr int kTransientSize = 64;

// SDL's video start installs handlers for SIGINT and SIGTERM that turn them
// into SDL quit events, which nothing here reads: the program would no
// longer end on them. The handlers the process had are put back.
void InitSdl() {
  struct sigaction oldInt {}, oldTerm {};
  sigaction(SIGINT, nullptr, &oldInt);
  sigaction(SIGTERM, nullptr, &oldTerm);
  TTF_Init();
  // No "parachute": a crash stays a crash with its report, not a quiet exit.
  SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
}

// The frame icon from the program folder; a missing or unreadable file
// leaves the default icon without a word.
void LoadFrameIcon(wxFrame* frame) {
  const wxString path = ProgramFile("vemo_icon.xpm");
  if (path.empty() || !wxFileExists(path)) return;
  wxLogNull quiet;
  wxIcon icon;
  if (icon.LoadFile(path, wxBITMAP_TYPE_XPM) && icon.IsOk()) frame->SetIcon(icon);
}

}  // namespace

wxBEGIN_EVENT_TABLE(MainWindow, wxFrame)
  EVT_MENU(MainWindow::kSaveParametersId, MainWindow::OnSaveParameters)
  EVT_MENU(MainWindow::kLoadParametersId, MainWindow::OnLoadParameters)
  EVT_MENU(MainWindow::kEditDescriptionId, MainWindow::OnEditDescription)
  EVT_MENU(MainWindow::kQuitId, MainWindow::OnQuit)
  EVT_MENU(MainWindow::kDevicesId, MainWindow::OnDevices)
  EVT_MENU(MainWindow::kTriggerId, MainWindow::OnTrigger)
  EVT_MENU(MainWindow::kHideAdvancedId, MainWindow::OnHideAdvanced)
  EVT_MENU(MainWindow::kDataLogId, MainWindow::OnDataLog)
  EVT_MENU(MainWindow::kNumericPanelId, MainWindow::OnNumericPanel)
  EVT_MENU(MainWindow::kYScaleId, MainWindow::OnYScale)
  EVT_MENU(MainWindow::kLimitsId, MainWindow::OnLimits)
  EVT_MENU(MainWindow::kRefreshRateId, MainWindow::OnRefreshRate)
  EVT_MENU(MainWindow::kModeNormalId, MainWindow::OnMode)
  EVT_MENU(MainWindow::kModeRollingId, MainWindow::OnMode)
  EVT_MENU(MainWindow::kXyEnableId, MainWindow::OnXyEnable)
  EVT_MENU(MainWindow::kXyBufferSizeId, MainWindow::OnXyBufferSize)
  EVT_MENU(MainWindow::kPointMinSizeId, MainWindow::OnPointMinSize)
  EVT_MENU(MainWindow::kRollingBufferSizeId, MainWindow::OnRollingBufferSize)
  EVT_MENU(MainWindow::kAboutId, MainWindow::OnAbout)
  EVT_SIZE(MainWindow::OnSize)
  EVT_CLOSE(MainWindow::OnClose)
wxEND_EVENT_TABLE()

MainWindow::MainWindow()
    : wxFrame(nullptr, wxID_ANY, kTitle, wxPoint(0, 0), wxSize(kWidth, kHeight), wxDEFAULT_FRAME_STYLE),
      heldBoxes(std::make_unique<HeldMessageBoxes>()) {
  // Nothing the construction says may hold up the start: message boxes and
  // the toolkit's log wait until the window is on the screen (Show).
  wxLog::Suspend();
  // Once per process (a second window would only register them again).
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxInitAllImageHandlers();
  statusTimer = new TimerHelper(this, 0, true);
  statusTimer->SetPeriod(1000);
  LoadFrameIcon(this);
  startStopMutex = new wxMutex(wxMUTEX_RECURSIVE);
  InitSdl();
  mux = new IfaceMux(this);
  CreateMenus();
  statusBar = new VemoStatusBar(this);
  // The fields' texts are placed in the bar's fields, which change with the
  // bar (it gets its real height only when the frame is shown).
  statusBar->bar->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    if (statusBar != nullptr) statusBar->LayoutFields();
    event.Skip();
  });
  CreatePanels();
  SetMinSize(wxSize(kWidth, kHeight));
  menus->Check(kNumericPanelId, true);
  numericShown = 1;
  LoadAtStartup();
  LoadIni(UserFile("graph.ini"));
  UpdateControls();
  if (Startup().start) {
    wxMutexLocker lock(*startStopMutex);
    StartAcquisition();
  }
}

MainWindow::~MainWindow() {
  if (heldBoxes) {  // never shown
    heldBoxes.reset();
    wxLog::Resume();
  }
  // Normally SaveAndClose has stopped the run; a window destroyed any other
  // way must not leave readers or consumers running into freed pages.
  {
    wxMutexLocker lock(*startStopMutex);
    StopAcquisition();
  }
  delete statusTimer;
  statusTimer = nullptr;
  // The pages first: their clients and filters stand in the multiplexer's
  // lists, and their destructors take them out. (The status bar and the
  // menu bar are the frame's to delete.)
  delete basePanel;
  basePanel = nullptr;
  notebook = nullptr;
  startButton = stopButton = nullptr;
  sourcePanel = nullptr;
  graphPage = nullptr;
  ledPanel = nullptr;
  cmdPanel = nullptr;
  snifferPanel = nullptr;
  if (GetMenuBar() == nullptr) delete menus;  // -e: never attached, so still ours
  menus = nullptr;
  DeleteIfaces();
  delete logger;
  logger = nullptr;
  delete mux;
  mux = nullptr;
  delete statusBar;  // the controller object only; its windows are the frame's
  statusBar = nullptr;
  delete startStopMutex;
  startStopMutex = nullptr;
}

bool MainWindow::Show(bool show) {
  const bool changed = wxFrame::Show(show);
  if (show && heldBoxes && !heldPending) {
    heldPending = true;
    // Once the window is on the screen (its first paint), not merely asked
    // to show: a box over a window the window manager has not placed yet
    // lands in a corner of the screen. Messages posted meanwhile (a failed
    // start with -t) are held too.
    basePanel->Bind(wxEVT_PAINT, &MainWindow::OnFirstPaint, this);
  }
  return changed;
}

void MainWindow::OnFirstPaint(wxPaintEvent& event) {
  event.Skip();
  basePanel->Unbind(wxEVT_PAINT, &MainWindow::OnFirstPaint, this);
  CallAfter(&MainWindow::ShowHeldMessages);
}

void MainWindow::ShowHeldMessages() {
  if (!heldBoxes) return;
  std::unique_ptr<HeldMessageBoxes> boxes = std::move(heldBoxes);
  wxLog::Resume();  // the log's own dialog follows at the next idle time, over the window
  boxes->ShowAll(this);
}

void MainWindow::CreateMenus() {
  auto* file = new wxMenu;
  file->Append(kSaveParametersId, "Save parameters");
  file->Append(kLoadParametersId, "Load parameters");
  file->Append(kEditDescriptionId, "Edit savefile description");
  file->AppendSeparator();
  file->Append(kSaveGraphId, "Save current graph");
  file->Append(kLoadGraphId, "Load graph");
  file->AppendSeparator();
  file->Append(kQuitId, "Quit");

  modeMenu = new wxMenu;
  modeMenu->AppendRadioItem(kModeNormalId, "Normal", "1");
  modeMenu->AppendRadioItem(kModeRollingId, "Rolling");
  modeMenu->Check(kModeNormalId, true);

  xyMenu = new wxMenu;
  xyMenu->AppendCheckItem(kXyEnableId, "Enable");
  xyMenu->Append(kXyBufferSizeId, "Set buffer size");
  xyMenu->Append(kPointMinSizeId, "Set point min. size");

  auto* rolling = new wxMenu;
  rolling->Append(kRollingBufferSizeId, "Buffer size");

  settingsMenu = new wxMenu;
  settingsMenu->Append(kDevicesId, "Devices");
  settingsMenu->Append(kTriggerId, "Trigger");
  settingsMenu->Append(kHideAdvancedId, "Hide advanced");
  settingsMenu->Append(kDataLogId, "Data log");
  settingsMenu->AppendCheckItem(kNumericPanelId, "Enable numeric panel");
  settingsMenu->AppendSeparator();
  settingsMenu->Append(kYScaleId, "Y scale");
  settingsMenu->Append(kLimitsId, "Limits");
  settingsMenu->Append(kRefreshRateId, "Refresh rate");
  settingsMenu->AppendSeparator();
  settingsMenu->AppendSubMenu(modeMenu, "Mode");
  settingsMenu->AppendSubMenu(xyMenu, "XY graph");
  settingsMenu->AppendSubMenu(rolling, "Rolling params");

  aboutMenu = new wxMenu;
  aboutMenu->Append(kAboutId, "About VEMO");

  menus = new wxMenuBar;
  menus->Append(file, "File");
  menus->Append(settingsMenu, "Settings");
  menus->Append(aboutMenu, "About");
  if (!Startup().embed) SetMenuBar(menus);
}

void MainWindow::CreatePanels() {
  const wxSize client = GetClientSize();
  const int w = client.x, h = client.y;
  basePanel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), client, wxTAB_TRAVERSAL | wxNO_BORDER);

  startButton = new wxButton(basePanel, kStartId, "Start", wxPoint(40, h - 28), wxSize(kButtonWidth, kButtonHeight));
  startButton->SetToolTip("This starts the graph and function generator");
  stopButton = new wxButton(basePanel, kStopId, "Stop", wxPoint(170, h - 28), wxSize(kButtonWidth, kButtonHeight));
  stopButton->SetToolTip("This stops the graph and function generator");
  for (wxButton* b : {startButton, stopButton}) GrowToContent(b);
  // Bound on the buttons themselves: pages have controls of their own with
  // these identifiers, whose clicks must never start or stop a run.
  startButton->Bind(wxEVT_BUTTON, &MainWindow::OnStart, this);
  stopButton->Bind(wxEVT_BUTTON, &MainWindow::OnStop, this);

  notebook = new wxAuiNotebook(basePanel, wxID_ANY, wxPoint(0, 0), wxSize(w, h - ButtonStripHeight()),
                               wxAUI_NB_TOP);
  // The pages fill the notebook below its tabs (inside its 1-pixel frame):
  // made at that size, they lay their panes out for the room they get.
  const wxSize nbClient = notebook->GetClientSize();
  const wxSize pageSize(std::max(nbClient.x - 2, 1), std::max(nbClient.y - notebook->GetTabCtrlHeight() - 2, 1));
  sourcePanel = new SourcePanel(notebook, wxPoint(0, 0), pageSize, mux);
  ledPanel = new LedPanel(notebook, wxPoint(0, 0), pageSize, mux);
  cmdPanel = new CmdPanel(notebook, wxPoint(0, 0), pageSize, mux);
  snifferPanel = new SnifferPanel(notebook, wxPoint(0, 0), pageSize, mux);
  graphPage = new GraphWrapper(notebook, wxPoint(0, 0), pageSize, mux);
  logger = new Logger(this, mux);

  sourcePanel->AddDestination(ledPanel);
  sourcePanel->AddDestination(graphPage);
  sourcePanel->AddDestination(logger);

  settingsMenu->AppendSubMenu(snifferPanel->menu, "Sniffer settings");

  notebook->AddPage(sourcePanel, "Var source", false);
  notebook->AddPage(graphPage, "Graph", false);
  notebook->AddPage(ledPanel, "LED panel", false);
  notebook->AddPage(cmdPanel, "Command panel", false);
  notebook->AddPage(snifferPanel, "Sniffer panel", false);
  // A page resized while it was not in front (by a size the frame took
  // before it was on the screen, as the layout file's) is not placed again
  // by the toolkit when it comes to the front: it would show empty. Each
  // page brought to the front has the frame lay its client area out anew.
  notebook->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, [this](wxAuiNotebookEvent& event) {
    event.Skip();
    CallAfter(&MainWindow::LayOutFrameAgain);
  });
  // Created at a size, each of these took it as its minimum; they lay
  // themselves out at whatever size OnSize gives them.
  for (wxWindow* w : {static_cast<wxWindow*>(basePanel), static_cast<wxWindow*>(notebook),
                      static_cast<wxWindow*>(sourcePanel), static_cast<wxWindow*>(graphPage),
                      static_cast<wxWindow*>(ledPanel), static_cast<wxWindow*>(cmdPanel),
                      static_cast<wxWindow*>(snifferPanel)}) {
    w->SetMinSize(wxDefaultSize);
  }
  wxSizeEvent size(GetSize());
  OnSize(size);
}

void MainWindow::LayOutFrameAgain() {
  // Setting the frame's limits has the toolkit place everything in the
  // frame again, the windows that came to the front included; the frame
  // keeps its size.
  SetMinSize(GetMinSize());
}

int MainWindow::ButtonStripHeight() const {
  const int button = startButton != nullptr ? startButton->GetSize().y : kButtonHeight;
  return std::max(kStripHeight, button + kStripHeight - kButtonHeight);
}

void MainWindow::OnSize(wxSizeEvent&) {
  const wxSize client = GetClientSize();
  const int w = client.x, h = client.y;
  if (w < 0 || h < 0 || basePanel == nullptr) return;
  // While the window manager decorates the frame, GTK passes it through a
  // size of a few pixels; laying the pages out in that would hand the
  // toolkit negative sizes. The frame's real size is never that small.
  const int strip = ButtonStripHeight();
  if (w < kTransientSize || h < strip + kTransientSize) return;
  // The buttons keep their distance from the right edge and sit in the
  // strip under the notebook, 2 pixels below its top (3 above the bottom
  // at the layout's height).
  startButton->Move(w - 220, h - strip + 2);
  stopButton->Move(w - 110, h - strip + 2);
  basePanel->SetSize(w, h);
  notebook->SetSize(w, std::max(h - strip, 0));
}

void MainWindow::UpdateTitle() { SetTitle(wxString(kTitle) + " | " + description); }

void MainWindow::UpdateControls() {
  const bool stopped = running == 0;
  for (int id : {kRollingBufferSizeId, kDevicesId, kXyEnableId, kDataLogId}) menus->Enable(id, stopped);
  startButton->Enable(stopped);
  stopButton->Enable(!stopped);
}

void MainWindow::ShowPage(wxWindow* page, const wxString& caption, int index, bool hide) {
  const int at = notebook->GetPageIndex(page);
  if (hide) {
    page->Hide();
    if (at != wxNOT_FOUND) notebook->RemovePage(static_cast<size_t>(at));
    return;
  }
  if (at == wxNOT_FOUND) {
    const size_t count = notebook->GetPageCount();
    const size_t pos = std::min(static_cast<size_t>(std::max(index, 0)), count);
    notebook->InsertPage(pos, page, caption, false, wxNullBitmap);
  }
  page->Show();
}

void MainWindow::ApplyAdvanced() {
  menus->SetLabel(kHideAdvancedId, advancedHidden ? "Show advanced" : "Hide advanced");
  ShowPage(sourcePanel, "Var source", 0, advancedHidden != 0);
  ShowPage(snifferPanel, "Sniffer panel", 4, advancedHidden != 0);
  if (notebook->GetPageCount() > 1) notebook->SetSelection(1);
  if (notebook->GetPageCount() > 0) notebook->SetSelection(0);
  notebook->Refresh();
}

void MainWindow::AddIfacesToMux(bool add) {
  for (int i = 0; i < ifaceCount; ++i) mux->AddRemoveIface(ifaces[i], add);
}

void MainWindow::DeleteIfaces() {
  if (ifaces == nullptr) return;
  // Out of the multiplexer first, so that it never holds a freed interface.
  AddIfacesToMux(false);
  for (int i = 0; i < ifaceCount; ++i) {
    ifaces[i]->Close();
    delete ifaces[i];
  }
  delete[] ifaces;
  ifaces = nullptr;
  ifaceCount = 0;
}
