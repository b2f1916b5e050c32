/*
 * Loads a whole SQLite table into a cache at start and later writes back only what changed.
 * Setters and deletes touch the cache and note the key in dirty_; Flush turns those notes into one
 * transaction and forgets them once it has committed. Open reports whether a failure means damage
 * or an unusable location, and the constructor reacts by moving the file aside and trying once
 * more, or by going on without a database. A null db_ marks that memory-only state for the rest of
 * the object's life.
 */
#include "engine/prefs.h"

#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <system_error>
#include <type_traits>
#include <vector>

#include "engine/log.h"

namespace kf {

namespace {

namespace fs = std::filesystem;

// Stored in the `kind` column; values on disk, never renumber.
enum Kind : int { KindInt = 0, KindFloat = 1, KindString = 2 };

// A second instance of the game may hold the write lock for a moment.
constexpr int kBusyTimeoutMs = 2000;

// fval has no declared type on purpose: REAL affinity would store integral
// values as integers and turn -0.0 into 0.0.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs("
    "key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ival INTEGER, fval, sval TEXT)";

// An unset variable and an empty one look the same to the callers, which treat both as not given.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Runs one statement to completion; the first column of the first row, if
// any, goes to firstCell.
int Run(sqlite3* db, const char* sql, std::string* firstCell = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    // Later rows are stepped through and dropped, because a statement has finished its work only
    // when it reports SQLITE_DONE. That code is turned into SQLITE_OK below, so callers have a
    // single success value to test.
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW && firstCell) {
        const auto* text = sqlite3_column_text(stmt, 0);
        *firstCell = text ? reinterpret_cast<const char*>(text) : "";
    }
    while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Steps a prepared statement once and leaves it ready for reuse; the error
// text is taken before the reset can replace it.
int StepOnce(sqlite3_stmt* stmt, std::string& why) {
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) why = sqlite3_errmsg(sqlite3_db_handle(stmt));
    sqlite3_reset(stmt);
    // Bindings survive a reset, and an upsert binds only the value column of its kind. Without
    // this, a string written after an int would carry the int's ival into its own row.
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    // The explicit length keeps text with embedded zero bytes whole, and SQLITE_TRANSIENT makes
    // SQLite take its own copy, so the string need not outlive the call.
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* stmt, int index) {
    // The text is fetched before its size, so that sqlite3_column_bytes counts the UTF-8 form just
    // returned. A NULL column reads as an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, index))) : std::string();
}

std::string Timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
    return buf;
}

fs::path WithSuffix(const fs::path& p, const std::string& suffix) {
    // += appends the characters as they are, so "p.db" with "-wal" gives "p.db-wal"; the /
    // operator would name a child of the file instead.
    fs::path out = p;
    out += suffix;
    return out;
}

}  // namespace

fs::path Preferences::DefaultDataDir() {
    if (std::string dir = Env("KEYFALL_DATA_DIR"); !dir.empty()) return dir;
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (fs::path xdg = Env("XDG_DATA_HOME"); !xdg.empty() && xdg.is_absolute()) return xdg / "keyfall";
    std::string home = Env("HOME");
    if (home.empty()) {
        passwd pw{};
        passwd* found = nullptr;
        // getpwuid_r stores the strings that pw points to in this buffer, so pw_dir has to be
        // copied into home before the buffer goes out of scope.
        std::vector<char> buf(16384);
        if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    return fs::path(home) / ".local" / "share" / "keyfall";
}

Preferences::Preferences(fs::path dbFile) : file_(std::move(dbFile)) {
    std::string why;
    OpenResult result = Open(why);
    if (result == OpenResult::Damaged) {
        // The handle and its statements are released before the rename, so that the second Open
        // starts from null members and SQLite no longer uses the files being moved.
        Close();
        fs::path aside;
        if (MoveAside(aside)) {
            log::Warning("[Preferences] Could not read {} ({}); moved it to {} and started empty", file_.string(),
                         why, aside.string());
            result = Open(why);
        } else {
            why += "; moving it aside failed";
        }
    }
    if (result != OpenResult::Ok) {
        // Also needed after a failed open, which can leave a handle behind; it sets db_ to null,
        // the value Flush and IsPersistent go by.
        Close();
        log::Warning("[Preferences] Cannot open {} ({}); preferences are kept in memory only", file_.string(), why);
    }
}

Preferences::~Preferences() {
    // Flush needs the prepared statements, so it runs before Close. The db_ test spares a
    // memory-only store the warning that Flush would log.
    if (db_ && (clearAll_ || !dirty_.empty())) Flush();
    Close();
}

Preferences::OpenResult Preferences::Open(std::string& why) {
    std::error_code ec;
    // Only a file that was already there can be damaged; failing to create a
    // new one is a problem of the location.
    const bool existed = fs::is_regular_file(file_, ec);
    if (!existed && file_.has_parent_path()) {
        fs::create_directories(file_.parent_path(), ec);
        if (ec) {
            why = ec.message();
            return OpenResult::Unavailable;
        }
    }

    // Reads the message from the open handle, so Close is left to the constructor. The cache is
    // emptied because the load loop may have filled part of it before the error.
    auto fail = [&](int rc) {
        why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        cache_.clear();
        // Only what SQLite itself calls damage moves a file aside; a full disk,
        // an I/O error or a lock says nothing about the file, which the next
        // start uses again.
        int primary = rc & 0xff;
        // The low byte of an extended result code is its primary code: SQLITE_CORRUPT_VTAB is 267,
        // and 267 & 0xff is 11, SQLITE_CORRUPT.
        if (existed && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)) return OpenResult::Damaged;
        return OpenResult::Unavailable;
    };

    int rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    // Until the file has passed the checks, closing must not checkpoint: that
    // would write into a damaged file and delete its journal, the newest data.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);

    std::string mode;
    if ((rc = Run(db_, "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return fail(rc);
    if (mode != "wal") log::Warning("[Preferences] {} runs in journal mode {} instead of WAL", file_.string(), mode);
    // FULL makes a committed flush durable across power loss, not only a crash.
    if ((rc = Run(db_, "PRAGMA synchronous=FULL")) != SQLITE_OK) return fail(rc);

    // quick_check reports the problems it finds as rows while the call itself succeeds, so its
    // text must be compared too. A sound file gives the single row "ok"; otherwise Run keeps the
    // first problem for the warning.
    std::string check;
    if ((rc = Run(db_, "PRAGMA quick_check", &check)) != SQLITE_OK) return fail(rc);
    if (check != "ok") {
        std::replace(check.begin(), check.end(), '\n', ' ');
        why = "quick_check: " + check;
        return existed ? OpenResult::Damaged : OpenResult::Unavailable;
    }
    if ((rc = Run(db_, kSchema)) != SQLITE_OK) return fail(rc);

    // These statements live until Close and are reused by each flush, which is what the persistent
    // flag tells SQLite to expect.
    auto prepare = [&](const char* sql, sqlite3_stmt** stmt) {
        return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
    };
    if ((rc = prepare("INSERT OR REPLACE INTO prefs(key, kind, ival, fval, sval) VALUES(?1, ?2, ?3, ?4, ?5)",
                      &upsert_)) != SQLITE_OK ||
        (rc = prepare("DELETE FROM prefs WHERE key = ?1", &erase_)) != SQLITE_OK ||
        (rc = prepare("DELETE FROM prefs", &eraseAll_)) != SQLITE_OK)
        return fail(rc);

    sqlite3_stmt* select = nullptr;
    if ((rc = sqlite3_prepare_v2(db_, "SELECT key, kind, ival, fval, sval FROM prefs", -1, &select, nullptr)) !=
        SQLITE_OK)
        return fail(rc);
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        std::string key = ColumnText(select, 0);
        // A row of unknown kind does not enter the cache, so HasKey is false for it and DeleteKey
        // passes it by. It stays in the file until its key is set and flushed, or DeleteAll is
        // flushed.
        switch (sqlite3_column_int(select, 1)) {
            case KindInt:
                cache_.insert_or_assign(std::move(key), static_cast<int>(sqlite3_column_int64(select, 2)));
                break;
            case KindFloat:
                // SQLite binds NaN as NULL.
                cache_.insert_or_assign(std::move(key),
                                        sqlite3_column_type(select, 3) == SQLITE_NULL
                                            ? std::numeric_limits<float>::quiet_NaN()
                                            : static_cast<float>(sqlite3_column_double(select, 3)));
                break;
            case KindString: cache_.insert_or_assign(std::move(key), ColumnText(select, 4)); break;
            default: break;  // written by a newer build; left untouched on disk
        }
    }
    sqlite3_finalize(select);
    if (rc != SQLITE_DONE) return fail(rc);
    // The file has passed the checks and every row was read, so closing may fold the journal back
    // into it again.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return OpenResult::Ok;
}

// Works on a half-opened store and when called twice, since SQLite ignores null handles here.
// Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
// ones.
void Preferences::Close() {
    for (sqlite3_stmt** stmt : {&upsert_, &erase_, &eraseAll_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
}

bool Preferences::MoveAside(fs::path& aside) {
    const fs::path base = WithSuffix(file_, ".corrupt-" + Timestamp());
    aside = base;
    std::error_code ec;
    // A second move within the same second would meet a taken name, so the names tried are base,
    // base-2, base-3 and so on. The "-wal" name is tested as well, because renaming the journal
    // onto an older one would replace it.
    for (int n = 2; fs::exists(aside, ec) || fs::exists(WithSuffix(aside, "-wal"), ec); ++n)
        aside = WithSuffix(base, "-" + std::to_string(n));

    fs::rename(file_, aside, ec);
    if (ec) return false;
    // The journal belongs to the damaged file; left behind it would be
    // replayed into the fresh one.
    for (const char* side : {"-wal", "-shm"}) {
        fs::path from = WithSuffix(file_, side);
        if (!fs::exists(from, ec)) continue;
        fs::rename(from, WithSuffix(aside, side), ec);
        // A journal that cannot be moved is deleted instead, as it must not stay beside the new
        // file. Only if that fails too is the move reported as failed, and the constructor then
        // does not reopen.
        if (ec && !fs::remove(from, ec)) return false;
    }
    return true;
}

void Preferences::Set(const std::string& key, Value value) {
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        // The variant compares type before value, so int 1 set over float 1 is a change and
        // replaces it. An unchanged value leaves the key out of dirty_ and costs no write at the
        // next flush.
        if (it->second == value) return;
        it->second = std::move(value);
    } else {
        cache_.emplace(key, std::move(value));
    }
    dirty_.insert(key);
}

void Preferences::SetInt(const std::string& key, int value) { Set(key, value); }
void Preferences::SetFloat(const std::string& key, float value) { Set(key, value); }
void Preferences::SetString(const std::string& key, const std::string& value) { Set(key, value); }

int Preferences::GetInt(const std::string& key, int defaultValue) const {
    auto it = cache_.find(key);
    const int* v = it == cache_.end() ? nullptr : std::get_if<int>(&it->second);
    return v ? *v : defaultValue;
}

float Preferences::GetFloat(const std::string& key, float defaultValue) const {
    auto it = cache_.find(key);
    const float* v = it == cache_.end() ? nullptr : std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

std::string Preferences::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = cache_.find(key);
    const std::string* v = it == cache_.end() ? nullptr : std::get_if<std::string>(&it->second);
    return v ? *v : defaultValue;
}

bool Preferences::HasKey(const std::string& key) const { return cache_.contains(key); }

void Preferences::DeleteKey(const std::string& key) {
    // A key that is not in the cache needs no new note: if it was deleted since the last flush, it
    // is in dirty_ already or covered by clearAll_.
    if (cache_.erase(key) > 0) dirty_.insert(key);
}

void Preferences::DeleteAll() {
    cache_.clear();
    // Earlier notes are pointless once the whole table goes. Keys set afterwards are noted afresh:
    // Set a, DeleteAll, Set b, then Flush deletes every row and inserts b alone.
    dirty_.clear();
    clearAll_ = true;
}

bool Preferences::Flush() {
    if (!db_) {
        log::Warning("[Preferences] Nothing saved: {} is not open, preferences are in memory only", file_.string());
        return false;
    }
    if (!clearAll_ && dirty_.empty()) return true;
    std::string why;
    if (!WritePending(why)) {
        log::Warning("[Preferences] Flush to {} failed ({}); {} changes kept for the next flush", file_.string(), why,
                     dirty_.size() + (clearAll_ ? 1 : 0));
        return false;
    }
    // Reached only after the commit. Clearing these any earlier would lose the changes that a
    // failed flush has to keep for the next try.
    dirty_.clear();
    clearAll_ = false;
    return true;
}

bool Preferences::WritePending(std::string& why) {
    // IMMEDIATE takes the write lock at the start, so another instance holding it causes the wait,
    // up to kBusyTimeoutMs, or the failure here, before any row was touched.
    int rc = Run(db_, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) {
        why = sqlite3_errmsg(db_);
        return false;
    }
    // Must come before the loop, or it would delete the rows just written. An error here or at any
    // key ends the loop, and nothing is committed.
    if (clearAll_) rc = StepOnce(eraseAll_, why);
    for (auto it = dirty_.begin(); rc == SQLITE_OK && it != dirty_.end(); ++it) {
        const std::string& key = *it;
        auto found = cache_.find(key);
        if (found == cache_.end()) {
            BindText(erase_, 1, key);
            rc = StepOnce(erase_, why);
            continue;
        }
        BindText(upsert_, 1, key);
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // Only the column that belongs to the kind is bound; the other value columns stay
                // NULL because StepOnce cleared them after the previous row.
                if constexpr (std::is_same_v<T, int>) {
                    sqlite3_bind_int(upsert_, 2, KindInt);
                    sqlite3_bind_int64(upsert_, 3, v);
                } else if constexpr (std::is_same_v<T, float>) {
                    sqlite3_bind_int(upsert_, 2, KindFloat);
                    sqlite3_bind_double(upsert_, 4, static_cast<double>(v));
                } else {
                    sqlite3_bind_int(upsert_, 2, KindString);
                    BindText(upsert_, 5, v);
                }
            },
            found->second);
        rc = StepOnce(upsert_, why);
    }
    if (rc == SQLITE_OK) {
        if ((rc = Run(db_, "COMMIT")) == SQLITE_OK) return true;
        why = sqlite3_errmsg(db_);
    }
    // Some errors make SQLite roll back by itself, which turns autocommit on again. A transaction
    // still open, for instance after a failed COMMIT, must be ended here, or the next BEGIN would
    // fail.
    if (!sqlite3_get_autocommit(db_)) Run(db_, "ROLLBACK");
    return false;
}

}  // namespace kf
