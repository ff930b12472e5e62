/*
 * Turns errno values into SysError records and readable text. LastError hands the current errno to
 * ErrorFromCode, which leaves detail empty. kind() folds related codes into one ErrorKind, and
 * Message() renders the call and subject, preferring detail over the errno text.
 */
#include "base/result.h"

#include <cerrno>
#include <cstring>

namespace qf {

// Codes not listed here, and 0, yield Other; EBADF, ENOTSOCK and EINVAL all count as Closed.
ErrorKind SysError::kind() const {
    switch (code) {
        case EINTR:
        case EAGAIN: return ErrorKind::Interrupted;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM: return ErrorKind::OutOfResources;
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN: return ErrorKind::Aborted;
        case EBADF:
        case ENOTSOCK:
        case EINVAL: return ErrorKind::Closed;
        case ECONNREFUSED: return ErrorKind::Refused;
        case ECONNRESET:
        case EPIPE: return ErrorKind::Reset;
        case ETIMEDOUT: return ErrorKind::TimedOut;
        case ECANCELED: return ErrorKind::Cancelled;
        case EADDRINUSE: return ErrorKind::AddressInUse;
        case EEXIST: return ErrorKind::AlreadyExists;
        case EACCES:
        case EPERM: return ErrorKind::PermissionDenied;
        default: return ErrorKind::Other;
    }
}

std::string SysError::Message() const {
    std::string text = call + "(" + subject + "): ";
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in `buffer`.
    if (!detail.empty()) return text + detail;
    // Only reached when detail is empty; a zero code gives "failed", so ErrorFromCode(0, "bind")
    // yields "bind(): failed".
    text += code ? strerror_r(code, buffer, sizeof buffer) : "failed";
    return text;
}

SysError ErrorFromCode(int code, std::string call, std::string subject) {
    return SysError{code, std::move(call), std::move(subject), {}};
}

SysError LastError(std::string call, std::string subject) {
    return ErrorFromCode(errno, std::move(call), std::move(subject));
}

}  // namespace qf
