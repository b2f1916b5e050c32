// Where recorded analytics events go: one JSON line per event appended to a
// file in the data folder, {"event", "params" (only when there are any),
// "time" (local, ISO 8601 with offset), "session"}, written with one
// append each so a killed process leaves whole lines behind.
//
// A collector address may be configured: the setting ANALYTICS_URL
// ($KEYFALL_ANALYTICS_URL or settings.json); none by default.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kf {

class Settings;

class AnalyticsSink {
public:
    static constexpr const char* kFileName = "analytics_events.jsonl";
    // The previous file, once the current one outgrows kRotateBytes.
    static constexpr const char* kOldFileName = "analytics_events.1.jsonl";
    static constexpr const char* kCollectorSetting = "ANALYTICS_URL";
    static constexpr uintmax_t kRotateBytes = uintmax_t(8) << 20;

    AnalyticsSink() = default;
    ~AnalyticsSink();
    AnalyticsSink(const AnalyticsSink&) = delete;
    AnalyticsSink& operator=(const AnalyticsSink&) = delete;

    // Opens `file` for appending (creating it) and starts a new session.
    // False with `error` set (and LastErrno) when it cannot be opened.
    bool Open(const std::filesystem::path& file, std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int LastErrno() const { return lastErrno_; }

    const std::filesystem::path& File() const { return file_; }
    // 32 hex digits, new at every Open.
    const std::string& SessionId() const { return session_; }

    // Appends one event line; false with `error` set when it was not written.
    // `line`, when given, receives the line as written (for the collector).
    bool Append(std::string_view event, const nlohmann::json* params = nullptr, std::string* error = nullptr,
                std::string* line = nullptr);

    // The configured collector address, or empty.
    static std::string CollectorUrl(const Settings& settings);
    // Now, local: "2024-05-01T13:45:07.123+07:00".
    static std::string LocalTimeNow();

private:
    std::filesystem::path file_;
    std::string session_;
    int fd_ = -1;
    int lastErrno_ = 0;
};

}  // namespace kf
