#pragma once
// The periodic list of the sending benchmarks: one 8-byte command to the
// interface "udp" whose first four bytes carry the time t of the tick (in
// microseconds since the start) as an unsigned 32-bit little-endian number.
#include <climits>
#include <memory>

#include "app/commands/cmd_sender.h"

namespace vemobench {

inline vemo::app::CmdDefs TimeCommand() {
  using namespace vemo::app;
  CmdRowText cmd;
  cmd.cells[kCmdString] = "00 00 00 00 a5 a5 a5 a5";
  cmd.cells[kCmdDest] = "udp";
  ParamRowText param;
  const char* cells[kParamColumns] = {"t", "1", "0", "U32LE", "0xffffffff", "2147483647", "0", "0", ""};
  for (int c = 0; c < kParamColumns; ++c) param.cells[c] = cells[c];
  auto source = std::make_shared<CmdParamSource>(INT32_MAX, 0);
  source->Reparse("t");
  return CmdDefs({cmd}, {param}, {source});
}

}  // namespace vemobench
