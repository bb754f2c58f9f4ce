#pragma once
// VemoStatusBar: the main window's status bar with four fields: the number
// of configured interfaces, the traffic counters, the data-log switch (white
// on red when on, black on green when off) and the settings file in use.
// Each field shows a static text on a small panel laid over the field, so
// that the data-log field can have its colours.
//
// The object is the controller of these windows, never a window itself: it
// creates the frame's real status bar (`bar`), the panels and the texts,
// sizes the first three fields once from sample texts, and offers one setter
// per field. The windows belong to the frame. GUI thread only.
#include <wx/statusbr.h>

#include <cstdint>

class wxFrame;
class wxPanel;
class wxStaticText;

class VemoStatusBar : public wxStatusBar {
 public:
  explicit VemoStatusBar(wxFrame* frame);

  // Field 0: "Configured %d interfaces".
  void SetInterfaceCount(int n);
  // Field 1, in the order the main window's timer passes the multiplexer's
  // counters: RX ok, TX ok, RX bad, TX bad.
  void SetCounters(uint64_t rxOk, uint64_t txOk, uint64_t rxBad, uint64_t txBad);
  // Field 2: "Data log ENABLED" white on red, or "Data log disabled" black
  // on green; with the packets the log lost in its run when there were any
  // (the field grows to hold the text); "Data log FAILED", white on red,
  // once writing the log failed in the run.
  void SetDataLog(bool on, uint64_t lost = 0, bool failed = false);
  // Field 3: "Config file opened: " and the path; the panel grows to the
  // text (the field itself takes the rest of the bar).
  void SetConfigFile(const wxString& path);

  // The size of `text` in the status bar's font, measured on `label`.
  static wxSize GetTextExtent(wxStaticText* label, const wxString& text);
  // Places each panel 5 px into its field, centred vertically.
  void LayoutFields();
  // The settings path in field 3, shortened to the field's width.
  void ShowConfigFile();

  wxStaticText* countText = nullptr;
  wxStaticText* dataLogText = nullptr;
  wxStaticText* configText = nullptr;
  wxString configPath;  // the path in full; the text shows it as far as the field holds it
  wxStaticText* countersText = nullptr;
  wxPanel* countPanel = nullptr;
  wxPanel* countersPanel = nullptr;
  wxPanel* dataLogPanel = nullptr;
  wxPanel* configPanel = nullptr;
  wxStatusBar* bar = nullptr;
};
