// Result numbers of the foundation library: 0 is success.
#pragma once

namespace foundation {

inline constexpr int kOk = 0;
inline constexpr int kNotFound = 90;      // item or name not found
inline constexpr int kLockHeld = 101;     // a named lock has another holder
inline constexpr int kNoFile = 102;       // the file service found no file
inline constexpr int kUnknownId = 104;    // unknown parameter id, or a requested item is missing
inline constexpr int kTooShort = 105;     // a buffer or digest size that does not fit
inline constexpr int kIndexBeyond = 106;  // instance index beyond the last one
inline constexpr int kConnected = 107;
inline constexpr int kNotConnected = 108;
inline constexpr int kTimeout = 202;          // time-out or server busy (408, 504)
inline constexpr int kCannotConnect = 203;    // no connection, or an unexpected status
inline constexpr int kServerError = 204;      // status 500 to 503
inline constexpr int kCertificateName = 205;  // the certificate does not name the host
inline constexpr int kXmlLoad = 211;          // the XML document cannot be loaded
inline constexpr int kOutOfMemory = 301;
inline constexpr int kDigestMismatch = 302;   // digest of a protected record does not match
inline constexpr int kNoData = 371;           // no input, or a length not positive
inline constexpr int kBadArgument = 372;      // null or out-of-range argument
inline constexpr int kNoOutput = 373;         // null output buffer or zero length
inline constexpr int kNoCount = 374;          // null count output
inline constexpr int kBadLength = 375;        // length not positive, or null length output
inline constexpr int kNoInput = 376;          // null input buffer
inline constexpr int kNoDecryptLength = 377;  // null length output of the decrypt operation

// The n-th guarded step of an operation failed (n from 1 to 12: 351 to 362).
constexpr int GuardedStep(int n) {
    return 350 + n;
}

}  // namespace foundation
