#pragma once

#include <cstddef>
#include <cstdio>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace planecut {

// A whole file mapped read-only into memory. Mapping with pre-faulting costs a few
// milliseconds for tens of megabytes where reading into a fresh buffer costs tens of
// milliseconds, because every new page of a buffer has to be faulted in and zeroed.
class MappedFile {
 public:
  MappedFile() = default;
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // False when the file did not open or is not a regular file; error() then says why.
  bool isOpen() const { return open_; }
  const std::string& error() const { return error_; }
  // The file did not open because nothing of that name exists.
  bool notFound() const { return notFound_; }
  std::string_view text() const { return {data_, size_}; }
  std::size_t size() const { return size_; }

 private:
  bool open_ = false;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  std::string fallback_;  // contents of files that cannot be mapped (empty files, some file systems)
  std::string error_;
  bool notFound_ = false;
};

// Memory read as a stream, so that a mapped text file is parsed in place by the stream operators.
class MemoryStreamBuf : public std::streambuf {
 public:
  explicit MemoryStreamBuf(std::string_view text) {
    char* p = const_cast<char*>(text.data());
    setg(p, p, p + text.size());
  }
};

// Opens a file for reading only when it is a regular file. A FIFO without a writer would block
// the open forever and a device such as /dev/zero never ends, so anything else is refused
// before a byte is read. Returns the descriptor, or -1 with the reason in `error` (the
// system's message, or "not a regular file") and errno set (EINVAL for a file that is not
// regular).
int openRegularFile(const std::string& path, std::string& error);

// The same as a stdio stream ("rb"); null with the reason in `error`.
std::FILE* openRegularFileStream(const std::string& path, std::string& error);

// Asks the kernel to back [p, p + bytes) with huge pages where whole 2 MiB pages fit. Call it
// on freshly reserved, untouched memory: faulting in huge pages costs a small fraction of
// faulting in the same memory 4 KiB at a time.
void adviseHugePages(void* p, std::size_t bytes);

// Resizes an empty vector to n elements, with its storage advised for huge pages first.
template <class T>
void resizeHuge(std::vector<T>& v, std::size_t n) {
  v.clear();
  v.reserve(n);
  adviseHugePages(v.data(), n * sizeof(T));
  v.resize(n);
}

}  // namespace planecut
