#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <set>

#include "platform/serial_port.h"

namespace vemo::platform {
namespace {

// "ttyS2" < "ttyS10": runs of digits compare by value.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isdigit(static_cast<unsigned char>(a[i])) && isdigit(static_cast<unsigned char>(b[j]))) {
      size_t ie = i, je = j;
      while (ie < a.size() && isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
      while (je < b.size() && isdigit(static_cast<unsigned char>(b[je]))) ++je;
      std::string na = a.substr(i, ie - i), nb = b.substr(j, je - j);
      na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
      nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ie;
      j = je;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

// The ttys the kernel writes its console to ("tty0 ttyS0": every one that
// is active), from `sysfsRoot`/console/active.
std::set<std::string> ConsoleNames(const std::string& sysfsRoot) {
  std::set<std::string> names;
  std::ifstream active(sysfsRoot + "/console/active");
  std::string name;
  while (active >> name) names.insert(name);
  return names;
}

std::mutex rootMutex;
std::string listRoot;
std::string listDevDir;

}  // namespace

std::vector<std::string> ListSerialPorts(const std::string& sysfsRoot, const std::string& devDir) {
  std::vector<std::string> names;
  DIR* dir = opendir(sysfsRoot.c_str());
  if (dir == nullptr) return names;
  const std::set<std::string> consoles = ConsoleNames(sysfsRoot);
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || consoles.count(name) != 0) continue;
    const std::string entry = sysfsRoot + "/" + name;
    struct stat st;
    // Only ttys backed by a device are ports; virtual consoles and ptys are not.
    if (stat((entry + "/device").c_str(), &st) != 0) continue;
    // The UART driver registers slots for ports that may not exist; their
    // type 0 says no UART was found there.
    std::ifstream type(entry + "/type");
    int t = -1;
    if (type && (type >> t) && t == 0) continue;
    names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), NaturalLess);
  for (std::string& n : names) n = devDir + "/" + n;
  return names;
}

void SetSerialPortListRoot(const std::string& sysfsRoot, const std::string& devDir) {
  std::lock_guard<std::mutex> lock(rootMutex);
  listRoot = sysfsRoot;
  listDevDir = devDir;
}

std::vector<std::string> ListSystemSerialPorts() {
  std::string root, dev;
  {
    std::lock_guard<std::mutex> lock(rootMutex);
    root = listRoot;
    dev = listDevDir;
  }
  return ListSerialPorts(root.empty() ? "/sys/class/tty" : root, dev.empty() ? "/dev" : dev);
}

}  // namespace vemo::platform
