// libGrabwell.so: downloads one file over HTTP or HTTPS into a folder on a
// worker thread, with progress and completion window messages, cancel and
// resume from the partial temporary file "<folder>/_tmp<name>".
//
// Order of calls: Grabwell_MakeInstance, optionally Grabwell_SetDownloadDataSize,
// Grabwell_ConnectToServer, Grabwell_StartDownload, the messages, optionally
// Grabwell_CancelDownload, Grabwell_ReleaseInstance (which waits for the
// threads, and may be called from a handler of the module's messages).
#pragma once

#include <cstdint>
#include <string>

#include "platform/messages.h"

#define GRABWELL_API extern "C" __attribute__((visibility("default")))

// Parameters of Grabwell_MakeInstance, output of Grabwell_ConnectToServer and
// the block whose address the messages carry (wParam). Counts are 64-bit so
// files past 4 GiB work.
struct GrabwellInfo {
    platform::TargetHandle window = platform::TargetHandle::None;  // receives the messages
    std::u16string url;
    std::u16string finalUrl;              // after redirects (output)
    std::u16string folder;                // must exist
    std::u16string agent;                 // empty: the module's name
    std::int32_t timeout = -1;            // seconds; not above 0: none
    std::u16string fileName;              // on the server (output)
    std::int64_t received = 0;            // resumed bytes included
    std::int64_t total = 0;               // the server's content length
    std::int64_t totalTime = 0;           // estimated, seconds
    std::int64_t remainingTime = 0;       // estimated, seconds
    std::int64_t rate = 0;                // bytes per second
    std::int32_t state = 0;               // GrabwellState
    std::int32_t resume = 0;              // non-zero: resume from the temporary file
    std::uint32_t progressMessage = 0;    // above 1024
    std::uint32_t completionMessage = 0;  // above 1024; lParam = the result
    std::int32_t status = 0;              // HTTP status of the last probe (0 after a time-out)
    std::u16string modifiedDate;          // If-Modified-Since text for the probe; empty: none
};

enum GrabwellState : std::int32_t {
    kGrabwellIdle = 0,
    kGrabwellCancelled = 1,  // or cancel requested
    kGrabwellRunning = 2,
};

class Grabwell;

// Null when the parameters are invalid.
GRABWELL_API Grabwell* Grabwell_MakeInstance(const GrabwellInfo* parameters);
GRABWELL_API void Grabwell_ReleaseInstance(Grabwell* instance);
// 0, -1, -2 (time-out) or an internet error code; fills `out`.
GRABWELL_API int Grabwell_ConnectToServer(Grabwell* instance, GrabwellInfo* out);
GRABWELL_API int Grabwell_SetDownloadDataSize(Grabwell* instance, int size);
GRABWELL_API int Grabwell_StartDownload(Grabwell* instance);
GRABWELL_API int Grabwell_CancelDownload(Grabwell* instance);
GRABWELL_API int Grabwell_CanUseNetwork(int flag);

// Internet error codes the results carry, numbered as the installers know them.
inline constexpr int kGrabwellErrorTimeout = 12002;
inline constexpr int kGrabwellErrorInternal = 12004;
inline constexpr int kGrabwellErrorInvalidUrl = 12005;
inline constexpr int kGrabwellErrorCannotConnect = 12029;
inline constexpr int kGrabwellErrorConnectionAborted = 12030;
inline constexpr int kGrabwellErrorCertificateName = 12038;
inline constexpr int kGrabwellErrorHttpsToHttp = 12040;
inline constexpr int kGrabwellErrorInvalidCertificate = 12045;
