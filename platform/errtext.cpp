// Texts of the Win32 error numbers the layer answers.
#include "platform/errtext.h"

#include "platform/errors.h"

namespace plat {

// Every answer is a string literal, so the pointer stays valid for the life of the program and the
// caller must never free it.
const char* error_text(uint32_t code, ErrorSubject subject) {
  switch (code) {
    case kErrorSuccess: return "the operation completed";
    case 1: return "the function is not valid";
    case kErrorFileNotFound:
      // The subject changes the text only for codes 2 and 3; every other code reads alike for
      // files, keys and values.
      switch (subject) {
        case ErrorSubject::kKey: return "the key does not exist";
        case ErrorSubject::kValue: return "the value does not exist";
        // kFile leaves the inner switch and takes the file text below, as does any subject value
        // outside the enum.
        case ErrorSubject::kFile: break;
      }
      return "the file does not exist";
    case kErrorPathNotFound:
      // A key and a value subject both get the key text here.
      return subject == ErrorSubject::kFile ? "the path does not exist" : "the key does not exist";
    case kErrorTooManyOpenFiles: return "too many files are open";
    case kErrorAccessDenied: return "access is denied";
    case kErrorInvalidHandle: return "the handle is not valid";
    case kErrorNotEnoughMemory: return "not enough memory (or the input is larger than the limit)";
    case kErrorInvalidData: return "the data is not valid";
    case kErrorOutOfMemory: return "out of memory";
    // The bare numbers 17 and 1117 are the ones win32_from_errno answers for EXDEV and EIO.
    case 17: return "the file cannot be moved to another disk";
    case kErrorWriteProtect: return "the file system is read-only";
    case kErrorSharingViolation: return "the file is in use by another process";
    case kErrorLockViolation: return "part of the file is locked by another process";
    case kErrorHandleEof: return "the end of the file was reached";
    case kErrorNotSupported: return "the request is not supported";
    case kErrorBadNetPath: return "the network path was not found";
    case kErrorFileExists:
    // Both file-exists numbers, 80 and 183, share one text.
    case kErrorAlreadyExists: return "the file already exists";
    case kErrorInvalidParameter: return "the parameter is not valid";
    case kErrorBrokenPipe: return "the pipe has been ended";
    case kErrorDiskFull: return "there is not enough space on the disk";
    case kErrorInvalidName: return "the file name or folder name is not valid";
    case kErrorModNotFound: return "the module could not be found";
    case kErrorProcNotFound: return "the procedure could not be found";
    case kErrorDirNotEmpty: return "the folder is not empty";
    case kErrorBadPathname: return "the path is not valid";
    case kErrorFilenameExcedRange: return "the file name is too long";
    // 231 and 232 have no named constants; 233 is the same number as kErrorPipeNotConnected.
    case 231: return "all pipe instances are busy";
    case 232: return "the pipe is being closed";
    case 233: return "no process is on the other end of the pipe";
    case kErrorMoreData: return "more data is available than the buffer holds";
    case kWaitTimeout: return "the wait timed out";
    case kErrorNoMoreItems: return "no more data is available";
    case kErrorBadDb: return "the registry text is damaged";
    case 1117: return "an input/output device error occurred";
    // Any number not listed gets this text, never null.
    default: return "unknown error";
  }
}

std::string error_message(uint32_t code, ErrorSubject subject) {
  // The code is printed in decimal; for example, error_message(2, ErrorSubject::kValue) gives "the
  // value does not exist (error 2)".
  return std::string(error_text(code, subject)) + " (error " + std::to_string(code) + ")";
}

}  // namespace plat
