// A template kept beside the program: held and locked for one job, its new content written beside
// it and put in its place only once it arrived whole, then left on disk afterwards.
#pragma once

#include "rtl/Handles.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quenlap::rtl {

class EFCreateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FileStream {
 public:
  // Takes `path` for this job: opens it, creating it (mode 0644) when missing, and locks it,
  // leaving what it holds as it is. Never follows a symbolic link and never takes anything but a
  // plain file with one name that is not executable (a file it creates itself counts as not
  // executable). A second job holding the same file makes this fail without touching that job's
  // file. Fails with "Cannot create file "PATH". REASON".
  static FileStream Create(const std::string& path);

  FileStream(FileStream&& other) noexcept;
  FileStream& operator=(FileStream&&) = delete;
  // Without Commit, the new content is thrown away: the file holds what it held before, and a
  // file this job created is removed.
  ~FileStream();

  // The new content, written to a file of its own beside `path`.
  void Write(std::string_view bytes);
  // Puts the new content in the place of `path`, at once, still locked for this job.
  void Commit();
  void Rewind();
  // The new content from the current position to the end.
  std::string ReadToEnd();

 private:
  FileStream(int fd, std::string path, bool created)
      : fd_(fd), path_(std::move(path)), created_(created) {}
  UniqueFd fd_;    // the kept file, locked
  UniqueFd next_;  // the new content, locked too
  std::string path_;
  std::string nextPath_;  // empty once committed
  bool created_;          // by this job, and not committed: removed at the end
};

}  // namespace quenlap::rtl
