#pragma once
// MainWindow: the program's only frame. It owns the run: the multiplexer,
// the interface list, the five notebook pages ("Var source", "Graph", "LED
// panel", "Command panel", "Sniffer panel") and the data logger; it holds
// the settings that belong to no page (graph limits, the trigger record, the
// XY, numeric-table, rolling and advanced-pages switches, the settings
// file's description and path), builds the menus and the Start and Stop
// buttons, and turns every command into a call on a page, a dialog or one of
// its own operations.
//
// What it does besides being a window lives in headless helpers: the start
// and stop order with its roll-back (app/acquisition.h), the settings file's
// assembly and reading (app/settings/settings_doc.h, app/settings/settings_xml.h), the layout
// file (app/settings/layout_ini.h, app/settings/layout_apply.h), the user's files written
// safely (app/settings/safe_file.h). The window implements their part interfaces on
// its pages.
//
// Threads and locks: everything here runs on the GUI thread.
// `startStopMutex` (recursive) is the outermost lock of the program: it is
// held around every start and stop of acquisition, around the whole
// "Devices" dialog and around the graph page's history-size dialog. The
// pages take their own locks and the multiplexer's inside it; no page or
// consumer thread ever waits for it. The status timer ticks on the GUI
// thread and takes no lock: it reads the multiplexer's atomic counters.
//
// Ownership: the multiplexer, the interfaces and the logger are the
// window's. The destructor stops acquisition, destroys the pages (whose
// clients and filters belong to the multiplexer's lists), takes every
// interface out of the multiplexer, closes and deletes them, then deletes
// the logger and the multiplexer: nothing is left pointing at a freed
// interface.
#include <wx/frame.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/acquisition.h"
#include "app/settings/layout_apply.h"
#include "app/settings/settings_doc.h"
#include "display/timer_helper.h"
#include "display/graph/trigger.h"

class CmdPanel;
class HeldMessageBoxes;
class GraphWrapper;
class Iface;
class IfaceMux;
class LedPanel;
class Logger;
class SnifferPanel;
class SourcePanel;
class VemoStatusBar;
class wxAuiManager;
class wxAuiNotebook;
class wxButton;
class wxMenu;
class wxMenuBar;
class wxPanel;

class MainWindow : public wxFrame,
                   public TimerHandler,
                   private vemo::app::AcquisitionParts,
                   private vemo::app::SettingsParts,
                   private vemo::app::LayoutTarget {
 public:
  // Menu items and buttons.
  enum {
    kQuitId = 6000,
    kLoadParametersId = 6001,
    kSaveParametersId = 6002,
    kDevicesId = 6003,
    kYScaleId = 6005,
    kRollingBufferSizeId = 6006,
    kRefreshRateId = 6007,
    kHideAdvancedId = 6008,
    kLimitsId = 6009,
    kNumericPanelId = 6010,
    kXyEnableId = 6011,
    kXyBufferSizeId = 6012,
    kAboutId = 6013,
    kDataLogId = 6014,
    kStartId = 6015,
    kStopId = 6016,
    kSaveGraphId = 6017,
    kLoadGraphId = 6018,
    kPointMinSizeId = 6019,
    kEditDescriptionId = 6020,
    kTriggerId = 6022,
    kModeNormalId = 6023,
    kModeRollingId = 6024,
  };
  static constexpr int kWidth = 920;
  static constexpr int kHeight = 800;
  static const char* const kTitle;  // "Vemo! Windows 64bit edition"

  // Builds the window, loads the settings file given on the command line
  // (else the autosave) and the layout file, and starts acquisition when
  // the command line asked for it. The start-up values (app/startup.h) must
  // be set.
  MainWindow();
  ~MainWindow() override;

  // Once the window is first on the screen, the messages raised until then
  // (by its construction, or posted by a start with -t) are shown over it;
  // the toolkit's log is held until then as well.
  bool Show(bool show = true) override;

  // --- acquisition (GUI thread; the caller holds startStopMutex)
  void StartAcquisition();
  void StopAcquisition();
  // The status bar's counters, at most once a second while running.
  void OnTimer(int id) override;

  // --- the settings file
  // Writes the whole configuration to `path`; false (after "Unable to open
  // file") when it cannot be written; the file at `path` is then unchanged.
  bool SaveSettings(const wxString& path);
  // What a load found besides how the file read.
  struct LoadReport {
    wxString why;                  // why the file did not load (unless Ok)
    bool consistent = true;        // the source editor found as many filters as rows
    std::vector<wxString> unread;  // names of the root's elements nothing reads
  };
  // Replaces the configuration by the file's. A file that cannot be read,
  // does not parse, nests too deeply or holds no element of a settings file
  // changes nothing ("Unable to open file <path>: <why>" when
  // `showMessages`); elements nothing reads are named in a warning when
  // `showMessages`. Returns how the file read.
  vemo::app::SettingsRead LoadSettings(const wxString& path, bool showMessages, LoadReport* report = nullptr);

  // --- the layout file
  void LoadIni(const wxString& path);
  // The file's contents for the current limits, `frameSize` and the panes.
  std::string IniContents(const wxSize& frameSize);

  // Stops acquisition, writes the autosave and the layout file and
  // destroys the frame. Every close ends here; it is never refused.
  void SaveAndClose();

  void UpdateTitle();
  void UpdateControls();
  void ApplyAdvanced();
  void ShowPage(wxWindow* page, const wxString& caption, int index, bool hide);

  // --- fields (GUI thread)
  wxPanel* basePanel = nullptr;
  wxAuiNotebook* notebook = nullptr;
  int32_t limitMax = 1;
  int32_t limitMin = 0;
  int32_t limitsEnabled = 0;
  int32_t running = 0;
  wxMutex* startStopMutex = nullptr;
  wxMenuBar* menus = nullptr;  // attached to the frame unless -e was given
  wxMenu* settingsMenu = nullptr;
  wxMenu* xyMenu = nullptr;
  wxMenu* aboutMenu = nullptr;
  wxMenu* modeMenu = nullptr;
  int32_t advancedHidden = 0;
  LedPanel* ledPanel = nullptr;
  CmdPanel* cmdPanel = nullptr;
  SnifferPanel* snifferPanel = nullptr;
  SourcePanel* sourcePanel = nullptr;
  GraphWrapper* graphPage = nullptr;
  Logger* logger = nullptr;
  bool dataLogEnabled = false;
  wxButton* startButton = nullptr;
  wxButton* stopButton = nullptr;
  Iface** ifaces = nullptr;  // new[]; the interface list dialog replaces it
  int32_t ifaceCount = 0;
  IfaceMux* mux = nullptr;
  int32_t numericShown = 1;
  wxString currentPath;
  wxString description;
  VemoStatusBar* statusBar = nullptr;
  TimerHelper* statusTimer = nullptr;
  bool xyEnabled = false;
  Trigger triggerSettings;
  bool rollingMode = false;

 private:
  void CreateMenus();
  void CreatePanels();
  void LoadAtStartup();
  void ShowHeldMessages();
  void LayOutFrameAgain();
  void OnFirstPaint(wxPaintEvent& event);
  void DeleteIfaces();
  // Every interface of the list into (true) or out of (false) the multiplexer.
  void AddIfacesToMux(bool add);
  // The pages after the interface list changed.
  void AfterIfacesChanged();
  // The data-log field of the status bar: the switch, the packets lost and
  // whether writing failed in the run.
  void ShowDataLogState();
  void ApplyLimits();
  // The window switches as the settings file stores them.
  vemo::app::GeneralSwitches CurrentSwitches() const;
  void LoadPaneLayout(wxAuiManager& manager, const wxString& layout);
  // The bottom strip under the notebook that holds the buttons.
  int ButtonStripHeight() const;

  // AcquisitionParts
  void LockEditor(bool locked) override;
  int StartPart(vemo::app::AcqPart part) override;
  void StopPart(vemo::app::AcqPart part) override;

  // SettingsParts
  void SaveTrigger(wxXmlNode* trigger) override;
  void SaveSourcePanel(wxXmlNode* sourcepanel) override;
  void SaveCommandPanel(wxXmlNode* commandpanel) override;
  void SaveGraphPanel(wxXmlNode* graphpanel) override;
  void LoadTrigger(const wxXmlNode* trigger) override;
  void LoadGeneral(const wxXmlNode* general) override;
  void LoadCommandPanel(wxXmlNode* commandpanel) override;
  void ImportLegacyLeds(const wxXmlNode* first) override;
  void ImportLegacyGraphs(const wxXmlNode* first) override;
  void LoadSourcePanel(const wxXmlNode* sourcepanel) override;
  void LoadIfaces(const std::vector<vemo::app::IfaceText>& texts) override;
  void LoadGraphPanel(wxXmlNode* graphpanel) override;

  // LayoutTarget
  void SetWindowLimits(int32_t max, int32_t min, bool enabled) override;
  void ApplyLimitsToGraph() override;
  void SetFrameSize(int width, int height) override;
  void LoadLayout(int page, const std::string& layout) override;

  // Commands.
  void OnSaveParameters(wxCommandEvent& event);
  void OnLoadParameters(wxCommandEvent& event);
  void OnEditDescription(wxCommandEvent& event);
  void OnQuit(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnDevices(wxCommandEvent& event);
  void OnTrigger(wxCommandEvent& event);
  void OnHideAdvanced(wxCommandEvent& event);
  void OnDataLog(wxCommandEvent& event);
  void OnNumericPanel(wxCommandEvent& event);
  void OnYScale(wxCommandEvent& event);
  void OnLimits(wxCommandEvent& event);
  void OnRefreshRate(wxCommandEvent& event);
  void OnMode(wxCommandEvent& event);
  void OnXyEnable(wxCommandEvent& event);
  void OnXyBufferSize(wxCommandEvent& event);
  void OnPointMinSize(wxCommandEvent& event);
  void OnRollingBufferSize(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnStart(wxCommandEvent& event);
  void OnStop(wxCommandEvent& event);
  void OnSize(wxSizeEvent& event);

  vemo::app::Acquisition acquisition{this};
  vemo::app::CounterRefresh counterRefresh;
  bool closing = false;
  std::unique_ptr<HeldMessageBoxes> heldBoxes;  // while the window is built
  bool heldPending = false;
  bool sourceConsistent = true;  // the last load's `sourcepanel` elements were whole
  // The configuration did not come whole from a load: a -c file that did
  // not load, or a file with elements nothing read. The autosave that the
  // close replaces is then copied aside first (once: autosaveKept).
  bool loadedIncomplete = false;
  bool autosaveKept = false;

  wxDECLARE_EVENT_TABLE();
};
