/*
 * Runs platform::DownloadToFile against a local HttpTestServer and checks both what the call
 * reports and what it leaves on disk. The fixture gives each test two temporary folders: the
 * server reads its files from one and downloads go into the other. Routes set before the call make
 * the server redirect, stall, trickle or send too much. Several tests compare the target folder's
 * whole listing, hidden files included, so a leftover partial file fails them as surely as a
 * damaged target.
 */
#include "platform/network/http_download.h"

#include "platform/testing/http_test_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include <unistd.h>

namespace {

using platform::testing::HttpTestServer;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that; a failed open ends this helper, not the test that
// called it.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(served_.isValid() && target_.isValid());
        // The explicit length carries the embedded zero byte, where a conversion from a C string
        // would stop. 14 is the 13 bytes written here plus the literal's own terminator.
        WriteAll(served_.filePath("tile.bin"), QByteArray("\x89PNG-bytes\0\1\2", 14));
    }

    // Names in the target folder other than the ones expected.
    QStringList TargetFolder() const { return QDir(target_.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir served_;
    QTemporaryDir target_;
};

TEST_F(HttpDownloadTest, StoresTheReplyAndNamesTheProgram)
{
    HttpTestServer server(served_.path());
    ASSERT_EQ(server.Error(), "");
    const QString path = target_.filePath("tile.png");
    const auto result = platform::DownloadToFile(server.Url("/tile.bin"), path.toStdString(), {});
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.contentType, "application/octet-stream");
    EXPECT_EQ(ReadAll(path), ReadAll(served_.filePath("tile.bin")));
    EXPECT_EQ(TargetFolder(), QStringList {"tile.png"});
    // A list with exactly one entry also shows that a plain download asks the server once.
    EXPECT_EQ(server.UserAgents(), QStringList {QCoreApplication::applicationName()});
    EXPECT_EQ(platform::HttpUserAgent(), QCoreApplication::applicationName().toStdString());
}

TEST_F(HttpDownloadTest, RedirectsAreFollowed)
{
    HttpTestServer server(served_.path());
    ASSERT_EQ(server.Error(), "");
    server.SetRoute("/moved", QJsonObject {{"status", 302}, {"location", "/tile.bin"}});
    const QString path = target_.filePath("moved.bin");
    const auto result = platform::DownloadToFile(server.Url("/moved"), path.toStdString(), {});
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(ReadAll(path), ReadAll(served_.filePath("tile.bin")));
    // The order matters: the first request got the 302, the second fetched the place it named.
    EXPECT_EQ(server.Requests(), (QStringList {"/moved", "/tile.bin"}));
}

// A failed download leaves the file that was there before, and nothing else.
TEST_F(HttpDownloadTest, FailuresLeaveTheOldFileAndNoPartialOne)
{
    HttpTestServer plain(served_.path());
    HttpTestServer secure(served_.path(), HttpTestServer::Scheme::Https);
    ASSERT_EQ(plain.Error(), "");
    ASSERT_EQ(secure.Error(), "");
    // The silence lasts longer than the 800 ms time-out below, so only the time-out can end this
    // case early.
    plain.SetRoute("/slow", QJsonObject {{"silent", true}, {"seconds", 3}});
    plain.SetRoute("/trickle", QJsonObject {{"trickle", 759}});
    constexpr int kLimit = 16 * 1024 * 1024;
    // One byte over the limit, so an off-by-one in the size check would let the reply through.
    plain.SetRoute("/declared_too_large", QJsonObject {{"zeros", kLimit + 1}});
    // Without a declared length the limit can act only on the bytes as they arrive.
    plain.SetRoute("/grows_too_large", QJsonObject {{"zeros", kLimit + 1}, {"undeclared", true}});

    static const struct {
        const char* name;
        bool secure;
        const char* url; // path on the server, or a whole URL
        // Expected status: 0 where the transfer fails before any HTTP reply, 200 where the headers
        // came and the body then failed.
        long status;
    } cases[] = {
        {"error_status", false, "/missing.png", 404},
        {"time_out", false, "/slow", 0},
        {"a_byte_a_second", false, "/trickle", 200},
        {"declared_larger_than_the_limit", false, "/declared_too_large", 200},
        {"grows_past_the_limit", false, "/grows_too_large", 200},
        {"self_signed_certificate", true, "/tile.bin", 0},
        {"nothing_listening", false, "http://127.0.0.1:1/tile.bin", 0},
        {"not_http", false, "file:///etc/hostname", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = target_.filePath("old.png");
        // Written anew for each case, so damage done by one case cannot spill into the next.
        WriteAll(path, "old tile");
        std::string url = c.url;
        // A leading slash marks a path on one of the two servers; anything else is used as a whole
        // URL.
        if (url.front() == '/')
            url = (c.secure ? secure : plain).Url(url);
        platform::HttpDownloadOptions options;
        options.timeout = std::chrono::milliseconds(800);
        options.maxBytes = kLimit;
        const auto start = std::chrono::steady_clock::now();
        const auto result = platform::DownloadToFile(url, path.toStdString(), options);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(result.status, c.status);
        // The silent route holds its reply for 3 seconds, so a call that waited for it would miss
        // this bound.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(ReadAll(path), "old tile");
        EXPECT_EQ(TargetFolder(), QStringList {"old.png"});
    }
}

// A download given up from another thread ends soon, whatever its limits,
// leaving the old file and no partial one; one cancelled before it began
// asks nothing.
TEST_F(HttpDownloadTest, ACancelledDownloadEndsSoonAndKeepsTheOldFile)
{
    HttpTestServer server(served_.path());
    ASSERT_EQ(server.Error(), "");
    server.SetRoute("/trickle", QJsonObject {{"trickle", 759}});
    server.SetRoute("/silent", QJsonObject {{"silent", true}, {"seconds", 8}});
    static const struct {
        const char* name;
        const char* path;
        int cancelAfterMs; // -1: cancelled before the call
    } cases[] = {
        {"while_bytes_trickle", "/trickle", 300},
        {"while_no_reply_comes", "/silent", 300},
        {"before_it_began", "/tile.bin", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = target_.filePath("old.png");
        WriteAll(path, "old tile");
        // Already true for the -1 case, so the call starts cancelled and no thread is needed.
        std::atomic<bool> cancel {c.cancelAfterMs < 0};
        platform::HttpDownloadOptions options;
        // Far above the 2.5 seconds allowed below, so a time-out cannot pass for a cancellation.
        options.timeout = std::chrono::seconds(20);
        // The silent case brings no status, which is what this option retries on; the request
        // count below shows that a cancelled call is not tried again.
        options.retryWithoutResponse = true;
        options.cancel = &cancel;
        std::thread canceller;
        if (c.cancelAfterMs >= 0)
            canceller = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.cancelAfterMs));
                cancel = true;
            });
        // The server's request list grows over all cases, so each case counts only what it added.
        const int before = server.Requests().size();
        const auto start = std::chrono::steady_clock::now();
        const auto result = platform::DownloadToFile(server.Url(c.path), path.toStdString(), options);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // The thread writes to `cancel`, a local of this loop turn, and destroying a joinable
        // std::thread ends the program, so it is joined before the checks.
        if (canceller.joinable())
            canceller.join();
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.cancelled);
        // Room for the 300 ms before cancelling and the second or so libcurl may take to notice,
        // yet well under the 8 seconds of silence.
        EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
        EXPECT_EQ(ReadAll(path), "old tile");
        EXPECT_EQ(TargetFolder(), QStringList {"old.png"});
        EXPECT_EQ(server.Requests().size() - before, c.cancelAfterMs < 0 ? 0 : 1) << "no second try";
    }
}

// A killed run's partial files go with the next download into their
// folder; those of runs still going, and other files, stay.
TEST_F(HttpDownloadTest, StalePartialFilesAreRemoved)
{
    HttpTestServer server(served_.path());
    ASSERT_EQ(server.Error(), "");
    // A child that has started and ended supplies a process id that really existed and no longer
    // runs.
    QProcess gone;
    gone.start("true", {});
    ASSERT_TRUE(gone.waitForStarted(10000));
    // Read before waitForFinished, because QProcess reports 0 once the process has ended.
    const QString deadPid = QString::number(gone.processId());
    ASSERT_TRUE(gone.waitForFinished(10000));
    const QString livePid = QString::number(QCoreApplication::applicationPid());
    // The parent stands for another run still going: alive, but not this process.
    const QString parentPid = QString::number(::getppid());
    // The text file shares the partial files' prefix but not their ending, so a match on the
    // prefix alone would wrongly remove it. tile.png is the download's own target and stays under
    // that name.
    const QStringList kept {".download-" + livePid + "-7.part", ".download-" + parentPid + "-1.part",
                            ".download-notes.txt", "tile.png"};
    for (const QString& name : kept + QStringList {".download-" + deadPid + "-0.part"})
        WriteAll(target_.filePath(name), "partial");
    const auto result
        = platform::DownloadToFile(server.Url("/tile.bin"), target_.filePath("tile.png").toStdString(), {});
    ASSERT_TRUE(result.ok) << result.error;
    QStringList expected = kept;
    // Both lists are sorted alike, so the comparison does not depend on the order of the folder
    // listing.
    expected.sort();
    QStringList left = TargetFolder();
    left.sort();
    EXPECT_EQ(left, expected);
}

TEST_F(HttpDownloadTest, ErrorRepliesAreKeptWhenAsked)
{
    HttpTestServer server(served_.path());
    ASSERT_EQ(server.Error(), "");
    const QString path = target_.filePath("missing.png");
    platform::HttpDownloadOptions options;
    // The same 404 counts as a failure in the test of failures above; this option alone makes it a
    // stored reply.
    options.keepErrorReplies = true;
    const auto result = platform::DownloadToFile(server.Url("/missing.png"), path.toStdString(), options);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(result.contentType, "text/html");
    EXPECT_TRUE(ReadAll(path).contains("404 Not Found"));
}

} // namespace
