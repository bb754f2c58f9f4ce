#include "display/log/csv_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "vars/variable.h"

namespace vemo::display {

namespace {

// Lines are handed to the file once this much is buffered.
constexpr size_t kFlushAt = 60 * 1024;
constexpr size_t kBufferSize = 64 * 1024;
// Room for one 64-bit decimal.
constexpr size_t kNumberRoom = 24;

// Opens the log file at `path` for writing. Only a regular file, or a new
// one, is ever opened: a symbolic link is not followed (another user could
// have planted it in a shared folder, pointing at a file of this user's), and
// a FIFO, a device or a folder is refused before it is opened, so nothing
// blocks or touches a device. -1 with *why set when refused or failed.
int OpenForWriting(const wxString& path, bool truncate, std::string* why) {
  const wxScopedCharBuffer name = path.utf8_str();
  if (name.length() == 0) {
    *why = "no file name";
    return -1;
  }
  struct stat st {};
  if (::lstat(name.data(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      *why = "it is a symbolic link";
      return -1;
    }
    if (!S_ISREG(st.st_mode)) {
      *why = "it is not a regular file";
      return -1;
    }
  }
  // O_NOFOLLOW and O_NONBLOCK hold even when the name changed since the
  // look above: a link is refused (ELOOP), a FIFO does not wait for a reader.
  int fd;
  do {
    fd = ::open(name.data(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *why = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "it is not a regular file";
    ::close(fd);
    return -1;
  }
  int rc = 0;
  if (truncate) {
    do {
      rc = ::ftruncate(fd, 0);
    } while (rc != 0 && errno == EINTR);
  }
  if (rc != 0) {
    *why = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string CsvField(const std::string& text) {
  const bool quote = text.find_first_of(",\"\r\n") != std::string::npos || (!text.empty() && text[0] == ' ');
  if (!quote) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

bool CanAppendTo(const wxString& path, std::string* why) {
  std::string scratch;
  const int fd = OpenForWriting(path, false, why != nullptr ? why : &scratch);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

CsvLogFile::CsvLogFile() : buf_(kBufferSize) {}

CsvLogFile::~CsvLogFile() { Close(); }

bool CsvLogFile::Open(const wxString& path) {
  Close();
  used_ = 0;
  written_ = 0;
  error_ = 0;
  openError_.clear();
  fd_ = OpenForWriting(path, true, &openError_);
  return fd_ >= 0;
  return true;
}

void CsvLogFile::Append(const char* text, size_t len) {
  if (used_ + len > buf_.size()) buf_.resize(used_ + len + kBufferSize);
  std::memcpy(buf_.data() + used_, text, len);
  used_ += len;
}

void CsvLogFile::AppendChar(char c) { Append(&c, 1); }

void CsvLogFile::LineDone() {
  AppendChar('\n');
  if (used_ >= kFlushAt) Flush();
}

void CsvLogFile::WriteHeader(const VarsArr& vars) {
  cells_.assign(static_cast<size_t>(vars.GetCount()), Cell{});
  if (fd_ < 0 || error_ != 0) return;
  Append("timestamp", 9);
  for (int i = 0; i < vars.GetCount(); ++i) {
    const std::string name(vars[i]->name.utf8_str().data());
    for (const std::string& column : {CsvField(name), CsvField(name + "_raw")}) {
      Append(", ", 2);
      Append(column.data(), column.size());
    }
  }
  LineDone();
}

void CsvLogFile::WriteRow(uint64_t time, const VarsArr& vars) {
  if (fd_ < 0 || error_ != 0) return;
  const int n = vars.GetCount();
  if (cells_.size() != static_cast<size_t>(n)) cells_.assign(static_cast<size_t>(n), Cell{});
  const size_t room = kNumberRoom + sizeof(Cell::text) * static_cast<size_t>(n) + 1;
  if (used_ + room > buf_.size()) buf_.resize(used_ + room + kBufferSize);
  char* p = buf_.data() + used_;
  p = std::to_chars(p, buf_.data() + buf_.size(), time).ptr;
  for (int i = 0; i < n; ++i) {
    const Variable* v = vars[i];
    Cell& c = cells_[static_cast<size_t>(i)];
    if (c.len == 0 || c.value != v->value || c.raw != v->raw) {
      char* q = c.text;
      char* const end = c.text + sizeof c.text;
      *q++ = ',';
      *q++ = ' ';
      q = std::to_chars(q, end, v->value).ptr;
      *q++ = ',';
      *q++ = ' ';
      q = std::to_chars(q, end, v->raw).ptr;
      c.value = v->value;
      c.raw = v->raw;
      c.len = static_cast<uint8_t>(q - c.text);
    }
    std::memcpy(p, c.text, c.len);
    p += c.len;
  }
  used_ = static_cast<size_t>(p - buf_.data());
  LineDone();
}

bool CsvLogFile::Flush() {
  if (fd_ < 0) return false;
  if (error_ != 0) {
    used_ = 0;
    return false;
  }
  size_t done = 0;
  while (done < used_) {
    const ssize_t n = ::write(fd_, buf_.data() + done, used_ - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    error_ = n < 0 ? errno : ENOSPC;
    break;
  }
  if (error_ == 0) {
    written_ += done;
    used_ = 0;
    return true;
  }
  // Keep the whole lines that reached the file and cut off a partial one.
  size_t keep = done;
  while (keep > 0 && buf_[keep - 1] != '\n') --keep;
  if (keep != done) {
    int rc;
    do {
      rc = ::ftruncate(fd_, static_cast<off_t>(written_ + keep));
    } while (rc != 0 && errno == EINTR);
  }
  written_ += keep;
  used_ = 0;
  return false;
}

bool CsvLogFile::Close() {
  if (fd_ < 0) return error_ == 0;
  Flush();
  if (::close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
  fd_ = -1;
  return error_ == 0;
}

}  // namespace vemo::display
