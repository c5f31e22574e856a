#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace planecut {

// A file written whole or not at all. The text goes to a temporary file in the same folder,
// which is flushed to the disk and then put in place under the target's name, so a full disk, a
// failed write or a crash at any moment leaves either the old file or the complete new one,
// never a part.
//
// The temporary file has no name (O_TMPFILE) until it is complete, so a process that is killed
// leaves nothing behind. Where the file system cannot make such files it is a hidden file
// ".NAME.PID-N.tmp", which is never taken for the target and which removeStaleTemporaries()
// clears once its process is gone.
//
//   AtomicFile out("1");
//   if (!out.open()) report(out.error());
//   std::fputs(text, out.stream());
//   if (!out.commit()) report(out.error());
//
// Dropping an AtomicFile without a successful commit removes the temporary file and leaves the
// target as it was.
class AtomicFile {
 public:
  explicit AtomicFile(std::string path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file. Fails, like creating the target itself would, when the folder
  // cannot be written, when the target exists but may not be written, or when it is not a
  // regular file (a directory, a device, a FIFO, or a link to one): renaming over it would
  // replace what an ordinary write goes through, and opening it could block or never end.
  bool open();
  // The stream to write to; null before a successful open.
  std::FILE* stream() const { return stream_; }
  // Hands the stream to a caller that closes it itself; commit() then checks only what reached
  // the file after that close.
  std::FILE* releaseStream();
  // Checks every write, flushes the file to the disk and puts it in place. False when any of it
  // failed; the target is then untouched and the temporary file gone. While a CommitGroup is
  // open the flush and the renaming wait for the group (only a failed write is known here).
  bool commit();
  // Gives up: removes the temporary file and keeps the target. After a caller found a failed
  // write on a released stream, error() then tells why.
  void abandon();
  // The reason of the last failure: the system's message or "not a regular file".
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

  // Tests only: false makes every temporary file a named one, as on a file system without
  // unnamed files.
  static void allowUnnamedTemporaries(bool allow);

 private:
  bool fail(const std::string& why);
  void discard();
  static ssize_t writeCookie(void* self, const char* buf, size_t size);

  std::string path_;    // as given, for messages
  std::string target_;  // what is replaced: the file a symbolic link points to, or path_
  std::string temp_;    // the named temporary file; empty for an unnamed one
  int fd_ = -1;         // the stream writes here; only this object closes it
  std::FILE* stream_ = nullptr;
  int writeErrno_ = 0;  // the first failed write, which stdio itself does not keep
  bool released_ = false;
  std::string error_;
};

// Makes the files committed while it is open (on this thread) durable together: each one's data
// reaches the disk with a single sync of the file system for up to `batch` files instead of a
// sync per file, and only then does each appear under its name, so every file is still either
// the old one or the complete new one after a crash. Meant for runs that write thousands of
// files; a writer that looks for the next free name must not run inside one, since the files
// of the group appear only at flush().
//
//   CommitGroup group;
//   for (...) { write a file with AtomicFile; if (!group.flushIfFull()) stop; }
//   if (!group.flush()) failed;
class CommitGroup {
 public:
  explicit CommitGroup(std::size_t batch = 256);
  // Puts in place what is still pending, as flush() does.
  ~CommitGroup();
  CommitGroup(const CommitGroup&) = delete;
  CommitGroup& operator=(const CommitGroup&) = delete;

  // Syncs and puts in place every pending file. Prints "Unable to write file NAME! (REASON)" on
  // stderr for each one that failed (which then keeps its old file) and returns false.
  bool flush();
  // flush() once `batch` files are pending; true otherwise.
  bool flushIfFull() { return pending_.size() < batch_ || flush(); }

 private:
  friend class AtomicFile;
  struct Pending {
    int fd;
    std::string path, target, temp;
  };
  struct Folder {
    std::string path;
    int fd;
  };
  static CommitGroup*& current();
  void add(int fd, const std::string& path, const std::string& target, const std::string& temp);

  std::size_t batch_;
  CommitGroup* outer_;
  std::vector<Pending> pending_;
  std::vector<Folder> folders_;
};

// The file a write to path changes, as an absolute path: symbolic links of the last name are
// followed as an ordinary write would (also when they point to nothing yet) and the folder is
// given by its real path. path itself when the folder does not exist.
std::string resolveWriteTarget(const std::string& path);

// Whether writing to a and to b would change the same file: the same resolved target, or one
// and the same existing file under two names (a bind mount).
bool sameWriteTarget(const std::string& a, const std::string& b);

// Removes the hidden temporary files of this writer (".NAME.PID-N.tmp") that processes which
// no longer run left in folder. Returns how many were removed.
int removeStaleTemporaries(const std::string& folder);

}  // namespace planecut
