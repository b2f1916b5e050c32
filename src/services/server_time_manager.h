// The server's date, asked once of a callable backend function as soon as
// the backend is ready, then kept running on the real clock (whatever the
// game's time scale). Failed calls are retried every kRetryDelay seconds
// without limit; an answer too short to be a date is not retried. Nothing in
// the game depends on it yet.
#pragma once

#include <string>

#include "flow/singleton.h"
#include "services/server_date.h"

namespace kf {

class ServerTimeManager : public Singleton<ServerTimeManager> {
public:
    static constexpr float kPollInterval = 0.5f;
    static constexpr float kRetryDelay = 120;
    // Answers shorter than this are not dates.
    static constexpr size_t kMinDateLength = 6;

    void Init() {}
    void Start() override;
    void Update() override;

    bool TimeFetched() const { return _server_time > kMinServerDate; }
    ServerDate ServerNow() const;

    // Calls the server-date function (also what the retry does).
    void FetchServerToday();
    // The function's name, built afresh for every call: "ccd", the function
    // key's digest, "_", the password. Secret: never log it.
    static std::string ServerTodayFunctionName();

private:
    static constexpr int kPollKey = 1;
    void Poll();

    ServerDate _server_time = kMinServerDate;
    double _seconds = 0;
};

}  // namespace kf
