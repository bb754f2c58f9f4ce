#pragma once
// Command panel definitions for the core's tests: rows of the two grids as
// texts, and a copy of them with value sources parsed from given texts.
#include <memory>
#include <vector>

#include "app/commands/cmd_defs.h"

namespace cmdtest {

using vemo::app::CmdRowText;
using vemo::app::ParamRowText;

inline ParamRowText Param(const char* cmdNum, const char* offset, const char* type, const char* mask = "0xffffffff",
                          const char* shift = "0", const char* max = "2147483647", const char* min = "-2147483648") {
  ParamRowText p;
  p.cells[vemo::app::kParamName] = "P";
  p.cells[vemo::app::kParamCmdNum] = cmdNum;
  p.cells[vemo::app::kParamOffset] = offset;
  p.cells[vemo::app::kParamPktType] = type;
  p.cells[vemo::app::kParamMask] = mask;
  p.cells[vemo::app::kParamRangeMax] = max;
  p.cells[vemo::app::kParamRangeMin] = min;
  p.cells[vemo::app::kParamShift] = shift;
  return p;
}

inline CmdRowText Command(const char* hex, const char* dest = "udp") {
  CmdRowText c;
  c.cells[vemo::app::kCmdName] = "C";
  c.cells[vemo::app::kCmdString] = hex;
  c.cells[vemo::app::kCmdDest] = dest;
  return c;
}

// The copy of `cmds` and `params` whose parameter i has the value text
// values[i] and the range of its row.
struct Defs {
  Defs() = default;
  Defs(const std::vector<CmdRowText>& cmds, const std::vector<ParamRowText>& params,
       const std::vector<const char*>& values) {
    for (size_t i = 0; i < params.size(); ++i) {
      sources.push_back(std::make_shared<vemo::app::CmdParamSource>(
          vemo::app::ReadRangeCell(params[i].cells[vemo::app::kParamRangeMax]),
          vemo::app::ReadRangeCell(params[i].cells[vemo::app::kParamRangeMin])));
      sources.back()->Reparse(values[i]);
    }
    defs = vemo::app::CmdDefs(cmds, params, sources);
  }
  std::vector<std::shared_ptr<vemo::app::CmdParamSource>> sources;
  vemo::app::CmdDefs defs;
};

}  // namespace cmdtest
