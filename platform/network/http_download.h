#pragma once
// One HTTP(S) GET into a local file through libcurl, for every module that
// downloads files (map tiles, URL downloads of the canvas).
//
// The reply is written to a temporary file beside the target and moved over
// it only when the transfer completed, so a failure never leaves a partial
// file and never destroys a file already there. Only http and https are
// spoken, also after a redirect; certificates and host names are verified.
// Every request names the program in its User-Agent.
//
// Blocks the caller; safe to call from any thread at the same time. The
// target's folder must exist. Nothing is shown to the user. The first
// download into a folder removes the partial files that runs of the program
// which no longer run left there.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct HttpDownloadOptions {
    // Whole transfer; zero for no limit.
    std::chrono::milliseconds timeout {0};
    // Connection set-up; zero for libcurl's default.
    std::chrono::milliseconds connectTimeout {0};
    // The transfer is abandoned when no byte arrived for this long; zero: never.
    std::chrono::seconds stallTimeout {0};
    int maxRedirects = 10;
    bool tcpFastOpen = false;
    // A second try when the first one brought no HTTP status at all.
    bool retryWithoutResponse = false;
    // Keep the body of a reply with status 400 or above like any other reply;
    // otherwise such a reply is a failure.
    bool keepErrorReplies = false;
    // Ask caches on the way for a fresh copy.
    bool noCache = false;
    // Offer the content codings libcurl decodes and store the decoded body:
    // a picture sent gzip-coded must not be stored as its compressed bytes.
    // Off for files whose coding the caller keeps as sent.
    bool decodeContent = false;
    // The largest body taken; a reply declaring or growing past it fails.
    // Zero for no limit.
    std::uint64_t maxBytes = 0;
    // The transfer is abandoned soon after this turns true (within about a
    // second: libcurl looks at it while it waits); null: never. Must outlive
    // the call.
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpDownloadResult {
    bool ok = false;         // the reply is at the target path
    long status = 0;         // HTTP status of the last reply; 0 when none came back
    std::string contentType; // as the server named it; empty when it named none
    std::string error;       // why it failed (libcurl's text or the status), for logs
    std::string message;     // why it failed in Japanese, short, for the user
    int curlCode = 0;        // libcurl's result code of the transfer (0: it ran through)
    bool cancelled = false;  // abandoned through options.cancel
};

HttpDownloadResult DownloadToFile(const std::string& url, const std::string& path,
                                  const HttpDownloadOptions& options);

// One GET of a small text reply (a web service's answer) into memory, with
// the same verification, protocols and User-Agent as DownloadToFile and a
// time-out over the whole transfer. Fails on no connection, TLS failure,
// time-out, an HTTP status of 400 or above and a reply larger than
// kMaxHttpTextBytes; `body` is then unspecified.
inline constexpr std::size_t kMaxHttpTextBytes = 1 << 20;
bool HttpGetText(const std::string& url, std::chrono::milliseconds timeout, std::string& body);

// libcurl's global set-up, done once for the process; DownloadToFile calls
// it itself. Callers that start download threads call it first on their own
// thread.
void EnsureCurlGlobalInit();

// "<application name>/<application version>", or the name alone without a
// version; "Chartwise" before an application names itself.
std::string HttpUserAgent();

} // namespace platform
