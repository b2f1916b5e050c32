// The outcome of one asynchronous backend operation as the game's
// continuations see it (always on the main thread), and the one way those
// outcomes are logged.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace kf {

struct BackendError {
    std::string message;
    // The backend's own error code (the HTTP status it answered with); none
    // when the transfer itself failed and the backend never answered.
    std::optional<long> code;
};

struct BackendTask {
    enum class Status { Running, Completed, Canceled, Faulted };
    Status status = Status::Running;
    // Every error of a faulted operation.
    std::vector<BackendError> errors;
    // A callable function's result once completed.
    nlohmann::json result;

    static BackendTask Done(nlohmann::json result = nullptr);
    static BackendTask Fault(std::string message, std::optional<long> code = std::nullopt);

    // The errors' messages, "; " between them; "canceled" for a canceled task.
    std::string ErrorText() const;
};

class TaskUtil {
public:
    // Logs how `task` ended, each line beginning with `operation`; true only
    // for a completed task. A null or still running task logs nothing.
    static bool LogTaskCompletion(const BackendTask* task, const std::string& operation);
};

}  // namespace kf
