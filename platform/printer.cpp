#include "platform/printer.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/file_error.h"
#include "platform/shared_library.h"

namespace platform {
namespace {

// How long to wait for a print server to accept the connection. A server that
// is named but does not answer must not freeze the program.
constexpr int kConnectTimeoutMs = 5000;
constexpr std::size_t kChunk = 65536;

std::string FileName(const std::filesystem::path& path) {
  return path.filename().string();
}

// Writes the bytes into the first free "quelma3-print-NNN.out" of `directory`.
// The name is taken with O_EXCL first, so an existing file is never replaced.
PrintResult WriteFallbackFile(const std::string& directory, std::string_view bytes,
                              const std::string& why) {
  // The current directory in full, so that a message about a file that could
  // not be made there says where that was.
  std::error_code ec;
  std::filesystem::path base = directory;
  if (base.empty()) base = std::filesystem::current_path(ec);
  if (base.empty()) base = ".";
  for (int n = 1; n <= 999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "quelma3-print-%03d.out", n);
    const std::filesystem::path path = base / name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      FileError error;
      error.number = FileErrorNumberFor(std::error_code(errno, std::generic_category()), true);
      error.path = path.string();
      return {false, why + "; " + DescribeFileError(error)};
    }
    ::close(fd);
    if (auto error = WriteFileAtomically(path, bytes)) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
      return {false, why + "; " + DescribeFileError(*error)};
    }
    return {true, why + "; output written to " + FileName(path)};
  }
  return {false, why + "; no free name for a print file"};
}

// The print server's client library, loaded when the first job is printed.
// Linking it would load some thirty libraries (Kerberos, TLS, D-Bus, ...) into
// every run of the program, headless runs included, which print nothing; the
// declarations of its header keep the calls type-checked.
struct CupsLibrary {
  bool loaded = false;
  decltype(&::httpConnect2) httpConnect2 = nullptr;
  decltype(&::httpClose) httpClose = nullptr;
  decltype(&::cupsServer) cupsServer = nullptr;
  decltype(&::ippPort) ippPort = nullptr;
  decltype(&::cupsEncryption) cupsEncryption = nullptr;
  decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
  decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
  decltype(&::cupsCreateJob) cupsCreateJob = nullptr;
  decltype(&::cupsCancelJob2) cupsCancelJob2 = nullptr;
  decltype(&::cupsStartDocument) cupsStartDocument = nullptr;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
  decltype(&::cupsFinishDocument) cupsFinishDocument = nullptr;
  decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
};

const CupsLibrary& Cups() {
  static const CupsLibrary library = [] {
    CupsLibrary lib;
    void* handle = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return lib;
    lib.loaded = BindSymbol(handle, "httpConnect2", lib.httpConnect2) &&
                 BindSymbol(handle, "httpClose", lib.httpClose) &&
                 BindSymbol(handle, "cupsServer", lib.cupsServer) &&
                 BindSymbol(handle, "ippPort", lib.ippPort) &&
                 BindSymbol(handle, "cupsEncryption", lib.cupsEncryption) &&
                 BindSymbol(handle, "cupsGetNamedDest", lib.cupsGetNamedDest) &&
                 BindSymbol(handle, "cupsFreeDests", lib.cupsFreeDests) &&
                 BindSymbol(handle, "cupsCreateJob", lib.cupsCreateJob) &&
                 BindSymbol(handle, "cupsCancelJob2", lib.cupsCancelJob2) &&
                 BindSymbol(handle, "cupsStartDocument", lib.cupsStartDocument) &&
                 BindSymbol(handle, "cupsWriteRequestData", lib.cupsWriteRequestData) &&
                 BindSymbol(handle, "cupsFinishDocument", lib.cupsFinishDocument) &&
                 BindSymbol(handle, "cupsLastErrorString", lib.cupsLastErrorString);
    // The library stays loaded for the life of the program.
    return lib;
  }();
  return library;
}

// Closes the connection and frees the destination on every way out.
struct CupsJob {
  const CupsLibrary& cups;
  http_t* http = nullptr;
  cups_dest_t* dest = nullptr;
  ~CupsJob() {
    if (dest) cups.cupsFreeDests(1, dest);
    if (http) cups.httpClose(http);
  }
};

// One raw job to the default destination. Returns the message of success, or
// nothing with `why` set when the job did not reach a printer.
std::optional<std::string> PrintThroughServer(std::string_view bytes, std::string_view title,
                                              std::string& why) {
  const CupsLibrary& cups = Cups();
  if (!cups.loaded) {
    why = "The printing library (libcups) is not installed";
    return std::nullopt;
  }
  CupsJob job{cups};
  job.http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                               cups.cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
  if (!job.http) {
    why = "No print server answered";
    return std::nullopt;
  }
  job.dest = cups.cupsGetNamedDest(job.http, nullptr, nullptr);
  if (!job.dest) {
    why = "No default printer is set";
    return std::nullopt;
  }
  const std::string name = job.dest->name;
  const std::string jobTitle(title.empty() ? std::string_view("QUELMA3") : title);
  const int id = cups.cupsCreateJob(job.http, name.c_str(), jobTitle.c_str(), 0, nullptr);
  if (id == 0) {
    why = "Printer " + name + " refused the job (" + cups.cupsLastErrorString() + ")";
    return std::nullopt;
  }
  auto abandon = [&](const std::string& what) {
    why = "Printing on " + name + " failed (" + what + ")";
    cups.cupsCancelJob2(job.http, name.c_str(), id, 0);
    return std::nullopt;
  };
  if (cups.cupsStartDocument(job.http, name.c_str(), id, jobTitle.c_str(), CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    return abandon(cups.cupsLastErrorString());
  }
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, bytes.size() - at);
    if (cups.cupsWriteRequestData(job.http, bytes.data() + at, n) != HTTP_STATUS_CONTINUE) {
      cups.cupsFinishDocument(job.http, name.c_str());
      return abandon(cups.cupsLastErrorString());
    }
  }
  if (cups.cupsFinishDocument(job.http, name.c_str()) != IPP_STATUS_OK) {
    return abandon(cups.cupsLastErrorString());
  }
  return "Sent to printer " + name;
}

}  // namespace

PrintResult SendToPrinter(const PrinterDestination& dest, std::string_view bytes,
                          std::string_view jobTitle) {
  try {
    if (!dest.device.empty()) {
      if (auto error = WriteFileAtomically(dest.device, bytes)) {
        return {false, "Printer not written: " + DescribeFileError(*error)};
      }
      return {true, "Printer output written to " + dest.device};
    }
    std::string why;
    if (auto sent = PrintThroughServer(bytes, jobTitle, why)) return {true, *sent};
    return WriteFallbackFile(dest.fallbackDirectory, bytes, why);
  } catch (const std::exception& e) {
    return {false, std::string("Printing failed: ") + e.what()};
  }
}

}  // namespace platform
