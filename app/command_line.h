#pragma once
// The program's command line: every entry has a one-letter name used after
// "-" and a long name used after "--"; an option's value follows as the next
// argument or after "=" behind the long name. The table is complete: there
// is no help or verbose entry and no positional argument, so anything else
// ("/t", a bare file name) is an error.
//
//   -e, --embed         "disable menu"
//   -s, --single        "do not run multiple instances"
//   -t, --start         "start immediatly"
//   -c, --config FILE   "specify a file to load"
//   -d, --delim TEXT    "enable multiple delimiters" (accepted, no effect)
//
// The values go to the start-up settings through SetFromCommandLine
// (app/startup.h).
#include <wx/cmdline.h>

namespace vemo::app {

// The table, ended by a wxCMD_LINE_NONE entry.
extern const wxCmdLineEntryDesc kCommandLine[];

// Gives `parser` the table and "-" as its only switch character.
void DescribeCommandLine(wxCmdLineParser& parser);

}  // namespace vemo::app
