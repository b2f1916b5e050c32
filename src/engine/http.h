// HTTP GET off the main thread, answered on it: transfers run on worker
// threads and their completions are posted to the MainThreadQueue, so game
// code only ever sees results at the start of a frame. Also the cheap
// "is there a network at all" probe the game asks before going online.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kf {

class MainThreadQueue;

struct HttpResponse {
    // A completed transfer with a 2xx status.
    bool ok = false;
    // Status of the last response received (after redirects); 0 when none arrived.
    long status = 0;
    // Kept for non-2xx answers too; empty after a transport failure.
    std::vector<uint8_t> body;
    // "HTTP <status>" for non-2xx, otherwise curl's description of the failure.
    std::string error;
    // Wall-clock time the transfer took.
    double seconds = 0.0;

    std::string Text() const;
};

class HttpClient {
public:
    static constexpr size_t kDefaultMaxBodyBytes = 32u * 1024u * 1024u;

    // Throws std::runtime_error if libcurl cannot be set up.
    explicit HttpClient(MainThreadQueue& mainThread, int workerThreads = 2);
    // Aborts transfers in progress, drops queued ones and joins the workers;
    // none of their completions is posted. Completions already posted still
    // run at the next Drain and do not touch the client.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // `timeoutSeconds` bounds the whole transfer; 0 or less means no bound.
    // `done` runs on the main thread at the Drain after the transfer ends.
    void Get(std::string url, double timeoutSeconds, std::function<void(const HttpResponse&)> done);
    // Get with the body as text; `text` is the body even when !ok.
    void GetText(std::string url, double timeoutSeconds,
                 std::function<void(bool ok, const std::string& text, const std::string& error)> done);

    // A POST of `body` with that content type; otherwise as Get. Only
    // 307/308 redirects repeat the POST. `logUrl`, when given, is what the
    // log shows for the address instead of HttpLogSafeUrl(url): for an
    // address whose path itself carries a secret.
    void Post(std::string url, std::string body, std::string contentType, double timeoutSeconds,
              std::function<void(const HttpResponse&)> done, std::string logUrl = {});

    // Requests whose completion has not run yet (queued, transferring, or posted).
    size_t InFlight() const;

    // Bodies larger than this fail with an error; applies to requests made afterwards.
    void SetMaxBodyBytes(size_t bytes);
    size_t MaxBodyBytes() const;

    static std::string UserAgent();

private:
    struct Request;
    void Enqueue(Request&& request);
    struct Worker;

    void WorkerLoop(Worker& worker);
    // False when the transfer was abandoned because the client is stopping.
    bool Perform(Worker& worker, const Request& request, HttpResponse& response);
    void Complete(Request request, HttpResponse response);

    MainThreadQueue& mainThread_;
    std::atomic<size_t> maxBodyBytes_{kDefaultMaxBodyBytes};
    // Shared with posted completions, which may outlive the client.
    std::shared_ptr<std::atomic<size_t>> inFlight_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> queue_;
    std::atomic<bool> stopping_{false};
    std::vector<std::unique_ptr<Worker>> workers_;
};

// Scheme, host, port and path only: no user info, query or fragment, which
// may carry credentials or keys. "<invalid url>" when it does not parse.
std::string HttpLogSafeUrl(std::string_view url);

enum class NetworkReachability { NotReachable, ReachableViaLocalAreaNetwork };

// Reachable when a non-loopback interface that is up carries an IPv4 or IPv6
// default route. Reads the kernel's tables only; sends nothing.
NetworkReachability ProbeNetworkReachability();

// Interfaces that carry a usable default route, given the text of
// /proc/net/route and /proc/net/ipv6_route (either may be empty). Sorted,
// each once; reject routes and routes that are not up are left out.
std::vector<std::string> DefaultRouteInterfaces(std::string_view procNetRoute, std::string_view procNetIpv6Route);

}  // namespace kf
