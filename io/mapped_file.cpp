/*
 * Opens regular files read-only and exposes a whole file's bytes, mapped where possible and
 * otherwise read into a string. Both the stdio opener and the MappedFile constructor go through
 * openRegularFile, which reports failure through its error text and errno. The constructor closes
 * its descriptor once the bytes are in place, since neither a mapping nor a copy needs it.
 * adviseHugePages stands apart and works on plain memory.
 */
#include "io/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace planecut {

int openRegularFile(const std::string& path, std::string& error) {
  // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close may overwrite errno, which the MappedFile constructor compares with ENOENT after a
    // failed open.
    const int err = errno;
    error = std::strerror(err);
    ::close(fd);
    errno = err;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  error.clear();
  return fd;
}

std::FILE* openRegularFileStream(const std::string& path, std::string& error) {
  const int fd = openRegularFile(path, error);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  // On success the stream owns fd and fclose closes it; on failure it must be closed here.
  if (!f) {
    error = std::strerror(errno);
    ::close(fd);
  }
  return f;
}

MappedFile::MappedFile(const std::string& path) {
  const int fd = openRegularFile(path, error_);
  if (fd < 0) {
    notFound_ = errno == ENOENT;
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                     MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (p != MAP_FAILED) {
      data_ = static_cast<const char*>(p);
      size_ = static_cast<std::size_t>(st.st_size);
      mapped_ = true;
      open_ = true;
    }
  }
  if (!open_) {
    // Empty files, files whose size the kernel does not know (/proc) and file systems that
    // cannot map are read the ordinary way.
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        fallback_.append(buf, static_cast<std::size_t>(n));
      } else if (n == 0) {
        open_ = true;
        break;
      } else if (errno != EINTR) {
        error_ = std::strerror(errno);
        // Drops a partial read, so a file that failed midway shows as empty, not truncated.
        fallback_.clear();
        break;
      }
    }
    data_ = fallback_.data();
    size_ = fallback_.size();
  }
  ::close(fd);
}

MappedFile::~MappedFile() {
  if (mapped_) ::munmap(const_cast<char*>(data_), size_);
}

void adviseHugePages(void* p, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = 2u << 20;
  auto begin = reinterpret_cast<std::uintptr_t>(p);
  // Rounds the start up and the end down to 2 MiB, so neighbouring memory is not advised: 0x500000
  // bytes at 0x201000 give 0x400000 to 0x600000, one huge page.
  std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
  if (p == nullptr || last <= first) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace planecut
