// The errno-to-Win32 table and the per-thread last error.
#include "platform/errors.h"

#include <cerrno>

namespace plat {

// Several errno values share one number; EISDIR, for instance, answers access denied, the same as
// EACCES and EPERM.
uint32_t win32_from_errno(int e) {
  switch (e) {
    case 0: return kErrorSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case ELOOP: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case EROFS: return kErrorWriteProtect;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EBUSY:
    case ETXTBSY: return kErrorSharingViolation;
    // On Linux EWOULDBLOCK equals EAGAIN, so every EAGAIN also answers lock violation.
    case EWOULDBLOCK: return kErrorLockViolation;
    case EEXIST: return kErrorFileExists;
    case EINVAL:
    case EFAULT: return kErrorInvalidParameter;
    case EPIPE: return kErrorBrokenPipe;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrorDiskFull;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case EXDEV: return 17;  // ERROR_NOT_SAME_DEVICE: a move that would cross file systems
    case EISDIR: return kErrorAccessDenied;
    case ENOSYS:
    case EOPNOTSUPP: return kErrorNotSupported;
    // A timeout answers the wait-timeout number 258, not a file error.
    case ETIMEDOUT: return kWaitTimeout;
    case EIO: return 1117;  // ERROR_IO_DEVICE
    // An errno with no entry answers the same number as ENOSYS, so a caller cannot tell the two
    // apart.
    default: return kErrorNotSupported;
  }
}

namespace {
// Each thread has its own copy, starting at 0; SetLastError(0) clears it.
thread_local uint32_t t_last_error = 0;
}

void SetLastError(uint32_t code) { t_last_error = code; }
uint32_t GetLastError() { return t_last_error; }

}  // namespace plat
