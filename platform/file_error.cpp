/*
 * Turns failures into numbers and numbers into messages. FileErrorNumberFor maps an
 * operating-system error to a number, and the two describing functions build their text around the
 * phrase FileErrorNature gives for it. No state is kept, and an unknown number or code gets a
 * general answer.
 */
#include "platform/file_error.h"

#include <cerrno>

namespace platform {

const char* FileErrorNature(int number) {
  switch (number) {
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "path not found";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "file access denied";
    case kDiskReadError:
      return "disk read error";
    case kDiskWriteError:
      return "disk write error";
    case kInvalidNumericFormat:
      return "invalid numeric format";
    case kUnexpectedEndOfFile:
      return "unexpected end of file";
    case kDataAfterLastValue:
      return "data after the last value";
    case kFileTooLarge:
      return "file too large";
    case kValueOutOfRange:
      return "value out of range";
    // The number is a plain int, so it may match no case: a default FileError reads "File error 0
    // (file error)".
    default:
      return "file error";
  }
}

std::string DescribeFileError(const FileError& error) {
  std::string text = "File error " + std::to_string(error.number) + " (" +
                     FileErrorNature(error.number) + (error.readOnly ? ", read-only file" : "") +
                     (error.noReader ? ", no program reads the FIFO" : "") + ")";
  if (error.line > 0) text += " at line " + std::to_string(error.line);
  // Whole: the message box wraps a long path rather than lose its file name.
  if (!error.path.empty()) text += ": " + error.path;
  return text;
}

// Unset parts drop out: number 101 with only a path gives "File error 101 (disk write error):
// out.csv".
std::string DescribeFileErrorInFull(const FileError& error) {
  std::string text = "File error " + std::to_string(error.number) + " (" +
                     FileErrorNature(error.number) +
                     (error.noReader ? ", no program reads the FIFO" : "") + ")";
  if (error.line > 0) text += " at line " + std::to_string(error.line);
  if (!error.path.empty()) text += ": " + error.path;
  if (!error.detail.empty()) text += " (" + error.detail + ")";
  return text;
}

int FileErrorNumberFor(const std::error_code& code, bool writing) {
  // The errno constants below have their meaning only in these two categories; an equal value from
  // another one goes to the fallback.
  if (code.category() == std::generic_category() || code.category() == std::system_category()) {
    switch (code.value()) {
      case ENOENT:
        return kFileNotFound;
      case ENOTDIR:
      case ENAMETOOLONG:  // no such path can exist
        return kPathNotFound;
      case EMFILE:
      case ENFILE:
        return kTooManyOpenFiles;
      case EACCES:
      case EPERM:
      case EROFS:
      case EISDIR:
        return kAccessDenied;
      default:
        break;
    }
  }
  // Without a case of its own, an error is told by direction: ENOSPC while writing gives 101, EIO
  // while reading 100.
  return writing ? kDiskWriteError : kDiskReadError;
}

}  // namespace platform
