/*
 * Builds finished backend outcomes, joins their error messages and logs how they ended. Done and
 * Fault return tasks that already carry their final status, while a default BackendTask is still
 * Running.
 */
#include "services/task_util.h"

#include <exception>

#include "engine/log.h"

namespace kf {

BackendTask BackendTask::Done(nlohmann::json result) {
    BackendTask task;
    task.status = Status::Completed;
    task.result = std::move(result);
    return task;
}

BackendTask BackendTask::Fault(std::string message, std::optional<long> code) {
    BackendTask task;
    task.status = Status::Faulted;
    task.errors.push_back({std::move(message), code});
    return task;
}

// Messages "a" and "b" give "a; b"; a task without errors that was not canceled gives an empty
// text.
std::string BackendTask::ErrorText() const {
    if (status == Status::Canceled) return "canceled";
    std::string text;
    for (const BackendError& e : errors) {
        if (!text.empty()) text += "; ";
        text += e.message;
    }
    return text;
}

bool TaskUtil::LogTaskCompletion(const BackendTask* task, const std::string& operation) {
    if (!task) return false;
    try {
        switch (task->status) {
            case BackendTask::Status::Canceled:
                log::Info("{} canceled.", operation);
                return false;
            case BackendTask::Status::Faulted:
                log::Info("{} encounted an error.", operation);
                for (const BackendError& e : task->errors) {
                    // The prefix with operation and code appears only when there is a code;
                    // otherwise the message stands alone.
                    if (e.code)
                        log::Info("[{}].{}: {}", operation, *e.code, e.message);
                    else
                        log::Info("{}", e.message);
                }
                return false;
            case BackendTask::Status::Completed:
                log::Info("{} completed", operation);
                return true;
            case BackendTask::Status::Running:
                return false;
        }
    } catch (const std::exception& e) {
        log::Warning("LogTaskCompletion failed: {}", e.what());
    }
    // Reached after an exception caught above or for a status outside the enum; both count as not
    // completed.
    return false;
}

}  // namespace kf
