/*
 * Keeps one parameter's text, its parsed source and what the user sees (colours, tooltip, sizes)
 * in step. New text, whether set by a caller or left by the user on focus loss, goes through
 * Reparse, which parses it under the shared mutex and then evaluates it at time 0. Evaluation can
 * leave a colour request in the source, which is applied once the mutex is free. The send binding
 * is keyed by `id` and `periodic`, so DisconnectSend must run before either changes, and
 * ConnectSend after.
 */
#include "app/commands/cmd_item.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/tooltip.h>

#include <algorithm>

#include "display/leds/grouping_panel.h"
#include "gui/fixed_layout.h"

using vemo::app::CmdParamSource;

namespace {

const char kValueTip[] =
    "Constants, functions or file map are supported.\n"
    "Functions are expressions in wich the special variable 't' represents time in uS.\n"
    "The available operators are: +, -, /, *, ^ for the power and # for the nth root.\n"
    "The following builtin functions are also available:\n"
    "sqrt, abs, sin, cos, tan, ln, exp, acos, asin, atan.\n"
    "A CSV file (tuples time, val) can be referenced with the following syntax\n"
    "file:/path/to/file.csv\n"
    "The special value NONE can be used to send the command unpatched";

// Unpacks 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0.
wxColour Rgb(uint32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

// The value text's width in the layout; it grows to show a longer text.
constexpr int kValueWidth = 86;

CmdItem::CmdItem(wxWindow* parent, int itemId, const wxPoint& pos, const wxString& name, int rangeMax, int rangeMin)
    : wxPanel(parent, wxID_ANY, pos, wxSize(150, 90), wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      id(itemId),
      source(std::make_shared<CmdParamSource>(rangeMax, rangeMin)) {
  // Each control at least the size the layout gives it and what its content
  // needs; the places follow from the sizes.
  nameLabel = new wxStaticText(this, wxID_ANY, name, wxPoint(0, 0));
  const int h1 = nameLabel->GetSize().y;
  valueText = new wxTextCtrl(this, kValueTextId, "0", wxPoint(0, h1), wxSize(kValueWidth, 25));
  // Must come before h2 is read, since fitting may also make the field taller and the send row
  // hangs below it.
  FitValueText();
  const int h2 = valueText->GetSize().y;
  sendButton = new wxButton(this, wxID_ANY, "Send", wxPoint(1, h1 + h2 + 2), wxSize(70, 15));
  GrowToContent(sendButton);
  sendToggle = new wxToggleButton(this, wxID_ANY, "Send", wxPoint(1, h1 + h2 + 2), wxSize(70, 15));
  GrowToContent(sendToggle);
  // Both send controls lie at the same spot, so the box goes right of the wider one and stays
  // clear when the mode changes.
  const int w3 = std::max(sendButton->GetSize().x, sendToggle->GetSize().x);
  enableCheck = new wxCheckBox(this, wxID_ANY, wxString(), wxPoint(w3 + 1, h1 + h2 + 3));
  // Centred beside the send control, which the toolkit makes taller.
  const int checkY = h1 + h2 + 2 + std::max(1, (sendButton->GetSize().y - enableCheck->GetSize().y) / 2);
  // For example, a button 25 high and a box 17 high put the box (25 - 17) / 2 = 4 below the
  // button's top; the offset is at least 1.
  enableCheck->Move(w3 + 1, checkY);

  // Focus events do not propagate to parent windows, so the handler is bound on the text control
  // itself.
  valueText->Bind(wxEVT_KILL_FOCUS, &CmdItem::OnKillFocus, this, kValueTextId);
  SetColours(PATCH_CONSTANT, false);
  // No mutex is set yet, so this first evaluation runs without a lock; the source is still known
  // to this item alone.
  GetValue(0);
  tooltip = new wxToolTip(kValueTip);
  // The window takes ownership of the tooltip; the kept pointer only lets Reparse change its text.
  valueText->SetToolTip(tooltip);
  // Delay and display time are static settings, so they apply to tooltips throughout the
  // application.
  wxToolTip::SetDelay(3000);
  wxToolTip::SetAutoPop(20000);
  ShowSendControl();
  FitItem();
}

CmdItem::~CmdItem() = default;

// The value text is fitted first because FitItem measures it. FitItem stands left of the || so
// that it runs even when the text has already grown.
bool CmdItem::FitToContent() {
  const bool grown = FitValueText();
  return FitItem() || grown;
}

bool CmdItem::FitValueText() {
  // The layout's width, or the field's own default width where that is more.
  wxSize size(std::max(kValueWidth, valueText->GetBestSize().x), valueText->GetSize().y);
  // Starting from the layout's width and not the current one lets the field shrink again after a
  // long text is replaced; the height starts from the current one and only grows.
  size.IncTo(ContentSize(valueText));
  if (size == valueText->GetSize()) return false;
  valueText->SetSize(size);
  return true;
}

bool CmdItem::FitItem() {
  // Every control whole: the name and the value text are counted too, since
  // a name or a value may be wider than the send control and its box.
  wxSize size(0, 0);
  for (wxWindow* w : {static_cast<wxWindow*>(nameLabel), static_cast<wxWindow*>(valueText),
                      static_cast<wxWindow*>(sendButton), static_cast<wxWindow*>(enableCheck)}) {
    // GetRight and GetBottom are inclusive: a control at x = 0 with width 86 has its right edge at
    // 85, hence the + 1.
    const wxRect r = w->GetRect();
    size.x = std::max(size.x, r.GetRight() + 1);
    size.y = std::max(size.y, r.GetBottom() + 1);
  }
  if (size == GetSize()) return false;
  SetSize(size);
  return true;
}

void CmdItem::SetParamName(const wxString& name) {
  nameLabel->SetLabel(name);
  nameLabel->SetSize(nameLabel->GetBestSize());
  FitItem();
}

wxEventType CmdItem::SendEventType() const { return periodic ? wxEVT_TOGGLEBUTTON : wxEVT_BUTTON; }

void CmdItem::ShowSendControl() {
  wxWindow* shown = periodic ? static_cast<wxWindow*>(sendToggle) : static_cast<wxWindow*>(sendButton);
  wxWindow* hidden = periodic ? static_cast<wxWindow*>(sendButton) : static_cast<wxWindow*>(sendToggle);
  hidden->Hide();
  // The hidden control gives up the identifier before the shown one takes it, so no two windows
  // carry it at once.
  hidden->SetId(wxID_ANY);
  shown->Show();
  shown->SetId(id);
}

void CmdItem::SetEnabled(bool checked) { enableCheck->SetValue(checked); }
bool CmdItem::GetEnabled() const { return enableCheck->GetValue(); }
wxString CmdItem::GetValueText() const { return valueText->GetValue(); }

void CmdItem::SetValueText(const wxString& text) {
  // ChangeValue raises no text event, so the reparse has to be called explicitly.
  valueText->ChangeValue(text);
  Reparse();
  if (FitValueText()) FitItem();
}

void CmdItem::Reparse() {
  int kind;
  std::string problem;
  {
    // A default-constructed lock holds nothing, so an item without a mutex simply goes on
    // unlocked.
    std::unique_lock<std::mutex> lock;
    if (sourceMutex) lock = std::unique_lock<std::mutex>(*sourceMutex);
    kind = source->Reparse(valueText->GetValue());
    problem = source->Problem();
  }
  // Resets to the in-range colours first; the GetValue(0) at the end may then turn them to out of
  // range. Swapped, the reset would wipe that mark.
  SetColours(kind, false);
  // A red value says why in its tooltip, above the syntax.
  const wxString tip = problem.empty() ? wxString(kValueTip)
                                       : "Not used: " + wxString::FromUTF8(problem) + "\n\n" + kValueTip;
  if (tooltip != nullptr && tooltip->GetTip() != tip) tooltip->SetTip(tip);
  // Takes the same non-recursive mutex again, so it must stay outside the locked block above.
  GetValue(0);
}

int64_t CmdItem::GetValue(uint64_t t) {
  int64_t v;
  {
    std::unique_lock<std::mutex> lock;
    if (sourceMutex) lock = std::unique_lock<std::mutex>(*sourceMutex);
    v = source->GetValue(t);
  }
  ApplyColourRequest();
  return v;
}

void CmdItem::ApplyColourRequest() {
  int kind = 0;
  bool outOfRange = false;
  if (source->TakeColourRequest(&kind, &outOfRange)) SetColours(kind, outOfRange);
}

void CmdItem::SetToggle(bool pushed) { sendToggle->SetValue(pushed); }
bool CmdItem::GetToggle() const { return sendToggle->GetValue(); }

void CmdItem::ConnectSend(wxEvtHandler* handler, wxObjectEventFunction method) {
  // Handler and method are remembered because Disconnect needs the same pair, and ChangeId uses
  // them to connect again.
  sendHandler = handler;
  sendMethod = method;
  handler->Connect(id, SendEventType(), method);
  bound = true;
}

void CmdItem::DisconnectSend() {
  if (!bound) return;
  sendHandler->Disconnect(id, SendEventType(), sendMethod);
  bound = false;
}

void CmdItem::ChangeId(int newId) {
  const bool wasBound = bound;
  // Disconnects while `id` still holds the old value; with the new one the lookup would miss the
  // binding and leave it on the handler.
  DisconnectSend();
  id = newId;
  (periodic ? static_cast<wxWindow*>(sendToggle) : static_cast<wxWindow*>(sendButton))->SetId(newId);
  if (wasBound) ConnectSend(sendHandler, sendMethod);
}

void CmdItem::SetColours(int kind, bool outOfRange) {
  const vemo::app::ValueColours c = vemo::app::ColoursFor(kind, outOfRange);
  valueText->SetForegroundColour(Rgb(c.text));
  valueText->SetBackgroundColour(Rgb(c.background));
  valueText->Refresh();
}

void CmdItem::OnKillFocus(wxFocusEvent& event) {
  // Lets the native control handle the focus loss as well.
  event.Skip();
  Reparse();
  // A value text grown for what was typed lays the items out again.
  if (FitValueText() && FitItem())
    if (auto* group = dynamic_cast<GroupingPanel*>(GetParent())) group->Update();
}
