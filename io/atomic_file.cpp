#include "io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

}  // namespace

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
  target_ = path_;
  // Writing through a symbolic link changes the file it points to, as an ordinary write would;
  // renaming over the link would replace the link itself.
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const auto real = std::filesystem::canonical(path_, ec);
    if (!ec) target_ = real.string();
  }
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return fail(std::strerror(EISDIR));
  if (exists && !S_ISREG(st.st_mode)) return fail("not a regular file");
  if (exists && ::access(target_.c_str(), W_OK) != 0) return fail(std::strerror(errno));

  const std::string folder = folderOf(target_);
  const std::string stem = (folder == "." && target_.find('/') == std::string::npos)
                               ? "." + baseOf(target_)
                               : folder + "/." + baseOf(target_);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = stem + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    // Created like the target would be: 0666 less the umask.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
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
  // Delayed allocation can report a full disk only here.
  if (::fsync(fd_) != 0) return fail(std::strerror(errno));
  ::close(fd_);
  fd_ = -1;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail(std::strerror(errno));
  temp_.clear();
  // The new name reaches the disk with the folder; a crash before that leaves the old file.
  const int dir = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace planecut
