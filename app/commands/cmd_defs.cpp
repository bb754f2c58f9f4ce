/*
 * Turns the grids' texts into commands and parameters once, then assembles a command's bytes on
 * request. The constructor links each parameter row to its command, so Build can go from a row to
 * the command and on to every parameter that patches it. A failed Build returns a problem, which
 * the two text functions turn into a message and its caption.
 */
#include "app/commands/cmd_defs.h"

#include "vars/hex_text.h"

namespace vemo::app {

wxString SendProblemText(const SendProblem& p) {
  switch (p.kind) {
    case SendProblem::kBadCommand:
      return wxString::Format("parameter %d points to an invalid command (%d)\n", p.param, p.cmd);
    case SendProblem::kBadOffset: return wxString::Format("Offset out of buond for parameter %d!", p.param);
    default: return wxString();
  }
}

wxString SendProblemCaption(const SendProblem& p) { return p.kind == SendProblem::kBadCommand ? "Error" : "error"; }

CmdDefs::CmdDefs(const std::vector<CmdRowText>& commands, const std::vector<ParamRowText>& params,
                 const std::vector<std::shared_ptr<CmdParamSource>>& sources) {
  commands_.reserve(commands.size());
  for (const CmdRowText& c : commands) commands_.push_back(Command{HexStringToBytes(c.cells[kCmdString]), c.cells[kCmdDest], {}});
  params_.reserve(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    const wxString* cells = params[i].cells;
    Param p;
    p.cmdNum = ReadCmdNumCell(cells[kParamCmdNum]);
    p.offset = ReadOffsetCell(cells[kParamOffset]);
    p.type = PktTypeFromName(cells[kParamPktType]);
    p.mask = ReadMaskCell(cells[kParamMask]);
    p.shift = ReadShiftCell(cells[kParamShift]);
    // A row without a source keeps a null pointer, which Build skips just like PATCH_NONE.
    if (i < sources.size()) p.source = sources[i];
    // Command numbers count from 1, so "2" links to commands_[1]. A row with a number out of range
    // is still stored, because params_ must keep the grid's row numbers; Build reports it.
    if (p.cmdNum >= 1 && static_cast<size_t>(p.cmdNum) <= commands_.size())
      commands_[static_cast<size_t>(p.cmdNum - 1)].params.push_back(static_cast<int>(i));
    params_.push_back(std::move(p));
  }
}

const wxString& CmdDefs::DestOf(int row) const {
  return commands_[static_cast<size_t>(params_[static_cast<size_t>(row)].cmdNum - 1)].dest;
}

SendProblem CmdDefs::Build(int row, uint64_t t, std::vector<uint8_t>* out, bool* colourRequested) const {
  if (colourRequested) *colourRequested = false;
  const int g = params_[static_cast<size_t>(row)].cmdNum;
  if (g < 1 || static_cast<size_t>(g) > commands_.size()) return {SendProblem::kBadCommand, row + 1, g};
  const Command& cmd = commands_[static_cast<size_t>(g - 1)];
  out->assign(cmd.bytes.begin(), cmd.bytes.end());
  const int64_t len = static_cast<int64_t>(out->size());
  // Patches the command's other parameters too, not only the row being sent. Where fields overlap,
  // the later row wins within its mask.
  for (const int i : cmd.params) {
    const Param& p = params_[static_cast<size_t>(i)];
    if (!p.source || p.source->Kind() == PATCH_NONE) continue;
    bool requested = false;
    const int64_t v = p.source->GetValue(t, &requested);
    // Only ever raised in the loop, so a later parameter cannot cancel an earlier request.
    if (requested && colourRequested) *colourRequested = true;
    // offset + extra >= len, written so that no offset can overflow.
    if (p.offset < 0 || p.offset >= len - PktTypeExtraBytes(p.type)) return {SendProblem::kBadOffset, i + 1, g};
    WriteField(out->data(), static_cast<int>(p.offset), ShiftedValue(v, p.shift), p.type, p.mask);
  }
  return {};
}

}  // namespace vemo::app
