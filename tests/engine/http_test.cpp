/*
 * Runs the HTTP client against a real server on the loopback interface, then checks the URL
 * cleaner used for logs and the parser of the kernel's route tables. Transfers run on the client's
 * worker threads and post completions to a MainThreadQueue; they execute when the test itself
 * calls Drain, so the lambdas can write plain locals without a lock. Server, queue and client are
 * declared in that order because destruction runs in reverse: the client must stop its workers
 * while the queue and server still exist.
 */
#include "engine/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "engine/local_http_server.h"
#include "engine/log.h"
#include "engine/main_thread.h"

namespace kf {
namespace {

using Clock = std::chrono::steady_clock;
using test::LocalHttpReply;
using test::LocalHttpServer;

// The explicit length keeps the embedded NUL: 4 + 3 + 4 = 11 bytes. Built from the bare literal,
// the string would end after "head" and the binary checks would test nothing.
const std::string kBinaryBody = std::string("head\0\xff\x01tail", 11);

LocalHttpServer MakeServer() {
    std::map<std::string, LocalHttpReply> routes;
    routes["/hello"] = {200, kBinaryBody, {}, 0.0, true};
    routes["/redirect"] = {302, "", {{"Location", "/hello"}}, 0.0, true};
    routes["/loop"] = {302, "", {{"Location", "/loop"}}, 0.0, true};
    routes["/to-ftp"] = {302, "", {{"Location", "ftp://127.0.0.1/file"}}, 0.0, true};
    routes["/slow"] = {200, "late", {}, 3.0, true};
    routes["/big"] = {200, std::string(4096, 'x'), {}, 0.0, true};
    // Same 4096 bytes as /big but without a Content-Length, so a size limit has to be enforced on
    // the bytes as they arrive.
    routes["/big-unsized"] = {200, std::string(4096, 'x'), {}, 0.0, false};
    // Returned as a temporary, so it is built directly in the caller's variable. That matters
    // because the accept thread already holds `this`, and the class can be neither copied nor
    // moved.
    return LocalHttpServer(std::move(routes));
}

// Drains like the frame loop until `done` holds or the time runs out.
template <typename Pred>
bool DrainUntil(MainThreadQueue& queue, Pred done, double seconds = 5.0) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the clock, so a completion run by the last Drain still counts
    // even if the deadline has passed meanwhile.
    while (!done()) {
        if (Clock::now() > deadline) return false;
        queue.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Polls for progress made on other threads and leaves completions sitting in the queue, which lets
// a test tell "posted" from "run".
template <typename Pred>
bool WaitWithoutDraining(Pred done, double seconds = 5.0) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(HttpClient, DeliversBodiesOnTheDrainingThreadAndFollowsRedirects) {
    // The server must outlive the client, whose workers may still talk to it.
    LocalHttpServer server = MakeServer();
    MainThreadQueue queue;
    HttpClient client(queue);

    std::optional<HttpResponse> got;
    std::thread::id ranOn;
    client.Get(server.Url("/hello"), 5.0, [&](const HttpResponse& r) {
        got = r;
        ranOn = std::this_thread::get_id();
    });
    // Nothing has been drained yet, so the request must still count as in flight, however quickly
    // the worker finishes.
    EXPECT_EQ(client.InFlight(), 1u);
    ASSERT_TRUE(WaitWithoutDraining([&] { return queue.Pending() > 0; }));
    EXPECT_FALSE(got) << "completion ran before the queue was drained";
    queue.Drain();
    ASSERT_TRUE(got);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(got->ok);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, std::vector<uint8_t>(kBinaryBody.begin(), kBinaryBody.end()));
    EXPECT_TRUE(got->error.empty());
    EXPECT_EQ(client.InFlight(), 0u);
    // rfind with position 0 can only match at the start, so this is a prefix test that leaves the
    // version after the slash open.
    EXPECT_EQ(server.LastHeader("user-agent").rfind("Keyfall/", 0), 0u) << server.LastHeader("user-agent");

    std::optional<std::string> text;
    client.GetText(server.Url("/redirect"), 5.0, [&](bool ok, const std::string& t, const std::string& error) {
        EXPECT_TRUE(ok) << error;
        text = t;
    });
    ASSERT_TRUE(DrainUntil(queue, [&] { return text.has_value(); }));
    // The text is that of /hello, reached through the relative Location of the 302, and it must
    // survive whole, including the NUL byte.
    EXPECT_EQ(*text, kBinaryBody);
}

TEST(HttpClient, PostsABodyWithItsContentType) {
    LocalHttpServer server = MakeServer();
    MainThreadQueue queue;
    HttpClient client(queue);
    std::optional<HttpResponse> got;
    // Two newline-terminated records: comparing the whole body later shows that neither newline is
    // stripped or converted on the way.
    const std::string body = "{\"event\":\"level_up\"}\n{\"event\":\"song_start\"}\n";
    client.Post(server.Url("/hello"), body, "application/x-ndjson", 5.0, [&](const HttpResponse& r) { got = r; });
    ASSERT_TRUE(DrainUntil(queue, [&] { return got.has_value(); }));
    EXPECT_TRUE(got->ok) << got->error;
    EXPECT_EQ(server.LastMethod(), "POST");
    EXPECT_EQ(server.LastBody(), body);
    EXPECT_EQ(server.LastHeader("content-type"), "application/x-ndjson");

    // An address whose path is a secret is logged as the caller says.
    LogCapture log;
    // Without the reset the earlier response would satisfy the wait at once, and the log would be
    // checked too early.
    got.reset();
    client.Post(server.Url("/hello"), "{}", "application/json", 5.0, [&](const HttpResponse& r) { got = r; },
                "http://127.0.0.1/he…");
    ASSERT_TRUE(DrainUntil(queue, [&] { return got.has_value(); }));
    EXPECT_TRUE(log.Contains("POST http://127.0.0.1/he… -> 200"));
    EXPECT_FALSE(log.Contains("/hello"));
}

TEST(HttpClient, FailuresCarryStatusAndErrorAndLogNoQuery) {
    LocalHttpServer server = MakeServer();
    const std::string refused = "http://127.0.0.1:" + std::to_string(LocalHttpServer::UnusedPort()) + "/";
    struct Case {
        const char* name;
        std::string url;
        double timeout;
        long status;
        std::string errorPart;
    };
    // The expected status is 0 where no HTTP response arrived (time-out, refused connection, file
    // scheme). Otherwise it is that of the last response received, even though the request failed:
    // 302 for a redirect that is not followed further, 200 for a body cut off by the cap.
    // errorPart is matched as a substring, and "edirect" fits either case of the first letter.
    const std::vector<Case> cases = {
        {"not found", server.Url("/missing?key=SECRET123"), 5.0, 404, "HTTP 404"},
        {"time-out", server.Url("/slow"), 0.3, 0, "timed out"},
        {"refused", refused, 5.0, 0, "connect"},
        {"redirect loop", server.Url("/loop"), 5.0, 302, "edirect"},
        {"redirect to ftp", server.Url("/to-ftp"), 5.0, 302, "ftp"},
        {"file scheme", "file:///etc/hostname", 5.0, 0, "file"},
        {"body over cap", server.Url("/big"), 5.0, 200, "response body exceeds 1000 bytes"},
        {"unsized body over cap", server.Url("/big-unsized"), 5.0, 200, "response body exceeds 1000 bytes"},
    };

    LogCapture log;
    MainThreadQueue queue;
    HttpClient client(queue, 4);
    // Set before the first Get so that it covers every case: the 4096-byte bodies exceed it, while
    // the 9-byte "not found" reply stays below.
    client.SetMaxBodyBytes(1000);
    // Sized up front, so each completion writes its own slot by index, in whatever order the four
    // workers finish.
    std::vector<std::optional<HttpResponse>> got(cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        client.Get(cases[i].url, cases[i].timeout, [&got, i](const HttpResponse& r) { got[i] = r; });
    // Each slot is read right after this, so the in-flight count may reach zero only once the last
    // completion has run, not when it is merely posted.
    ASSERT_TRUE(DrainUntil(queue, [&] { return client.InFlight() == 0; }));

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(got[i]);
        EXPECT_FALSE(got[i]->ok);
        EXPECT_EQ(got[i]->status, cases[i].status);
        EXPECT_NE(got[i]->error.find(cases[i].errorPart), std::string::npos) << got[i]->error;
        // The slow route answers after 3 s; finishing well before proves the time-out cut it.
        EXPECT_LT(got[i]->seconds, 2.0);
    }
    // The expected line holds the address without its query, although the request was made with
    // one.
    EXPECT_TRUE(log.Has(LogLevel::Warning, "[Http] GET " + server.Url("/missing") + " failed: HTTP 404"));
    EXPECT_FALSE(log.Contains("SECRET123"));
}

TEST(HttpClient, ThrowingCompletionIsContained) {
    LocalHttpServer server = MakeServer();
    LogCapture log;
    MainThreadQueue queue;
    HttpClient client(queue);
    // The exception is raised inside Drain, on the thread that runs the frame loop. It must end
    // there as one Error line with the address and the what() text.
    client.Get(server.Url("/hello"), 5.0, [](const HttpResponse&) { throw std::runtime_error("boom"); });
    ASSERT_TRUE(WaitWithoutDraining([&] { return queue.Pending() > 0; }));
    EXPECT_NO_THROW(queue.Drain());
    EXPECT_TRUE(log.Has(LogLevel::Error, "[Http] Completion for " + server.Url("/hello") + " threw: boom"));
}

TEST(HttpClient, DestructionAbortsTransfersAndPostsNothing) {
    LocalHttpServer server = MakeServer();
    MainThreadQueue queue;
    int calls = 0;

    // One worker: /slow is in flight, /hello waits behind it.
    auto client = std::make_unique<HttpClient>(queue, 1);
    // The 30 s limit is far beyond the server's 3 s delay, so neither request can end by timing
    // out during the test.
    client->Get(server.Url("/slow"), 30.0, [&](const HttpResponse&) { ++calls; });
    client->Get(server.Url("/hello"), 30.0, [&](const HttpResponse&) { ++calls; });
    // The server counts a hit before it starts the delay, so one hit means the transfer is under
    // way and the reset below interrupts a live one.
    ASSERT_TRUE(WaitWithoutDraining([&] { return server.Hits("/slow") == 1; }));
    const auto start = Clock::now();
    client.reset();
    // Waiting for the 3 s answer would mean the transfer was not aborted.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.5);
    // Drain returns how many completions it ran: zero covers both the aborted /slow and the /hello
    // that had not started.
    EXPECT_EQ(queue.Drain(), 0u);
    EXPECT_EQ(calls, 0);

    // A completion posted before destruction still runs, without the client.
    client = std::make_unique<HttpClient>(queue);
    std::optional<HttpResponse> got;
    client->Get(server.Url("/hello"), 5.0, [&](const HttpResponse& r) { got = r; });
    ASSERT_TRUE(WaitWithoutDraining([&] { return queue.Pending() > 0; }));
    // The posted completion must own its response and callback, since the client is gone by the
    // time Drain runs it.
    client.reset();
    EXPECT_EQ(queue.Drain(), 1u);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->ok);
}

TEST(HttpLogSafeUrl, KeepsSchemeHostPortAndPathOnly) {
    // User info, query and fragment are dropped and the port is kept; an empty path becomes "/".
    // Text without a scheme yields a fixed placeholder rather than an echo, because it may itself
    // hold a key, as the fourth case does.
    const std::pair<const char*, const char*> cases[] = {
        {"https://user:pw@cdn.example.com:8443/a/b.json?key=abc#frag", "https://cdn.example.com:8443/a/b.json"},
        {"http://example.com", "http://example.com/"},
        {"ftp://host/p?x=1", "ftp://host/p"},
        {"no scheme/path?key=abc", "<invalid url>"},
        {"", "<invalid url>"},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(HttpLogSafeUrl(url), expected) << url;
}

TEST(NetworkReachability, DefaultRouteInterfacesFromKernelTables) {
    const std::string v4Header =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // A default route has both destination and mask zero. The lowest flag bit means "up": 0003 has
    // it, while 0002 in v4DefaultDown does not.
    const std::string v4Default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    const std::string v4Subnet = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    const std::string v4DefaultDown = "wlan0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
    const std::string zeros(32, '0');
    // Here the default is an all-zero destination with prefix length 00, against 40 (hex for 64)
    // in v6Subnet. The flags are the last number before the interface name.
    const std::string v6Default = zeros + " 00 " + zeros + " 00 fd000000000000000000000000000001 00000400 00000002 "
                                  "00000000 00000003     wlan0\n";
    const std::string v6Subnet = "fd000000000000000000000000000000 40 " + zeros + " 00 " + zeros +
                                 " 00000100 00000001 00000000 00000001     eth0\n";
    // The kernel keeps an "unreachable" default on lo when no real one exists.
    const std::string v6Reject = zeros + " 00 " + zeros + " 00 " + zeros + " ffffffff 00000001 00000000 00200200       lo\n";

    struct Case {
        const char* name;
        std::string v4, v6;
        std::vector<std::string> expected;
    };
    // IPv4 names come before IPv6 ones, and the repeated v6Default still gives one "wlan0". In
    // "header line is not a route" a valid default row stands first and yields nothing, because
    // the first IPv4 line is skipped as the header.
    const Case cases[] = {
        {"ipv4 default", v4Header + v4Default + v4Subnet, "", {"eth0"}},
        {"ipv4 subnet only", v4Header + v4Subnet, v6Subnet + v6Reject, {}},
        {"ipv4 default not up", v4Header + v4DefaultDown, "", {}},
        {"ipv6 default", v4Header, v6Subnet + v6Default + v6Reject, {"wlan0"}},
        {"both, listed once", v4Header + v4Default, v6Default + v6Default, {"eth0", "wlan0"}},
        {"header line is not a route", v4Default, "", {}},
        {"unreadable tables", "", "", {}},
        {"garbage", "x\n\t\tnot a route\n", "zz 00\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultRouteInterfaces(c.v4, c.v6), c.expected) << c.name;

    // The real answer depends on the machine running the test, so only the set of permitted values
    // is checked.
    const NetworkReachability now = ProbeNetworkReachability();
    EXPECT_TRUE(now == NetworkReachability::NotReachable || now == NetworkReachability::ReachableViaLocalAreaNetwork);
}

}  // namespace
}  // namespace kf
