// The data log end to end: from a real UDP interface through the
// multiplexer into a file that a CSV reader reads back, a disk that fills
// up before or while the log is written, and what else may stand at the
// log's path (a FIFO, a link another user planted, a device).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display/log/logger.h"
#include "iface/drivers/iface_factory.h"
#include "iface/udp/udp_iface.h"
#include "platform/udp_socket.h"
#include "display/log/csv_log.h"
#include "tests/display/log/log_rig.h"
#include "tests/support/other_user.h"
#include "tests/support/wait.h"

namespace {

using logtest::ReadFile;

// Drives the logger from incoming packets to the bytes on disk and checks the file, the return
// codes and the messages shown to the user. The disk and path tests prepare a location, point a
// LogRig's logger at it with SetFileName and then Start it; where packets matter, Send and Settle
// come before Stop, and the log is read after Stop because the last row is written there. The
// CsvLogPath test asks CanAppendTo and CsvLogFile directly, without a logger. The UDP test wires
// its own multiplexer, filters and variables to a real socket and lets Python's csv module judge
// the format.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // Pushed even when empty, so n separators give n + 1 pieces and a text ending in the separator
  // gives a last empty one. Callers therefore cut the final newline first or skip empty pieces.
  out.push_back(cur);
  return out;
}

// Appends the low `bytes` bytes of v, lowest first: PutLe(b, 1003, 2) adds 0xEB, 0x03. `bytes`
// must not exceed 8, since a shift by 64 is undefined.
void PutLe(std::vector<uint8_t>& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A tmpfs of `size` mounted on a fresh folder for the test's life.
class SmallFileSystem {
 public:
  // Does not throw on failure: `mounted` stays false and `error` keeps the errno, so the test can
  // skip itself with the reason.
  explicit SmallFileSystem(const char* size) {
    char templ[] = "/tmp/vemo-full-disk-XXXXXX";
    if (mkdtemp(templ) == nullptr) {
      error = errno;
      return;
    }
    // Set before the mount is tried, so that the destructor removes the folder even when the mount
    // fails.
    dir = templ;
    const std::string options = std::string("size=") + size + ",mode=0700";
    if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) != 0) {
      error = errno;
      return;
    }
    mounted = true;
  }
  ~SmallFileSystem() {
    // The unmount has to come before rmdir, which refuses a mount point. MNT_DETACH takes the file
    // system out of the tree even while a file on it is still open.
    if (mounted) umount2(dir.c_str(), MNT_DETACH);
    if (!dir.empty()) rmdir(dir.c_str());
  }
  std::string dir;
  bool mounted = false;
  int error = 0;
};

// Sends far more than fits: 1500 rows of about 75 bytes are some 112 kB against 32 KiB. The run
// must survive the failed writes, report them with a single message, and leave a file that ends at
// a row boundary. `fs` is declared before the rig, so the logger is gone before the disk is
// unmounted.
TEST(LoggerDisk, FullDiskIsToldOnceAndTheRowsBeforeStayWhole) {
  SmallFileSystem fs("32k");
  if (!fs.mounted)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(fs.error) << "); mounting needs root";
  logtest::Messages messages;
  logtest::TempDir elsewhere;
  // Four 32-bit variables in one packet: rows of about 75 bytes, so the
  // 32 KiB fill up after some 400 rows.
  logtest::LogRig rig({{"v0", "U32LE", 1, "x"}, {"v1", "U32LE", 5, "x"}, {"v2", "U32LE", 9, "x"},
                       {"v3", "U32LE", 13, "x"}});
  const std::string path = fs.dir + "/full.csv";
  rig.logger->SetFileName(path);
  ASSERT_EQ(rig.logger->Start(), 0);
  constexpr int kPackets = 1500;
  auto valuesOf = [](uint64_t k) {
    return std::vector<uint64_t>{k, k * 7, 4000000000u - k, 123456789};
  };
  for (int k = 0; k < kPackets; ++k) {
    // Bits 0 to 3 of byte 0 route the packet to all four variables, whose values follow at bytes
    // 1, 5, 9 and 13.
    std::vector<uint8_t> p{0x0F};
    for (uint64_t v : valuesOf(static_cast<uint64_t>(k))) PutLe(p, v, 4);
    rig.Send(p, 1000u * static_cast<uint64_t>(k + 1));
    // Waits after packets 499, 999 and 1499, so no more than 500 are queued at a time and a
    // missing row cannot come from a full queue.
    if (k % 500 == 499) {
      ASSERT_TRUE(rig.Settle());
    }
  }
  ASSERT_TRUE(rig.Settle());
  // Told once, from the consumer thread, while the run goes on.
  ASSERT_TRUE(vemotest::WaitFor([&] { return !messages.Get().empty(); }));
  EXPECT_TRUE(rig.logger->WriteFailed()) << "the status bar no longer reads \"Data log ENABLED\"";
  rig.logger->Stop();
  EXPECT_TRUE(rig.logger->WriteFailed()) << "still told after the stop";
  const auto told = messages.Get();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].Find("No space left on device"), wxNOT_FOUND) << told[0];
  EXPECT_NE(told[0].Find(wxString::FromUTF8(path)), wxNOT_FOUND) << told[0];

  // The file holds the header and whole rows, each with its own values and
  // time, in order.
  const std::string text = ReadFile(path);
  // Must stop the test here if the file is empty, because back() and the size() - 1 below need at
  // least one character.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> lines = Split(text.substr(0, text.size() - 1), '\n');
  EXPECT_EQ(lines[0], "timestamp, v0, v0_raw, v1, v1_raw, v2, v2_raw, v3, v3_raw");
  const size_t rows = lines.size() - 1;
  // The bounds are loose on purpose: the exact row at which the disk fills depends on row lengths
  // and on how writes are grouped.
  EXPECT_GT(rows, 200u);
  EXPECT_LT(rows, static_cast<size_t>(kPackets));
  for (size_t j = 0; j < rows; ++j) {
    // Times count from the first packet of the run, stamped 1000, so packet j stamped 1000 * (j +
    // 1) gives 1000 * j. Row 2 reads 2000, then 2, 14, 3999999998 and 123456789, each twice
    // because formula x leaves the raw value unchanged.
    std::string want = std::to_string(1000 * j);
    for (uint64_t v : valuesOf(j)) want += ", " + std::to_string(v) + ", " + std::to_string(v);
    ASSERT_EQ(lines[j + 1], want) << "row " << j;
  }

  // The program goes on: the next run on a disk with room logs again.
  rig.logger->SetFileName(elsewhere.path + "/next.csv");
  ASSERT_EQ(rig.logger->Start(), 0);
  EXPECT_FALSE(rig.logger->WriteFailed());
  // Only five bytes long, so it carries v0 alone. The other three keep what packet 1499 gave them,
  // which shows that variables went on being updated after the disk was full. The time 5 becomes
  // 0, as each run has its own origin.
  rig.Send({0x0F, 1, 0, 0, 0}, 5);
  ASSERT_TRUE(rig.Settle());
  rig.logger->Stop();
  EXPECT_EQ(ReadFile(elsewhere.path + "/next.csv"),
            "timestamp, v0, v0_raw, v1, v1_raw, v2, v2_raw, v3, v3_raw\n0, 1, 1, " + std::to_string(7 * 1499) +
                ", " + std::to_string(7 * 1499) + ", " + std::to_string(4000000000u - 1499) + ", " +
                std::to_string(4000000000u - 1499) + ", 123456789, 123456789\n");
  EXPECT_EQ(messages.Get().size(), 1u);
}

// With no room even for the header, the failure has to surface in Start's return value and message
// and not later as a failed write of a running log.
TEST(LoggerDisk, AFullDiskAtStartIsTheStartsError) {
  SmallFileSystem fs("32k");
  if (!fs.mounted)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(fs.error) << "); mounting needs root";
  {  // Fill the disk to its last byte.
    const int fd = open((fs.dir + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(4096, 'x');
    // Whole blocks go in until a write fails; the single bytes below then use up whatever is
    // smaller than a block. A short write still returns a positive count and keeps the loop going.
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
  }
  logtest::Messages messages;
  logtest::LogRig rig({{"v0", "U32LE", 1, "x"}});
  const std::string path = fs.dir + "/full.csv";
  rig.logger->SetFileName(path);
  EXPECT_EQ(rig.logger->Start(), -1);
  const auto told = messages.Get();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "Unable to open file for data log " + path + ": No space left on device");
  EXPECT_FALSE(rig.logger->WriteFailed()) << "no run began that could fail";
  // A failed start must also give back its descriptor, or repeated attempts would pile up open
  // files.
  EXPECT_FALSE(logtest::IsOpenHere(path));
}

// A start that waits for a reader of a FIFO at the log's path would hang
// the window for good. Here a reader comes after 20 s, so that such a start
// ends (and the test fails) instead of hanging the suite.
int StartReleasingAFifo(Logger* logger, const std::string& fifo, bool* hadToRelease) {
  std::atomic<bool> done{false};
  *hadToRelease = false;
  // If Start returns in time, the guard leaves the FIFO alone. Otherwise it opens the read end,
  // which lets a blocked open for writing proceed, and keeps it open until Start is done.
  std::thread guard([&] {
    if (vemotest::WaitFor([&] { return done.load(); }, 20000)) return;
    *hadToRelease = true;
    // O_NONBLOCK makes a read-only open of a FIFO return at once without a writer, so the guard
    // cannot get stuck itself.
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    vemotest::WaitFor([&] { return done.load(); }, 60000);
    if (fd >= 0) close(fd);
  });
  const int result = logger->Start();
  // Has to be set before the join, which would otherwise last until the guard's waits run out. The
  // join also makes the guard's write to *hadToRelease visible to the caller.
  done = true;
  guard.join();
  return result;
}

// Both cases are needed because the system treats them differently: a non-blocking open for
// writing fails when nobody reads the FIFO but succeeds when somebody does. Only a check of the
// file type gives the same refusal in both.
TEST(LoggerPath, AFifoIsRefusedAtOnceWhetherOrNotSomebodyReadsIt) {
  logtest::TempDir dir;
  logtest::Messages messages;
  logtest::LogRig rig({{"v0", "U8", 1, "x"}});
  const std::string path = dir.path + "/run.csv";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  rig.logger->SetFileName(path);
  for (const bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "a process reads the FIFO" : "nobody reads the FIFO");
    const int readFd = reader ? open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    bool released = false;
    EXPECT_EQ(StartReleasingAFifo(rig.logger.get(), path, &released), -1);
    EXPECT_FALSE(released) << "the start waited for a reader";
    rig.logger->Stop();
    if (readFd >= 0) close(readFd);
    const auto told = messages.Get();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), "Unable to open file for data log " + path + ": it is not a regular file");
  }
  // One message for each of the two starts; the Stop after a refused start adds none.
  EXPECT_EQ(messages.Get().size(), 2u);
}

// The logger runs as the owner of the notes, so file permissions would not keep it from emptying
// them through the link. Only refusing the link does.
TEST(LoggerPath, ALinkAnotherUserPlantedIsNotFollowed) {
  // A folder every user may write in, sticky like /tmp; the victim's own
  // file elsewhere, readable by nobody else.
  logtest::TempDir shared, own;
  ASSERT_EQ(chmod(shared.path.c_str(), 01777), 0);
  const std::string notes = own.path + "/notes.txt";
  std::ofstream(notes) << "my own notes\n";
  ASSERT_EQ(chmod(notes.c_str(), 0600), 0);
  const std::string path = shared.path + "/run.csv";
  ASSERT_EQ(vemotest::RunAsOtherUser([&] { return symlink(notes.c_str(), path.c_str()) == 0 ? 0 : 1; }), 0);
  struct stat st {};
  // lstat describes the link itself, where stat would follow it and report the owner of the notes.
  // The check proves that the link really belongs to the other user.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  ASSERT_EQ(st.st_uid, vemotest::kOtherUid);

  logtest::Messages messages;
  logtest::LogRig rig({{"v0", "U8", 1, "x"}});
  rig.logger->SetFileName(path);
  EXPECT_EQ(rig.logger->Start(), -1);
  rig.logger->Stop();
  EXPECT_EQ(ReadFile(notes), "my own notes\n");
  const auto told = messages.Get();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "Unable to open file for data log " + path + ": it is a symbolic link");
}

// Runs each path through CanAppendTo first and then through Open, which must agree on the answer
// and on the reason. The order also shows that the question does not spoil the opening that
// follows.
TEST(CsvLogPath, OnlyARegularFileOrANewOneIsOpened) {
  logtest::TempDir dir;
  const std::string target = dir.path + "/target.txt";
  std::ofstream(target) << "kept\n";
  const std::string regular = dir.path + "/regular.csv";
  std::ofstream(regular) << "old rows\n";
  const std::string fifo = dir.path + "/fifo.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int fifoReader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // so that no open of it could wait
  ASSERT_GE(fifoReader, 0);
  const std::string link = dir.path + "/link.csv";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const std::string dangling = dir.path + "/dangling.csv";
  // Never created by the test, so if it exists at the end, an open went through the dangling link
  // and made it.
  const std::string nowhere = dir.path + "/made-by-the-link.csv";
  ASSERT_EQ(symlink(nowhere.c_str(), dangling.c_str()), 0);
  const struct {
    std::string path;
    bool opens;
    const char* why;
  } cases[] = {
      {regular, true, ""},
      {dir.path + "/new.csv", true, ""},
      {fifo, false, "it is not a regular file"},
      {link, false, "it is a symbolic link"},
      {dangling, false, "it is a symbolic link"},
      {dir.path, false, "it is not a regular file"},
      {"/dev/null", false, "it is not a regular file"},
      {dir.path + "/no-folder/x.csv", false, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_EQ(vemo::display::CanAppendTo(wxString::FromUTF8(c.path), &why), c.opens);
    EXPECT_EQ(why, c.opens ? std::string() : std::string(c.why));
    vemo::display::CsvLogFile file;
    EXPECT_EQ(file.Open(wxString::FromUTF8(c.path)), c.opens);
    EXPECT_EQ(file.openError(), c.opens ? std::string() : std::string(c.why));
    file.Close();
  }
  close(fifoReader);
  EXPECT_EQ(ReadFile(target), "kept\n");
  EXPECT_FALSE(logtest::FileExists(nowhere));
  EXPECT_EQ(ReadFile(regular), "") << "a start empties the log";
}

// Runs Python's csv module on `path`; each record as its fields joined by
// tabs, one per line. False when python3 cannot run.
bool ReadWithPythonCsv(const std::string& dir, const std::string& path, std::vector<std::vector<std::string>>* out) {
  const std::string script = dir + "/read.py";
  // The log puts a blank after each comma, and skipinitialspace drops it. Without that option a
  // quote after the blank would not open a quoted field, and a name with a comma would be split.
  std::ofstream(script) << "import csv, sys\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                           "    for r in csv.reader(f, skipinitialspace=True):\n"
                           "        print('\\t'.join(r))\n";
  // Both paths stand in single quotes for the shell, so neither may contain one.
  const std::string cmd = "python3 '" + script + "' '" + path + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return false;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  // A non-zero status covers a missing python3 as well as a script that failed; `out` is still
  // untouched then.
  if (pclose(p) != 0) return false;
  for (const std::string& line : Split(text, '\n'))
    if (!line.empty()) out->push_back(Split(line, '\t'));
  return true;
}

// Sends numbered datagrams through the loopback interface and compares each record with the values
// computed from its number. The multiplexer is declared first and so outlives the logger and the
// consumer that were given its address.
TEST(LoggerUdp, CsvFromAUdpInterfaceReadsBackInACsvReader) {
  if (std::system("python3 -c 'import csv' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  logtest::TempDir dir;
  IfaceMux mux;
  mux.SetErrorReporter([](const wxString& m) { ADD_FAILURE() << m; });
  std::unique_ptr<Iface> udp;
  Logger logger(nullptr, &mux);
  vemotest::RecordingConsumer all(&mux, CLIENT_RX, 1024, "all", false);
  all.RouteAll();
  Variable speed, torque;
  speed.name = "speed, rpm";
  speed.id = 1;
  speed.pos = 1;
  speed.SetType("U16LE");
  torque.name = "torque";
  torque.id = 2;
  torque.pos = 3;
  torque.SetType("S16LE");
  torque.SetExpression("x/2");
  Filter fs, ft;  // byte 0 must be 0xA5
  // Each variable gets its own filter with the same condition, so one datagram reaches the logger
  // under both tags and fills both columns of a row.
  for (auto [f, v] : {std::pair<Filter*, Variable*>{&fs, &speed}, {&ft, &torque}}) {
    Sieve* s = f->AddSieve();
    s->pos = 0;
    s->len = 1;
    s->mask = 0xFF;
    s->val = 0xA5;
    f->tag_onpass = true;
    f->tag_onpass_v = v->id;
    f->dest = logger.GetClient();
    mux.AddFilter(f);
    logger.AddVar(v, -1);
  }
  // Port 0: the kernel picks a free one when the start opens the interface.
  udp.reset(CreateIfaceFromConfig("UDP socket:127.0.0.1,0,127.0.0.1,9,0", "U1"));
  ASSERT_NE(udp, nullptr);
  ASSERT_EQ(mux.AddRemoveIface(udp.get(), true), 0);
  const std::string path = dir.path + "/udp.csv";
  logger.SetFileName(path);
  ASSERT_EQ(all.Start(), 0);
  ASSERT_EQ(logger.Start(), 0);

  // Can be asked only after a start, since the interface has no socket and thus no port until
  // then.
  const uint16_t port = static_cast<UdpIface*>(udp.get())->BoundPort();
  ASSERT_NE(port, 0);
  constexpr int kDatagrams = 40;
  vemo::platform::UdpSocket sender;
  ASSERT_EQ(sender.Open("127.0.0.1", 0, 65536, 1000), 0);
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kDatagrams; ++i) {
    std::vector<uint8_t> d{0xA5};
    // Datagram 3 is A5 EB 03 EB FF: 1003 for the speed, then -21 as the 16-bit pattern 0xFFEB,
    // which S16LE turns back into -21.
    PutLe(d, static_cast<uint64_t>(1000 + i), 2);
    PutLe(d, static_cast<uint64_t>(static_cast<uint16_t>(-7 * i)), 2);
    ASSERT_EQ(sender.SendTo("127.0.0.1", port, d.data(), static_cast<int>(d.size())), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  sender.Close();
  // Two waits are needed: the first ends when all datagrams were dispatched, the second when the
  // logger has drained its queue. An empty queue alone could just mean that nothing had arrived
  // yet.
  ASSERT_TRUE(all.WaitFor(kDatagrams));
  ASSERT_TRUE(vemotest::WaitFor([&] { return logger.GetClient()->GetCount() == 0; }));
  const double sentOverUs =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  logger.Stop();
  all.Stop();

  std::vector<std::vector<std::string>> records;
  ASSERT_TRUE(ReadWithPythonCsv(dir.path, path, &records)) << ReadFile(path);
  ASSERT_EQ(records.size(), static_cast<size_t>(kDatagrams + 1)) << ReadFile(path);
  EXPECT_EQ(records[0], (std::vector<std::string>{"timestamp", "speed, rpm", "speed, rpm_raw", "torque", "torque_raw"}));
  // Starts below zero so that the first row, whose time is 0, passes the same strict comparison as
  // the others.
  long previous = -1;
  for (int i = 0; i < kDatagrams; ++i) {
    const auto& r = records[static_cast<size_t>(i + 1)];
    ASSERT_EQ(r.size(), 5u) << "row " << i;
    const long t = std::stol(r[0]);
    if (i == 0) {
      EXPECT_EQ(t, 0);
    }
    EXPECT_GT(t, previous) << "row " << i << ": each datagram is its own row, later than the one before";
    previous = t;
    EXPECT_EQ(r[1], std::to_string(1000 + i));
    EXPECT_EQ(r[2], std::to_string(1000 + i));
    EXPECT_EQ(r[3], std::to_string((-7 * i) / 2));  // truncated toward zero
    EXPECT_EQ(r[4], std::to_string(-7 * i));
  }
  // Microseconds: 39 pauses of 2 ms lie between the first and the last.
  EXPECT_GE(previous, 39 * 2000);
  // The clock was started before the first send and read after the last dispatch, so the span
  // between the first and last row cannot be longer.
  EXPECT_LE(previous, static_cast<long>(sentOverUs));
  // The filters are locals that die before the multiplexer, so they are taken out of it first; the
  // interface follows for the same reason.
  mux.RemoveFilter(&fs);
  mux.RemoveFilter(&ft);
  mux.AddRemoveIface(udp.get(), false);
}

}  // namespace
