#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <random>
#include <system_error>

namespace platform {
namespace {

std::error_code LastError() {
  return std::error_code(errno, std::generic_category());
}

FileError MakeError(const std::filesystem::path& path, const std::error_code& code, bool writing,
                    std::string detail = {}) {
  FileError error;
  error.number = FileErrorNumberFor(code, writing);
  error.path = path.string();
  error.detail = detail.empty() ? code.message() : std::move(detail);
  return error;
}

// Closes a descriptor on every way out of a function.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports whether the close succeeded (a write error can
  // surface only here on some file systems).
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view contents) {
  const char* data = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

// Where the bytes really go: a symbolic link is followed so that writing
// through it replaces the file it names, not the link itself. Links that still
// lead to a link after 40 steps form a loop (or as good as one): nullopt.
std::optional<std::filesystem::path> ResolveTarget(const std::filesystem::path& path) {
  constexpr int kMaxHops = 40;
  std::error_code ec;
  std::filesystem::path target = path;
  for (int hops = 0; std::filesystem::is_symlink(target, ec); ++hops) {
    if (hops == kMaxHops) return std::nullopt;
    std::filesystem::path link = std::filesystem::read_symlink(target, ec);
    if (ec) break;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  return target;
}

// The temporary file's name is the target's with a dot before and a suffix
// after; a long target name gives way, since a name of more than 255 bytes is
// refused by the file system and the target itself may be that long.
std::string TemporaryName(const std::string& base) {
  constexpr std::size_t kMaxName = 255;
  constexpr std::size_t kAdded = 1 + 5 + 10;  // ".", ".tmp-", the random digits
  static std::mt19937_64 generator(
      std::random_device{}() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = "." + base.substr(0, std::min(base.size(), kMaxName - kAdded)) + ".tmp-";
  std::uint64_t bits = generator();
  for (int i = 0; i < 10; ++i) {
    name += kDigits[bits % 36];
    bits /= 36;
  }
  return name;
}

// Writes a device or a pipe as it stands, where a renamed file would put a
// plain file in its place; errors name `shown`, the path the caller gave.
// Unless told to wait, the open does not: a FIFO that no program reads would
// hold it for ever, and is refused instead. Once open, the writes wait as
// usual for a reader that is slower than the program.
std::optional<FileError> WriteInPlace(const std::filesystem::path& where,
                                      const std::filesystem::path& shown, std::string_view contents,
                                      FifoReaders readers) {
  const int wait = readers == FifoReaders::kWaitForOne ? 0 : O_NONBLOCK;
  int raw = ::open(where.c_str(), O_WRONLY | wait | O_CLOEXEC);
  if (raw < 0) {
    const int why = errno;
    FileError error = MakeError(shown, LastError(), true);
    error.noReader = why == ENXIO;
    return error;
  }
  Descriptor device(raw);
  const int flags = ::fcntl(device.get(), F_GETFL);
  if (flags < 0 || ::fcntl(device.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return MakeError(shown, LastError(), true);
  }
  if (!WriteAll(device.get(), contents) || !device.Close()) {
    return MakeError(shown, LastError(), true);
  }
  return std::nullopt;
}

}  // namespace

std::optional<FileError> ReadWholeFile(const std::filesystem::path& path, std::string& contents,
                                       std::size_t limit) {
  int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw < 0) return MakeError(path, LastError(), false);
  Descriptor fd(raw);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return MakeError(path, LastError(), false);
  if (S_ISDIR(info.st_mode)) {
    return MakeError(path, std::make_error_code(std::errc::is_a_directory), false);
  }
  auto tooLarge = [&] {
    FileError error;
    error.number = kFileTooLarge;
    error.path = path.string();
    error.detail = "more than " + std::to_string(limit) + " bytes";
    return error;
  };
  if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > limit) {
    return tooLarge();
  }
  std::string text;
  try {
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
      text.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
      ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        return MakeError(path, LastError(), false);
      }
      if (got == 0) break;
      // A file that grows while it is read, or a device without end.
      if (static_cast<std::size_t>(got) > limit - text.size()) return tooLarge();
      text.append(buffer, static_cast<std::size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    return MakeError(path, std::make_error_code(std::errc::not_enough_memory), false,
                     "file too large");
  } catch (const std::length_error&) {
    return MakeError(path, std::make_error_code(std::errc::not_enough_memory), false,
                     "file too large");
  }
  contents = std::move(text);
  return std::nullopt;
}

std::optional<FileError> WriteFileAtomically(const std::filesystem::path& path,
                                             std::string_view contents, FifoReaders readers) {
  // A device or a pipe reached through links ("/dev/stdout" is a link to
  // "/proc/self/fd/1", which names the pipe only to the kernel) is written as
  // the kernel finds it: following those links by their text leads nowhere.
  struct stat through {};
  if (::stat(path.c_str(), &through) == 0 && !S_ISREG(through.st_mode) &&
      !S_ISDIR(through.st_mode)) {
    return WriteInPlace(path, path, contents, readers);
  }
  const std::optional<std::filesystem::path> resolved = ResolveTarget(path);
  if (!resolved) {
    return MakeError(path, std::make_error_code(std::errc::too_many_symbolic_link_levels), true,
                     "symbolic link loop");
  }
  const std::filesystem::path& target = *resolved;
  std::filesystem::path directory = target.parent_path();
  if (directory.empty()) directory = ".";
  const std::string base = target.filename().string();
  if (base.empty() || base == "." || base == "..") {
    return MakeError(path, std::make_error_code(std::errc::is_a_directory), true);
  }

  // Refuse a directory before any temporary file exists.
  struct stat existing {};
  bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    return MakeError(path, std::make_error_code(std::errc::is_a_directory), true);
  }
  // The rename would replace a file that its owner made read-only: refuse,
  // as writing it in place would be refused. A file without any write
  // permission is read-only for a privileged user too, whom the access check
  // alone would let through.
  if (exists && S_ISREG(existing.st_mode) &&
      ((existing.st_mode & 0222) == 0 ||
       (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES))) {
    FileError error =
        MakeError(path, std::make_error_code(std::errc::permission_denied), true, "read-only file");
    error.readOnly = true;
    return error;
  }
  // A device or a pipe ("/dev/null", a FIFO) is written as it is: a renamed
  // file would put a plain file in its place.
  if (exists && !S_ISREG(existing.st_mode)) {
    return WriteInPlace(target, path, contents, readers);
  }

  // A fresh name that nothing else uses; O_EXCL makes sure of it.
  std::filesystem::path temporary;
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temporary = directory / TemporaryName(base);
    raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) {
      std::error_code code = LastError();
      FileError error = MakeError(path, code, true);
      // The only name that can be missing here is the directory.
      if (code.value() == ENOENT) error.number = kPathNotFound;
      return error;
    }
  }
  if (raw < 0) return MakeError(path, std::make_error_code(std::errc::file_exists), true);
  Descriptor fd(raw);

  auto fail = [&](std::error_code code) {
    ::unlink(temporary.c_str());
    return MakeError(path, code, true);
  };

  // A replaced file keeps its permission bits.
  if (exists) ::fchmod(fd.get(), existing.st_mode & 07777);
  if (!WriteAll(fd.get(), contents)) {
    std::error_code code = LastError();
    return fail(code);
  }
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) {
    std::error_code code = LastError();
    return fail(code);
  }
  if (!fd.Close()) {
    std::error_code code = LastError();
    return fail(code);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    std::error_code code = LastError();
    return fail(code);
  }
  // Make the rename itself durable; a directory that cannot be synced does not
  // make the write fail, the data are in place.
  int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

std::optional<FileError> CreateEmptyFile(const std::filesystem::path& path) {
  int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (raw >= 0) {
    Descriptor fd(raw);
    if (!fd.Close()) return MakeError(path, LastError(), true);
    return std::nullopt;
  }
  if (errno != EEXIST) {
    std::error_code code = LastError();
    FileError error = MakeError(path, code, true);
    if (code.value() == ENOENT) error.number = kPathNotFound;  // the directory is missing
    return error;
  }
  // Something is already there: a file (or a link to one) is left as it is,
  // a directory cannot become an input file.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return MakeError(path, LastError(), true);
  if (S_ISDIR(info.st_mode)) {
    return MakeError(path, std::make_error_code(std::errc::is_a_directory), true);
  }
  return std::nullopt;
}

void RemoveEmptyFile(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
    ::unlink(path.c_str());
  }
}

}  // namespace platform
