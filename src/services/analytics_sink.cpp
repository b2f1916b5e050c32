/*
 * Appends each event as one JSON line to a file and remembers the errno of the last failure. Open
 * closes the previous file, rotates a large one, then starts a session whose id Append puts on
 * every line. Append needs a successful Open first, and Close may be called repeatedly because it
 * resets the descriptor to -1.
 */
#include "services/analytics_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include <fmt/format.h>

#include "engine/log.h"
#include "engine/settings.h"

namespace kf {

namespace fs = std::filesystem;

namespace {

// Each of the four draws is padded to eight digits, so a small value such as 0x1f becomes 0000001f
// and the length never varies.
std::string NewSessionId() {
    std::random_device rd;
    std::string id;
    for (int i = 0; i < 4; ++i) id += fmt::format("{:08x}", static_cast<uint32_t>(rd()));
    return id;
}

}  // namespace

AnalyticsSink::~AnalyticsSink() { Close(); }

bool AnalyticsSink::Open(const fs::path& file, std::string* error) {
    Close();
    file_ = file;
    auto fail = [&](int err, std::string what) {
        lastErrno_ = err;
        if (error) *error = fmt::format("{} {}: {}", what, file.string(), std::strerror(err));
        return false;
    };
    // Passing ec keeps these filesystem calls from throwing. file_size returns the largest
    // possible value on failure, so rotation also needs ec to be clear. A failed rename is not
    // fatal: appending goes on in the same file.
    std::error_code ec;
    if (!file.parent_path().empty() && !fs::is_directory(file.parent_path(), ec))
        return fail(ENOENT, "no folder for");
    // Keep one older file so the log cannot fill the device.
    if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) > kRotateBytes && !ec)
        fs::rename(file, file.parent_path() / kOldFileName, ec);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return fail(errno, "cannot open");
    fd_ = fd;
    lastErrno_ = 0;
    session_ = NewSessionId();
    return true;
}

void AnalyticsSink::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool AnalyticsSink::Append(std::string_view event, const nlohmann::json* params, std::string* error,
                           std::string* lineOut) {
    // Returns before lineOut is touched, so a caller can tell a closed file from a failed write by
    // the line staying empty.
    if (fd_ < 0) {
        if (error) *error = "the analytics file is not open";
        return false;
    }
    nlohmann::ordered_json line;
    line["event"] = std::string(event);
    // Null and an empty object both count as no parameters and leave the key out.
    if (params && !params->is_null() && !(params->is_object() && params->empty())) line["params"] = *params;
    line["time"] = LocalTimeNow();
    line["session"] = session_;
    // Indent -1 keeps the JSON on one line, and the replace handler substitutes invalid UTF-8
    // where dump would otherwise throw.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    // One write per line: with O_APPEND a line lands whole or fails.
    ssize_t written = ::write(fd_, text.data(), text.size());
    if (lineOut) *lineOut = text;
    if (written == static_cast<ssize_t>(text.size())) return true;
    // A short write sets no errno, so it is reported as a full device.
    int err = written < 0 ? errno : ENOSPC;
    lastErrno_ = err;
    if (error) *error = fmt::format("cannot write to {}: {}", file_.string(), std::strerror(err));
    return false;
}

std::string AnalyticsSink::CollectorUrl(const Settings& settings) { return settings.String(kCollectorSetting); }

std::string AnalyticsSink::LocalTimeNow() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&t, &local);
    char base[32];
    std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &local);
    // tm_gmtoff is in seconds. For -12600 the offset is -210 minutes; the sign is taken first and
    // the value made positive, so division and remainder give -03:30.
    long offset = local.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    return fmt::format("{}.{:03d}{}{:02d}:{:02d}", base, ms < 0 ? ms + 1000 : ms, sign, offset / 60, offset % 60);
}

}  // namespace kf
