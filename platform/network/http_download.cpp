/*
 * Fetches a URL over libcurl, either into a file or into a string. A download streams into a
 * PartialFile beside the target and is renamed over it only after the transfer and the HTTP status
 * have been accepted; on the other ways out the destructor deletes the partial file. Leftovers of
 * processes that were killed are swept when a folder is first used. Both entry points initialise
 * libcurl once, share the basic options and rely on the write callbacks to enforce size limits by
 * accepting too few bytes. Failures of a download carry a technical error and a separate text for
 * the user.
 */
#include "platform/network/http_download.h"

#include "platform/system/handles.h"

#include <QCoreApplication>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <system_error>

namespace platform {
namespace {

// The constructor of PartialFile builds names from these two and IsStalePartial recognises them by
// the same two, with the process number directly after the prefix.
constexpr const char* kPartialPrefix = ".download-";
constexpr const char* kPartialSuffix = ".part";

// The reply's file while it arrives, in the target's folder so that the
// final move is a rename. The name starts with a dot and does not begin with
// the target's name, so that nothing looking for the target by its stem
// takes it for a finished file.
class PartialFile {
public:
    PartialFile(const std::filesystem::path& folder, std::uint64_t maxBytes)
        : maxBytes_(maxBytes)
    {
        static std::atomic<unsigned> counter {0};
        // The process number and a counter shared by all threads give names such as
        // ".download-4711-0.part". O_EXCL refuses a file that already exists, left perhaps by an
        // earlier process of that number, and the next count is tried; an error other than EEXIST
        // would only repeat, so it ends the loop.
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            const std::string name = kPartialPrefix + std::to_string(::getpid()) + "-"
                + std::to_string(counter.fetch_add(1)) + kPartialSuffix;
            path_ = (folder / name).string();
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        // Without a descriptor the name is not ours, and the destructor must not delete whatever
        // bears it.
        if (fd_ < 0)
            path_.clear();
    }
    ~PartialFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        // A name still set means that MoveTo did not succeed, so the file is an unfinished one.
        if (!path_.empty())
            std::remove(path_.c_str());
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    // libcurl's write callback: what was written; fewer bytes than given
    // make libcurl abort the transfer.
    static size_t Write(char* data, size_t size, size_t count, void* self)
    {
        auto* file = static_cast<PartialFile*>(self);
        const size_t bytes = size * count;
        // Compares with the room left instead of adding, which could overflow. With a limit of
        // 1000 and 900 written, a piece of 200 exceeds the remaining 100 and is refused whole. A
        // limit of 0 means none.
        if (file->maxBytes_ && bytes > file->maxBytes_ - std::min(file->written_, file->maxBytes_)) {
            file->tooLarge_ = true;
            return 0;
        }
        size_t written = 0;
        // write() may take only part of the data or be interrupted by a signal, so it is repeated
        // until all is stored. On a real error the short count makes libcurl fail with
        // CURLE_WRITE_ERROR, while tooLarge_ stays false to tell the two causes apart.
        while (written < bytes) {
            const ssize_t put = ::write(file->fd_, data + written, bytes - written);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                break;
            written += static_cast<size_t>(put);
        }
        file->written_ += written;
        return written;
    }

    bool TooLarge() const { return tooLarge_; }

    bool Rewind()
    {
        written_ = 0;
        tooLarge_ = false;
        // Both steps are needed: after truncation alone the offset would stay where the first
        // attempt ended, and the next write would leave a gap of zeros before it.
        return ::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
    }

    // Closes the file and moves it over the target; false leaves the target
    // as it was.
    bool MoveTo(const std::string& target)
    {
        const int fd = fd_;
        // Given up before close(), whose descriptor must not be closed a second time by the
        // destructor, even when it reports an error.
        fd_ = -1;
        // close() can be the first call to report a delayed write error, so the file is not moved
        // into place after one.
        if (::close(fd) != 0)
            return false;
        std::error_code error;
        std::filesystem::rename(path_, target, error);
        if (error)
            return false;
        // The old name no longer belongs to this object, so the destructor leaves it alone.
        path_.clear();
        return true;
    }

private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t maxBytes_ = 0;
    std::uint64_t written_ = 0;
    bool tooLarge_ = false;
};

// A partial file is stale when the process named in it no longer runs; a
// process of that number may have come since, so a day-old one of another
// process goes too.
bool IsStalePartial(const std::filesystem::directory_entry& entry)
{
    const std::string name = entry.path().filename().string();
    const std::size_t prefix = std::char_traits<char>::length(kPartialPrefix);
    const std::size_t suffix = std::char_traits<char>::length(kPartialSuffix);
    // The length test demands at least one character between prefix and suffix and keeps the two
    // comparisons from overlapping.
    if (name.size() <= prefix + suffix || name.compare(0, prefix, kPartialPrefix) != 0
        || name.compare(name.size() - suffix, suffix, kPartialSuffix) != 0)
        return false;
    std::error_code error;
    if (!entry.is_regular_file(error))
        return false;
    // strtol stops at the second dash: ".download-4711-3.part" gives 4711.
    const long pid = std::strtol(name.c_str() + prefix, nullptr, 10);
    // Zero and negative numbers must not reach kill(), where they address process groups. Files of
    // this very process may belong to a download still running in another thread.
    if (pid <= 0 || pid == ::getpid())
        return false;
    // Signal 0 delivers nothing and only tests whether the process exists. Failure with EPERM
    // means that it runs under another user, so only ESRCH counts as gone.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    const auto age = std::filesystem::file_time_type::clock::now() - entry.last_write_time(error);
    // When the time cannot be read, the file is kept.
    return !error && age > std::chrono::hours(24);
}

// Once per folder and process: a killed run leaves its partial files behind.
void RemoveStalePartials(const std::filesystem::path& folder)
{
    static std::mutex mutex;
    static std::set<std::string> swept;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // The folder is marked before the sweep and the lock covers only the set, so other threads
        // need not wait for the directory to be read. The key is the path as spelled, so "." and
        // its absolute form are swept separately.
        if (!swept.insert(folder.string()).second)
            return;
    }
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (IsStalePartial(*it)) {
            // A file that cannot be removed, or that another process removed first, does not stop
            // the sweep.
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

// What every request of the suite sets: the address, http/https only (also
// after redirects), verified certificates and host names, the User-Agent.
void SetCommonOptions(CURL* handle, const std::string& url, const std::string& userAgent, long maxRedirects)
{
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    // Keeps libcurl from using signals for its timeouts, which would disturb the other threads of
    // the process.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
}

// libcurl aborts the transfer when the callback takes fewer bytes than it
// was given.
size_t AppendReply(char* data, size_t size, size_t count, void* target)
{
    auto* body = static_cast<std::string*>(target);
    const size_t bytes = size * count;
    // The same form as in PartialFile::Write: the piece is compared with the room left under the
    // limit, so the sum cannot overflow.
    if (bytes > kMaxHttpTextBytes - std::min(body->size(), kMaxHttpTextBytes))
        return 0;
    // An exception must not unwind through libcurl's C code, so a failed allocation becomes a
    // short count, which ends the transfer.
    try {
        body->append(data, bytes);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return bytes;
}

// libcurl's progress callback: non-zero abandons the transfer.
int CheckCancel(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

long ToLong(std::chrono::milliseconds value)
{
    return value.count() > 0 ? static_cast<long>(value.count()) : 0L;
}

} // namespace

void EnsureCurlGlobalInit()
{
    // Concurrent first requests wait here until the one initialisation is done, so no handle is
    // created before it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

std::string HttpUserAgent()
{
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QStringLiteral("Chartwise");
    const QString version = QCoreApplication::applicationVersion();
    // The version is joined on only when the application has set one, as in "Name/1.0"; otherwise
    // the bare name is sent.
    if (!version.isEmpty())
        name += QLatin1Char('/') + version;
    return name.toStdString();
}

namespace {

// What a user is told of a failed transfer: the kind of failure, never
// libcurl's English text.
std::string FailureMessage(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return "サーバーに接続できません（ネットワークを確認ください）";
    case CURLE_OPERATION_TIMEDOUT:
        return "サーバーの応答が時間内にありません";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return "サーバーの証明書を確認できません";
    // DownloadToFile has already dealt with a reply over the size limit, which ends in the same
    // code, so here the storing itself failed.
    case CURLE_WRITE_ERROR:
        return "受信したデータを書き込めません";
    // The number tells the remaining failures apart, as they share one text.
    default:
        return "ダウンロードできません（コード" + std::to_string(static_cast<int>(code)) + "）";
    }
}

} // namespace

HttpDownloadResult DownloadToFile(const std::string& url, const std::string& path,
                                  const HttpDownloadOptions& options)
{
    EnsureCurlGlobalInit();
    HttpDownloadResult result;
    CurlKeeper curl(curl_easy_init());
    if (!curl) {
        result.error = "curl_easy_init failed";
        result.message = "ダウンロードを開始できません";
        return result;
    }
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no parent path; its partial file belongs in the current folder.
    if (folder.empty())
        folder = ".";
    RemoveStalePartials(folder);
    PartialFile file(folder, options.maxBytes);
    if (!file.IsOpen()) {
        result.error = "cannot create a file beside " + path;
        result.message = "保存先のファイルを作成できません";
        return result;
    }

    const std::string userAgent = HttpUserAgent();
    // libcurl keeps only a pointer to the list, so it has to live until the last transfer is over.
    CurlListKeeper headers;
    if (options.noCache) {
        headers.reset(curl_slist_append(nullptr, "Cache-Control: no-cache"));
        if (headers)
            headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));
    }
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    SetCommonOptions(handle, url, userAgent, static_cast<long>(options.maxRedirects));
    curl_easy_setopt(handle, CURLOPT_AUTOREFERER, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &PartialFile::Write);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &file);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    // A timeout of zero or less leaves the option unset, so the transfer as a whole has no limit
    // in time.
    if (options.timeout.count() > 0)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, ToLong(options.timeout));
    if (options.connectTimeout.count() > 0)
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, ToLong(options.connectTimeout));
    if (options.stallTimeout.count() > 0) {
        // A transfer averaging less than one byte per second over the given period is ended as
        // timed out. libcurl takes this period in seconds, unlike the two millisecond options
        // above.
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stallTimeout.count()));
    }
    if (options.tcpFastOpen)
        curl_easy_setopt(handle, CURLOPT_TCP_FASTOPEN, 1L);
    // The empty list offers every coding this libcurl decodes.
    if (options.decodeContent)
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    if (headers)
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // Lets libcurl refuse a reply whose announced length is already too large. PartialFile::Write
    // still has to count, as a reply may announce no length or grow when its content coding is
    // undone.
    if (options.maxBytes)
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    if (options.cancel) {
        // libcurl calls the progress function only when NOPROGRESS is off, so this reverses what
        // SetCommonOptions set.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CheckCancel);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(options.cancel));
    }
    const auto cancelled = [&] { return options.cancel && options.cancel->load(); };
    // A download cancelled beforehand sends no request at all.
    if (cancelled()) {
        result.cancelled = true;
        result.error = "cancelled";
        result.message = "中止しました";
        return result;
    }

    CURLcode code = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    // Status 0 means that no HTTP response arrived, for instance because the connection failed. An
    // error status is an answer and is not tried again, and there is one retry at most.
    if (result.status == 0 && options.retryWithoutResponse && !cancelled()) {
        if (!file.Rewind()) {
            result.error = "cannot rewrite the file beside " + path;
            result.message = "保存先のファイルを書き直せません";
            return result;
        }
        // Cleared so that the text of the first attempt is not reported for the second.
        errorText[0] = '\0';
        code = curl_easy_perform(handle);
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    }
    result.curlCode = static_cast<int>(code);
    // With the cancel flag set, a failure of another kind, such as a timeout, also counts as
    // cancelled. A transfer that completed before the flag was seen is kept.
    if (code == CURLE_ABORTED_BY_CALLBACK || (code != CURLE_OK && cancelled())) {
        result.cancelled = true;
        result.error = "cancelled";
        result.message = "中止しました";
        return result;
    }
    // The limit shows itself in two ways: libcurl's own check gives the first code, the refusal in
    // PartialFile::Write a write error with TooLarge() set.
    if (code == CURLE_FILESIZE_EXCEEDED || (code == CURLE_WRITE_ERROR && file.TooLarge())) {
        result.error = "reply larger than " + std::to_string(options.maxBytes) + " bytes";
        result.message = "サーバーの応答が大きすぎます";
        return result;
    }
    if (code != CURLE_OK) {
        result.error = errorText[0] ? errorText : curl_easy_strerror(code);
        result.message = FailureMessage(code);
        return result;
    }
    // The error page was received into the partial file and is dropped with it, so a 404 does not
    // replace an existing target. With keepErrorReplies it is stored like any other reply.
    if (result.status >= 400 && !options.keepErrorReplies) {
        result.error = "HTTP status " + std::to_string(result.status);
        result.message = "サーバーの応答コード" + std::to_string(result.status);
        return result;
    }
    char* type = nullptr;
    // The text belongs to the handle and ends with it; it is null when the server sent no
    // Content-Type.
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        result.contentType = type;
    if (!file.MoveTo(path)) {
        result.error = "cannot write " + path;
        result.message = "保存先に書き込めません";
        return result;
    }
    result.ok = true;
    return result;
}

// Only a true return makes the body usable: a transfer that breaks off midway can leave the part
// received so far in it.
bool HttpGetText(const std::string& url, std::chrono::milliseconds timeout, std::string& body)
{
    EnsureCurlGlobalInit();
    body.clear();
    CurlKeeper curl(curl_easy_init());
    if (!curl)
        return false;
    const std::string userAgent = HttpUserAgent();
    SetCommonOptions(curl.get(), url, userAgent, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendReply);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    // libcurl reads 0 as no limit, so a timeout of zero or less becomes 1 ms instead of an endless
    // wait.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, std::max(1L, ToLong(timeout)));
    // An error page is not an answer of the service.
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    return curl_easy_perform(curl.get()) == CURLE_OK;
}

} // namespace platform
