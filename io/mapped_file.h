#pragma once

#include <cstddef>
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

  // False when the file did not open (or is not a regular file that can be read).
  bool isOpen() const { return open_; }
  std::string_view text() const { return {data_, size_}; }
  std::size_t size() const { return size_; }

 private:
  bool open_ = false;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  std::string fallback_;  // contents of files that cannot be mapped (pipes, empty files)
};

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
