/*
 * Asks the backend for the server's date and counts real seconds on top of it. Start begins a
 * repeating check; Poll ends it once Firebase is initialised and makes the request, and the answer
 * sets _server_time. Update then adds frame time to _seconds, and ServerNow is the sum of the two.
 * Both fields are written together on each answer, since seconds counted for an old date would
 * shift a new one.
 */
#include "services/server_time_manager.h"

#include "flow/callback_helper.h"
#include "services/encrypt_manager.h"
#include "services/firebase_constant.h"
#include "services/firebase_manager.h"
#include "services/task_util.h"

namespace kf {

void ServerTimeManager::Start() {
    _server_time = kMinServerDate;
    _seconds = 0;
    // The interval comes before the callback, so the first check falls half a second after Start,
    // not at once.
    Timeline(kPollKey).AppendInterval(kPollInterval).AppendCallback([this] { Poll(); }).SetLoops(-1);
}

void ServerTimeManager::Poll() {
    FirebaseManager* firebase = FirebaseManager::Instance();
    if (!firebase || !firebase->IsInitialized()) return;
    // The repeating check ends as soon as Firebase is initialised, even when the backend then
    // turns out to be unavailable.
    Engine::Get().tweens().Kill(TweenTag(this, kPollKey));
    const BackendClient& backend = firebase->Backend();
    if (!backend.Available()) {
        log::Info("[ServerTimeManager] The server date is unavailable: {}", backend.UnavailableReason());
        return;
    }
    FetchServerToday();
}

std::string ServerTimeManager::ServerTodayFunctionName() {
    EncryptManager* encrypt = EncryptManager::Instance();
    std::string name = "ccd";
    name += FirebaseConstant::FB_DB_KEY_SERVER_TODAY;
    name += "_";
    if (encrypt) name += encrypt->password;
    return name;
}

void ServerTimeManager::FetchServerToday() {
    FirebaseManager* firebase = FirebaseManager::Instance();
    if (!firebase || !firebase->CanUseCommonFunction() || !firebase->Backend().Available()) return;
    // Null only while the application quits.
    if (!EncryptManager::Instance()) return;
    Ref<ServerTimeManager> self(this);
    firebase->Backend().CallFunction(ServerTodayFunctionName(), [self](const BackendTask& task) {
        ServerTimeManager* me = self.Get();
        if (!me) return;
        if (task.status != BackendTask::Status::Completed) {
            log::Warning("[ServerTimeManager] Get server today value failed: {}", task.ErrorText());
            me->_server_time = kMinServerDate;
            me->_seconds = 0;
            log::Info("[ServerTimeManager] Try to get server time after {} seconds", kRetryDelay);
            CallbackHelper::CallBlock(me, kRetryDelay, [self] {
                if (ServerTimeManager* again = self.Get()) again->FetchServerToday();
            });
            return;
        }
        TaskUtil::LogTaskCompletion(&task, "[ServerTimeManager] Get server today value");
        std::string text = task.result.is_string() ? task.result.get<std::string>()
                           : task.result.is_null() ? std::string()
                                                   : task.result.dump();
        // A null result has become an empty text and ends here. A longer text that is no date
        // passes, reads as kMinServerDate and leaves TimeFetched false.
        if (text.size() < kMinDateLength) {
            log::Info("[ServerTimeManager] Get server today value failed, invalid data return from server");
            me->_server_time = kMinServerDate;
            me->_seconds = 0;
            return;
        }
        ServerDate date = ParseServerDate(text);
        log::Info("[ServerTimeManager] Get server today value: {}", FormatServerDate(date));
        me->_server_time = date;
        me->_seconds = 0;
    });
}

void ServerTimeManager::Update() {
    if (TimeFetched()) _seconds += Engine::Get().time().unscaledDeltaTime();
}

ServerDate ServerTimeManager::ServerNow() const {
    // Until a date is known _seconds stays 0 and this gives kMinServerDate; afterwards 2.5 counted
    // seconds add 2,500,000 microseconds.
    return _server_time + std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(_seconds));
}

}  // namespace kf
