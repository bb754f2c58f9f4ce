#include "vars/patch_value.h"

#include "platform/numtext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "vars/variable.h"

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string Trim(const std::string& s, bool start, bool end) {
  size_t a = 0;
  size_t b = s.size();
  if (start)
    while (a < b && IsSpace(s[a])) ++a;
  if (end)
    while (b > a && IsSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

std::string Utf8(const wxString& s) {
  const wxScopedCharBuffer b = s.utf8_str();
  return std::string(b.data(), b.length());
}

}  // namespace

// The bytes of a table: the text given, or a file read in pieces as the
// parse goes on, so that a large table costs its records and no copy of the
// file. `failed` is set when a read fails or the file grows past `cap`.
class TableSource {
 public:
  TableSource(const char* text, size_t len) : p_(text), end_(text + len) {}
  TableSource(int fd, int64_t cap) : fd_(fd), cap_(cap), buf_(kChunk) {}
  // Whether a byte is there (reading the next piece where needed).
  bool More() { return p_ < end_ || Refill(); }
  char Cur() const { return *p_; }
  void Next() {
    if (*p_ == '\n') ++line;
    ++p_;
  }
  bool failed = false;
  std::string error;  // why a read failed
  int64_t line = 1;

 private:
  static constexpr size_t kChunk = 1 << 16;
  bool Refill() {
    if (fd_ < 0 || failed) return false;
    for (;;) {
      const ssize_t n = ::read(fd_, buf_.data(), buf_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failed = true;
        error = std::string("cannot read the file: ") + std::strerror(errno);
        return false;
      }
      if (n == 0) return false;
      total_ += n;
      if (total_ > cap_) {  // grew while we read
        failed = true;
        error = "the file is larger than " + std::to_string(cap_ >> 20) + " MiB";
        return false;
      }
      p_ = buf_.data();
      end_ = p_ + n;
      return true;
    }
  }
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  int fd_ = -1;
  int64_t cap_ = 0;
  int64_t total_ = 0;
  std::vector<char> buf_;
};

namespace {

// Opens a regular file of at most `cap` bytes for reading, or says why not.
// The path is looked at before anything is opened: opening a FIFO releases
// a writer waiting for a reader and opening a device runs its driver, so
// only a regular file is opened, without blocking, and it must still be the
// file that was looked at (the path may have been replaced in between).
int OpenRegularFile(const std::string& path, int64_t cap, std::string* why) {
  if (path.empty()) {
    *why = "no file given";
    return -1;
  }
  struct stat before;
  if (::stat(path.c_str(), &before) != 0) {
    *why = std::string("cannot open the file: ") + std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(before.st_mode)) {
    *why = "not a regular file";
    return -1;
  }
  const std::string tooLarge = "the file is larger than " + std::to_string(cap >> 20) + " MiB";
  if (before.st_size > cap) {
    *why = tooLarge;
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *why = std::string("cannot open the file: ") + std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != before.st_dev || st.st_ino != before.st_ino) {
    *why = "the file changed while it was opened";
    ::close(fd);
    return -1;
  }
  if (st.st_size > cap) {
    *why = tooLarge;
    ::close(fd);
    return -1;
  }
  return fd;
}

// The scanner of the table's records, with scanf's rules for "%llu, %ld"
// (white space skipped before each number, an optional sign, decimal
// digits), except that a number that does not fit its type is refused.
struct Scanner {
  TableSource& in;
  void SkipSpace() {
    while (in.More() && IsSpace(in.Cur())) in.Next();
  }
  enum Result { kOk, kEnd, kBad };
  // Sign and digits as a magnitude; kEnd when the text ended before a digit.
  Result Number(bool* negative, uint64_t* magnitude, bool* overflow) {
    *negative = false;
    *overflow = false;
    if (in.More() && (in.Cur() == '+' || in.Cur() == '-')) {
      *negative = in.Cur() == '-';
      in.Next();
    }
    if (!in.More()) return kEnd;
    if (in.Cur() < '0' || in.Cur() > '9') return kBad;
    uint64_t v = 0;
    while (in.More() && in.Cur() >= '0' && in.Cur() <= '9') {
      const uint64_t d = static_cast<uint64_t>(in.Cur() - '0');
      if (v > (UINT64_MAX - d) / 10) *overflow = true;
      else v = v * 10 + d;
      in.Next();
    }
    *magnitude = v;
    return kOk;
  }
};

}  // namespace

FileMap::FileMap(const wxString& text) {
  const int colon = text.Find(':');
  const wxString rest = colon == wxNOT_FOUND ? wxString() : text.Mid(static_cast<size_t>(colon) + 1);
  const std::string path = Trim(Utf8(rest), true, true);
  const int fd = OpenRegularFile(path, kMaxFileSize, &error);
  if (fd < 0) return;
  TableSource in(fd, kMaxFileSize);
  Read(in);
  ::close(fd);
}

void FileMap::ReadRecords(const char* text, size_t len) {
  TableSource in(text, len);
  Read(in);
}

void FileMap::Read(TableSource& in) {
  entries.clear();
  cursor = 0;
  valid = false;
  period = 0;
  error.clear();
  Scanner sc{in};
  bool haveLast = false;
  uint64_t lastTime = 0;
  bool neg = false;
  bool overflow = false;
  uint64_t mag = 0;
  // A time that ends the text (alone, after its comma, or before an end the
  // scanner reports) is the last time of a valid table.
  auto endsWith = [&](uint64_t time) {
    haveLast = true;
    lastTime = time;
    valid = true;
  };
  const char* problem = nullptr;
  try {
    for (;;) {
      sc.SkipSpace();
      if (!in.More()) {
        valid = true;
        break;
      }
      Scanner::Result r = sc.Number(&neg, &mag, &overflow);
      if (r != Scanner::kOk) {
        valid = r == Scanner::kEnd;
        problem = "not a record \"time, value\"";
        break;
      }
      if (overflow || (neg && mag != 0)) {  // not an unsigned 64-bit time
        problem = "the time is not a whole number from 0 to 18446744073709551615";
        break;
      }
      const uint64_t time = mag;
      if (!in.More()) {
        endsWith(time);
        break;
      }
      if (in.Cur() != ',') {
        problem = "no comma right after the time";
        break;
      }
      in.Next();
      sc.SkipSpace();
      if (!in.More()) {
        endsWith(time);
        break;
      }
      r = sc.Number(&neg, &mag, &overflow);
      if (r != Scanner::kOk) {
        if (r == Scanner::kEnd) endsWith(time);
        problem = "the value is not a whole number";
        break;
      }
      if (overflow || (!neg && mag > INT32_MAX) || (neg && mag > UINT64_C(2147483648))) {
        problem = "the value does not fit in 32 bits";
        break;
      }
      const int64_t v = neg ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
      entries.push_back(Entry{time, static_cast<int32_t>(v)});
      haveLast = true;
      lastTime = time;
    }
  } catch (const std::bad_alloc&) {
    const size_t read = entries.size();
    std::vector<Entry>().swap(entries);
    valid = false;
    error = "out of memory after " + std::to_string(read) + " records";
  }
  if (in.failed) {
    valid = false;
    error = in.error;
  } else if (!valid && error.empty() && problem != nullptr) {
    error = "line " + std::to_string(in.line) + ": " + problem;
  }
  // One more than the last time; wraps to 0 for the largest time, which
  // Evaluate reads as "does not repeat".
  period = haveLast ? lastTime + 1 : 0;
}

int64_t FileMap::Evaluate(uint64_t t) {
  const int32_t count = static_cast<int32_t>(entries.size());
  if (count == 0) return 0;
  if (cursor < 0 || cursor >= count) cursor = 0;
  // A period of 0 stands for 2^64, and every t is below that.
  const uint64_t r = period != 0 ? t % period : t;
  if (entries[static_cast<size_t>(cursor)].time > r) cursor = 0;
  while (cursor < count && entries[static_cast<size_t>(cursor)].time < r) ++cursor;
  if (cursor >= count) return 0;  // records out of order; start over next time
  return entries[static_cast<size_t>(cursor)].value;
}

Function::Function(const wxString& text) {
  exprVar = std::make_unique<ExprVar>("t", &t);
  exprVars[0] = exprVar.get();
  const std::string f = FormulaText(text);
  expr = std::make_unique<ExprNode>(f.c_str(), 1, exprVars);
  valid = !ExprNode::HasError(expr.get());
}

int64_t Function::Evaluate(uint64_t time) {
  t = static_cast<double>(time);
  return ExprToInt64(expr->Evaluate());
}

bool PatchValue::TryConstant(const wxString& text) {
  // A whole C integer constant (decimal, 0x hex or 0 octal) with a sign.
  uint64_t v = 0;
  bool negative = false;
  if (!vemo::platform::ParseCInteger(Utf8(text), UINT64_MAX, &v, &negative)) return false;
  if (negative ? v > UINT64_C(9223372036854775808) : v > static_cast<uint64_t>(INT64_MAX)) return false;
  constant = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

std::string PatchValue::Problem() const {
  if (auto* table = dynamic_cast<const FileMap*>(exp.get())) return table->IsValidConst() ? "" : table->error;
  if (auto* formula = dynamic_cast<const Function*>(exp.get()))
    return formula->valid ? "" : "not a formula of t (see the syntax below)";
  return "";
}

int PatchValue::Set(const wxString& text) {
  exp.reset();
  const std::string s = Utf8(text);
  std::string upper = Trim(s, true, true);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper == "NONE") return PATCH_NONE;
  if (TryConstant(text)) return PATCH_CONSTANT;

  const wxString trimmed = wxString::FromUTF8(Trim(s, true, false));
  int kind;
  if (trimmed.Lower().StartsWith("file:")) {
    exp = std::make_unique<FileMap>(trimmed);
    kind = PATCH_FILE;
  } else {
    exp = std::make_unique<Function>(trimmed);
    kind = PATCH_FUNCTION;
  }
  if (!exp->IsValid()) kind = PATCH_INVALID;
  return kind;
}
