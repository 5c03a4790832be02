/*
 * Performs a blocking GET with a libcurl handle made for the call, while AppendReply gathers the
 * reply in the caller's string as it arrives. Global set-up runs once, before the first handle is
 * created.
 */
#include "viewer/datasets/http_text_get.h"

#include "platform/handles.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace {

// libcurl aborts the transfer when the callback takes fewer bytes than it was
// given.
size_t AppendReply(char* data, size_t size, size_t count, void* target)
{
    auto* body = static_cast<std::string*>(target);
    const size_t bytes = size * count;
    // With a limit of 1048576 and 1000000 bytes held, up to 48576 more fit. The min keeps the
    // unsigned subtraction from wrapping.
    if (bytes > kMaxReplyBytes - std::min(body->size(), kMaxReplyBytes))
        return 0;
    // An exception must not travel through libcurl's C code, so lack of memory becomes a short
    // count.
    try {
        body->append(data, bytes);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return bytes;
}

void InitialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

bool HttpGetText(const std::string& url, std::chrono::milliseconds timeout, std::string& body)
{
    InitialiseCurlOnce();
    body.clear();
    platform::CurlKeeper curl(curl_easy_init());
    if (!curl)
        return false;
    // libcurl reads 0 as no time-out, so zero and negative values become 1 ms.
    const long timeoutMs = static_cast<long>(std::max<std::chrono::milliseconds::rep>(1, timeout.count()));
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendReply);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // An error page is not an answer of the service.
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    return curl_easy_perform(curl.get()) == CURLE_OK;
}
