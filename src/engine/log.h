// One logging facility for the whole game: info, warning and error lines,
// formatted with fmt, sent to every registered sink. Tests attach a
// LogCapture to read what was logged.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kf {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

struct LogLine {
    LogLevel level;
    std::string text;
};

using LogSink = std::function<void(LogLevel, std::string_view)>;

namespace log {

// Sinks are called under the facility's lock, in registration order; a sink
// must not log itself. Returns an id for RemoveSink.
int AddSink(LogSink sink);
void RemoveSink(int id);

// The default sink prints to stderr; headless tests switch it off to keep
// their output quiet while a LogCapture still sees every line.
void SetStderrEnabled(bool enabled);
// Lines below this level are dropped before they reach any sink.
void SetMinLevel(LogLevel level);

void Write(LogLevel level, std::string_view text);

template <typename... Args>
void Info(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void Warning(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogLevel::Warning, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void Error(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace log

// Records every line logged while it is alive (from any thread).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    std::vector<std::string> Texts(LogLevel level) const;
    // Whether a line of that level equals `text` exactly.
    bool Has(LogLevel level, std::string_view text) const;
    // Whether any line of any level contains `fragment`.
    bool Contains(std::string_view fragment) const;
    size_t Count(LogLevel level) const;
    void Clear();
    // Records nothing more from now on.
    void Stop();

private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
    int sinkId_;  // 0 once stopped
};

}  // namespace kf
