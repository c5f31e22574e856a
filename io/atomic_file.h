#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace planecut {

// A file written whole or not at all. The text goes to a temporary file in the same folder,
// which is flushed to the disk and then renamed over the target, so a full disk, a failed write
// or a crash at any moment leaves either the old file or the complete new one, never a part.
// A crash can leave the hidden temporary file (".NAME.PID-N.tmp") behind; it is never taken for
// the target.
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
  // regular file (a directory, a device): a rename would replace what an ordinary write goes
  // through.
  bool open();
  // The stream to write to; null before a successful open.
  std::FILE* stream() const { return stream_; }
  // Hands the stream to a caller that closes it itself; commit() then checks only what reached
  // the file after that close.
  std::FILE* releaseStream();
  // Checks every write, flushes the file to the disk and renames it into place. False when any
  // of it failed; the target is then untouched and the temporary file gone.
  bool commit();
  // Gives up: removes the temporary file and keeps the target. After a caller found a failed
  // write on a released stream, error() then tells why.
  void abandon();
  // The reason of the last failure: the system's message or "not a regular file".
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  bool fail(const std::string& why);
  void discard();
  static ssize_t writeCookie(void* self, const char* buf, size_t size);


  std::string path_;    // as given, for messages
  std::string target_;  // what is replaced: the file a symbolic link points to, or path_
  std::string temp_;
  int fd_ = -1;  // the stream writes here; only this object closes it
  std::FILE* stream_ = nullptr;
  int writeErrno_ = 0;  // the first failed write, which stdio itself does not keep
  bool released_ = false;
  std::string error_;
};

}  // namespace planecut
