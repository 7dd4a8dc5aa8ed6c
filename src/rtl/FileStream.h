// The label template's file: created or emptied for one job, held open and locked until the job
// ends, and left on disk afterwards.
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
  // Opens `path` for reading and writing, creating it (mode 0644) when missing, and empties it.
  // Never follows a symbolic link and never writes over anything but a plain file with one name
  // that is not executable (a file it creates itself counts as not executable).
  // A second job holding the same file makes this fail without touching that job's file.
  // Fails with "Cannot create file "PATH". REASON".
  static FileStream Create(const std::string& path);

  FileStream(FileStream&& other) noexcept = default;
  FileStream& operator=(FileStream&&) = delete;

  void Write(std::string_view bytes);
  void Rewind();
  // Everything from the current position to the end.
  std::string ReadToEnd();

 private:
  FileStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  UniqueFd fd_;
  std::string path_;
};

}  // namespace quenlap::rtl
