#include "runtime/result.h"

#include <cerrno>
#include <initializer_list>

namespace {

// The system's own error numbers, which the per-operation tables are written in.
enum SystemError : int {
    kSysNone = 0,
    kSysFileNotFound = 2,
    kSysPathNotFound = 3,
    kSysAccessDenied = 5,
    kSysNotSameDevice = 17,
    kSysWriteProtect = 19,
    kSysSharingViolation = 32,
    kSysFileExists = 80,
    kSysDiskFull = 112,
    kSysNotImplemented = 120,
    kSysAlreadyExists = 183,
    kSysNameTooLong = 206,
    kSysBadDirectory = 267,
    kSysOther = -1,
};

SystemError FromErrno(int errnum, eZvqErrorContext context) {
    switch (errnum) {
        case 0:
            return kSysNone;
        case ENOENT:
            return kSysFileNotFound;
        case ENOTDIR:
            return kSysPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
            return kSysAccessDenied;
        case EXDEV:
            return kSysNotSameDevice;
        case EROFS:
            return kSysWriteProtect;
        case EBUSY:
        case ETXTBSY:
            return kSysSharingViolation;
        case ENOSPC:
        case EDQUOT:
            return kSysDiskFull;
        case ENOSYS:
        case EOPNOTSUPP:
            return kSysNotImplemented;
        case ENAMETOOLONG:
            return kSysNameTooLong;
        // A copy refuses an existing target as "file exists", which its table does not list.
        case EEXIST:
        case ENOTEMPTY:
            return context == eZvqErrorContext::Copy ? kSysFileExists : kSysAlreadyExists;
        default:
            return kSysOther;
    }
}

struct Row {
    int error;
    ZvqResult code;
};

ZvqResult Look(std::initializer_list<Row> table, int error) {
    for (const Row& row : table)
        if (row.error == error)
            return row.code;
    return ZvqResultCode::kInvalidArgument;
}

}  // namespace

ZvqResult ZvqResultFromErrno(int errnum, eZvqErrorContext context) {
    using namespace ZvqResultCode;
    if (errnum == 0)
        return kOk;
    if (errnum == ENOMEM)
        return kOutOfMemory;
    if (context == eZvqErrorContext::CRunTime)
        return Look({{ENOENT, kNotFound},
                     {EACCES, kAccessDenied},
                     {ENOSPC, kDiskFull},
                     {EDQUOT, kDiskFull}},
                    errnum);
    const int e = FromErrno(errnum, context);
    switch (context) {
        case eZvqErrorContext::General:
            return Look({{kSysFileNotFound, kNotFound},
                         {kSysPathNotFound, kNotFound},
                         {kSysBadDirectory, kNotFound},
                         {kSysAccessDenied, kAccessDenied},
                         {kSysNotSameDevice, kAccessDenied},
                         {kSysWriteProtect, kAccessDenied},
                         {kSysNotImplemented, kAccessDenied},
                         {kSysSharingViolation, kSharingViolation},
                         {kSysDiskFull, kDiskFull},
                         {kSysAlreadyExists, kAlreadyExists}},
                        e);
        case eZvqErrorContext::Copy:
        case eZvqErrorContext::Move:
            if (context == eZvqErrorContext::Move && e == kSysAlreadyExists)
                return kAlreadyExists;
            return Look({{kSysFileNotFound, kNotFound},
                         {kSysPathNotFound, kNotFound},
                         {kSysAccessDenied, kAccessDenied},
                         {kSysWriteProtect, kAccessDenied},
                         {kSysSharingViolation, kSharingViolation},
                         {kSysDiskFull, kDiskFull}},
                        e);
        case eZvqErrorContext::CreateFile:
        case eZvqErrorContext::CreateFolder:
            if (context == eZvqErrorContext::CreateFolder && e == kSysAlreadyExists)
                return kAlreadyExists;
            return Look({{kSysAccessDenied, kAccessDenied},
                         {kSysWriteProtect, kAccessDenied},
                         {kSysDiskFull, kDiskFull},
                         {kSysNameTooLong, kNameTooLong},
                         {kSysBadDirectory, kNotFound}},
                        e);
        case eZvqErrorContext::Attributes:
            return Look({{kSysAccessDenied, kAccessDenied}, {kSysWriteProtect, kAccessDenied}}, e);
        case eZvqErrorContext::TempFile:
            return Look({{kSysAccessDenied, kAccessDenied},
                         {kSysWriteProtect, kAccessDenied},
                         {kSysDiskFull, kDiskFull},
                         {kSysFileNotFound, kNotFound},
                         {kSysPathNotFound, kNotFound},
                         {kSysBadDirectory, kNotFound}},
                        e);
        case eZvqErrorContext::DeleteFile:
            return Look({{kSysAccessDenied, kAccessDenied},
                         {kSysWriteProtect, kAccessDenied},
                         {kSysBadDirectory, kNotFound}},
                        e);
        case eZvqErrorContext::CRunTime:
            break;
    }
    return kInvalidArgument;
}
