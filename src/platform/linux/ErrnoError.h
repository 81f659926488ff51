#pragma once
// errno values as the platform's error value: the code callers branch on, the system's text.

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/Error.h"

namespace tw::platform {

inline std::string errnoText(int e) { return std::generic_category().message(e); }

inline ErrorCode codeOfErrno(int e) {
  switch (e) {
    case ENOENT:
      return ErrorCode::NotFound;
    case EEXIST:
      return ErrorCode::Exists;
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorCode::Denied;
    case ENOSPC:
    case EDQUOT:
      return ErrorCode::NoSpace;
    default:
      return ErrorCode::Other;
  }
}

inline Error errnoError(int e) { return makeError(codeOfErrno(e), errnoText(e)); }

}  // namespace tw::platform
