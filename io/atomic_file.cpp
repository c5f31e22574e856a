#include "io/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace planecut {

namespace {

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool gUnnamedAllowed = true;

// Unnamed files are given their name through /proc; without it they could never get one.
bool unnamedTemporaries() {
  static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
  return gUnnamedAllowed && procMounted;
}

// A fresh hidden name beside target: ".NAME.PID-N.tmp". The process id lets a later run tell
// the files of a process that is gone from those of one still writing.
std::string nextTempName(const std::string& target) {
  static unsigned counter = 0;
  return folderOf(target) + "/." + baseOf(target) + "." + std::to_string(::getpid()) + "-" +
         std::to_string(counter++) + ".tmp";
}

// Gives the finished temporary file the target's name. An unnamed file is linked in: straight
// under the target's name when that is free, else under a hidden name renamed over the target.
// Returns the system's message on failure, when nothing has changed.
std::string publish(int fd, std::string& temp, const std::string& target) {
  if (temp.empty()) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
    if (errno != EEXIST) return std::strerror(errno);
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp = nextTempName(target);
      if (::linkat(AT_FDCWD, proc, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      const int e = errno;
      temp.clear();
      if (e != EEXIST) return std::strerror(e);
    }
    if (temp.empty()) return std::strerror(EEXIST);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    temp.clear();
    return std::strerror(e);
  }
  temp.clear();
  return {};
}

// The new names reach the disk with their folder; a crash before that leaves the old files.
void syncFolder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

std::string resolveWriteTarget(const std::string& path) {
  std::string cur = path;
  // As the system itself does, a chain of links ends after 40.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(cur.c_str(), buf, sizeof buf - 1);
    if (n <= 0) break;
    const std::string to(buf, static_cast<std::size_t>(n));
    cur = to[0] == '/' ? to : folderOf(cur) + "/" + to;
  }
  char* real = ::realpath(folderOf(cur).c_str(), nullptr);
  if (!real) return cur;
  const std::string folder = real;
  std::free(real);
  return (folder == "/" ? folder : folder + "/") + baseOf(cur);
}

bool sameWriteTarget(const std::string& a, const std::string& b) {
  if (resolveWriteTarget(a) == resolveWriteTarget(b)) return true;
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

int removeStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    // ".NAME.PID-N.tmp"
    const std::string name = e->d_name;
    const std::string tail = ".tmp";
    if (name.size() < 9 || name[0] != '.' ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    const std::string stem = name.substr(0, name.size() - tail.size());
    const auto dash = stem.rfind('-');
    const auto dot = stem.rfind('.', dash == std::string::npos ? 0 : dash);
    if (dash == std::string::npos || dot == std::string::npos || dot == 0 || dot + 1 >= dash ||
        dash + 1 >= stem.size())
      continue;
    const std::string pidText = stem.substr(dot + 1, dash - dot - 1);
    const std::string counter = stem.substr(dash + 1);
    if (pidText.find_first_not_of("0123456789") != std::string::npos ||
        counter.find_first_not_of("0123456789") != std::string::npos || pidText.size() > 9)
      continue;
    const long pid = std::strtol(pidText.c_str(), nullptr, 10);
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
      ++removed;
  }
  ::closedir(dir);
  return removed;
}

void AtomicFile::allowUnnamedTemporaries(bool allow) { gUnnamedAllowed = allow; }

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)), target_(path_) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::fail(const std::string& why) {
  error_ = why;
  discard();
  return false;
}

void AtomicFile::discard() {
  if (stream_ && !released_) std::fclose(stream_);
  stream_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool AtomicFile::open() {
  discard();
  released_ = false;
  error_.clear();
  // Writing through a symbolic link changes the file it points to, as an ordinary write would;
  // renaming over the link would replace the link itself.
  target_ = resolveWriteTarget(path_);
  struct stat st {};
  if (::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return fail(std::strerror(ELOOP));
  // stat, unlike an open, never blocks on a FIFO.
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return fail(std::strerror(EISDIR));
  if (exists && !S_ISREG(st.st_mode)) return fail("not a regular file");
  if (exists && ::access(target_.c_str(), W_OK) != 0) return fail(std::strerror(errno));

  const std::string folder = folderOf(target_);
  temp_.clear();
  if (unnamedTemporaries()) {
    // Created like the target would be: 0666 less the umask.
    fd_ = ::open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    // Kernels and file systems without unnamed files say so in one of these ways.
    if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return fail(std::strerror(errno));
  }
  for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
    temp_ = nextTempName(target_);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const std::string why = std::strerror(errno);
    temp_.clear();
    return fail(why);
  }
  if (exists) {
    // An existing target keeps its owner where that may be set (only root may give a file
    // away), and its mode.
    const bool sameOwner = ::fchown(fd_, st.st_uid, st.st_gid) == 0;
    (void)sameOwner;
    ::fchmod(fd_, st.st_mode & 07777);
  }
  writeErrno_ = 0;
  cookie_io_functions_t io{};
  io.write = &AtomicFile::writeCookie;
  stream_ = ::fopencookie(this, "w", io);
  if (!stream_) return fail(std::strerror(errno));
  return true;
}

ssize_t AtomicFile::writeCookie(void* self, const char* buf, size_t size) {
  auto* file = static_cast<AtomicFile*>(self);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(file->fd_, buf + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (file->writeErrno_ == 0) file->writeErrno_ = n < 0 ? errno : ENOSPC;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

void AtomicFile::abandon() {
  if (error_.empty()) error_ = std::strerror(writeErrno_ != 0 ? writeErrno_ : EIO);
  discard();
}

std::FILE* AtomicFile::releaseStream() {
  released_ = true;
  return stream_;
}

bool AtomicFile::commit() {
  if (fd_ < 0) return fail(error_.empty() ? "the file is not open" : error_);
  if (!released_) {
    // The last buffered bytes reach the file in fclose.
    const bool ok = !std::ferror(stream_) && std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!ok && writeErrno_ == 0) writeErrno_ = EIO;
  }
  stream_ = nullptr;
  if (writeErrno_ != 0) return fail(std::strerror(writeErrno_));
  if (CommitGroup* group = CommitGroup::current()) {
    group->add(fd_, path_, target_, temp_);
    fd_ = -1;
    temp_.clear();
    return true;
  }
  // Delayed allocation can report a full disk only here.
  if (::fsync(fd_) != 0) return fail(std::strerror(errno));
  const std::string why = publish(fd_, temp_, target_);
  ::close(fd_);
  fd_ = -1;
  if (!why.empty()) return fail(why);
  syncFolder(folderOf(target_));
  return true;
}

CommitGroup*& CommitGroup::current() {
  thread_local CommitGroup* group = nullptr;
  return group;
}

CommitGroup::CommitGroup(std::size_t batch) : batch_(batch > 0 ? batch : 1), outer_(current()) {
  // Each pending file holds a descriptor: a quarter of what the process may open is left to them.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    batch_ = std::max<std::size_t>(1, std::min<std::size_t>(batch_, files.rlim_cur / 4));
  current() = this;
}

CommitGroup::~CommitGroup() {
  flush();
  current() = outer_;
}

void CommitGroup::add(int fd, const std::string& path, const std::string& target,
                      const std::string& temp) {
  const std::string folder = folderOf(target);
  bool known = false;
  for (const Folder& f : folders_) known = known || f.path == folder;
  // Opened now, so that its sync reports a failed write-back of this file from here on.
  if (!known)
    folders_.push_back({folder, ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)});
  pending_.push_back({fd, path, target, temp});
}

bool CommitGroup::flush() {
  if (pending_.empty()) return true;
  // One sync of each file system writes every pending file; a file fsync'ed one by one costs a
  // flush of the disk's cache each.
  bool synced = true;
  for (const Folder& f : folders_) synced = f.fd >= 0 && ::syncfs(f.fd) == 0 && synced;
  bool ok = true;
  for (Pending& p : pending_) {
    std::string why;
    // Only a failed sync asks which of the files it could not write.
    if (!synced && ::fsync(p.fd) != 0) why = std::strerror(errno);
    if (why.empty()) why = publish(p.fd, p.temp, p.target);
    ::close(p.fd);
    if (!why.empty()) {
      if (!p.temp.empty()) ::unlink(p.temp.c_str());
      std::cerr << "Unable to write file " << p.path << "! (" << why << ")" << std::endl;
      ok = false;
    }
  }
  pending_.clear();
  for (const Folder& f : folders_) {
    if (f.fd < 0) continue;
    ::fsync(f.fd);
    ::close(f.fd);
  }
  folders_.clear();
  return ok;
}

}  // namespace planecut
