/*
 * Runs HTTP transfers on worker threads and delivers each finished one on the main thread. Get and
 * Post fill a Request, Enqueue puts it in a queue shared under mutex_, a WorkerLoop takes it out
 * and lets Perform drive libcurl, and Complete posts the callback to the MainThreadQueue. Shutdown
 * sets stopping_, wakes idle and polling workers, joins them and only then frees their libcurl
 * handles. Separate helpers shorten URLs for the log and judge from the routing tables and
 * interface flags whether the host has a network.
 */
#include "engine/http.h"

#include <optional>

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "engine/log.h"
#include "engine/main_thread.h"

#ifndef KF_VERSION
#define KF_VERSION "0.1"
#endif

namespace kf {

// Each worker drives its one transfer through a private multi handle rather
// than curl_easy_perform: a blocking perform only notices cancellation at
// progress-callback ticks (up to a second apart while stalled), whereas
// curl_multi_wakeup lets the destructor interrupt a transfer at once.
struct HttpClient::Worker {
    // Freed by hand in the client, and only once the thread using it has been joined.
    CURLM* multi = nullptr;
    std::thread thread;
};

struct HttpClient::Request {
    std::string url;
    // What log lines show in place of url; Enqueue fills it in when it is empty.
    std::string safeUrl;
    std::optional<std::string> postBody;  // set: a POST with this body
    std::string contentType;
    // Zero or less sets no time limit.
    double timeoutSeconds = 0.0;
    // Copied from the client when the request is queued, so a later SetMaxBodyBytes does not
    // change it.
    size_t maxBodyBytes = 0;
    std::function<void(const HttpResponse&)> done;
};

namespace {

// The result is kept in a static, so after a failed initialisation every later client throws too
// instead of going on without libcurl.
void InitCurlOnce() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK)
        throw std::runtime_error(fmt::format("curl_global_init failed: {}", curl_easy_strerror(result)));
}

// Collects the body and remembers why WriteBody stopped. libcurl itself reports only a general
// write error, so Perform reads the reason from here.
struct BodySink {
    std::vector<uint8_t> bytes;
    size_t maxBytes = 0;
    bool tooBig = false;
    std::string failure;
};

// Runs inside libcurl: nothing may be thrown through it.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t n = size * count;
    // Checked before storing, so the cap is never passed: with a cap of 1000 and 900 bytes held, a
    // block of 200 is refused whole, while one of 100 still fits.
    if (sink->bytes.size() + n > sink->maxBytes) {
        sink->tooBig = true;
        // Returning fewer bytes than were offered makes libcurl end the transfer with an error.
        return 0;
    }
    try {
        sink->bytes.insert(sink->bytes.end(), data, data + n);
    } catch (const std::exception& e) {
        sink->failure = e.what();
        return 0;
    }
    return n;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

}  // namespace

std::string HttpResponse::Text() const { return std::string(body.begin(), body.end()); }

std::string HttpClient::UserAgent() { return "Keyfall/" KF_VERSION; }

HttpClient::HttpClient(MainThreadQueue& mainThread, int workerThreads)
    : mainThread_(mainThread), inFlight_(std::make_shared<std::atomic<size_t>>(0)) {
    InitCurlOnce();
    // A count of zero or less still gives one worker; otherwise queued requests would never run.
    const int count = std::max(1, workerThreads);
    for (int i = 0; i < count; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->multi = curl_multi_init();
        if (!worker->multi) {
            // The destructor does not run when a constructor throws, so the handles made so far
            // are freed here.
            for (auto& w : workers_) curl_multi_cleanup(w->multi);
            throw std::runtime_error("curl_multi_init failed");
        }
        workers_.push_back(std::move(worker));
    }
    // Threads start only once every handle exists, so a failure above has nothing to join.
    try {
        for (auto& w : workers_) w->thread = std::thread([this, worker = w.get()] { WorkerLoop(*worker); });
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            // Threads that did start are waiting on the queue; they must be told to stop before
            // they can be joined.
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& w : workers_) {
            // Workers whose thread was never created are not joinable, but their handle still
            // needs freeing.
            if (w->thread.joinable()) w->thread.join();
            curl_multi_cleanup(w->multi);
        }
        throw;
    }
}

HttpClient::~HttpClient() {
    size_t dropped = 0;
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a worker cannot test the condition, miss the change and then
        // sleep through the notification.
        stopping_ = true;
        dropped = queue_.size();
    }
    wake_.notify_all();
    // The condition variable wakes only idle workers; one waiting inside curl_multi_poll needs
    // this call.
    for (auto& w : workers_) curl_multi_wakeup(w->multi);
    for (auto& w : workers_) {
        if (w->thread.joinable()) w->thread.join();
        curl_multi_cleanup(w->multi);
    }
    // Queued requests' callbacks are released here, on the owner's thread.
    queue_.clear();
    if (dropped > 0) log::Info("[Http] Dropped {} queued requests at shutdown", dropped);
}

// Leaves postBody unset, which is what makes Perform send a GET.
void HttpClient::Get(std::string url, double timeoutSeconds, std::function<void(const HttpResponse&)> done) {
    Request request;
    request.url = std::move(url);
    request.timeoutSeconds = timeoutSeconds;
    request.done = std::move(done);
    Enqueue(std::move(request));
}

void HttpClient::Post(std::string url, std::string body, std::string contentType, double timeoutSeconds,
                      std::function<void(const HttpResponse&)> done, std::string logUrl) {
    Request request;
    request.url = std::move(url);
    request.safeUrl = std::move(logUrl);
    // The optional is set even for an empty body, so the request is still a POST.
    request.postBody = std::move(body);
    request.contentType = std::move(contentType);
    request.timeoutSeconds = timeoutSeconds;
    request.done = std::move(done);
    Enqueue(std::move(request));
}

// Completes the request with its log name and body cap, then hands it to one worker. Callers
// return at once; the outcome arrives through the callback.
void HttpClient::Enqueue(Request&& request) {
    if (request.safeUrl.empty()) request.safeUrl = HttpLogSafeUrl(request.url);
    request.maxBodyBytes = maxBodyBytes_.load();
    // Raised before a worker can see the request, so its completion cannot lower the count first.
    inFlight_->fetch_add(1);
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(request));
    }
    wake_.notify_one();
}

// Text can be present even when ok is false, since an answer such as a 404 keeps its body.
void HttpClient::GetText(std::string url, double timeoutSeconds,
                         std::function<void(bool ok, const std::string& text, const std::string& error)> done) {
    Get(std::move(url), timeoutSeconds, [done = std::move(done)](const HttpResponse& response) {
        if (done) done(response.ok, response.Text(), response.error);
    });
}

// A request counts until its main-thread task starts, so a transfer that is over may still be
// included. The count drops just before the callback, which therefore no longer sees its own
// request.
size_t HttpClient::InFlight() const { return inFlight_->load(); }

void HttpClient::SetMaxBodyBytes(size_t bytes) { maxBodyBytes_ = bytes; }

size_t HttpClient::MaxBodyBytes() const { return maxBodyBytes_.load(); }

// Handles one request at a time until the client stops. The lock is held only while taking a
// request from the queue, so transfers run side by side.
void HttpClient::WorkerLoop(Worker& worker) {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Stopping wins over queued work; what remains in the queue is left to the destructor.
            if (stopping_) return;
            request = std::move(queue_.front());
            queue_.pop_front();
        }
        HttpResponse response;
        // Time spent waiting in the queue is not part of the reported seconds.
        const auto start = std::chrono::steady_clock::now();
        bool finished = true;
        try {
            finished = Perform(worker, request, response);
        } catch (const std::exception& e) {
            // Starts from a fresh response, so nothing half filled in before the exception is
            // delivered with the error.
            response = HttpResponse{};
            response.error = fmt::format("internal error: {}", e.what());
        } catch (...) {
            response = HttpResponse{};
            response.error = "internal error";
        }
        // An abandoned transfer ends the thread without a callback.
        if (!finished) return;
        response.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Complete(std::move(request), std::move(response));
    }
}

// Runs one transfer to its end. Returns false only when shutdown cut it short; every failure
// returns true with response.error set, so that the callback still hears of it.
bool HttpClient::Perform(Worker& worker, const Request& request, HttpResponse& response) {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        response.error = "curl_easy_init failed";
        return true;
    }
    CURL* h = easy.get();
    BodySink sink;
    sink.maxBytes = request.maxBodyBytes;
    // Zeroed, so an empty buffer later means libcurl gave no detail and the generic text for the
    // code is used.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const std::string userAgent = UserAgent();

    // Options whose failure would weaken the request (protocols, TLS) must not be ignored.
    CURLcode setup = CURLE_OK;
    // Keeps the first failure and skips the options after it; the check further down then refuses
    // to send the request.
    auto set = [&](CURLoption option, auto value) {
        if (setup == CURLE_OK) setup = curl_easy_setopt(h, option, value);
    };
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 5L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_USERAGENT, userAgent.c_str());
    set(CURLOPT_ACCEPT_ENCODING, "");
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    set(CURLOPT_WRITEFUNCTION, &WriteBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    // Rounded to milliseconds but at least 1, because libcurl takes 0 as no limit: 0.0004 s would
    // round to 0 and becomes 1 ms.
    if (request.timeoutSeconds > 0)
        set(CURLOPT_TIMEOUT_MS, std::max(1L, std::lround(request.timeoutSeconds * 1000.0)));
    // libcurl does not copy the list, so it has to outlive the transfer. Declared before the
    // attached guard, it is freed after the handle has been detached.
    struct HeaderList {
        curl_slist* list = nullptr;
        ~HeaderList() { curl_slist_free_all(list); }
    } headers;
    // libcurl reads the body from the request's own memory, which must stay unchanged during the
    // transfer. The explicit size lets a body with zero bytes in it go out whole.
    if (request.postBody) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDS, request.postBody->data());
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.postBody->size()));
        // Redirects keep the method only for 307/308, as browsers do.
        set(CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL & ~CURL_REDIR_POST_301 & ~CURL_REDIR_POST_302 & ~CURL_REDIR_POST_303));
        if (!request.contentType.empty()) {
            headers.list = curl_slist_append(nullptr, ("Content-Type: " + request.contentType).c_str());
            set(CURLOPT_HTTPHEADER, headers.list);
        }
    }
    if (setup != CURLE_OK) {
        response.error = fmt::format("request setup failed: {}", curl_easy_strerror(setup));
        return true;
    }

    CURLMcode added = curl_multi_add_handle(worker.multi, h);
    if (added != CURLM_OK) {
        response.error = curl_multi_strerror(added);
        return true;
    }
    // Detached before the easy handle is freed, however this function is left.
    struct Attached {
        CURLM* multi;
        CURL* easy;
        ~Attached() { curl_multi_remove_handle(multi, easy); }
    } attached{worker.multi, h};
    CURLcode result = CURLE_OK;
    bool done = false;
    std::string multiError;
    // Each round lets libcurl do what it can without blocking, looks for the end of the transfer,
    // then waits for something to happen.
    while (!done) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(worker.multi, &running);
        if (mc == CURLM_OK) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(worker.multi, &left)) {
                // The end of the transfer is reported as a message; its result code is copied
                // because the message does not outlast the handle's removal.
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
                    result = msg->data.result;
                    done = true;
                }
            }
            if (done) break;
            if (stopping_) break;
            // Waits up to a second, less if a socket is ready or the destructor calls
            // curl_multi_wakeup. An error here falls into the same check as one from
            // curl_multi_perform.
            mc = curl_multi_poll(worker.multi, nullptr, 0, 1000, nullptr);
        }
        if (mc != CURLM_OK) {
            multiError = curl_multi_strerror(mc);
            break;
        }
        if (stopping_) break;
    }
    // A transfer that finished is still reported during shutdown; only an unfinished one is
    // dropped.
    if (!done && multiError.empty()) return false;  // abandoned: the client is going away

    // The status stays 0 when no answer arrived, for example after a failed connection.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    if (!multiError.empty()) {
        response.error = multiError;
    } else if (sink.tooBig || result == CURLE_FILESIZE_EXCEEDED) {
        // Tested before the general result, since a body refused by WriteBody also ends in a
        // libcurl error and would get a vaguer message. The second condition covers a server that
        // announces too large a size up front.
        response.error = fmt::format("response body exceeds {} bytes", request.maxBodyBytes);
    } else if (!sink.failure.empty()) {
        response.error = fmt::format("storing the body failed: {}", sink.failure);
    } else if (result != CURLE_OK) {
        response.error = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(result));
    } else if (response.status >= 200 && response.status < 300) {
        response.ok = true;
        response.body = std::move(sink.bytes);
    } else {
        // The body of a non-2xx answer is kept, so the caller can read the server's explanation;
        // ok stays false.
        response.error = fmt::format("HTTP {}", response.status);
        response.body = std::move(sink.bytes);
    }
    return true;
}

// Runs on the worker: logs the outcome there and posts the callback, with the response moved into
// the task.
void HttpClient::Complete(Request request, HttpResponse response) {
    if (response.ok)
        log::Info("[Http] {} {} -> {} ({} bytes, {:.2f} s)", request.postBody ? "POST" : "GET", request.safeUrl, response.status,
                  response.body.size(), response.seconds);
    else
        log::Warning("[Http] {} {} failed: {}", request.postBody ? "POST" : "GET", request.safeUrl, response.error);
    // The task owns everything it uses: it may run after the client is gone.
    mainThread_.Post([done = std::move(request.done), response = std::move(response),
                      safeUrl = std::move(request.safeUrl), inFlight = inFlight_] {
        inFlight->fetch_sub(1);
        if (!done) return;
        // An exception from the callback is logged here and does not reach the code running the
        // main-thread queue.
        try {
            done(response);
        } catch (const std::exception& e) {
            log::Error("[Http] Completion for {} threw: {}", safeUrl, e.what());
        } catch (...) {
            log::Error("[Http] Completion for {} threw", safeUrl);
        }
    });
}

// Builds the log form from scheme, host, port and path only. User name, password, query and
// fragment are left out: a path /list with the query id=7 is logged as /list. A URL that libcurl
// cannot parse gives a fixed placeholder.
std::string HttpLogSafeUrl(std::string_view url) {
    const std::string invalid = "<invalid url>";
    CURLU* u = curl_url();
    if (!u) return invalid;
    std::unique_ptr<CURLU, void (*)(CURLU*)> guard(u, curl_url_cleanup);
    // A string_view need not end in a zero byte, which libcurl requires.
    const std::string copy(url);
    // Guessing a scheme would print something other than what was requested.
    if (curl_url_set(u, CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return invalid;
    auto part = [&](CURLUPart which) {
        char* value = nullptr;
        std::string out;
        // Without flags libcurl returns a port only if the URL names one, so default ports do not
        // appear.
        if (curl_url_get(u, which, &value, 0) == CURLUE_OK && value) out = value;
        // The text was allocated by libcurl and must be released by it; null is accepted.
        curl_free(value);
        return out;
    };
    std::string out = part(CURLUPART_SCHEME) + "://" + part(CURLUPART_HOST);
    const std::string port = part(CURLUPART_PORT);
    if (!port.empty()) out += ":" + port;
    return out + part(CURLUPART_PATH);
}

namespace {

constexpr unsigned long kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned long kRouteReject = 0x0200;  // RTF_REJECT: an "unreachable" placeholder

// Accepts a field only if all of it is a hex number: 0003 gives 3, while 00z stops after two
// characters and is refused. stoul throws when there are no digits or the value is too large,
// which also counts as a refusal.
bool ParseHex(const std::string& field, unsigned long& value) {
    if (field.empty()) return false;
    try {
        size_t used = 0;
        value = std::stoul(field, &used, 16);
        return used == field.size();
    } catch (const std::exception&) {
        return false;
    }
}

bool AllZero(const std::string& field) {
    // An empty field is not taken for zero.
    return !field.empty() && field.find_first_not_of('0') == std::string::npos;
}

// The route must be up and not a reject entry: flags 0003 pass, 0201 is up but rejecting and
// fails. Unreadable flags fail as well.
bool Usable(const std::string& flagsField) {
    unsigned long flags = 0;
    return ParseHex(flagsField, flags) && (flags & kRouteUp) && !(flags & kRouteReject);
}

// Reads to the end of the stream, as files under /proc report a size of 0. A file that cannot be
// opened gives an empty text and so no routes.
std::string ReadWholeFile(const char* path) {
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

// Works on the text of the two tables alone, without touching the system. Returns the sorted names
// of interfaces that carry a usable default route, each once even if it has one for both IPv4 and
// IPv6.
std::vector<std::string> DefaultRouteInterfaces(std::string_view procNetRoute, std::string_view procNetIpv6Route) {
    std::vector<std::string> found;
    {
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first line is a header.
        std::istringstream lines{std::string(procNetRoute)};
        std::string line;
        bool header = true;
        while (std::getline(lines, line)) {
            // True only for the first line, which is thereby skipped.
            if (std::exchange(header, false)) continue;
            std::istringstream fields(line);
            std::string iface, destination, gateway, flags, refCount, use, metric, mask;
            if (!(fields >> iface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask)) continue;
            // A default route matches every address, so destination and mask are both zero; a zero
            // destination with another mask is a narrower route.
            if (AllZero(destination) && AllZero(mask) && Usable(flags)) found.push_back(iface);
        }
    }
    {
        // Destination PrefixLen Source SourcePrefixLen NextHop Metric RefCnt Use Flags Iface; no header.
        std::istringstream lines{std::string(procNetIpv6Route)};
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string destination, prefix, source, sourcePrefix, nextHop, metric, refCount, use, flags, iface;
            if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refCount >> use >>
                  flags >> iface))
                continue;
            // An IPv6 address is written as 32 hex digits; with a prefix length of zero it matches
            // every address.
            if (destination.size() == 32 && AllZero(destination) && AllZero(prefix) && Usable(flags))
                found.push_back(iface);
        }
    }
    // unique removes only neighbouring duplicates, and the caller's binary search relies on this
    // order too.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Sends nothing: the host counts as reachable when an interface with a default route is also up
// and running. The kind of link is not examined, so a mobile connection would also be reported as
// local area network.
NetworkReachability ProbeNetworkReachability() {
    const std::vector<std::string> routed =
        DefaultRouteInterfaces(ReadWholeFile("/proc/net/route"), ReadWholeFile("/proc/net/ipv6_route"));
    if (routed.empty()) return NetworkReachability::NotReachable;

    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
    bool reachable = false;
    // The list has an entry per address, so an interface can appear several times; the first match
    // ends the search.
    for (ifaddrs* a = list; a && !reachable; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        const unsigned flags = a->ifa_flags;
        // IFF_UP says the interface is enabled, IFF_RUNNING that it is operational; an unplugged
        // cable typically clears only the second. Loopback never leads off the host.
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK)) continue;
        reachable = std::binary_search(routed.begin(), routed.end(), std::string(a->ifa_name));
    }
    freeifaddrs(list);
    return reachable ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

}  // namespace kf
