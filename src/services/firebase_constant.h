// Class-wide values of the push topics and the server-date function.
#pragma once

#include <string>

namespace kf {

struct FirebaseConstant {
    // A topic is the stem, "_", then one of the suffixes.
    static constexpr const char* FIREBASE_FCM_TOPIC_NAME = "FCM_TOPIC_PLINQUO_2";
    static constexpr const char* FIREBASE_FCM_TOPIC_ENGLISH_SUBFIX = "English";
    static constexpr const char* FIREBASE_FCM_TOPIC_VIETNAMESE_SUBFIX = "Vietnamese";
    static constexpr const char* FIREBASE_FCM_TOPIC_CHINESE_SUBFIX = "Chinese";

    static constexpr const char* kServerTodayPlaceholder = "server_today";
    // The middle of the server-date function's name. A placeholder until the
    // backend is ready; then the MD5 of the function key (the setting
    // BACKEND_FUNCTION_KEY, shared with the server). Never logged.
    static inline std::string FB_DB_KEY_SERVER_TODAY = kServerTodayPlaceholder;

    static std::string Topic(const char* suffix) { return std::string(FIREBASE_FCM_TOPIC_NAME) + "_" + suffix; }
};

}  // namespace kf
