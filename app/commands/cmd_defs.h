#pragma once
// The command panel's definitions as the sender uses them: a copy of the two
// grids' texts, read once into numbers and bytes, and the building of one
// command's bytes from it.
//
// A copy is taken on the GUI thread (for every one-shot send, and for the
// periodic tick when acquisition starts) and then only read; the grids are
// disabled while acquisition runs, so the copy the tick holds stays equal to
// what they show. The value sources are shared with the items
// (CmdParamSource), so a value edited while sending runs takes effect at the
// next send.
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/commands/cmd_field.h"
#include "app/commands/cmd_param_source.h"

namespace vemo::app {

// Columns of the commands grid.
enum CmdCol { kCmdName = 0, kCmdString = 1, kCmdDest = 2, kCmdColumns = 3 };
// Columns of the parameters grid.
enum ParamCol {
  kParamName = 0,
  kParamCmdNum = 1,
  kParamOffset = 2,
  kParamPktType = 3,
  kParamMask = 4,
  kParamRangeMax = 5,
  kParamRangeMin = 6,
  kParamShift = 7,
  kParamGroup = 8,
  kParamColumns = 9
};

// The texts of one row of each grid.
struct CmdRowText {
  wxString cells[kCmdColumns];
};
struct ParamRowText {
  wxString cells[kParamColumns];
};

// Why a send was dropped. `param` is the parameter's 1-based number.
struct SendProblem {
  enum Kind { kNone, kBadCommand, kBadOffset };
  Kind kind = kNone;
  int param = 0;
  int cmd = 0;
  bool operator==(const SendProblem& o) const { return kind == o.kind && param == o.param && cmd == o.cmd; }
};
// The operator's message for a problem: "parameter %d points to an invalid
// command (%d)\n" or "Offset out of buond for parameter %d!".
wxString SendProblemText(const SendProblem& p);
// The caption of that message: "Error" or "error".
wxString SendProblemCaption(const SendProblem& p);

class CmdDefs {
 public:
  struct Command {
    std::vector<uint8_t> bytes;  // the template ("Cmd string", HexStringToBytes)
    wxString dest;               // "Dest Intrf"
    std::vector<int> params;     // rows of its parameters, in row order
  };
  struct Param {
    int cmdNum = 0;
    int64_t offset = 0;
    PktType type = PktType::kNone;
    uint32_t mask = 0;
    unsigned shift = 0;
    std::shared_ptr<CmdParamSource> source;
  };

  CmdDefs() = default;
  // Reads the grids' texts. `sources[i]` is the value source of parameter
  // row i (as many as there are rows).
  CmdDefs(const std::vector<CmdRowText>& commands, const std::vector<ParamRowText>& params,
          const std::vector<std::shared_ptr<CmdParamSource>>& sources);

  // Builds the bytes of the command of parameter row `row` at time `t` into
  // `out` (which keeps its storage between calls): the template, then every
  // parameter of that command whose source is not "NONE" patched in row
  // order. Returns the problem that dropped the send (kind kNone on success):
  // a command number outside the commands, or a field outside the bytes
  // (checked without overflow for any offset). Sets *colourRequested when a
  // value asked for a colour change (CmdParamSource::GetValue).
  SendProblem Build(int row, uint64_t t, std::vector<uint8_t>* out, bool* colourRequested = nullptr) const;

  // The destination of the command of parameter row `row` (valid after a
  // successful Build of that row).
  const wxString& DestOf(int row) const;

  const std::vector<Command>& Commands() const { return commands_; }
  const std::vector<Param>& Params() const { return params_; }

 private:
  std::vector<Command> commands_;
  std::vector<Param> params_;
};

}  // namespace vemo::app
