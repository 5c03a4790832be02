#pragma once
// One HTTP(S) GET of a small text reply (a web service's answer), with the
// certificate and host name verified and a time-out over the whole transfer.
// Fails on no connection, TLS failure, time-out, an HTTP error status (400 or
// above) and a reply larger than kMaxReplyBytes. Blocks the caller; safe to
// call from any thread.

#include <chrono>
#include <cstddef>
#include <string>

inline constexpr std::size_t kMaxReplyBytes = 1 << 20;

// On success `body` holds the reply; on failure its content is unspecified.
bool HttpGetText(const std::string& url, std::chrono::milliseconds timeout, std::string& body);
