/*
 * Drives the update check against a small web server on the loopback address and records the
 * message boxes it raises. The check first asks for the archive's date with HEAD, compares that
 * day with a build number and, after a yes, fetches the archive, so the server has to answer both
 * kinds of request. The user folders are redirected to a temporary home, where the download then
 * lands. The day count is also tested alone, without server or folders.
 */
#include "viewer/frame/update_check.h"

#include "viewer/panes/prog_status_bar.h"

#include "platform/system/folders.h"
#include "platform/testing/test_hooks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// A one-file web server on 127.0.0.1 on its own thread, because the check
// blocks the test's thread. HEAD answers with the headers alone; GET sends
// `sent` bytes of a body that announces `announced` bytes.
class ArchiveServer {
public:
    ArchiveServer(const std::string& lastModified, std::size_t announced, std::size_t sent)
        : m_lastModified(lastModified), m_announced(announced), m_sent(sent)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, so the system picks a free one; getsockname reads it back for Url.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, because Serve uses the listening socket. A client may connect before the
        // first accept, since the socket is already listening and queues it.
        m_thread = std::thread([this] { Serve(); });
    }
    // The flag is set before the socket is shut down, so the thread leaves whether it is between
    // clients or waiting in accept, which then fails. The join is needed because destroying a
    // joinable std::thread ends the process.
    ~ArchiveServer()
    {
        m_stop = true;
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_thread.join();
    }
    QString Url() const { return QString("http://127.0.0.1:%1/download/ChartwiseSetup.zip").arg(m_port); }

private:
    void Serve()
    {
        while (!m_stop) {
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request;
            char buffer[1024];
            // The request may arrive in pieces, so reading goes on to the blank line that ends the
            // headers. HEAD and GET requests carry no body to read after it.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nConnection: close\r\n";
            // An empty date leaves the header out, which is how a test plays a server that gives
            // no modification time.
            if (!m_lastModified.empty())
                reply += "Last-Modified: " + m_lastModified + "\r\n";
            reply += "Content-Length: " + std::to_string(m_announced) + "\r\n\r\n";
            // HEAD gets the same announced length but no body. With 5000 announced and 3000 sent,
            // closing the connection leaves the client 2000 bytes short.
            if (request.rfind("GET", 0) == 0)
                reply += std::string(m_sent, 'z');
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    std::string m_lastModified;
    std::size_t m_announced;
    std::size_t m_sent;
    int m_socket = -1;
    int m_port = 0;
    // Written by the destructor's thread and read by the server's thread, hence atomic.
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        platform::SetUserFoldersOverride(m_home.path());
        QDir(m_home.path()).mkpath("Downloads");
    }
    void TearDown() override { platform::SetUserFoldersOverride({}); }
    QString Target() const { return m_home.path() + "/Downloads/Chartwise.zip"; }

    QTemporaryDir m_home;
};

// The cases step across a year's end and a leap day: 29 February 2020 is 364 and 1 March is 365.
// Dates before day zero must come out negative.
TEST(UpdateDayNumber, CountsDaysFromTheSecondOfMarch2019)
{
    static const struct {
        const char* name;
        int year, month, day, expected;
    } cases[] = {
        {"day zero", 2019, 3, 2, 0},
        {"day before", 2019, 3, 1, -1},
        {"new year", 2020, 1, 1, 305},
        {"leap day", 2020, 2, 29, 364},
        {"after the leap day", 2020, 3, 1, 365},
        {"early century", 2001, 3, 1, -6575},
    };
    for (const auto& row : cases)
        EXPECT_EQ(UpdateDayNumber(row.year, row.month, row.day), row.expected) << row.name;
}

// One server answers all three checks, and only the build number changes: 1932 equals the
// archive's day and offers nothing, while 1931 and 0 are older and lead to the question.
TEST_F(UpdateCheckTest, ArchiveDateAgainstTheBuildNumber)
{
    // 15 June 2024 is day 1932.
    ASSERT_EQ(UpdateDayNumber(2024, 6, 15), 1932);
    ArchiveServer server("Sat, 15 Jun 2024 10:00:00 GMT", 2000, 2000);
    {
        platform::testing::ScriptedMessageBoxes boxes;
        CheckForUpdate(server.Url(), 1932, nullptr);
        EXPECT_EQ(boxes.Texts(), QStringList({"新しいバージョンがありません。"})) << "same day";
    }
    {
        platform::testing::ScriptedMessageBoxes boxes({IDNO});
        CheckForUpdate(server.Url(), 1931, nullptr);
        EXPECT_EQ(boxes.Texts(), QStringList({"新しいバージョンが見つかりました。ダウンロードしますか。"}));
        EXPECT_FALSE(QFile::exists(Target()));
    }
    {
        // The answers are used in the order of the boxes: yes to the question, then OK to the
        // saved notice.
        platform::testing::ScriptedMessageBoxes boxes({IDYES, IDOK});
        CProgStatusBar bar;
        CheckForUpdate(server.Url(), 0, &bar);
        ASSERT_EQ(boxes.Texts().size(), 2);
        EXPECT_TRUE(boxes.Texts()[1].startsWith(QDir::toNativeSeparators(Target()) + " に保存しました。"));
        EXPECT_EQ(QFileInfo(Target()).size(), 2000);
        EXPECT_EQ(bar.GetPaneText(0), ".");
    }
}

TEST_F(UpdateCheckTest, TruncatedDownloadIsNotReportedAsSaved)
{
    ArchiveServer server("Sat, 15 Jun 2024 10:00:00 GMT", 5000, 3000);
    platform::testing::ScriptedMessageBoxes boxes({IDYES, IDOK});
    CheckForUpdate(server.Url(), 0, nullptr);
    ASSERT_EQ(boxes.Texts().size(), 2);
    EXPECT_FALSE(boxes.Texts()[1].contains("保存しました")) << boxes.Texts()[1].toStdString();
    EXPECT_FALSE(QFile::exists(Target())) << "no partial archive is left";
}

TEST_F(UpdateCheckTest, FailuresAreReported)
{
    {
        ArchiveServer server("", 10, 10);
        platform::testing::ScriptedMessageBoxes boxes;
        CheckForUpdate(server.Url(), 0, nullptr);
        EXPECT_EQ(boxes.Texts(), QStringList({"ファイルの更新日時を取得できません、ファイルがありません。"}));
    }
    {
        platform::testing::ScriptedMessageBoxes boxes;
        CheckForUpdate("http://127.0.0.1:1/download/ChartwiseSetup.zip", 0, nullptr);
        ASSERT_EQ(boxes.Texts().size(), 1);
        // 7 is libcurl's code for a failed connection; nothing is expected to listen on port 1.
        EXPECT_TRUE(boxes.Texts()[0].startsWith("ダウンロード実行エラー: 7"));
    }
    {
        platform::testing::ScriptedMessageBoxes boxes;
        CheckForUpdate(QString(), 0, nullptr);
        ASSERT_EQ(boxes.Texts().size(), 1);
        EXPECT_TRUE(boxes.Texts()[0].contains("設定されていません"));
    }
}

TEST_F(UpdateCheckTest, DownloadTargetReplacesDocumentsByDownloads)
{
    EXPECT_EQ(UpdateDownloadTarget(), m_home.path() + "/Downloads/Chartwise.zip");
}

} // namespace
