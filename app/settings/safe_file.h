#pragma once
// Files the program keeps for the user (the settings file, its autosave and
// the layout file), written so that a crash, a kill or a full disk never
// leaves a truncated file behind: the new contents go to a temporary file in
// the same folder, are flushed to the disk, and only then replace the old
// file in one rename. Until that rename the old file stays as it was.
#include <cstddef>
#include <string>

namespace vemo::app {

// Writes `bytes` to `path` as above. The new file gets the permissions of a
// newly created file (0666 less the umask), or those of the file it replaces.
// False, with `error` naming the failing step ("write: No space left on
// device"), when any step fails; the temporary file is then removed and
// `path` is untouched.
bool WriteFileSafely(const std::string& path, const std::string& bytes, std::string* error = nullptr);

// Reads a regular file of at most `maxBytes` into `out`. False when the path
// is missing, not a regular file, larger than `maxBytes` or unreadable; then
// *error (when given) is the errno of the failing call, or 0 for a file that
// is not regular or too large. A FIFO is never waited on.
bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string* out, int* error = nullptr);

// Keeps a copy of the file at `path` beside it, named
// "<path>.<YYYYmmdd-HHMMSS><suffix>" (with "-2", "-3"... before the suffix
// when that name exists), and returns the copy's path; empty when there is
// no such file or the copy failed. The original is left as it is. ".bad"
// marks a damaged file, ".bak" one kept before it is replaced.
std::string KeepBackup(const std::string& path, const std::string& suffix = ".bad");

}  // namespace vemo::app
