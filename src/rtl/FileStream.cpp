#include "rtl/FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace quenlap::rtl {

namespace {

std::string SystemText(int error) {
  std::string text = std::strerror(error);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

[[noreturn]] void FailCreate(const std::string& path, const std::string& reason) {
  throw EFCreateError("Cannot create file \"" + path + "\". " + reason);
}

[[noreturn]] void FailIo(const std::string& path, const char* what) {
  const int error = errno;
  throw std::system_error(error, std::generic_category(), std::string(what) + " \"" + path + "\"");
}

// FAT, exFAT, NTFS and Windows shares keep no Unix permissions: their files all report execute
// bits, so there the bits say nothing about what a file is.
bool KeepsExecuteBits(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44:      // FAT
    case 0x2011bab0:  // exFAT
    case 0x5346544e:  // NTFS
    case 0x65735546:  // FUSE (ntfs-3g, exfat-fuse)
    case 0xff534d42:  // CIFS
    case 0xfe534d42:  // SMB2
    case 0x517b:      // SMB
      return false;
    default:
      return true;
  }
}

// A machine program or a script, by its first bytes.
bool LooksLikeProgram(int fd) {
  static constexpr char kElf[] = {0x7f, 'E', 'L', 'F'};
  char magic[4] = {};
  const ssize_t n = pread(fd, magic, sizeof magic, 0);
  return (n == 4 && std::memcmp(magic, kElf, 4) == 0) ||
         (n >= 2 && magic[0] == '#' && magic[1] == '!');
}

}  // namespace

FileStream FileStream::Create(const std::string& path) {
  // A file the job makes itself needs no checks: some file systems (FAT, CIFS) report execute
  // bits on every file. Only a file that was there before may be something else's.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  const bool existed = fd < 0 && errno == EEXIST;
  if (existed) fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    FailCreate(path, error == ELOOP ? "It is a symbolic link" : SystemText(error));
  }
  FileStream stream(fd, path, !existed);
  struct stat st;
  if (fstat(fd, &st) != 0) FailCreate(path, SystemText(errno));
  if (!S_ISREG(st.st_mode)) FailCreate(path, "It is not a regular file");
  // The other job's template must stay whole while it prints. A file another job has just
  // created is in use, whatever bits its file system reports.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    stream.created_ = false;  // the other job's
    FailCreate(
        path, error == EWOULDBLOCK ? "The file is in use by another label job" : SystemText(error));
  }
  if (existed && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) &&
      (KeepsExecuteBits(fd) || LooksLikeProgram(fd))) {
    FailCreate(path, "It is an executable file");
  }
  // Another name for the same file may stand outside the folder: writing would change it there.
  if (st.st_nlink > 1) FailCreate(path, "It is a hard link");

  // The new content goes beside it, hidden, in the same folder so that it can take its place.
  const std::size_t slash = path.rfind('/');
  std::string next = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
  const int nextFd = mkostemp(next.data(), O_CLOEXEC);
  if (nextFd < 0) FailCreate(path, SystemText(errno));
  stream.next_.reset(nextFd);
  stream.nextPath_ = std::move(next);
  if (fchmod(nextFd, 0644) != 0 || flock(nextFd, LOCK_EX | LOCK_NB) != 0) {
    FailCreate(path, SystemText(errno));
  }
  return stream;
}

FileStream::FileStream(FileStream&& other) noexcept
    : fd_(std::move(other.fd_)),
      next_(std::move(other.next_)),
      path_(std::move(other.path_)),
      nextPath_(std::exchange(other.nextPath_, std::string())),
      created_(std::exchange(other.created_, false)) {}

FileStream::~FileStream() {
  if (!nextPath_.empty()) unlink(nextPath_.c_str());
  if (created_) unlink(path_.c_str());
}

void FileStream::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(next_.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      FailIo(path_, "Cannot write to");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void FileStream::Commit() {
  if (rename(nextPath_.c_str(), path_.c_str()) != 0) FailIo(path_, "Cannot write to");
  nextPath_.clear();
  created_ = false;
}

void FileStream::Rewind() {
  if (lseek(next_.get(), 0, SEEK_SET) < 0) FailIo(path_, "Cannot rewind");
}

std::string FileStream::ReadToEnd() {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(next_.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailIo(path_, "Cannot read");
    }
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace quenlap::rtl
