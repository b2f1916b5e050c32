/*
 * Delivers a log line to stderr and then to the registered sinks, with one mutex guarding the
 * settings, the sink list and the delivery itself. A capture registers a lambda as its sink and
 * collects copies of the lines under its own mutex, so its queries can run while other threads
 * log. Locks are taken facility first, capture second.
 */
#include "engine/log.h"

#include <cstdio>

namespace kf {

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

namespace {

struct Facility {
    std::mutex mutex;
    std::vector<std::pair<int, LogSink>> sinks;
    int nextId = 1;
    bool stderrEnabled = true;
    LogLevel minLevel = LogLevel::Info;
};

Facility& F() {
    static Facility* f = new Facility;  // never destroyed: logging works during static teardown
    return *f;
}

}  // namespace

namespace log {

int AddSink(LogSink sink) {
    auto& f = F();
    std::lock_guard lock(f.mutex);
    // Ids count up from 1, which leaves 0 free for LogCapture to mean "stopped".
    int id = f.nextId++;
    f.sinks.emplace_back(id, std::move(sink));
    return id;
}

void RemoveSink(int id) {
    auto& f = F();
    std::lock_guard lock(f.mutex);
    // Taking the lock waits out a Write in progress, so the sink is no longer running once this
    // returns. LogCapture's destructor depends on that before its members go away.
    std::erase_if(f.sinks, [id](auto& s) { return s.first == id; });
}

void SetStderrEnabled(bool enabled) {
    auto& f = F();
    std::lock_guard lock(f.mutex);
    f.stderrEnabled = enabled;
}

void SetMinLevel(LogLevel level) {
    auto& f = F();
    std::lock_guard lock(f.mutex);
    f.minLevel = level;
}

void Write(LogLevel level, std::string_view text) {
    auto& f = F();
    std::lock_guard lock(f.mutex);
    // Relies on the enum running from least to most severe: with a minimum of Warning (1), Info
    // (0) is dropped and Error (2) passes.
    if (static_cast<int>(level) < static_cast<int>(f.minLevel)) return;
    if (f.stderrEnabled) {
        static const char* prefix[] = {"", "warning: ", "error: "};
        // The explicit length is needed because a string_view need not end in a null character.
        std::fprintf(stderr, "%s%.*s\n", prefix[static_cast<int>(level)], static_cast<int>(text.size()),
                     text.data());
    }
    for (auto& [id, sink] : f.sinks) sink(level, text);
}

}  // namespace log

LogCapture::LogCapture() {
    sinkId_ = log::AddSink([this](LogLevel level, std::string_view text) {
        std::lock_guard lock(mutex_);
        lines_.push_back({level, std::string(text)});
    });
}

LogCapture::~LogCapture() { Stop(); }

void LogCapture::Stop() {
    // Makes a second call harmless, as when the destructor follows an explicit Stop.
    if (sinkId_ == 0) return;
    log::RemoveSink(sinkId_);
    sinkId_ = 0;
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& l : lines_)
        if (l.level == level) out.push_back(l.text);
    return out;
}

bool LogCapture::Has(LogLevel level, std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (auto& l : lines_)
        if (l.level == level && l.text == text) return true;
    return false;
}

bool LogCapture::Contains(std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    for (auto& l : lines_)
        if (l.text.find(fragment) != std::string::npos) return true;
    return false;
}

size_t LogCapture::Count(LogLevel level) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (auto& l : lines_) n += l.level == level;
    return n;
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace kf
