#include "io/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace planecut {

namespace {

// A flock belongs to an open file, not to the process: a second open of the same folder in the
// process would be refused by the first. So each folder is opened once and counted.
struct Held {
  dev_t dev;
  ino_t ino;
  int fd;
  int users;
};

// Never destroyed: a lock kept until the process ends (a static one) releases its slot after
// every other static object is gone.
std::vector<Held>& heldFolders() {
  static auto* held = new std::vector<Held>;
  return *held;
}

// The process holding a flock on the file dev/ino, read from the system's table of locks:
// "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10955409 0 EOF".
std::string lockHolder(dev_t dev, ino_t ino) {
  std::ifstream locks("/proc/locks");
  std::string line;
  long byInode = 0;
  while (std::getline(locks, line)) {
    std::istringstream in(line);
    std::string number, kind, mode, access, id;
    long pid = 0;
    if (!(in >> number >> kind) || kind == "->") continue;  // a waiter, not a holder
    if (kind != "FLOCK" || !(in >> mode >> access >> pid >> id)) continue;
    unsigned major = 0, minor = 0;
    unsigned long inode = 0;
    if (std::sscanf(id.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3 || inode != ino) continue;
    // Some file systems show another device number in the table than stat does; the inode
    // alone then has to do.
    if ((major == ::major(dev) && minor == ::minor(dev)) || byInode == 0) byInode = pid;
    if (major == ::major(dev) && minor == ::minor(dev)) break;
  }
  if (byInode <= 0) return "another process";
  std::string program;
  std::ifstream comm("/proc/" + std::to_string(byInode) + "/comm");
  std::getline(comm, program);
  return (program.empty() ? std::string("a process") : program) + " (pid " +
         std::to_string(byInode) + ")";
}

}  // namespace

FolderLock::~FolderLock() { release(); }

bool FolderLock::acquire(const std::string& folder) {
  release();
  holder_.clear();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return true;
  }
  std::vector<Held>& held = heldFolders();
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held[i].users > 0 && held[i].dev == st.st_dev && held[i].ino == st.st_ino) {
      ::close(fd);
      ++held[i].users;
      slot_ = static_cast<int>(i);
      return true;
    }
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    if (e != EWOULDBLOCK) return true;
    holder_ = lockHolder(st.st_dev, st.st_ino);
    return false;
  }
  std::size_t i = 0;
  while (i < held.size() && held[i].users > 0) ++i;
  if (i == held.size()) held.push_back({});
  held[i] = {st.st_dev, st.st_ino, fd, 1};
  slot_ = static_cast<int>(i);
  return true;
}

void FolderLock::release() {
  if (slot_ < 0) return;
  Held& h = heldFolders()[static_cast<std::size_t>(slot_)];
  slot_ = -1;
  if (--h.users > 0) return;
  // Closing the only open file of the folder drops the lock.
  ::close(h.fd);
  h.fd = -1;
}

}  // namespace planecut
