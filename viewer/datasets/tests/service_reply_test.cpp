/*
 * Drives platform::HttpGetText against a local HTTP server with a table of canned replies,
 * checking the returned flag for each row and the delivered body where success is expected.
 */
#include "platform/http_download.h"

#include "local_http_server.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpTextGet, RepliesErrorsAndOversizedBodies)
{
    testserver::LocalHttpServer server;
    ASSERT_TRUE(server.IsListening());
    static const struct {
        const char* name;
        testserver::Reply reply;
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
        server.SetReply("/q", row.reply);
        // Filled beforehand so that the empty reply passes only if the call replaces the old text,
        // rather than leaving it or appending to it.
        std::string body = "left over";
        EXPECT_EQ(platform::HttpGetText(server.BaseUrl() + "/q?x=1", std::chrono::seconds(10), body), row.ok);
        if (row.ok) {
            EXPECT_EQ(body, row.reply.body);
        }
    }
    EXPECT_EQ(server.Targets().back(), "/q?x=1");
}

} // namespace
