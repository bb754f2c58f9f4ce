/*
 * Holds the switches and options in a static table and passes it to a wxCmdLineParser, which reads
 * entries until the wxCMD_LINE_NONE one.
 */
#include "app/command_line.h"

namespace vemo::app {

const wxCmdLineEntryDesc kCommandLine[] = {
    {wxCMD_LINE_SWITCH, "e", "embed", "disable menu", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "s", "single", "do not run multiple instances", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "t", "start", "start immediatly", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "c", "config", "specify a file to load", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "d", "delim", "enable multiple delimiters", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

void DescribeCommandLine(wxCmdLineParser& parser) {
  parser.SetDesc(kCommandLine);
  // Replaces the platform's default, which on Windows also accepts a slash.
  parser.SetSwitchChars("-");
}

}  // namespace vemo::app
