// Writing the user's files: the new contents replace the old ones in one
// step, and a failed write (a full disk) leaves the old file as it was.
#include "app/settings/safe_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using vemo::app::KeepBackup;
using vemo::app::ReadSmallFile;
using vemo::app::WriteFileSafely;

// Creates a fresh folder for one test. mkdtemp writes the generated name over the six X
// characters, so it needs the string's own writable buffer. An empty result means that no folder
// was made.
std::string MakeTempDir() {
  std::string t = "/tmp/vemo-safe-XXXXXX";
  if (mkdtemp(t.data()) == nullptr) return std::string();
  return t;
}

// Lists what the folder holds, without the two entries every folder has. The order is whatever
// readdir gives, so the tests compare a lone name or just the count. A folder that cannot be
// opened gives an empty list.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  closedir(d);
  return out;
}

// Works one level deep: unlink does not remove folders, and rmdir only succeeds once the folder is
// empty.
void RemoveTree(const std::string& dir) {
  for (const std::string& n : Names(dir)) unlink((dir + "/" + n).c_str());
  rmdir(dir.c_str());
}

TEST(SafeFile, ReplacesTheFileAndKeepsItsPermissions) {
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/autosave.xvmo";
  ASSERT_TRUE(WriteFileSafely(path, "first"));
  // The mode changes between the two writes, so the check further down shows that the second write
  // carries 0640 over to the new contents.
  chmod(path.c_str(), 0640);
  // Starts non-empty to show that a successful write clears the error text.
  std::string err = "stale";
  ASSERT_TRUE(WriteFileSafely(path, "second, longer", &err));
  EXPECT_TRUE(err.empty());
  std::string back;
  ASSERT_TRUE(ReadSmallFile(path, 1 << 20, &back));
  EXPECT_EQ(back, "second, longer");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"autosave.xvmo"});  // no temporary file left
  RemoveTree(dir);
}

TEST(SafeFile, ReadRefusesWhatIsNotASmallRegularFile) {
  std::string out = "unchanged";
  EXPECT_FALSE(ReadSmallFile("/nonexistent/file", 100, &out));
  EXPECT_FALSE(ReadSmallFile("/tmp", 100, &out));       // a folder
  EXPECT_FALSE(ReadSmallFile("/dev/zero", 100, &out));  // a device
  const std::string dir = MakeTempDir();
  // 101 bytes are one over the limit of 100 and refused, while a limit of exactly 101 accepts
  // them. The refused reads must also leave the output string alone.
  ASSERT_TRUE(WriteFileSafely(dir + "/f", std::string(101, 'x')));
  EXPECT_FALSE(ReadSmallFile(dir + "/f", 100, &out));
  EXPECT_EQ(out, "unchanged");
  EXPECT_TRUE(ReadSmallFile(dir + "/f", 101, &out));
  EXPECT_EQ(out.size(), 101u);
  RemoveTree(dir);
}

TEST(SafeFile, FailedWriteOnAFullDiskKeepsTheOldFile) {
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  // A tmpfs of 64 KiB can be filled quickly without touching the real disk. Mounting needs
  // privileges, so without them the test removes its folder and skips.
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
    rmdir(dir.c_str());
    GTEST_SKIP() << "cannot mount a small file system here (needs root)";
  }
  const std::string path = dir + "/autosave.xvmo";
  const std::string old(8000, 'o');
  ASSERT_TRUE(WriteFileSafely(path, old));
  {
    // Fill the disk to the last block.
    std::ofstream filler(dir + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    // Runs until a write fails. The stream is closed at the end of the block, before the write
    // under test starts.
    while (filler.write(block.data(), block.size())) {
    }
  }
  std::string err;
  // The 40000 bytes would fit on 64 KiB beside the old 8000, so it is the filler that makes this
  // write fail.
  EXPECT_FALSE(WriteFileSafely(path, std::string(40000, 'n'), &err));
  EXPECT_NE(err.find("No space left"), std::string::npos) << err;
  std::string back;
  ASSERT_TRUE(ReadSmallFile(path, 1 << 20, &back));
  EXPECT_EQ(back, old);
  EXPECT_EQ(Names(dir).size(), 2u);  // the file and the filler, no temporary file
  // Unmounting discards the files with the file system, which leaves an empty folder for rmdir.
  umount(dir.c_str());
  rmdir(dir.c_str());
}

TEST(SafeFile, BackupCopiesTheFileBesideIt) {
  const std::string dir = MakeTempDir();
  const std::string path = dir + "/autosave.xvmo";
  EXPECT_EQ(KeepBackup(path), "");  // nothing to keep
  ASSERT_TRUE(WriteFileSafely(path, "<VemoConf broken"));
  const std::string first = KeepBackup(path);
  const std::string second = KeepBackup(path);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);  // an earlier backup is never overwritten
  // Searching backwards from position 0 can only match at the start, so this checks that the
  // backup's name is the full path followed by a dot and more.
  EXPECT_EQ(first.rfind(path + ".", 0), 0u);
  std::string a, b;
  ASSERT_TRUE(ReadSmallFile(first, 1000, &a));
  ASSERT_TRUE(ReadSmallFile(path, 1000, &b));
  EXPECT_EQ(a, "<VemoConf broken");
  EXPECT_EQ(b, "<VemoConf broken");
  RemoveTree(dir);
}

}  // namespace
