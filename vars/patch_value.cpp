#include "vars/patch_value.h"

#include "platform/numtext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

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

// Reads a whole regular file of at most `cap` bytes. The path is looked at
// before anything is opened: opening a FIFO releases a writer waiting for a
// reader and opening a device runs its driver, so only a regular file is
// opened, without blocking, and it must still be the file that was looked
// at (the path may have been replaced in between).
bool ReadRegularFile(const std::string& path, int64_t cap, std::string* out) {
  if (path.empty()) return false;
  struct stat before;
  if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_size > cap) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == before.st_dev &&
            st.st_ino == before.st_ino && st.st_size <= cap;
  if (ok) {
    try {
      out->clear();
      out->reserve(static_cast<size_t>(st.st_size));
      char buf[65536];
      for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          ok = false;
          break;
        }
        if (n == 0) break;
        out->append(buf, static_cast<size_t>(n));
        if (static_cast<int64_t>(out->size()) > cap) {  // grew while we read
          ok = false;
          break;
        }
      }
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

// The scanner of the table's records, with scanf's rules for "%llu, %ld"
// (white space skipped before each number, an optional sign, decimal
// digits), except that a number that does not fit its type is refused.
struct Scanner {
  const char* s;
  size_t len;
  size_t i = 0;
  bool AtEnd() const { return i >= len; }
  void SkipSpace() {
    while (i < len && IsSpace(s[i])) ++i;
  }
  enum Result { kOk, kEnd, kBad };
  // Sign and digits as a magnitude; kEnd when the text ended before a digit.
  Result Number(bool* negative, uint64_t* magnitude, bool* overflow) {
    *negative = false;
    *overflow = false;
    if (i < len && (s[i] == '+' || s[i] == '-')) {
      *negative = s[i] == '-';
      ++i;
    }
    if (i >= len) return kEnd;
    if (s[i] < '0' || s[i] > '9') return kBad;
    uint64_t v = 0;
    while (i < len && s[i] >= '0' && s[i] <= '9') {
      const uint64_t d = static_cast<uint64_t>(s[i] - '0');
      if (v > (UINT64_MAX - d) / 10) *overflow = true;
      else v = v * 10 + d;
      ++i;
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
  std::string content;
  if (!ReadRegularFile(path, kMaxFileSize, &content)) return;
  ReadRecords(content.data(), content.size());
}

void FileMap::ReadRecords(const char* text, size_t len) {
  entries.clear();
  cursor = 0;
  valid = false;
  period = 0;
  Scanner sc{text, len};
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
  try {
    for (;;) {
      sc.SkipSpace();
      if (sc.AtEnd()) {
        valid = true;
        break;
      }
      Scanner::Result r = sc.Number(&neg, &mag, &overflow);
      if (r != Scanner::kOk) {
        valid = r == Scanner::kEnd;
        break;
      }
      if (overflow || (neg && mag != 0)) break;  // not an unsigned 64-bit time
      const uint64_t time = mag;
      if (sc.AtEnd()) {
        endsWith(time);
        break;
      }
      if (sc.s[sc.i] != ',') break;
      ++sc.i;
      sc.SkipSpace();
      if (sc.AtEnd()) {
        endsWith(time);
        break;
      }
      r = sc.Number(&neg, &mag, &overflow);
      if (r != Scanner::kOk) {
        if (r == Scanner::kEnd) endsWith(time);
        break;
      }
      if (overflow || (!neg && mag > INT32_MAX) || (neg && mag > UINT64_C(2147483648))) break;
      const int64_t v = neg ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
      entries.push_back(Entry{time, static_cast<int32_t>(v)});
      haveLast = true;
      lastTime = time;
    }
  } catch (const std::bad_alloc&) {
    std::vector<Entry>().swap(entries);
    valid = false;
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
