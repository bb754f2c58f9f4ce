// The command panel's windows: construction, the two panes' layout, the
// interface choices and the settings element.
#include "app/cmd_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/xml/xml.h>

#include <algorithm>

#include "app/cmd_item.h"
#include "app/cmd_panel_xml.h"
#include "display/grouping_panel.h"
#include "iface/iface_mux.h"
#include "vars/hex_editors.h"

using namespace vemo::app;

// Handlers for the fixed controls only; the send controls of the items have identifiers from
// kFirstItemId on and are bound at run time. The commands grid has no entry, so its cells are
// simply read when they are needed.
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

// The order must match CmdCol and ParamCol, since cells are read by those column numbers; a title
// moved alone would label the wrong data.
const char* const kCmdTitles[kCmdColumns] = {"Name", "Cmd string", "Dest Intrf"};
const char* const kParamTitles[kParamColumns] = {"Name",      "Cmd str #", "Offset", "Pkt type",  "Val Mask",
                                                 "Range Max", "Range Min", "Shift",  "Group name"};

wxButton* Button(wxWindow* parent, int id, const char* label, int width, const char* tip) {
  auto* b = new wxButton(parent, id, label);
  b->SetSize(AtLeastBest(b, width, 25));
  if (tip) b->SetToolTip(tip);
  return b;
}

// The grid takes over the attribute and the attribute takes over the editor, so nothing is deleted
// here and every call needs a newly created editor. A second call for the same column replaces the
// earlier attribute.
void SetColumnEditor(wxGrid* grid, int col, wxGridCellEditor* editor) {
  auto* attr = new wxGridCellAttr;
  attr->SetEditor(editor);
  grid->SetColAttr(col, attr);
}

// Titles, row labels and sizes as both grids have them; the columns are
// sized to their titles, which are also their minimum widths.
void SetUpGrid(wxGrid* grid, int cols, const char* const* titles) {
  grid->CreateGrid(0, 0, wxGrid::wxGridSelectCells);
  grid->AppendCols(cols);
  grid->SetRowLabelSize(50);
  // 20 pixels is only a floor: a toolkit default of 24 stays 24, so larger fonts are not cut off.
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
  // The sender's clock reads this pointer at each call, so the timer has to exist before the clock
  // can be used.
  timer = new TimerHelper(this, 0, false);
  sender.clock = [this] { return timer->ElapsedUs(); };
  // CallAfter queues the handler for the event loop, so OnTickNotes may touch windows whichever
  // thread raises the notification.
  sender.notify = [this] { CallAfter(&CmdPanel::OnTickNotes); };
  CreateControls();
  // UpdateInterfaceList reads this client and must not be called before this point.
  client = mux->NewClient(CLIENT_SEND, "cmdpanel");
  sender.client = client;
}

CmdPanel::~CmdPanel() {
  // The manager hooks itself into the panel's event handling, so it must be detached while the
  // panel still exists.
  auiManager.UnInit();
  delete timer;  // stops a running tick first: none follows
  timer = nullptr;
  bulk_ = true;
  while (itemCount > 0) DeleteParameter(0);
  // The panel owns the client and the sender only borrows it, so the borrowed pointer is cleared
  // before the delete.
  sender.client = nullptr;
  delete client;
}

// Works in dependency order: the windows are created, the top row is placed from their measured
// sizes, the grids get their columns and editors, and the docking manager comes last. Its Update
// lays out the panes and can raise size events, whose handlers use the controls made earlier.
void CmdPanel::CreateControls() {
  defsPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
  defsBox = new wxStaticBox(defsPanel, wxID_ANY, "Commands and parameters definition", wxPoint(10, 50));
  itemsPanel = new GroupingPanel(this, wxPoint(10, 7), wxSize(100, 50));
  itemsPanel->leftMargin = 10;
  itemsPanel->topMargin = 10;
  itemsPanel->colGap = 15;
  itemsPanel->rowGap = 15;

  // Children of the static box are positioned relative to it and move along with it, while the top
  // row belongs to defsPanel. Button events from both climb the parents to this panel's event
  // table.
  newParamButton = Button(defsBox, kNewParamId, "New", 80, "Creates a new parameter");
  delParamButton = Button(defsBox, kDelParamId, "Del", 80, "Delete an existings parameter");
  upButton = Button(defsBox, kUpId, "Up", 40, "Move upward an existings parameter");
  downButton = Button(defsBox, kDownId, "Dn", 40, "Move downward an existings parameter");
  sendCheckedButton = Button(defsPanel, kSendCheckedId, "Send chkd", 80, nullptr);
  sendCheckedButton->Disable();
  periodicCheck = new wxCheckBox(defsPanel, kPeriodicId, "Periodic");
  auto* rateLabel = new wxStaticText(defsPanel, wxID_ANY, "Sample rate:");
  periodSpin = new wxSpinCtrl(defsPanel, kPeriodSpinId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxSP_ARROW_KEYS | wxALIGN_RIGHT, 1, 1000, 100);
  periodSpin->SetSize(AtLeastBest(periodSpin, 45, 25));
  auto* unitLabel = new wxStaticText(defsPanel, wxID_ANY, "mSec/s");
  newCmdButton = Button(defsBox, kNewCmdId, "New", 80, "Creates a new command");
  delCmdButton = Button(defsBox, kDelCmdId, "Del", 80, "Delete an existings command");
  new wxStaticText(defsBox, wxID_ANY, "Parameters", wxPoint(10, 18));
  cmdStringsLabel = new wxStaticText(defsBox, wxID_ANY, "Cmd strings", wxPoint(10, 22));
  paramGrid = new wxGrid(defsBox, kParamGridId, wxPoint(90, 20), wxDefaultSize, wxRAISED_BORDER);
  cmdGrid = new wxGrid(defsBox, wxID_ANY, wxPoint(90, 30), wxDefaultSize, wxRAISED_BORDER);

  // The top row, left to right at the layout's positions or further right
  // where the toolkit's controls are wider.
  const int rowH = std::max({sendCheckedButton->GetSize().y, periodicCheck->GetBestSize().y, periodSpin->GetSize().y});
  // The row starts at y = 15, so a control 15 pixels high in a row of 25 is placed at 15 + 5 = 20.
  const auto centred = [rowH](wxWindow* w) { return 15 + (rowH - w->GetBestSize().y) / 2; };
  sendCheckedButton->Move(15, 15);
  // Each control must be moved before the next one is placed, because the next reads its right
  // edge. A send button 80 wide ends at 94, so 150 wins; one 140 wide ends at 154 and pushes the
  // check box to 169.
  periodicCheck->Move(std::max(150, sendCheckedButton->GetRect().GetRight() + 15), centred(periodicCheck));
  rateLabel->Move(std::max(255, periodicCheck->GetRect().GetRight() + 15), centred(rateLabel));
  periodSpin->Move(std::max(350, rateLabel->GetRect().GetRight() + 6), 15);
  unitLabel->Move(std::max(400, periodSpin->GetRect().GetRight() + 5), centred(unitLabel));
  // A row 25 high keeps the box at 50; one 30 high lowers it to 55. PlaceControls reads this
  // position back for the box's height.
  defsBox->Move(10, std::max(50, 15 + rowH + 10));

  SetUpGrid(paramGrid, kParamColumns, kParamTitles);
  SetUpGrid(cmdGrid, kCmdColumns, kCmdTitles);
  for (const int c : {kParamCmdNum, kParamOffset, kParamRangeMax, kParamRangeMin, kParamShift})
    SetColumnEditor(paramGrid, c, new wxGridCellNumberEditor());
  wxArrayString types;
  for (const char* t : PktTypeNames) types.Add(t);
  // False confines the operator to the listed names. Text set by LoadXml bypasses the editor, and
  // PktTypeFromName turns an unknown name into kNone.
  SetColumnEditor(paramGrid, kParamPktType, new wxGridCellChoiceEditor(types, false));
  SetColumnEditor(paramGrid, kParamMask, new wxGridCellHexEditor());
  SetColumnEditor(cmdGrid, kCmdString, new wxGridStringHexEditor(1));
  // The list starts empty; UpdateInterfaceList replaces this editor with one that holds the
  // interface names.
  SetColumnEditor(cmdGrid, kCmdDest, new wxGridCellChoiceEditor(wxArrayString(), false));

  // The items pane may float or dock at the top only. Its name is the key under which a saved
  // perspective finds the pane, so renaming it would cut it off from layouts stored earlier.
  itemsPane.Name("Commands control").Caption("Commands control").Top().TopDockable(true).BottomDockable(false)
      .LeftDockable(false).RightDockable(false).Floatable(true).Movable(true).Dock().CloseButton(false)
      .MinSize(200, 200).BestSize(200, 600);
  defsPane.Name("definitions").CenterPane().Floatable(false).Movable(false).CloseButton(false).Gripper(false)
      .CaptionVisible(false).MinSize(200, 200).BestSize(200, 200);

  itemsPanel->Bind(wxEVT_SIZE, &CmdPanel::OnItemsPaneSize, this);
  defsPanel->Bind(wxEVT_SIZE, &CmdPanel::OnDefinitionsPaneSize, this);
  // Bound before any item binds its send event: the items' own bindings,
  // made later, are tried first.
  Bind(wxEVT_BUTTON, &CmdPanel::OnStrayItemEvent, this, kFirstItemId, kFirstItemId + kMaxItems - 1);
  // Both ends of the range are included, hence the minus one for kMaxItems identifiers.
  Bind(wxEVT_TOGGLEBUTTON, &CmdPanel::OnStrayItemEvent, this, kFirstItemId, kFirstItemId + kMaxItems - 1);

  auiManager.SetFlags(wxAUI_MGR_ALLOW_FLOATING | wxAUI_MGR_ALLOW_ACTIVE_PANE | wxAUI_MGR_TRANSPARENT_HINT |
                      wxAUI_MGR_HINT_FADE);
  // The manager needs its window before it can lay out panes, and the added panes take effect only
  // with Update.
  auiManager.SetManagedWindow(this);
  auiManager.AddPane(itemsPanel, itemsPane);
  auiManager.AddPane(defsPanel, defsPane);
  auiManager.Update();
}

void CmdPanel::OnItemsPaneSize(wxSizeEvent& event) {
  itemsPanel->SetSize(event.GetSize());
  itemsPanel->Update();
  event.Skip();
}

void CmdPanel::OnDefinitionsPaneSize(wxSizeEvent& event) {
  // The size is applied first because PlaceControls works from the pane's client size. Skip then
  // lets other handlers see the event.
  defsPanel->SetSize(event.GetSize());
  PlaceControls();
  event.Skip();
}

// Parameters grid in the upper half of the box and commands grid in the
// lower half, each with its buttons in a column on the left.
void CmdPanel::PlaceControls() {
  const wxSize c = defsPanel->GetClientSize();
  const int boxY = defsBox->GetPosition().y;
  // A pane smaller than the margins would give negative sizes, and wxWidgets reads -1 as "default"
  // rather than as a length, so the sizes stop at 0.
  defsBox->SetSize(std::max(0, c.x - 15), std::max(0, c.y - boxY - 5));
  const wxSize box = defsBox->GetClientSize();
  const int half = box.y / 2;
  // The button column: 80 px, or wider where the toolkit's buttons are.
  const int column = std::max({80, newParamButton->GetSize().x, delParamButton->GetSize().x,
                               upButton->GetSize().x + downButton->GetSize().x, newCmdButton->GetSize().x,
                               delCmdButton->GetSize().x, cmdStringsLabel->GetSize().x});
  const int gridX = 10 + column;
  newParamButton->Move(10, 40);
  // GetBottom is the last pixel inside the button, so adding 1 puts the next one flush below: a
  // button at 40 that is 25 high ends at 64 and its neighbour starts at 65.
  delParamButton->Move(10, newParamButton->GetRect().GetBottom() + 1);
  upButton->Move(10, delParamButton->GetRect().GetBottom() + 1);
  downButton->Move(10 + upButton->GetSize().x, upButton->GetPosition().y);
  // With a box 500 by 400 and an 80 pixel column, gridX is 90 and half is 200: this grid is 400
  // wide and spans y 20 to 200, and the commands grid starts at 210 with height 170.
  paramGrid->SetSize(gridX, 20, std::max(0, box.x - gridX - 10), std::max(0, half - 20));
  cmdGrid->SetSize(gridX, half + 10, std::max(0, box.x - gridX - 10), std::max(0, half - 30));
  cmdStringsLabel->Move(10, half + 5);
  // Normally 30 below the middle, but a tall label pushes the button down so the two do not
  // overlap.
  newCmdButton->Move(10, std::max(half + 30, cmdStringsLabel->GetRect().GetBottom() + 4));
  delCmdButton->Move(10, newCmdButton->GetRect().GetBottom() + 1);
}

// Only the choices on offer change; destinations already in the cells keep their text, even when
// no interface has that name any more.
void CmdPanel::UpdateInterfaceList() {
  wxArrayString names;
  for (int i = 0; i < client->GetChoiceCount(); ++i) names.Add(client->GetChoiceName(i));
  SetColumnEditor(cmdGrid, kCmdDest, new wxGridCellChoiceEditor(names, false));
}

wxString CmdPanel::GetPerspective() { return auiManager.SavePerspective(); }

// Uses the same reader as CmdDefs, so the panel and the sender agree on a cell's number; text that
// is no whole number gives 0.
int CmdPanel::GetParamCmdNum(int row) { return ReadCmdNumCell(paramGrid->GetCellValue(row, kParamCmdNum)); }

void CmdPanel::SaveXml(wxXmlNode* element) {
  CommandPanelSettings s;
  for (int c = 0; c < kCmdColumns; ++c) s.cmdWidths[c] = cmdGrid->GetColSize(c);
  for (int c = 0; c < kParamColumns; ++c) s.paramWidths[c] = paramGrid->GetColSize(c);
  s.periodic = periodicCheck->GetValue();
  s.period = periodSpin->GetValue();
  // Item r belongs to grid row r. The row's texts come from the grid, but the value, the enabled
  // state and the toggle exist only in the item, so both must stay in the same order.
  for (int r = 0; r < itemCount; ++r) {
    CommandPanelSettings::Param p;
    for (int c = 0; c < kParamColumns; ++c) p.row.cells[c] = paramGrid->GetCellValue(r, c);
    p.defaultVal = items[r]->GetValueText();
    p.enabled = items[r]->GetEnabled();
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

// Replaces the panel's contents: widths and period settings first, then the old rows go, then rows
// and items are rebuilt, and finally the settings are applied. Freeze needs its Thaw at the end,
// so a return added in between would leave the panel without repainting.
void CmdPanel::LoadXml(wxXmlNode* element) {
  Freeze();
  const CommandPanelSettings s = LoadCommandPanel(element, kMaxItems);
  // A width missing from the settings leaves the column as it is.
  for (int c = 0; c < kCmdColumns; ++c)
    if (s.cmdWidths[c]) cmdGrid->SetColSize(c, *s.cmdWidths[c]);
  for (int c = 0; c < kParamColumns; ++c)
    if (s.paramWidths[c]) paramGrid->SetColSize(c, *s.paramWidths[c]);
  if (s.periodic) periodicCheck->SetValue(*s.periodic);  // raises no event
  if (s.period) periodSpin->SetValue(*s.period);

  if (cmdGrid->GetNumberRows() > 0) cmdGrid->DeleteRows(0, cmdGrid->GetNumberRows());
  // The flag covers both the removal and the rebuilding, and is lowered before the final updates.
  // The loop ends only if each DeleteParameter call lowers itemCount.
  bulk_ = true;
  while (itemCount > 0) DeleteParameter(0);
  const bool periodic = periodicCheck->GetValue();
  {
    // The lock's block closes before the rebuilding starts, so grid rows and items are not created
    // under the sender's mutex.
    std::lock_guard<std::mutex> lock(sender.mutex);
    sender.periodicRows.clear();
  }
  for (const CommandPanelSettings::Param& p : s.params) {
    // The count before the append is the index of the new row, and items[row] has to be created
    // before its value and state can be set.
    const int row = paramGrid->GetNumberRows();
    paramGrid->AppendRows(1);
    for (int c = 0; c < kParamColumns; ++c) paramGrid->SetCellValue(row, c, p.row.cells[c]);
    CreateItem(row);
    items[row]->SetValueText(p.defaultVal);
    items[row]->SetEnabled(p.enabled);
    // With periodic sending off, a saved pushed state is dropped and the row is not added to the
    // sender's periodic rows.
    if (periodic) {
      items[row]->SetToggle(p.togglePushed);
      if (p.togglePushed) {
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
  itemsPanel->Update();
  // Setting the controls from code does not run their event handlers, so the period and the mode
  // are applied explicitly, once the rows exist.
  ApplyPeriod();
  ApplyPeriodic();
  Thaw();
}
