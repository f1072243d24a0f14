// The one table of file error numbers and their natures, and the error record
// that file operations give back instead of stopping the program.
#pragma once

#include <string>
#include <system_error>

namespace platform {

// Numbers follow the classic runtime's file errors, which users of the
// program's earlier versions know from its messages; 38 is the system's
// "reached the end of the file", and 107 and 108 are this program's own for
// input files that are damaged or far too large.
enum FileErrorNumber : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kUnexpectedEndOfFile = 38,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kInvalidNumericFormat = 106,
  kDataAfterLastValue = 107,
  kFileTooLarge = 108,
  kValueOutOfRange = 201,
};

// The nature of an error number, e.g. "invalid numeric format".
const char* FileErrorNature(int number);

struct FileError {
  int number = 0;
  std::string path;       // the file or directory concerned, as the user named it
  int line = 0;           // 1-based line of the file where reading failed; 0 for none
  std::string detail;     // optional extra words, e.g. the offending token
  bool readOnly = false;  // access denied because the file is read-only
  bool noReader = false;  // a FIFO that no program has open for reading
};

// The message for the message box, with the path whole and last, so that the
// box, which wraps a long message, shows the file name.
// Example: "File error 106 (invalid numeric format) at line 38: RIVER.QM3";
// a read-only file says so: "File error 5 (file access denied, read-only
// file): RIVER.QM3".
std::string DescribeFileError(const FileError& error);

// The whole message for a command line, not cut, with the detail at the end:
// "File error 101 (disk write error): out.csv (No space left on device)".
std::string DescribeFileErrorInFull(const FileError& error);

// The error number for an operating-system error met while doing `writing`
// (true) or reading a file.
int FileErrorNumberFor(const std::error_code& code, bool writing);

}  // namespace platform
