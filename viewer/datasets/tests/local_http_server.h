/*
 * The constructor binds the socket and starts one thread, which accepts a connection, reads the
 * request head, looks up the reply by path, sends it and closes. The test's thread and the server
 * thread share the replies and the recorded targets under one mutex, so replies may be set while
 * the server runs. The destructor raises a stop flag that every wait checks.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a free port) that answers like the
// web services the tests stand in for: each path gets a scripted reply, or
// no reply at all until the server stops. One connection at a time; it keeps
// the request targets it saw.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testserver {

// Answer fills this by position, so the order of the fields matters.
struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    bool silent = false; // accept the request and never answer
};

class LocalHttpServer {
public:
    // On failure listener_ stays or becomes -1 and no thread starts; check IsListening before
    // using BaseUrl.
    LocalHttpServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0)
            return;
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free one; getsockname below reads back which.
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 8) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(listener_);
            listener_ = -1;
            return;
        }
        port_ = ntohs(address.sin_port);
        // Started last, once the listener is ready for the thread to use.
        thread_ = std::thread([this] { Serve(); });
    }

    ~LocalHttpServer()
    {
        // The flag must come before the join, or Serve would never end, and the socket is closed
        // only when the thread no longer uses it.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }

    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool IsListening() const { return listener_ >= 0; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // `path` without the query.
    void SetReply(const std::string& path, Reply reply)
    {
        std::lock_guard lock(mutex_);
        replies_[path] = std::move(reply);
    }

    std::vector<std::string> Targets() const
    {
        // Returns a copy, as the server thread may append meanwhile.
        std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    void Serve()
    {
        while (!stop_) {
            pollfd waiting {listener_, POLLIN, 0};
            // The 20 ms limit lets the loop notice stop_ even when nobody connects.
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0)
                continue;
            Answer(connection);
            ::close(connection);
        }
    }

    void Answer(int connection)
    {
        std::string request;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Reads up to the blank line that ends the headers; a body is not waited for. Size, time
        // and stop_ bound the wait.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536
               && std::chrono::steady_clock::now() < deadline && !stop_) {
            pollfd readable {connection, POLLIN, 0};
            if (::poll(&readable, 1, 20) <= 0)
                continue;
            char block[4096];
            const ssize_t got = ::recv(connection, block, sizeof block, 0);
            if (got <= 0)
                return;
            request.append(block, static_cast<std::size_t>(got));
        }
        // The target lies between the first two spaces: "GET /dem?x=1 HTTP/1.1" gives "/dem?x=1",
        // and the path is "/dem".
        const std::size_t start = request.find(' ');
        const std::size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
        if (end == std::string::npos)
            return;
        const std::string target = request.substr(start + 1, end - start - 1);
        const std::string path = target.substr(0, target.find('?'));

        // Stands for a path without a scripted reply; its target is recorded all the same.
        Reply reply {404, "<html><body>Not Found</body></html>", "text/html", false};
        {
            // The reply is copied under the lock, so the slow sending below does not hold up
            // SetReply or Targets.
            std::lock_guard lock(mutex_);
            targets_.push_back(target);
            if (auto found = replies_.find(path); found != replies_.end())
                reply = found->second;
        }
        if (reply.silent) {
            // Keeps the connection open and the only thread busy, so later connections get no
            // answer either.
            while (!stop_)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return;
        }
        std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\nContent-Type: "
            + reply.contentType + "\r\nContent-Length: " + std::to_string(reply.body.size())
            + "\r\nConnection: close\r\n\r\n" + reply.body;
        std::size_t sent = 0;
        while (sent < response.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client
            // that hung up into an error return instead of a SIGPIPE that would end the test
            // process.
            const ssize_t put = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (put <= 0)
                return;
            sent += static_cast<std::size_t>(put);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<std::string> targets_;
};

} // namespace testserver
