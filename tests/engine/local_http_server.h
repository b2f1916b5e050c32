// A small HTTP/1.1 server on 127.0.0.1 and an ephemeral port, for tests that
// need real transfers. Canned replies by path; one thread per connection;
// everything stops and joins when the server goes out of scope.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kf::test {

// Tests fill this by position, as in {302, "", {{"Location", "/hello"}}, 0.0, true}, so the order
// of the fields is part of its interface.
struct LocalHttpReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Wait before answering; cut short when the server stops.
    double delaySeconds = 0.0;
    // Without Content-Length the body ends when the connection closes.
    bool sendLength = true;
};

// The constructor starts an acceptor thread, which gives each connection a thread of its own.
// mutex_ guards the stop flag, the hit counts and the record of the last request, which the test
// thread reads through the getters while connection threads write them.
class LocalHttpServer {
public:
    // Routes are keyed by path without the query; other paths answer 404.
    explicit LocalHttpServer(std::map<std::string, LocalHttpReply> routes) : routes_(std::move(routes)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0) throw std::runtime_error("socket failed");
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free one; getsockname below writes the choice back into
        // addr.
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ::close(listener_);
            throw std::runtime_error("bind/listen failed");
        }
        port_ = ntohs(addr.sin_port);
        // Started last: the thread uses the socket and other members, and a throw before this
        // point leaves no running thread behind.
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    ~LocalHttpServer() {
        {
            // The flag changes under the mutex so that a delayed reply cannot miss the wake-up
            // between testing the flag and going to sleep.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
        // The acceptor goes first because it appends to connections_; only after this join is the
        // vector safe to walk. The listener is closed last, when nobody polls it any more.
        acceptor_.join();
        for (auto& t : connections_) t.join();
        ::close(listener_);
    }

    // The threads hold `this`, so the object must stay at its address.
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    uint16_t Port() const { return port_; }
    std::string Url(std::string_view pathAndQuery) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(pathAndQuery);
    }

    // Requests received for a path (counted as soon as the request is read).
    size_t Hits(const std::string& path) const {
        std::lock_guard lock(mutex_);
        auto it = hits_.find(path);
        return it == hits_.end() ? 0 : it->second;
    }
    // A header of the most recent request; name in lower case.
    std::string LastMethod() const {
        std::lock_guard lock(mutex_);
        return lastMethod_;
    }
    std::string LastBody() const {
        std::lock_guard lock(mutex_);
        return lastBody_;
    }
    std::string LastHeader(const std::string& name) const {
        std::lock_guard lock(mutex_);
        auto it = lastHeaders_.find(name);
        return it == lastHeaders_.end() ? std::string() : it->second;
    }

    // A port on 127.0.0.1 with nothing listening on it.
    static uint16_t UnusedPort() {
        // Binds to port 0 to learn a free port but does not call listen, then closes the socket,
        // so a connection attempt there is refused.
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(s);
        return ntohs(addr.sin_port);
    }

private:
    // Takes the mutex itself, so it must not be called with mutex_ held: std::mutex is not
    // recursive.
    bool Stopping() const {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    void AcceptLoop() {
        while (!Stopping()) {
            pollfd p{listener_, POLLIN, 0};
            // The 20 ms limit lets the loop look at the stop flag regularly; a plain blocking
            // accept would keep the destructor waiting in join.
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            // The descriptor is captured by value and closed here, whichever way Serve returns.
            // Finished threads stay in the vector until the destructor joins them.
            connections_.emplace_back([this, fd] {
                Serve(fd);
                ::close(fd);
            });
        }
    }

    // Handles one request per connection. Every early return sends no reply, or no more of it, and
    // the peer just sees the connection close.
    void Serve(int fd) {
        std::string request;
        // One limit shared by the header and body reads, not five seconds for each.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Reads until `enough` holds; false when the peer, the deadline or
        // the server's stop came first.
        auto readUntil = [&](auto enough) {
            while (!enough()) {
                if (Stopping() || std::chrono::steady_clock::now() > deadline) return false;
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                char buf[4096];
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) return false;
                // A read may run past the header; the surplus stays in `request` as the start of
                // the body.
                request.append(buf, static_cast<size_t>(n));
            }
            return true;
        };
        if (!readUntil([&] { return request.find("\r\n\r\n") != std::string::npos; })) return;
        // A body, as long as Content-Length says.
        const size_t headerEnd = request.find("\r\n\r\n") + 4;
        size_t bodyLength = 0;
        {
            // Only the header is copied and lower-cased, so similar text in a body is not mistaken
            // for the length. The name with its colon has 15 characters, and stoul skips the space
            // after it and stops at the line end.
            std::string lower = request.substr(0, headerEnd);
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (size_t cl = lower.find("content-length:"); cl != std::string::npos)
                bodyLength = std::stoul(lower.substr(cl + 15));
        }
        if (!readUntil([&] { return request.size() >= headerEnd + bodyLength; })) return;
        // "GET /path?query HTTP/1.1"
        const size_t sp1 = request.find(' ');
        const size_t sp2 = request.find(' ', sp1 + 1);
        std::string target = request.substr(sp1 + 1, sp2 - sp1 - 1);
        // Without a '?' find returns npos and the whole target is kept; "/missing?key=1" becomes
        // "/missing".
        const std::string path = target.substr(0, target.find('?'));

        LocalHttpReply reply;
        {
            // The record is complete before any delay or reply, so a client that has its answer
            // can check what the server saw. Each request replaces the previous one's details,
            // while hits add up.
            std::lock_guard lock(mutex_);
            ++hits_[path];
            lastMethod_ = request.substr(0, sp1);
            lastBody_ = request.substr(headerEnd, bodyLength);
            lastHeaders_.clear();
            size_t at = request.find("\r\n") + 2;
            while (at < request.size()) {
                const size_t end = request.find("\r\n", at);
                const std::string line = request.substr(at, end - at);
                at = end + 2;
                const size_t colon = line.find(':');
                // The blank line ends the header, so the loop stops before it reaches the body.
                if (line.empty() || colon == std::string::npos) break;
                // Stored in lower case to match LastHeader; if a name repeats, the last value
                // wins.
                std::string name = line.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                lastHeaders_[name] = line.substr(line.find_first_not_of(' ', colon + 1));
            }
            auto it = routes_.find(path);
            if (it != routes_.end()) {
                // Copied so that the wait and the send below work without holding the lock for the
                // reply.
                reply = it->second;
            } else {
                reply.status = 404;
                reply.body = "not found";
            }
        }
        if (reply.delaySeconds > 0) {
            std::unique_lock lock(mutex_);
            // wait_for releases the mutex while it sleeps, so the getters and other connections go
            // on working during a slow reply.
            stopped_.wait_for(lock, std::chrono::duration<double>(reply.delaySeconds), [this] { return stopping_; });
            if (stopping_) return;
        }
        // Closing after each reply is also what marks the end of a body sent without
        // Content-Length.
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Canned\r\nConnection: close\r\n";
        for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
        if (reply.sendLength) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        out += "\r\n" + reply.body;
        for (size_t sent = 0; sent < out.size();) {
            // send may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a peer
            // that hung up, such as a client that hit its body cap, into an error return instead
            // of a SIGPIPE that would kill the test process.
            ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }

    std::map<std::string, LocalHttpReply> routes_;
    int listener_ = -1;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::map<std::string, size_t> hits_;
    std::map<std::string, std::string> lastHeaders_;
    std::string lastMethod_;
    std::string lastBody_;
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched by the acceptor only, joined after it
};

}  // namespace kf::test
