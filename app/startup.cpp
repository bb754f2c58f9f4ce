/*
 * Holds the process's start-up values in three file-level variables that two setters fill and the
 * accessors return by reference. DetermineFolders reads the environment and the program's own
 * path, and passes them to helpers that turn them into folder names without touching that state.
 * Until it has run, UserFile and ProgramFile return an empty path.
 */
#include "app/startup.h"

#include <unistd.h>
#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <string>

namespace vemo::app {

namespace {
StartupSettings g_settings;
wxString g_userFolder;
wxString g_programFolder;

// An absolute folder other than the file-system root itself.
bool UsableBase(const wxString& base) {
  if (!base.StartsWith("/")) return false;
  // Slashes are stripped from a copy, so "//" ends up empty and is refused just like "/".
  wxString s = base;
  while (s.EndsWith("/")) s.RemoveLast();
  return !s.empty();
}

wxString ReadProgramPath() {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return wxString();
    // readlink adds no terminator and cuts silently, so only a count below the buffer size proves
    // the path whole: 256 bytes in the first buffer means another try with 512.
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return wxString::FromUTF8(buf.data(), buf.size());
    }
    buf.resize(buf.size() * 2);  // may have been cut: try a larger buffer
  }
}
}  // namespace

const StartupSettings& Startup() { return g_settings; }

void SetFromCommandLine(const wxCmdLineParser& parser) {
  g_settings.embed = parser.Found("embed");
  g_settings.single = parser.Found("single");
  g_settings.start = parser.Found("start");
  // Found leaves its target untouched when the option is absent, so an older value would survive
  // without this.
  g_settings.delim.clear();
  g_settings.config.clear();
  parser.Found("delim", &g_settings.delim);
  parser.Found("config", &g_settings.config);
}

wxString JoinPath(const wxString& folder, const wxString& name) {
  if (folder.empty()) return wxString();
  wxString rest = name;
  while (rest.StartsWith("/")) rest.Remove(0, 1);
  return folder.EndsWith("/") ? folder + rest : folder + "/" + rest;
}

wxString UserFolderFor(const wxString& xdgConfigHome, const wxString& home) {
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask.
  if (UsableBase(xdgConfigHome)) return JoinPath(xdgConfigHome, "Vemo/");
  // Unlike the XDG base, a home of "/" is accepted and gives "/.config/Vemo/".
  if (home.StartsWith("/")) return JoinPath(JoinPath(home, ".config"), "Vemo/");
  return wxString();
}

wxString FolderOfProgram(const wxString& programPath) {
  const int slash = programPath.Find('/', true);
  if (slash == wxNOT_FOUND) return wxString();
  return programPath.Left(static_cast<size_t>(slash) + 1);
}

bool DetermineFolders() {
  wxString xdg;
  if (!wxGetEnv("XDG_CONFIG_HOME", &xdg)) xdg.clear();
  const wxString home = wxGetUserHome();
  g_userFolder = UserFolderFor(xdg, home);
  // A value that is set but refused skips the toolkit, which reads the same variable, and keeps
  // the home-based folder.
  if (!g_userFolder.empty() && (xdg.empty() || UsableBase(xdg))) {
    // The same place, as the toolkit names it.
    wxStandardPaths& paths = wxStandardPaths::Get();
    paths.SetFileLayout(wxStandardPaths::FileLayout_XDG);
    const wxString base = paths.GetUserConfigDir();
    if (UsableBase(base)) g_userFolder = JoinPath(base, "Vemo/");
  }
  if (!g_userFolder.empty() && !wxDirExists(g_userFolder)) {
    wxLogNull quiet;  // a folder that cannot be made is not reported
    wxFileName::Mkdir(g_userFolder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
  }
  g_programFolder = FolderOfProgram(ReadProgramPath());
  return !g_userFolder.empty();
}

const wxString& UserFolder() { return g_userFolder; }
const wxString& ProgramFolder() { return g_programFolder; }

wxString UserFile(const wxString& name) { return JoinPath(g_userFolder, name); }
wxString ProgramFile(const wxString& name) { return JoinPath(g_programFolder, name); }

}  // namespace vemo::app
