// The command panel's windows: construction, the two panes' layout, the
// interface choices and the settings element.
#include "app/commands/cmd_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/xml/xml.h>

#include <algorithm>

#include "app/commands/cmd_item.h"
#include "app/commands/cmd_panel_xml.h"
#include "display/leds/grouping_panel.h"
#include "gui/fixed_layout.h"
#include "gui/grid_edits.h"
#include "iface/iface_mux.h"
#include "vars/hex_editors.h"

using namespace vemo::app;

// Entries match on event type and identifier together, so kNewCmdId may share the value 6000 with
// CmdItem::kValueTextId: a text control sends no button event. Item identifiers are absent here
// because they are bound at run time.
wxBEGIN_EVENT_TABLE(CmdPanel, wxPanel)
  EVT_BUTTON(CmdPanel::kNewCmdId, CmdPanel::OnNewCommand)
  EVT_BUTTON(CmdPanel::kDelCmdId, CmdPanel::OnDelCommand)
  EVT_BUTTON(CmdPanel::kNewParamId, CmdPanel::OnNewParameter)
  EVT_BUTTON(CmdPanel::kDelParamId, CmdPanel::OnDelParameter)
  EVT_BUTTON(CmdPanel::kSendCheckedId, CmdPanel::OnSendChecked)
  EVT_BUTTON(CmdPanel::kUpId, CmdPanel::OnMoveUp)
  EVT_BUTTON(CmdPanel::kDownId, CmdPanel::OnMoveDown)
  EVT_GRID_CMD_CELL_CHANGED(CmdPanel::kParamGridId, CmdPanel::OnGridCellChanged)
  EVT_CHECKBOX(CmdPanel::kPeriodicId, CmdPanel::OnPeriodic)
  EVT_SPINCTRL(CmdPanel::kPeriodSpinId, CmdPanel::OnPeriodChanged)
wxEND_EVENT_TABLE()

namespace {

const char* const kCmdTitles[kCmdColumns] = {"Name", "Cmd string", "Dest Intrf"};
const char* const kParamTitles[kParamColumns] = {"Name",      "Cmd str #", "Offset", "Pkt type",  "Val Mask",
                                                 "Range Max", "Range Min", "Shift",  "Group name"};

wxButton* Button(wxWindow* parent, int id, const char* label, const char* tip) {
  auto* b = new wxButton(parent, id, label);
  if (tip) b->SetToolTip(tip);
  return b;
}

// The grid takes over the attribute and the attribute takes over the editor, so callers delete
// neither. A second call for a column replaces its earlier editor, as UpdateInterfaceList does.
void SetColumnEditor(wxGrid* grid, int col, wxGridCellEditor* editor) {
  auto* attr = new wxGridCellAttr;
  attr->SetEditor(editor);
  grid->SetColAttr(col, attr);
}

// Titles, row labels and sizes as both grids have them; the columns are
// sized to their titles, which are also their minimum widths.
void SetUpGrid(wxGrid* grid, int cols, const char* const* titles) {
  // Creates the table with no rows; rows are appended as parameters and commands are added. The
  // selection mode given here is replaced by whole-row selection below.
  grid->CreateGrid(0, 0, wxGrid::wxGridSelectCells);
  grid->AppendCols(cols);
  grid->SetRowLabelSize(50);
  // At least 20 pixels, more where the default font needs a taller row.
  grid->SetDefaultRowSize(std::max(20, grid->GetDefaultRowSize()));
  grid->SetSelectionMode(wxGrid::wxGridSelectRows);
  for (int c = 0; c < cols; ++c) grid->SetColLabelValue(c, titles[c]);
  grid->Fit();
  for (int c = 0; c < cols; ++c) {
    grid->AutoSizeColLabelSize(c);
    grid->SetColMinimalWidth(c, grid->GetColSize(c));
  }
}

}  // namespace

CmdPanel::CmdPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size, IfaceMux* m)
    : wxPanel(parent, wxID_ANY, pos, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"), mux(m) {
  // Created first, since the sender's clock reads it.
  timer = new TimerHelper(this, 0, false);
  sender.clock = [this] { return timer->ElapsedUs(); };
  // Called on the timer's thread, where no window may be touched; CallAfter queues OnTickNotes for
  // the GUI thread.
  sender.notify = [this] { CallAfter(&CmdPanel::OnTickNotes); };
  CreateControls();
  // The client comes after the controls, so CreateControls must not use it; the interface column
  // starts with an empty choice list for that reason.
  client = mux->NewClient(CLIENT_SEND, "cmdpanel");
  sender.client = client;
}

CmdPanel::~CmdPanel() {
  // The docking manager must let go of the window it manages before that window is destroyed.
  auiManager.UnInit();
  delete timer;  // stops a running tick first: none follows
  timer = nullptr;
  // Removes the items without a layout pass for each; the panel is going away, so no pass follows.
  bulk_ = true;
  while (itemCount > 0) DeleteParameter(0);
  // Cleared before the delete so that the sender, which outlives this body as a member, keeps no
  // dangling pointer.
  sender.client = nullptr;
  delete client;
}

void CmdPanel::CreateControls() {
  defsPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
  defsBox = new wxStaticBox(defsPanel, wxID_ANY, "Commands and parameters definition", wxPoint(10, 50));
  itemsPanel = new GroupingPanel(this, wxPoint(10, 7), wxSize(100, 50));
  itemsPanel->leftMargin = 10;
  itemsPanel->topMargin = 10;
  itemsPanel->colGap = 15;
  itemsPanel->rowGap = 15;
  itemsPanel->SetScrollRate(10, 10);  // 256 items do not fit: the pane scrolls

  // Buttons parented to defsBox are placed relative to the box, those on defsPanel relative to the
  // pane; PlaceControls relies on this split.
  newParamButton = Button(defsBox, kNewParamId, "New", "Creates a new parameter");
  delParamButton = Button(defsBox, kDelParamId, "Del", "Delete an existings parameter");
  upButton = Button(defsBox, kUpId, "Up", "Move upward an existings parameter");
  downButton = Button(defsBox, kDownId, "Dn", "Move downward an existings parameter");
  sendCheckedButton = Button(defsPanel, kSendCheckedId, "Send chkd", nullptr);
  sendCheckedButton->Disable();
  periodicCheck = new wxCheckBox(defsPanel, kPeriodicId, "Periodic", wxPoint(150, 15));
  rateLabel = new wxStaticText(defsPanel, wxID_ANY, "Sample rate:", wxPoint(255, 17));
  periodSpin = new wxSpinCtrl(defsPanel, kPeriodSpinId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxSP_ARROW_KEYS | wxALIGN_RIGHT, 1, 1000, 100);
  unitLabel = new wxStaticText(defsPanel, wxID_ANY, "mSec/s", wxPoint(400, 17));
  newCmdButton = Button(defsBox, kNewCmdId, "New", "Creates a new command");
  delCmdButton = Button(defsBox, kDelCmdId, "Del", "Delete an existings command");
  paramsLabel = new wxStaticText(defsBox, wxID_ANY, "Parameters", wxPoint(10, 18));
  cmdStringsLabel = new wxStaticText(defsBox, wxID_ANY, "Cmd strings", wxPoint(10, 22));
  paramGrid = new wxGrid(defsBox, kParamGridId, wxPoint(90, 20), wxDefaultSize, wxRAISED_BORDER);
  cmdGrid = new wxGrid(defsBox, wxID_ANY, wxPoint(90, 30), wxDefaultSize, wxRAISED_BORDER);

  // The grids need their table and columns before the column editors below can be attached.
  SetUpGrid(paramGrid, kParamColumns, kParamTitles);
  SetUpGrid(cmdGrid, kCmdColumns, kCmdTitles);
  for (const int c : {kParamCmdNum, kParamOffset, kParamRangeMax, kParamRangeMin, kParamShift})
    SetColumnEditor(paramGrid, c, new wxGridCellNumberEditor());
  wxArrayString types;
  for (const char* t : PktTypeNames) types.Add(t);
  // The false keeps the user to the listed names. Editors restrict typing only: LoadXml writes
  // cell texts directly, so a cell can still hold some other text.
  SetColumnEditor(paramGrid, kParamPktType, new wxGridCellChoiceEditor(types, false));
  SetColumnEditor(paramGrid, kParamMask, new wxGridCellHexEditor());
  SetColumnEditor(cmdGrid, kCmdString, new wxGridStringHexEditor(1));
  SetColumnEditor(cmdGrid, kCmdDest, new wxGridCellChoiceEditor(wxArrayString(), false));

  // The pane names are the keys under which SavePerspective stores the layout; after a rename, a
  // saved layout no longer finds its pane.
  itemsPane.Name("Commands control").Caption("Commands control").Top().TopDockable(true).BottomDockable(false)
      .LeftDockable(false).RightDockable(false).Floatable(true).Movable(true).Dock().CloseButton(false)
      .MinSize(200, 200).BestSize(200, 600);
  defsPane.Name("definitions").CenterPane().Floatable(false).Movable(false).CloseButton(false).Gripper(false)
      .CaptionVisible(false).MinSize(200, 200).BestSize(200, 200);

  // Bound after the controls exist, because a size event leads to PlaceControls, which touches
  // both grids and every button.
  itemsPanel->Bind(wxEVT_SIZE, &CmdPanel::OnItemsPaneSize, this);
  defsPanel->Bind(wxEVT_SIZE, &CmdPanel::OnDefinitionsPaneSize, this);
  // An edited command grows its columns to show what was typed.
  cmdGrid->Bind(wxEVT_GRID_CELL_CHANGED, [this](wxGridEvent& event) {
    FitColumnsToCells(cmdGrid);
    event.Skip();
  });
  // Bound before any item binds its send event: the items' own bindings,
  // made later, are tried first.
  Bind(wxEVT_BUTTON, &CmdPanel::OnStrayItemEvent, this, kFirstItemId, kFirstItemId + kMaxItems - 1);
  // The range is inclusive: 6010 to 6265 for 256 items. Both event types are covered because an
  // item sends a button event in one-shot mode and a toggle event in periodic mode.
  Bind(wxEVT_TOGGLEBUTTON, &CmdPanel::OnStrayItemEvent, this, kFirstItemId, kFirstItemId + kMaxItems - 1);

  auiManager.SetFlags(wxAUI_MGR_ALLOW_FLOATING | wxAUI_MGR_ALLOW_ACTIVE_PANE | wxAUI_MGR_TRANSPARENT_HINT |
                      wxAUI_MGR_HINT_FADE);
  auiManager.SetManagedWindow(this);
  auiManager.AddPane(itemsPanel, itemsPane);
  auiManager.AddPane(defsPanel, defsPane);
  // Added panes take their places only with this call.
  auiManager.Update();
}

void CmdPanel::OnItemsPaneSize(wxSizeEvent& event) {
  itemsPanel->SetSize(event.GetSize());
  // The items measure their texts again: once the pane is on the screen,
  // in the theme's fonts and with their colours.
  for (int i = 0; i < itemCount; ++i) items[i]->FitToContent();
  // FitToContent changes the items' sizes but not their places, so the group is laid out again
  // afterwards.
  itemsPanel->Update();
  event.Skip();
}

void CmdPanel::OnDefinitionsPaneSize(wxSizeEvent& event) {
  defsPanel->SetSize(event.GetSize());
  PlaceControls();
  event.Skip();
}

// Parameters grid in the upper half of the box and commands grid in the
// lower half, each with its buttons in a column on the left; the row of
// sending controls above the box. Then fitted to this toolkit's controls.
void CmdPanel::PlaceControls() {
  // Each pass starts again from these fixed places, so the layout follows from the pane's present
  // size and not from the previous pass.
  sendCheckedButton->SetSize(15, 15, 80, 25);
  periodicCheck->Move(150, 15);
  rateLabel->Move(255, 17);
  periodSpin->SetSize(350, 15, 45, 25);
  unitLabel->Move(400, 17);
  const wxSize c = defsPanel->GetClientSize();
  // A pane smaller than the margins would give negative sizes, and -1 has a meaning of its own to
  // the toolkit; they are cut to 0. A client area of 615 x 455 gives a box of 600 x 400.
  defsBox->SetSize(10, 50, std::max(0, c.x - 15), std::max(0, c.y - 55));
  // Read after the box is resized, since both halves are derived from it. With a height of 400,
  // half is 200: the parameter grid spans 20 to 200 and the command grid 210 to 380.
  const wxSize box = defsBox->GetClientSize();
  const int half = box.y / 2;
  paramsLabel->Move(10, 18);
  newParamButton->SetSize(10, 40, 80, 25);
  delParamButton->SetSize(10, 65, 80, 25);
  upButton->SetSize(10, 90, 40, 25);
  downButton->SetSize(50, 90, 40, 25);
  paramGrid->SetSize(90, 20, std::max(0, box.x - 100), std::max(0, half - 20));
  cmdStringsLabel->Move(10, half + 5);
  cmdGrid->SetSize(90, half + 10, std::max(0, box.x - 100), std::max(0, half - 30));
  newCmdButton->SetSize(10, half + 30, 80, 25);
  delCmdButton->SetSize(10, half + 55, 80, 25);
  FitPage(defsPanel, {defsBox, paramGrid, cmdGrid});
  // Comes after the grids have their final size for this pass.
  FitColumnsToCells(paramGrid);
  FitColumnsToCells(cmdGrid);
}

// Needs `client`, so it can be called only once the constructor is done. Cell texts stay as they
// are, even when a name is no longer among the choices.
void CmdPanel::UpdateInterfaceList() {
  wxArrayString names;
  for (int i = 0; i < client->GetChoiceCount(); ++i) names.Add(client->GetChoiceName(i));
  SetColumnEditor(cmdGrid, kCmdDest, new wxGridCellChoiceEditor(names, false));
}

wxString CmdPanel::GetPerspective() { return auiManager.SavePerspective(); }

int CmdPanel::GetParamCmdNum(int row) { return ReadCmdNumCell(paramGrid->GetCellValue(row, kParamCmdNum)); }

void CmdPanel::SaveXml(wxXmlNode* element) {
  CommandPanelSettings s;
  for (int c = 0; c < kCmdColumns; ++c) s.cmdWidths[c] = cmdGrid->GetColSize(c);
  for (int c = 0; c < kParamColumns; ++c) s.paramWidths[c] = paramGrid->GetColSize(c);
  s.periodic = periodicCheck->GetValue();
  s.period = periodSpin->GetValue();
  // Row r of the grid and items[r] describe the same parameter; code that adds, moves or deletes
  // parameters must keep the two in step.
  for (int r = 0; r < itemCount; ++r) {
    CommandPanelSettings::Param p;
    for (int c = 0; c < kParamColumns; ++c) p.row.cells[c] = paramGrid->GetCellValue(r, c);
    // Stored as typed, so an expression, a file reference or NONE survives a save and load
    // unevaluated.
    p.defaultVal = items[r]->GetValueText();
    p.enabled = items[r]->GetEnabled();
    // Saved in both modes, though LoadXml restores it only when periodic sending is on.
    p.togglePushed = items[r]->GetToggle();
    s.params.push_back(p);
  }
  for (int r = 0; r < cmdGrid->GetNumberRows(); ++r) {
    CmdRowText t;
    for (int c = 0; c < kCmdColumns; ++c) t.cells[c] = cmdGrid->GetCellValue(r, c);
    s.commands.push_back(t);
  }
  SaveCommandPanel(element, s);
}

void CmdPanel::LoadXml(wxXmlNode* element) {
  // An open edit belongs to the rows being replaced.
  CommitGridEdits(this);
  Freeze();
  // Passes the capacity of `items` as the limit, since the loop below stores one item per loaded
  // parameter.
  const CommandPanelSettings s = LoadCommandPanel(element, kMaxItems);
  for (int c = 0; c < kCmdColumns; ++c)
    if (s.cmdWidths[c]) cmdGrid->SetColSize(c, *s.cmdWidths[c]);
  for (int c = 0; c < kParamColumns; ++c)
    if (s.paramWidths[c]) paramGrid->SetColSize(c, *s.paramWidths[c]);
  if (s.periodic) periodicCheck->SetValue(*s.periodic);  // raises no event
  if (s.period) periodSpin->SetValue(*s.period);

  // Commands hold no items, so their rows go in one call; parameters are deleted one by one
  // together with their items.
  if (cmdGrid->GetNumberRows() > 0) cmdGrid->DeleteRows(0, cmdGrid->GetNumberRows());
  bulk_ = true;
  while (itemCount > 0) DeleteParameter(0);
  // Read after the file's setting is applied; where the file has none, the box keeps its present
  // state and that decides.
  const bool periodic = periodicCheck->GetValue();
  {
    // Held only for the clear. SetValueText in the loop below takes the same mutex through
    // Reparse, so a lock kept across the loop would deadlock.
    std::lock_guard<std::mutex> lock(sender.mutex);
    sender.periodicRows.clear();
  }
  for (const CommandPanelSettings::Param& p : s.params) {
    // The new row's number is also the index into `items`, which holds because the grid was
    // emptied along with the items.
    const int row = paramGrid->GetNumberRows();
    paramGrid->AppendRows(1);
    for (int c = 0; c < kParamColumns; ++c) paramGrid->SetCellValue(row, c, p.row.cells[c]);
    CreateItem(row);
    items[row]->SetValueText(p.defaultVal);
    items[row]->SetEnabled(p.enabled);
    if (periodic) {
      items[row]->SetToggle(p.togglePushed);
      if (p.togglePushed) {
        // Locked for this one call, after SetValueText has released the mutex; AddPeriodicRow
        // expects its caller to hold it.
        std::lock_guard<std::mutex> lock(sender.mutex);
        AddPeriodicRow(row);
      }
    }
  }
  for (const CmdRowText& r : s.commands) {
    const int row = cmdGrid->GetNumberRows();
    cmdGrid->AppendRows(1);
    for (int c = 0; c < kCmdColumns; ++c) cmdGrid->SetCellValue(row, c, r.cells[c]);
  }
  bulk_ = false;
  // The widths as the file gives them; then, once the load is done, each
  // column grows where its texts need more.
  CallAfter([this] {
    FitColumnsToCells(paramGrid);
    FitColumnsToCells(cmdGrid);
  });
  // The single layout pass that stands in for those skipped while bulk_ was set.
  itemsPanel->Update();
  // Setting the controls from code does not run their event handlers, so the loaded period and
  // mode are put into effect here.
  ApplyPeriod();
  ApplyPeriodic();
  // Pairs with the Freeze above; a return added between them would leave the panel without
  // repainting.
  Thaw();
}
