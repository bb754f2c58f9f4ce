#pragma once
// CmdItem: the control of one command parameter on the command panel: the
// parameter's name, the text of its value source, a "Send" control (a
// button in one-shot mode, a toggle in periodic mode; only the shown one
// carries the item's identifier) and a box that marks it for "Send chkd".
//
// The value source itself (CmdParamSource) is shared with the sender, which
// evaluates it on the periodic tick's thread. Threads: every operation here
// runs on the GUI thread. The source is replaced (Reparse) and evaluated
// (GetValue) under the command panel's mutex, which the item takes itself
// (SetSourceMutex); no caller may hold it then. Colour changes that the
// tick asked for are applied by ApplyColourRequest on the GUI thread.
#include <wx/panel.h>

#include <memory>
#include <mutex>

#include "app/commands/cmd_param_source.h"

class wxButton;
class wxCheckBox;
class wxFocusEvent;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;
class wxToolTip;

class CmdItem : public wxPanel {
 public:
  // Identifier of the value text.
  static constexpr int kValueTextId = 6000;

  CmdItem(wxWindow* parent, int id, const wxPoint& pos, const wxString& name, int rangeMax, int rangeMin);
  ~CmdItem() override;

  // The mutex that guards the value source against the periodic tick.
  void SetSourceMutex(std::mutex* m) { sourceMutex = m; }

  // Shows the send control of the current mode and gives it `id`; the
  // hidden one gets -1.
  void ShowSendControl();
  void SetEnabled(bool checked);
  bool GetEnabled() const;
  wxString GetValueText() const;
  // Sets the value text and reparses it.
  void SetValueText(const wxString& text);
  // Parses the value text into the source; resets the colours for its kind
  // and marks a value out of range at time 0.
  void Reparse();
  // The value to patch at `t` (microseconds), clamped to the range; marks
  // an invalid source or a value out of range by colour.
  int64_t GetValue(uint64_t t);
  void SetToggle(bool pushed);
  bool GetToggle() const;
  // Binds the send event of the current mode for `id` on `handler` to
  // `method`; DisconnectSend undoes it.
  void ConnectSend(wxEvtHandler* handler, wxObjectEventFunction method);
  void DisconnectSend();
  // Gives the item a new identifier, moving the send binding with it.
  void ChangeId(int newId);
  // Colours of the value text for a source of `kind`, out of range or not.
  void SetColours(int kind, bool outOfRange);
  // Applies a colour change the sender left in the source (GUI thread).
  void ApplyColourRequest();
  // Shows `name` as the parameter's name and refits the item around it.
  void SetParamName(const wxString& name);
  int Kind() const { return source->Kind(); }
  // Fits the value text to its text and the item around its controls, as
  // they measure now (a shown item measures in the theme's fonts and
  // colours); false when nothing changed.
  bool FitToContent();

  wxTextCtrl* valueText = nullptr;
  wxStaticText* nameLabel = nullptr;
  wxButton* sendButton = nullptr;
  wxToggleButton* sendToggle = nullptr;
  wxCheckBox* enableCheck = nullptr;
  wxObjectEventFunction sendMethod = nullptr;
  wxToolTip* tooltip = nullptr;
  wxEvtHandler* sendHandler = nullptr;
  bool bound = false;
  bool periodic = false;
  int32_t id;
  // value, kind, rangeMin and rangeMax of the parameter.
  std::shared_ptr<vemo::app::CmdParamSource> source;

 private:
  void OnKillFocus(wxFocusEvent& event);
  // The value text as wide as its text needs (at least the layout's width
  // and the field's default width); false when its width did not change.
  bool FitValueText();
  // The item's size around its controls; false when it did not change.
  bool FitItem();
  wxEventType SendEventType() const;

  std::mutex* sourceMutex = nullptr;
};
