#include "vars/patch_value.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "vars/variable.h"

namespace {

constexpr int64_t MIN64 = INT64_MIN;

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vemo-patch-XXXXXX";
    char* d = mkdtemp(tmpl.data());
    path_ = d ? d : "";
  }
  ~TempDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string Write(const std::string& name, const std::string& content) const {
    const std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

FileMap* Table(PatchValue& pv) { return dynamic_cast<FileMap*>(pv.exp.get()); }

TEST(PatchValue, KindsOfText) {
  struct Case {
    const char* text;
    int kind;
    int64_t value;  // the constant, or the formula at t = 1000
  };
  const Case cases[] = {
      {"NONE", PATCH_NONE, 0},
      {" none ", PATCH_NONE, 0},
      {"None", PATCH_NONE, 0},
      {"\tnOnE\n", PATCH_NONE, 0},
      {"NONE1", PATCH_INVALID, 0},
      {"12", PATCH_CONSTANT, 12},
      {"0x1F", PATCH_CONSTANT, 31},
      {"0X1f", PATCH_CONSTANT, 31},
      {"010", PATCH_CONSTANT, 8},
      {"-5", PATCH_CONSTANT, -5},
      {"+7", PATCH_CONSTANT, 7},
      {" \t42", PATCH_CONSTANT, 42},
      {"-0x10", PATCH_CONSTANT, -16},
      {"9223372036854775807", PATCH_CONSTANT, INT64_MAX},
      {"-9223372036854775808", PATCH_CONSTANT, MIN64},
      {"5 ", PATCH_FUNCTION, 5},  // trailing blanks: not a constant, a formula
      {"08", PATCH_FUNCTION, 8},  // not octal: read as a formula
      {"9223372036854775808", PATCH_FUNCTION, MIN64},  // overflows: a formula beyond 64 bits
      {"0x", PATCH_INVALID, 0},
      {"2*t", PATCH_FUNCTION, 2000},
      {"  t/10+1", PATCH_FUNCTION, 101},
      {"\tt", PATCH_FUNCTION, 1000},  // leading blanks are trimmed before parsing
      {"sqrt(t-1)", PATCH_FUNCTION, 31},
      {"x", PATCH_INVALID, 0},
      {"t*", PATCH_INVALID, 0},
      {"", PATCH_INVALID, 0},
      {"file:", PATCH_INVALID, 0},
      {"  FILE:   ", PATCH_INVALID, 0},
      {"file:/nonexistent/vemo/table.txt", PATCH_INVALID, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    PatchValue pv;
    const int kind = pv.Set(wxString::FromUTF8(c.text));
    EXPECT_EQ(kind, c.kind);
    if (kind == PATCH_CONSTANT) {
      EXPECT_EQ(pv.constant, c.value);
      EXPECT_EQ(pv.exp, nullptr);
    } else if (kind == PATCH_FUNCTION) {
      ASSERT_NE(pv.exp, nullptr);
      EXPECT_EQ(pv.exp->Evaluate(1000), c.value);
    } else if (kind == PATCH_NONE) {
      EXPECT_EQ(pv.exp, nullptr);
    } else {
      ASSERT_NE(pv.exp, nullptr) << "an invalid source stays in exp";
      EXPECT_FALSE(pv.exp->IsValid());
    }
  }
}

TEST(PatchValue, FunctionOfTime) {
  Function f("2*t");
  EXPECT_TRUE(f.IsValid());
  EXPECT_EQ(f.Evaluate(1000), 2000);
  EXPECT_EQ(f.exprVar->name, "t");
  Function g("sqrt(t-1)");
  EXPECT_EQ(g.Evaluate(0), MIN64);
  EXPECT_EQ(g.Evaluate(101), 10);
  Function h("t");
  EXPECT_EQ(h.Evaluate(UINT64_C(1) << 62), INT64_C(1) << 62);
  EXPECT_EQ(h.Evaluate(UINT64_MAX), MIN64);
  Function err("t+");
  EXPECT_FALSE(err.IsValid());
  EXPECT_EQ(err.Evaluate(5), MIN64);
}

TEST(PatchValue, SetReplacesTheSource) {
  PatchValue pv;
  EXPECT_EQ(pv.Set("t"), PATCH_FUNCTION);
  EXPECT_NE(pv.exp, nullptr);
  EXPECT_EQ(pv.Set("3"), PATCH_CONSTANT);
  EXPECT_EQ(pv.exp, nullptr);
  EXPECT_EQ(pv.Set("t*"), PATCH_INVALID);
  EXPECT_NE(pv.exp, nullptr);
  EXPECT_EQ(pv.Set("none"), PATCH_NONE);
  EXPECT_EQ(pv.exp, nullptr);
}

TEST(FileMapTest, TableRepeatsWithItsPeriod) {
  TempDir dir;
  const std::string p = dir.Write("data.txt", "0, 10\n1000, 20\n2000, -30\n");
  for (const std::string& text : {"file:" + p, "FILE:" + p, "  file:  " + p + "  "}) {
    SCOPED_TRACE(text);
    PatchValue pv;
    ASSERT_EQ(pv.Set(text), PATCH_FILE);
    FileMap* m = Table(pv);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->entries.size(), 3u);
    EXPECT_EQ(m->period, 2001u);
    const std::pair<uint64_t, int64_t> probes[] = {
        {0, 10}, {1, 20}, {1000, 20}, {1001, -30}, {1999, -30}, {2000, -30}, {2001, 10},
        {2002, 20}, {4002, 10}, {500, 20},  // back in time: the cursor starts over
        {UINT64_MAX, 20},                  // 2^64-1 mod 2001 = 603
    };
    for (auto [t, want] : probes) EXPECT_EQ(pv.exp->Evaluate(t), want) << "t=" << t;
  }
}

TEST(FileMapTest, RecordsAndTheirFormat) {
  struct Case {
    const char* content;
    bool valid;
    size_t count;
    uint64_t period;
  };
  const Case cases[] = {
      {"", true, 0, 0},                                  // empty: valid, every value 0
      {"\n\n  \n", true, 0, 0},
      {"0,1\r\n5,\t-2\r\n", true, 2, 6},                 // CR LF, tab after the comma
      {"  7, 1 9, 2", true, 2, 10},                      // records need no line ends
      {"time, value\n0, 1\n", false, 0, 0},              // a header line
      {"0, 1\n100 , 5\n200, 6\n", false, 1, 1},          // blank before the comma
      {"0, 1\n500", true, 1, 501},                       // a time without value ends the file
      {"0, 1\n500,  ", true, 1, 501},
      {"0, 1\n500, -", true, 1, 501},
      {"0, 1\n500, x\n", false, 1, 1},                   // "500, x" is no record
      {"0, 2147483647\n1, -2147483648\n", true, 2, 2},   // the value's range
      {"0, 2147483648\n", false, 0, 0},                  // too large for 32 bits: refused
      {"0, -2147483649\n", false, 0, 0},
      {"0, 99999999999999999999999\n", false, 0, 0},
      {"18446744073709551616, 1\n", false, 0, 0},        // time beyond 64 bits
      {"-5, 1\n", false, 0, 0},                          // negative time
      {"+5, 1\n", true, 1, 6},
      {"0, 0x10\n", false, 1, 1},                        // "0" then "x10" is no record
      {"1, 2, 3\n", false, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.content + "'");
    FileMap m("file:");
    m.ReadRecords(c.content, std::strlen(c.content));
    EXPECT_EQ(m.IsValid(), c.valid);
    EXPECT_EQ(m.entries.size(), c.count);
    // One more than the time of the last record read, also when the reading
    // stopped early.
    EXPECT_EQ(m.period, c.period);
  }
}

TEST(FileMapTest, EmptyTableGivesZero) {
  TempDir dir;
  PatchValue pv;
  ASSERT_EQ(pv.Set("file:" + dir.Write("empty.txt", "")), PATCH_FILE);
  EXPECT_EQ(pv.exp->Evaluate(0), 0);
  EXPECT_EQ(pv.exp->Evaluate(12345), 0);
}

TEST(FileMapTest, LargestTimeDoesNotDivideByZero) {
  FileMap m("file:");
  const char text[] = "0, 1\n100, 2\n18446744073709551615, 3\n";
  m.ReadRecords(text, sizeof text - 1);
  ASSERT_TRUE(m.IsValid());
  EXPECT_EQ(m.period, 0u);
  EXPECT_EQ(m.Evaluate(0), 1);
  EXPECT_EQ(m.Evaluate(50), 2);
  EXPECT_EQ(m.Evaluate(101), 3);
  EXPECT_EQ(m.Evaluate(UINT64_MAX), 3);
  EXPECT_EQ(m.Evaluate(1), 2);
}

TEST(FileMapTest, RecordsOutOfOrder) {
  FileMap m("file:");
  const char text[] = "100, 1\n50, 2\n";
  m.ReadRecords(text, sizeof text - 1);
  ASSERT_TRUE(m.IsValid());
  EXPECT_EQ(m.period, 51u);
  EXPECT_EQ(m.Evaluate(20), 1);
  EXPECT_EQ(m.Evaluate(50), 1);
}

TEST(FileMapTest, OnlyRegularFilesOfBoundedSize) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto t0 = std::chrono::steady_clock::now();
  PatchValue pv;
  EXPECT_EQ(pv.Set("file:" + fifo), PATCH_INVALID);  // would block forever if opened for reading
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));

  EXPECT_EQ(pv.Set("file:/dev/zero"), PATCH_INVALID);
  EXPECT_EQ(pv.Set("file:" + dir.path()), PATCH_INVALID);

  const std::string big = dir.path() + "/big.txt";
  const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, FileMap::kMaxFileSize + 1), 0);  // sparse: costs no disk
  ::close(fd);
  EXPECT_EQ(pv.Set("file:" + big), PATCH_INVALID);

  // Non-ASCII folder names are opened as they are.
  const std::string utf8Dir = dir.path() + "/donn\xC3\xA9" "es";
  ASSERT_EQ(::mkdir(utf8Dir.c_str(), 0700), 0);
  std::ofstream(utf8Dir + "/t.txt") << "0, 4\n";
  EXPECT_EQ(pv.Set(wxString::FromUTF8("file:" + utf8Dir + "/t.txt")), PATCH_FILE);
  EXPECT_EQ(pv.exp->Evaluate(0), 4);
}

// Opening a FIFO releases a writer waiting for a reader, and opening a
// device runs its driver: a table path that is no regular file must not be
// opened at all. inotify reports every open of the watched node.
TEST(FileMapTest, NoRegularFileIsEverOpened) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::vector<std::string> nodes;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  nodes.push_back(fifo);
  // A character device of our own (the null device's numbers), where the
  // file system allows device nodes.
  const std::string dev = dir.path() + "/null";
  if (::mknod(dev.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) nodes.push_back(dev);
  nodes.push_back(dir.path());  // a folder

  for (const std::string& node : nodes) {
    const int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(inotify_add_watch(in, node.c_str(), IN_OPEN), 0);
    PatchValue pv;
    EXPECT_EQ(pv.Set("file:" + node), PATCH_INVALID) << node;
    alignas(inotify_event) char buf[4096];
    EXPECT_LT(::read(in, buf, sizeof buf), 0) << node << " was opened";
    ::close(in);
  }
}

TEST(FileMapTest, RelativePathAndUnreadableFile) {
  TempDir dir;
  const std::string p = dir.Write("rel.txt", "3, 9\n");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  PatchValue pv;
  EXPECT_EQ(pv.Set("file:rel.txt"), PATCH_FILE);
  EXPECT_EQ(pv.exp->Evaluate(2), 9);
  ASSERT_EQ(chdir(cwd), 0);
  if (geteuid() != 0) {  // root reads everything
    ASSERT_EQ(chmod(p.c_str(), 0), 0);
    EXPECT_EQ(pv.Set("file:" + p), PATCH_INVALID);
  }
}

// A table of the size users make (here 1.6 million records, 20 MB, more
// than the 16 MiB once refused) is read whole; a refused or broken table
// says why.
TEST(FileMapTest, LargeTableLoadsAndRefusalsSayWhy) {
  TempDir dir;
  const std::string big = dir.path() + "/drive_cycle.csv";
  {
    std::ofstream out(big);
    for (uint64_t i = 0; i < 1600000; ++i) out << i * 1000 << ", " << static_cast<int64_t>(i % 2001) - 1000 << "\n";
  }
  struct stat st;
  ASSERT_EQ(::stat(big.c_str(), &st), 0);
  ASSERT_GT(st.st_size, 20 * 1000 * 1000);
  PatchValue pv;
  ASSERT_EQ(pv.Set("file:" + big), PATCH_FILE) << pv.Problem();
  FileMap* m = Table(pv);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->entries.size(), 1600000u);
  EXPECT_EQ(m->period, 1599999001u);
  EXPECT_EQ(pv.exp->Evaluate(1599999000), static_cast<int64_t>(1599999 % 2001) - 1000);
  EXPECT_EQ(pv.Problem(), "");

  const std::string tooBig = dir.path() + "/too_big.txt";
  const int fd = ::open(tooBig.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, FileMap::kMaxFileSize + 1), 0);  // sparse: costs no disk
  ::close(fd);
  const struct {
    std::string text;
    const char* problem;
  } refused[] = {
      {"file:", "no file given"},
      {"file:" + dir.path() + "/missing.txt", "cannot open the file: No such file or directory"},
      {"file:" + dir.path(), "not a regular file"},
      {"file:" + tooBig, "the file is larger than 256 MiB"},
      {"file:" + dir.Write("header.txt", "time, value\n0, 1\n"), "line 1: not a record \"time, value\""},
      {"file:" + dir.Write("blank.txt", "0, 1\n\n100 , 5\n200, 6\n"), "line 3: no comma right after the time"},
      {"file:" + dir.Write("wide.txt", "0, 1\n1, 2147483648\n"), "line 2: the value does not fit in 32 bits"},
      {"2*", "not a formula of t (see the syntax below)"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(pv.Set(r.text), PATCH_INVALID) << r.text;
    EXPECT_EQ(pv.Problem(), r.problem) << r.text;
  }
}

// A formula's binding points at its own `t`: a copy or a moved-to object
// would evaluate the old object's input (and read it after it is freed).
TEST(PatchValue, FunctionIsNeitherCopiedNorMoved) {
  EXPECT_FALSE(std::is_copy_constructible_v<Function>);
  EXPECT_FALSE(std::is_copy_assignable_v<Function>);
  EXPECT_FALSE(std::is_move_constructible_v<Function>);
  EXPECT_FALSE(std::is_move_assignable_v<Function>);
}

}  // namespace
