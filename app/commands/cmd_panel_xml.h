#pragma once
// The command panel's element of the settings file, "commandpanel": the
// column widths of both grids, the periodic switch and period, one
// "parameter" child per parameter row and one "cmdstring" child per command
// row.
//
//   <commandpanel cmdtab_w0=".." cmdtab_w1=".." cmdtab_w2=".."
//                 parmtab_w0=".." ... parmtab_w8=".."
//                 periodic_en="true" periodic_val="100">
//     <parameter name="P 1" cmdnum="1" offset="0" pkttype="U8"
//                valmask="0xff" rangemax="1" rangemin="0" shift="0" grp=""
//                defaultval="0" enabled="false" toggle_pushed="false"/>
//     <cmdstring name="C 1" cmdstring="01 02 " interf="udp"/>
//   </commandpanel>
//
// Attributes are written in exactly this order; toggle_pushed only while
// "Periodic" is checked. Every text is taken unchanged.
#include <wx/string.h>

#include <optional>
#include <vector>

#include "app/commands/cmd_defs.h"

class wxXmlNode;

namespace vemo::app {

struct CommandPanelSettings {
  struct Param {
    ParamRowText row;     // the nine cells of the parameters grid
    wxString defaultVal;  // the item's value text
    bool enabled = false;       // the item's "Send chkd" box
    bool togglePushed = false;  // the item's toggle
  };

  // Absent when the element does not give a usable value (loading keeps the
  // panel's current state then); always present when saving.
  std::optional<int> cmdWidths[kCmdColumns];
  std::optional<int> paramWidths[kParamColumns];
  std::optional<bool> periodic;
  std::optional<int> period;  // ms, 1 to 1000

  std::vector<Param> params;
  std::vector<CmdRowText> commands;
};

// The most parameters the panel holds.
constexpr int kMaxParams = 256;

// Writes `s` into the element `e` (which the caller made): the attributes,
// then the parameters, then the commands. A width or period that is absent
// is written as 0; an absent periodic switch as "false".
void SaveCommandPanel(wxXmlNode* e, const CommandPanelSettings& s);

// Reads the element. Only element children count (comments and text are
// skipped): "parameter" elements are parameters, every other element a
// command. Parameters past the `maxParams`th are skipped; the commands after
// them are still read. An absent attribute gives the empty text, except
// "shift" ("0"); "enabled" and "toggle_pushed" are true only when present
// and "true". Widths are read as whole decimal numbers from 0 to 32767 and
// the period as a whole decimal number clamped to 1 to 1000; another text
// leaves the value absent.
CommandPanelSettings LoadCommandPanel(const wxXmlNode* e, int maxParams = kMaxParams);

}  // namespace vemo::app
