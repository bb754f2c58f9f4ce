#pragma once
// Process-wide start-up values: the command-line settings and the two
// folders the program's files live in.
//
// Written once on the GUI thread during start-up, before the main window or
// any other thread exists (SetFromCommandLine, DetermineFolders); read
// without a lock afterwards, from any thread.
#include <wx/string.h>

class wxCmdLineParser;

namespace vemo::app {

struct StartupSettings {
  bool embed = false;   // -e: no menu bar
  bool single = false;  // -s: do not run a second instance
  bool start = false;   // -t: start acquisition at once
  wxString config;      // -c: settings file to load instead of the autosave
  wxString delim;       // -d: accepted, no effect
};

// The process's settings (all false / empty until the command line is read).
const StartupSettings& Startup();

// Takes the presence of the switches "embed", "single" and "start" and the
// values of "config" and "delim" (empty when not given) from a parser that
// has parsed the command line.
void SetFromCommandLine(const wxCmdLineParser& parser);

// Finds the per-user folder ($XDG_CONFIG_HOME, else ~/.config, followed by
// "Vemo/") and creates it with its parents, and the folder of the running
// program file. A folder that already exists or cannot be made is not
// reported: the files in it then simply fail to open. Returns whether a
// per-user folder was found.
bool DetermineFolders();

// The per-user folder, ending in "/"; empty when none could be found (no
// usable XDG_CONFIG_HOME and no home folder).
const wxString& UserFolder();

// The running program's folder, ending in "/"; empty when unknown.
const wxString& ProgramFolder();

// `name` inside `folder` with exactly one "/" between them. An empty
// (unavailable) folder gives an empty path, which no file operation opens,
// so a missing folder never turns a file name into one at the root or in the
// working folder.
wxString JoinPath(const wxString& folder, const wxString& name);

// JoinPath with the per-user folder ("autosave.xvmo", "graph.ini") and the
// program folder ("vemo_icon.xpm", "orv.bmp").
wxString UserFile(const wxString& name);
wxString ProgramFile(const wxString& name);

// The rules behind DetermineFolders, for tests: the per-user folder for a
// given XDG_CONFIG_HOME value and home folder (either may be empty), and
// the folder of a program file's path. Relative or empty bases are not used.
wxString UserFolderFor(const wxString& xdgConfigHome, const wxString& home);
wxString FolderOfProgram(const wxString& programPath);

}  // namespace vemo::app
