// The game's persisted key-value store: integers, floats and strings kept in
// an SQLite file. Reads come from an in-memory cache; changes stay in memory
// until Flush writes them all in one transaction. A damaged file is moved
// aside (never deleted) and the store starts empty; when no file can be
// opened at all the store keeps working in memory only.
//
// Main thread only: there is no locking.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace kf {

class Preferences {
public:
    // $KEYFALL_DATA_DIR if set, else $XDG_DATA_HOME/keyfall, else
    // ~/.local/share/keyfall.
    static std::filesystem::path DefaultDataDir();

    // Opens (creating folders and file as needed) and loads every entry.
    explicit Preferences(std::filesystem::path dbFile);
    // Flushes what is still pending.
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // A key holds one typed value; reading it as another type gives the default.
    void SetInt(const std::string& key, int value);
    int GetInt(const std::string& key, int defaultValue = 0) const;
    void SetFloat(const std::string& key, float value);
    float GetFloat(const std::string& key, float defaultValue = 0.0f) const;
    void SetString(const std::string& key, const std::string& value);
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;

    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Writes every change since the last successful flush in one transaction.
    // On failure logs a warning, keeps the changes for the next try and
    // returns false; never throws. Always false when running in memory only.
    bool Flush();

    // False when no database could be opened and nothing will be persisted.
    bool IsPersistent() const { return db_ != nullptr; }
    const std::filesystem::path& File() const { return file_; }

private:
    using Value = std::variant<int, float, std::string>;
    enum class OpenResult { Ok, Damaged, Unavailable };

    OpenResult Open(std::string& why);
    void Close();
    bool MoveAside(std::filesystem::path& aside);
    bool WritePending(std::string& why);
    void Set(const std::string& key, Value value);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* eraseAll_ = nullptr;

    std::unordered_map<std::string, Value> cache_;
    // Keys changed since the last flush; absent from cache_ means deleted.
    std::unordered_set<std::string> dirty_;
    // Every stored row goes before the dirty keys are written.
    bool clearAll_ = false;
};

}  // namespace kf
