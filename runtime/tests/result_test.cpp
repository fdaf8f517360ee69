/*
 * Checks how an errno value becomes a ZvqResult, which depends on the operation that failed as
 * well as on the error. A single table pairs each errno and context with the expected code, and a
 * second test checks the predicates that tell success from failure.
 */
#include "runtime/result.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using Ctx = eZvqErrorContext;
using namespace ZvqResultCode;

// The same errno can differ by context: EEXIST is kAlreadyExists for Move and CreateFolder but
// kInvalidArgument for Copy and CreateFile. A change to one context's mapping should therefore
// leave the rows of the others passing.
TEST(ResultFromErrno, EachOperationHasItsOwnTable) {
    const struct {
        int err;
        Ctx context;
        ZvqResult code;
    } cases[] = {
        {0, Ctx::General, kOk},
        {ENOENT, Ctx::General, kNotFound},
        {ENOTDIR, Ctx::General, kNotFound},
        {EACCES, Ctx::General, kAccessDenied},
        {EROFS, Ctx::General, kAccessDenied},
        {ENOSYS, Ctx::General, kAccessDenied},  // "not implemented" reads as denied here
        {EBUSY, Ctx::General, kSharingViolation},
        {ENOSPC, Ctx::General, kDiskFull},
        {EEXIST, Ctx::General, kAlreadyExists},
        {EEXIST, Ctx::Copy, kInvalidArgument},  // a copy onto an existing file
        {EEXIST, Ctx::Move, kAlreadyExists},
        {ENOENT, Ctx::Copy, kNotFound},
        {EDQUOT, Ctx::Copy, kDiskFull},
        {EXDEV, Ctx::Copy, kInvalidArgument},
        {ENAMETOOLONG, Ctx::CreateFile, kNameTooLong},
        {EEXIST, Ctx::CreateFile, kInvalidArgument},
        {EEXIST, Ctx::CreateFolder, kAlreadyExists},
        {ENOENT, Ctx::DeleteFile, kInvalidArgument},  // deleting a missing file
        {EPERM, Ctx::DeleteFile, kAccessDenied},
        {ENOENT, Ctx::CRunTime, kNotFound},
        {ENOMEM, Ctx::CRunTime, kOutOfMemory},
        {ENOMEM, Ctx::Move, kOutOfMemory},
        {EROFS, Ctx::CRunTime, kInvalidArgument},
        {EIO, Ctx::General, kInvalidArgument},
        {EROFS, Ctx::Attributes, kAccessDenied},
        {ENOENT, Ctx::Attributes, kInvalidArgument},
        {ENOENT, Ctx::TempFile, kNotFound},
        {ENOSPC, Ctx::TempFile, kDiskFull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZvqResultFromErrno(c.err, c.context), c.code)
            << "errno " << c.err << " context " << static_cast<int>(c.context);
}

// Success is a range, not the single value kOk: 0x0FFF also counts, so comparing a result with kOk
// is stricter than ZvqSucceeded.
TEST(ResultFromErrno, SuccessIsBelowTheFailureRange) {
    EXPECT_TRUE(ZvqSucceeded(kOk));
    EXPECT_TRUE(ZvqSucceeded(0x0FFF));
    EXPECT_TRUE(ZvqFailed(kCancelled));
}

}  // namespace
