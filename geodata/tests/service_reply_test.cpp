/*
 * Checks the text download against a local HTTP server whose one route is given a new reply for
 * each case. It covers which status codes and body sizes count as success, and what the caller's
 * string holds afterwards.
 */
#include "platform/network/http_download.h"

#include "platform/testing/http_test_server.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using platform::testing::HttpTestServer;

struct Reply {
    int status = 200;
    std::string body;
    const char* type = "application/json";
};

TEST(HttpTextGet, RepliesErrorsAndOversizedBodies)
{
    // Declared before the server, so the folder is removed only after the server is destroyed.
    const QTemporaryDir served;
    ASSERT_TRUE(served.isValid());
    HttpTestServer server(served.path());
    ASSERT_EQ(server.Error(), "");
    static const struct {
        const char* name;
        Reply reply;
        bool ok;
    } cases[] = {
        {"text", {200, "{\"elevation\":1}"}, true},
        {"empty", {200, ""}, true},
        {"largest_taken", {200, std::string(platform::kMaxHttpTextBytes, 'x')}, true},
        {"too_large", {200, std::string(platform::kMaxHttpTextBytes + 1, 'x')}, false},
        {"not_found", {404, "<html>missing</html>", "text/html"}, false},
        {"server_error", {503, "busy"}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        server.SetRoute("/q", QJsonObject {{"status", row.reply.status}, {"type", row.reply.type},
                                           {"body", QString::fromStdString(row.reply.body)}});
        // Starts non-empty so that the case with an empty reply shows the old content being
        // replaced. After a failed call the content is not checked.
        std::string body = "left over";
        EXPECT_EQ(platform::HttpGetText(server.BaseUrl() + "/q?x=1", std::chrono::seconds(10), body), row.ok);
        if (row.ok) {
            EXPECT_EQ(body, row.reply.body);
        }
    }
    // The query string must reach the server unchanged, although the route is registered without
    // it.
    EXPECT_EQ(server.Targets().back(), "/q?x=1");
}

} // namespace
