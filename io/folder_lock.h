#pragma once

#include <string>

namespace planecut {

// Keeps two runs from writing their files into one folder at the same time, which would mix
// their numbered contour files. The lock is taken on the folder itself (flock), so it leaves no
// file behind and the system drops it when the process ends, however it ends. A process may
// take it again for a folder it already holds.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // False when another process holds the lock; holder() then names it. A folder that cannot be
  // opened or locked at all (no permission, a file system without locks) is not locked, and
  // true is returned: whatever is written there fails or succeeds on its own.
  bool acquire(const std::string& folder);
  void release();
  // The process holding the lock, as "planecut-batch (pid 1234)", or "another process" when the
  // system does not tell.
  const std::string& holder() const { return holder_; }

 private:
  int slot_ = -1;  // an entry of the process's table of held folders
  std::string holder_;
};

}  // namespace planecut
