// Result codes of the runtime library: 0 is success, 0x1000 and above failure.
#pragma once

#include <cstdint>

#include "runtime/export.h"

using ZvqResult = std::uint32_t;

namespace ZvqResultCode {
inline constexpr ZvqResult kOk = 0;
inline constexpr ZvqResult kCancelled = 0x1002;
inline constexpr ZvqResult kOutOfMemory = 0x1003;
inline constexpr ZvqResult kShellUnavailable = 0x1004;
inline constexpr ZvqResult kDiskFull = 0x1005;
inline constexpr ZvqResult kInvalidArgument = 0x1008;
inline constexpr ZvqResult kNoParent = 0x1101;
inline constexpr ZvqResult kNameTooLong = 0x1102;
inline constexpr ZvqResult kNotFound = 0x1200;
inline constexpr ZvqResult kSharingViolation = 0x1201;
inline constexpr ZvqResult kAccessDenied = 0x1202;
inline constexpr ZvqResult kAlreadyExists = 0x1203;
inline constexpr ZvqResult kPathTooLong = 0x1206;
inline constexpr ZvqResult kTargetIsSource = 0x1310;
inline constexpr ZvqResult kTargetInsideSource = 0x1311;
}  // namespace ZvqResultCode

// Callers test success as a value below 0x1000.
constexpr bool ZvqSucceeded(ZvqResult r) {
    return r < 0x1000;
}
constexpr bool ZvqFailed(ZvqResult r) {
    return r >= 0x1000;
}

// Which operation failed decides how a system error reads: each kind has its
// own small table, and anything it does not list is an invalid argument.
enum class eZvqErrorContext {
    General,       // shell-style file operations, delete and trash
    Copy,          // copying a file
    Move,          // moving or renaming
    CreateFile,    // creating a file
    CreateFolder,  // creating a folder
    DeleteFile,    // deleting one file
    Attributes,    // changing a file's attributes
    TempFile,      // making a temporary file
    CRunTime,      // whole-file read and write
};

// Maps an errno value to the library's code for that kind of operation.
ZVQ_API ZvqResult ZvqResultFromErrno(int errnum, eZvqErrorContext context);
