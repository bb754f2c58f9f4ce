#pragma once
// The small number dialogs of the graph page, the main window and the
// sniffer: BufDialog (a buffer size under a caption given by the caller),
// PtSzDialog (the XY point size), RefreshDialog (the graph's redraw rate),
// YScaleDialog (the time graph's value range, with an automatic proposal) and
// LimitsDialog (the limit lines with their switch).
//
// Each is created on the caller's stack for one ShowModal. The result fields
// start with the values given to the constructor; OK stores the controls in
// them, any other way of closing leaves them as they were (YScaleDialog's
// "Autoset" stores its proposal at once). Callers read the result fields
// however the dialog was closed and never look at ShowModal's result.
// GUI thread only.
#include "gui/fixed_layout.h"

#include <cstdint>

class wxButton;
class wxCheckBox;
class wxPanel;
class wxSpinCtrl;

class BufDialog : public FixedLayoutDialog {
 public:
  BufDialog(wxWindow* parent, int value, const wxString& label);

  static constexpr int kMin = 5;
  static constexpr int kMax = 16777215;

  int32_t result;

  // The controls, for tests that drive the dialog.
  wxPanel* panel;
  wxSpinCtrl* spin;
  wxButton* okButton;

 protected:
  // Shared with PtSzDialog, which differs only in title, style and range.
  BufDialog(wxWindow* parent, int value, const wxString& label, const wxString& title, long style, int min,
            int max);
  void OnOk(wxCommandEvent& event);

 private:
  wxDECLARE_CLASS(BufDialog);
  wxDECLARE_EVENT_TABLE();
};

class PtSzDialog : public BufDialog {
 public:
  PtSzDialog(wxWindow* parent, int value, const wxString& label);

  static constexpr int kMin = 1;
  static constexpr int kMax = 6;

 private:
  wxDECLARE_CLASS(PtSzDialog);
};

class RefreshDialog : public FixedLayoutDialog {
 public:
  RefreshDialog(wxWindow* parent, int fps);

  static constexpr int kMin = 1;
  static constexpr int kMax = 25;

  int32_t fps;

  wxPanel* panel;
  wxSpinCtrl* spin;
  wxButton* okButton;

 private:
  void OnOk(wxCommandEvent& event);

  wxDECLARE_CLASS(RefreshDialog);
  wxDECLARE_EVENT_TABLE();
};

class YScaleDialog : public FixedLayoutDialog {
 public:
  YScaleDialog(wxWindow* parent, int max, int min, int autoMax, int autoMin);

  static constexpr int kMin = -1048575;
  static constexpr int kMax = 1048575;

  int32_t max;
  int32_t min;
  int32_t autoMax;
  int32_t autoMin;

  wxPanel* panel;
  wxSpinCtrl* maxSpin;
  wxSpinCtrl* minSpin;
  wxButton* autosetButton;
  wxButton* okButton;

  // The range "Autoset" takes for a proposal: both ends clamped into the
  // spin range and, as OK would have it, max above min (a flat signal's
  // proposal max == min gives max = min + 1; reversed ends are swapped), so
  // that leaving through the close box after "Autoset" never hands back an
  // empty range.
  static void SaneRange(int proposedMax, int proposedMin, int32_t* max, int32_t* min);

 private:
  void OnOk(wxCommandEvent& event);
  void OnAutoset(wxCommandEvent& event);

  wxDECLARE_CLASS(YScaleDialog);
  wxDECLARE_EVENT_TABLE();
};

class LimitsDialog : public FixedLayoutDialog {
 public:
  LimitsDialog(wxWindow* parent, bool enabled, int max, int min);

  static constexpr int kMin = -65535;
  static constexpr int kMax = 65535;

  int32_t max;
  int32_t min;
  int32_t enabled;  // 0 or 1

  wxPanel* panel;
  wxSpinCtrl* maxSpin;
  wxSpinCtrl* minSpin;
  wxCheckBox* enableBox;
  wxButton* okButton;

 private:
  void OnEnable(wxCommandEvent& event);
  void OnOk(wxCommandEvent& event);

  wxDECLARE_CLASS(LimitsDialog);
  wxDECLARE_EVENT_TABLE();
};
