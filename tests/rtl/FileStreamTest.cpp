/*
 * Checks, on real files in a fresh temporary folder, that a FileStream replaces its file only on
 * Commit and leaves the old file, or none, when dropped uncommitted. It also checks that new files
 * get no execute bits, and that folders, links, programs and files held by another open stream are
 * refused with EFCreateError and a set message. The fstat and fstatfs defined below take the place
 * of the C library's for calls this program makes, so setting gEveryFileExecutable makes the
 * stream see execute bits on every file.
 */
#include "rtl/FileStream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include <filesystem>
#include <fstream>

namespace quenlap::rtl {
namespace {

namespace fs = std::filesystem;

// FAT, exFAT, NTFS and CIFS mounts report execute bits on every file. While this is set, fstat
// reports them here too, and fstatfs a FAT file system, as such a mount would.
std::atomic<bool> gEveryFileExecutable{false};

}  // namespace
}  // namespace quenlap::rtl

extern "C" int fstat(int fd, struct stat* buffer) noexcept {
  // Goes to the system call directly, since calling fstat here would call this same function
  // again.
  const int result = static_cast<int>(syscall(SYS_fstat, fd, buffer));
  // Only a successful call has a filled buffer to change; 0111 adds the execute bit for owner,
  // group and others.
  if (result == 0 && quenlap::rtl::gEveryFileExecutable) buffer->st_mode |= 0111;
  return result;
}

extern "C" int fstatfs(int fd, struct statfs* buffer) noexcept {
  const int result = static_cast<int>(syscall(SYS_fstatfs, fd, buffer));
  if (result == 0 && quenlap::rtl::gEveryFileExecutable) buffer->f_type = 0x4d44;
  return result;
}

namespace quenlap::rtl {
namespace {

class FileStreamTest : public testing::Test {
 protected:
  // mkdtemp fills the six X in place and creates the folder, so pattern then holds its path; a
  // failed ASSERT here stops the test before its body runs.
  void SetUp() override {
    char pattern[] = "/tmp/quenlap-fs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Returns the EFCreateError message, or "no failure" when Create succeeds; the stream it returns
  // is a temporary, dropped at once without Commit. Other exceptions pass through.
  std::string Failure(const std::string& path) {
    try {
      FileStream::Create(path);
    } catch (const EFCreateError& e) {
      return e.what();
    }
    return "no failure";
  }

  fs::path folder_;
};

TEST_F(FileStreamTest, TheNewContentTakesThePlaceOnlyWhenCommitted) {
  const fs::path path = folder_ / "label.fr3";
  // Longer than the new text, so writing the new bytes over the old ones in place would leave a
  // tail behind and fail the checks after Commit.
  const std::string older = "an older template, longer than the new one";
  std::ofstream(path) << older;
  {
    FileStream stream = FileStream::Create(path);
    stream.Write("<TfrxReport/>");
    EXPECT_EQ(Slurp(path), older) << "the kept copy stays while the new one arrives";
    stream.Commit();
    stream.Rewind();
    EXPECT_EQ(stream.ReadToEnd(), "<TfrxReport/>");
    EXPECT_EQ(Slurp(path), "<TfrxReport/>");
  }
  EXPECT_EQ(Slurp(path), "<TfrxReport/>") << "left on disk";
  // Counting the folder's entries shows that no temporary or backup file was left once the stream
  // is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1) << "nothing else beside it";
}

TEST_F(FileStreamTest, ADownloadThatFailsLeavesWhatWasThere) {
  // A job that ends before committing (a 404, a dead server, a body cut short) leaves the kept
  // copy byte for byte, and no file where there was none.
  const fs::path path = folder_ / "label.fr3";
  {
    FileStream stream = FileStream::Create(path);
    stream.Write("half a temp");
  }
  EXPECT_FALSE(fs::exists(path)) << "no empty file where there was none";
  std::ofstream(path) << "the last good template";
  {
    FileStream stream = FileStream::Create(path);
    stream.Write("half a temp");
  }
  EXPECT_EQ(Slurp(path), "the last good template");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1) << "nothing else beside it";
}

TEST_F(FileStreamTest, NewFilesAreNotExecutable) {
  const fs::path path = folder_ / "new.fr3";
  // With umask 0 the mode read back is exactly the one Create asks for; the old mask is restored
  // right after so later tests keep it.
  const mode_t old = umask(0);
  FileStream::Create(path).Commit();
  umask(old);
  // Masking with perms::all drops the set-user, set-group and sticky bits; the expected mode is
  // rw-r--r--.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(FileStreamTest, OnFileSystemsWithoutPermissionsOnlyProgramsAreRefused) {
  // Every file there reports execute bits: the job's own file, the template an earlier job left,
  // and a program, told apart by its first bytes.
  struct Row {
    const char* before;  // the file's content before the job; null: no file
    // Empty means the job must succeed and leave the new text; otherwise it is a piece the error
    // message must contain.
    const char* failure;
  } rows[] = {
      {nullptr, ""},
      {"<?xml version=\"1.0\"?><TfrxReport/>", ""},
      {"\x7f"
       "ELF\x02\x01",
       "It is an executable file"},
      {"#!/bin/sh\necho", "It is an executable file"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.before ? r.before : "no file");
    const fs::path path = folder_ / "label.fr3";
    fs::remove(path);
    if (r.before) std::ofstream(path) << r.before;
    // Set only around the job and cleared after the catch, so the setup and the checks below read
    // the real file modes.
    gEveryFileExecutable = true;
    std::string failure;
    try {
      FileStream stream = FileStream::Create(path);
      stream.Write("<TfrxReport/>");
      stream.Commit();
    } catch (const EFCreateError& e) {
      failure = e.what();
    }
    gEveryFileExecutable = false;
    if (*r.failure) {
      EXPECT_NE(failure.find(r.failure), std::string::npos) << failure;
      EXPECT_EQ(Slurp(path), r.before) << "left as it was";
    } else {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(Slurp(path), "<TfrxReport/>");
    }
  }
}

TEST_F(FileStreamTest, ASecondJobCannotTakeAFileInUse) {
  const fs::path path = folder_ / "label.fr3";
  // first stays open until the end of the test, so its file is still in use when the second Create
  // runs.
  FileStream first = FileStream::Create(path);
  first.Write("being printed");
  first.Commit();
  EXPECT_EQ(Failure(path), "Cannot create file \"" + path.string() +
                               "\". The file is in use by another label job");
  EXPECT_EQ(Slurp(path), "being printed") << "the first job's file is untouched";
}

TEST_F(FileStreamTest, RefusesWhatIsNotAPlainFile) {
  // Makes one example of each refused kind: a folder, an executable script, a symbolic link, and a
  // second hard link that gives target two links.
  fs::create_directory(folder_ / "dir");
  std::ofstream(folder_ / "program") << "#!/bin/sh\n";
  fs::permissions(folder_ / "program", fs::perms::owner_all);
  std::ofstream(folder_ / "target") << "precious";
  fs::create_symlink(folder_ / "target", folder_ / "link");
  fs::create_hard_link(folder_ / "target", folder_ / "hard");

  const std::pair<std::string, std::string> rows[] = {
      {"dir", "Is a directory"},
      {"", "Is a directory"},  // an empty document name names the folder
      {"program", "It is an executable file"},
      {"link", "It is a symbolic link"},
      {"hard", "It is a hard link"},
      {"missing/label.fr3", "No such file or directory"},
  };
  for (const auto& [name, reason] : rows) {
    // Joined as text, not as a path, so an empty name leaves a trailing slash that names the
    // folder itself.
    const std::string path = folder_.string() + "/" + name;
    EXPECT_EQ(Failure(path), "Cannot create file \"" + path + "\". " + reason) << name;
  }
  EXPECT_EQ(Slurp(folder_ / "target"), "precious");
  EXPECT_EQ(Slurp(folder_ / "program"), "#!/bin/sh\n");
}

}  // namespace
}  // namespace quenlap::rtl
