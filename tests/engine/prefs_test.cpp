/*
 * Tests the SQLite-backed Preferences store on real files, covering normal use, a killed process,
 * a refused transaction, damaged files and failing I/O. The fixture gives each test its own
 * temporary folder, and what one Preferences object holds in memory is compared with what another
 * one loads from the same path. Setters change memory, while Flush or the destructor carries the
 * changes to the file, so the braces around the objects decide when writing and closing happen.
 * Log messages are checked through a LogCapture created before the call that logs them. FaultyVfs
 * sits between SQLite and the disk for one test and has to be removed before the file is read
 * normally again.
 */
#include "engine/prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <regex>

#include "engine/log.h"

namespace kf {
namespace {

namespace fs = std::filesystem;

class PrefsTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // array, not a pointer to a literal.
        char tmpl[] = "/tmp/kf_prefs_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The "nested" folder is left uncreated on purpose of the path: opening a Preferences here
        // has to make the folder as well as the file.
        db_ = dir_ / "nested" / "prefs.db";
    }
    // Runs after a failed ASSERT too, and takes the journal files and any moved-aside copies along
    // with the database.
    void TearDown() override { fs::remove_all(dir_); }

    // Runs SQL on the file through a connection of its own, as another
    // process would.
    void Sql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        // A failed statement leaves SQLite's message in err; on success it stays null, hence the
        // empty fallback.
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
        // The message was allocated by SQLite and must be released by it; a null pointer is
        // accepted.
        sqlite3_free(err);
        sqlite3_close(db);
    }

    fs::path dir_;
    fs::path db_;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // The empty braces become a default-constructed iterator, which marks end of stream. A file
    // that cannot be opened therefore reads as an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(PrefsTest, ValuesRoundTripAcrossReopenAndKeepTheirType) {
    // Values that a detour through text, double or integer could spoil: 0.1 and 1/3 have no exact
    // binary form, -0 can lose its sign, and 16777217 (2^24 + 1) already rounds to 16777216 as a
    // float, so the rounded value is what must come back.
    const std::vector<float> floats = {0.1f,
                                       -0.0f,
                                       1.0f / 3.0f,
                                       16777217.0f,
                                       std::numeric_limits<float>::denorm_min(),
                                       std::numeric_limits<float>::max(),
                                       -std::numeric_limits<float>::infinity()};
    const char raw[] = "a\0b\xff\n'; DROP TABLE prefs; --";
    // The explicit length keeps the bytes after the embedded NUL, and the -1 drops the literal's
    // own terminator. Building from raw alone would stop after "a".
    const std::string binary(raw, sizeof raw - 1);
    {
        Preferences p(db_);
        ASSERT_TRUE(p.IsPersistent());
        p.SetInt("int", -123456789);
        p.SetInt("min", std::numeric_limits<int>::min());
        for (size_t i = 0; i < floats.size(); ++i) p.SetFloat("f" + std::to_string(i), floats[i]);
        p.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
        p.SetString("str", binary);
        p.SetString("empty", "");
        p.SetString("retyped", "text");
        // The same key changes type before the flush, so one entry must remain, with the later
        // type and value.
        p.SetInt("retyped", 7);
        // The awkward bytes serve as a key too, which fails if keys are pasted into SQL text or
        // cut at the NUL.
        p.SetString(binary, "key from outside");
        ASSERT_TRUE(p.Flush());
    }
    Preferences p(db_);
    EXPECT_EQ(p.GetInt("int"), -123456789);
    EXPECT_EQ(p.GetInt("min"), std::numeric_limits<int>::min());
    for (size_t i = 0; i < floats.size(); ++i) {
        // The default of 42 is not among the stored values, so a lost key cannot pass for a good
        // read.
        float got = p.GetFloat("f" + std::to_string(i), 42.0f);
        EXPECT_EQ(got, floats[i]) << i;
        // -0.0f == 0.0f holds, so the comparison above cannot see a lost sign.
        EXPECT_EQ(std::signbit(got), std::signbit(floats[i])) << i;
    }
    // NaN differs from itself, so it needs isnan instead of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(p.GetFloat("nan")));
    EXPECT_EQ(p.GetString("str"), binary);
    EXPECT_TRUE(p.HasKey("empty"));
    // A stored empty string is a value, not an absence: the default must not replace it.
    EXPECT_EQ(p.GetString("empty", "dflt"), "");
    EXPECT_EQ(p.GetInt("retyped"), 7);
    EXPECT_EQ(p.GetString(binary), "key from outside");

    // Another type, or no value at all, reads as the default.
    EXPECT_EQ(p.GetString("int", "dflt"), "dflt");
    // Numbers are not converted between types: an int read as a float gives the default, and so
    // does the reverse below.
    EXPECT_EQ(p.GetFloat("int", 2.5f), 2.5f);
    EXPECT_EQ(p.GetInt("f0", -1), -1);
    EXPECT_EQ(p.GetString("retyped", "dflt"), "dflt");
    EXPECT_EQ(p.GetInt("missing", 5), 5);
    EXPECT_FALSE(p.HasKey("missing"));
}

TEST_F(PrefsTest, ChangesReachTheFileOnlyOnFlush) {
    Preferences writer(db_);
    writer.SetInt("a", 1);
    writer.SetInt("b", 2);
    writer.SetString("c", "three");
    ASSERT_TRUE(writer.Flush());

    // One change of each kind is left pending: an overwrite, a removal and a new key.
    writer.SetInt("a", 10);
    writer.DeleteKey("b");
    writer.SetInt("d", 4);
    {
        // This second object opens the file while writer is still alive, so it shows what is on
        // disk, not what writer holds in memory.
        Preferences other(db_);
        EXPECT_EQ(other.GetInt("a"), 1);
        EXPECT_EQ(other.GetInt("b"), 2);
        EXPECT_FALSE(other.HasKey("d"));
    }
    ASSERT_TRUE(writer.Flush());
    {
        Preferences other(db_);
        EXPECT_EQ(other.GetInt("a"), 10);
        EXPECT_FALSE(other.HasKey("b"));
        EXPECT_EQ(other.GetString("c"), "three");
        EXPECT_EQ(other.GetInt("d"), 4);
    }

    // A key set again after DeleteAll survives it; everything else is gone.
    writer.DeleteAll();
    // Order matters: set before DeleteAll, this key would be wiped with the others.
    writer.SetInt("e", 5);
    EXPECT_FALSE(writer.HasKey("a"));
    {
        Preferences other(db_);
        // writer already reports "a" as gone, yet the file keeps it until the next flush.
        EXPECT_TRUE(other.HasKey("a"));
    }
    ASSERT_TRUE(writer.Flush());
    Preferences other(db_);
    EXPECT_FALSE(other.HasKey("a"));
    EXPECT_FALSE(other.HasKey("c"));
    EXPECT_FALSE(other.HasKey("d"));
    EXPECT_EQ(other.GetInt("e"), 5);
}

TEST_F(PrefsTest, DestructorFlushes) {
    {
        Preferences p(db_);
        p.SetFloat("volume", 0.75f);
    }
    // The temporary is created after p's scope has closed, so it can find the value only if p's
    // destructor wrote it.
    EXPECT_EQ(Preferences(db_).GetFloat("volume"), 0.75f);
}

TEST_F(PrefsTest, FlushedValuesSurviveSigkillAndUnflushedOnesDoNot) {
    // The pipe lets the child report that its flush is done and its later changes are made;
    // without it the kill could come too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        {
            // Opened after the fork, because an SQLite connection must not be carried from parent
            // to child.
            Preferences p(db_);
            for (int i = 0; i < 50; ++i) p.SetInt("k" + std::to_string(i), i * i);
            p.SetString("name", "flushed");
            // _exit skips destructors and the test framework's shutdown, which belong to the
            // parent process.
            if (!p.Flush()) _exit(1);
            p.SetString("name", "never flushed");
            p.SetInt("late", 1);
            char byte = 1;
            if (write(ready[1], &byte, 1) != 1) _exit(1);
            // pause returns after a handled signal, so it is looped. The scope is never left,
            // which keeps p's destructor from flushing the late changes.
            for (;;) pause();
        }
    }
    // With the parent's copy of the write end closed, a child that exits early makes the read
    // below return 0 instead of blocking.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Waiting reaps the child and makes sure it is gone, along with its file locks, before the
    // database is opened again.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    Preferences p(db_);
    // The default of -1 cannot equal a square, so a missing key shows up even for i = 0.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(p.GetInt("k" + std::to_string(i), -1), i * i) << i;
    EXPECT_EQ(p.GetString("name"), "flushed");
    EXPECT_FALSE(p.HasKey("late"));
}

TEST_F(PrefsTest, FailedFlushWritesNothingAndKeepsChangesForRetry) {
    {
        Preferences p(db_);
        p.SetInt("keep", 1);
        p.SetInt("gone", 2);
        // The first flush leaves a prefs table on disk, which the trigger below needs to attach
        // to.
        ASSERT_TRUE(p.Flush());
    }
    Preferences p(db_);
    p.DeleteKey("gone");
    p.SetInt("keep", 3);
    p.SetString("new", "value");
    // The trigger refuses the key 'new' alone, so the other two changes are acceptable by
    // themselves and must still be undone with it.
    Sql("CREATE TRIGGER refuse BEFORE INSERT ON prefs WHEN NEW.key = 'new' "
        "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");

    LogCapture logs;
    EXPECT_FALSE(p.Flush());
    ASSERT_EQ(logs.Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(logs.Contains("[Preferences] Flush to " + db_.string() + " failed (refused by test)"));
    {
        Preferences other(db_);  // the whole transaction rolled back
        EXPECT_EQ(other.GetInt("gone"), 2);
        EXPECT_EQ(other.GetInt("keep"), 1);
    }

    Sql("DROP TRIGGER refuse");
    // No setter is called again: the changes of the failed flush must still be pending inside p.
    EXPECT_TRUE(p.Flush());
    Preferences other(db_);
    EXPECT_FALSE(other.HasKey("gone"));
    EXPECT_EQ(other.GetInt("keep"), 3);
    EXPECT_EQ(other.GetString("new"), "value");
}

TEST_F(PrefsTest, UnreadableFileIsMovedAsideAndStoreStartsEmpty) {
    // Garbage in place of a database, and a real database with a wrecked page.
    struct Case {
        const char* name;
        bool realDatabase;
    };
    for (Case c : {Case{"garbage", false}, Case{"damaged page", true}}) {
        SCOPED_TRACE(c.name);
        // Starts each round from nothing; a file moved aside in the previous round would otherwise
        // be counted again below.
        fs::remove_all(dir_);
        fs::create_directories(db_.parent_path());
        if (c.realDatabase) {
            {
                Preferences p(db_);
                for (int i = 0; i < 500; ++i) p.SetString("key" + std::to_string(i), std::string(100, 'v'));
                ASSERT_TRUE(p.Flush());
            }
            // Wreck the key index: loading scans only the table, so just the
            // integrity check can notice.
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open(db_.c_str(), &raw), SQLITE_OK);
            sqlite3_stmt* q = nullptr;
            // Fetches the root page number of the index on prefs and the page size, which together
            // locate the index in the file.
            ASSERT_EQ(sqlite3_prepare_v2(raw,
                                         "SELECT rootpage, (SELECT page_size FROM pragma_page_size) "
                                         "FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'prefs'",
                                         -1, &q, nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
            // SQLite numbers pages from 1, so with 4096-byte pages root page 3 starts at (3 - 1) *
            // 4096 = 8192.
            const auto offset = (sqlite3_column_int64(q, 0) - 1) * sqlite3_column_int64(q, 1);
            sqlite3_finalize(q);
            sqlite3_close(raw);
            // Opening for both reading and writing keeps the existing content; out alone would
            // truncate the file.
            std::fstream f(db_, std::ios::in | std::ios::out | std::ios::binary);
            // The first 8 bytes of the page, with its type and cell count, stay intact; the 1000
            // bytes after them are overwritten.
            f.seekp(offset + 8);
            const std::string junk(1000, '\x5a');
            f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        } else {
            std::ofstream(db_, std::ios::binary) << std::string(8192, 'x');
            // += appends to the name without a separator, giving "prefs.db-wal", where SQLite
            // looks for the write-ahead log of this database.
            std::ofstream(fs::path(db_) += "-wal", std::ios::binary) << "stale journal";
        }
        // Read before the store opens, as that is when the file gets moved.
        const std::string original = ReadAll(db_);

        LogCapture logs;
        // The optional lets the store be destroyed by reset() further down, while the captured log
        // and the list of files live on.
        std::optional<Preferences> p(std::in_place, db_);
        EXPECT_TRUE(p->IsPersistent());
        EXPECT_FALSE(p->HasKey("key1"));

        std::vector<fs::path> aside;
        // Eight digits, a dash and six digits. regex_match needs the whole name to fit, so a
        // companion ending in "-wal" is not counted as a second copy.
        const std::regex name(R"(prefs\.db\.corrupt-\d{8}-\d{6})");
        for (auto& e : fs::directory_iterator(db_.parent_path()))
            if (std::regex_match(e.path().filename().string(), name)) aside.push_back(e.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadAll(aside[0]), original);
        if (!c.realDatabase) {
            EXPECT_EQ(ReadAll(fs::path(aside[0]) += "-wal"), "stale journal");
        }

        auto warnings = logs.Texts(LogLevel::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(warnings[0].rfind("[Preferences] ", 0), 0u);
        // The space matters: the new name starts with the old path, so the path alone would also
        // be found inside the new one.
        EXPECT_NE(warnings[0].find(db_.string() + " "), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(aside[0].string()), std::string::npos) << warnings[0];
        EXPECT_EQ(logs.Count(LogLevel::Error), 0u);

        p->SetInt("fresh", 1);
        EXPECT_TRUE(p->Flush());
        // Closes the replacement database before it is opened again.
        p.reset();
        EXPECT_EQ(Preferences(db_).GetInt("fresh"), 1);
        EXPECT_TRUE(fs::exists(aside[0]));
    }
}

TEST_F(PrefsTest, UnusableLocationKeepsWorkingInMemory) {
    // A regular file where a folder should be: no folder can be made, even as root.
    std::ofstream(dir_ / "blocker") << "x";
    const fs::path file = dir_ / "blocker" / "prefs.db";

    LogCapture logs;
    Preferences p(file);
    EXPECT_FALSE(p.IsPersistent());
    // One warning comes from opening; the failed Flush below adds the second.
    EXPECT_EQ(logs.Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(logs.Contains("[Preferences] Cannot open " + file.string()));

    p.SetInt("a", 1);
    p.SetString("b", "two");
    EXPECT_EQ(p.GetInt("a"), 1);
    EXPECT_EQ(p.GetString("b"), "two");
    EXPECT_FALSE(p.Flush());
    EXPECT_EQ(logs.Count(LogLevel::Warning), 2u);
    EXPECT_FALSE(fs::exists(file));
}

// A VFS over the default one that fails chosen operations, as a full disk or
// a failing device would.
struct FaultyVfs {
    enum class Fault { None, Read, SharedMemory };
    // Static, as are the members below, because SQLite calls plain function pointers that cannot
    // carry captured state.
    static inline Fault fault = Fault::None;
    static inline sqlite3_vfs* real = nullptr;
    static inline sqlite3_vfs vfs{};
    static inline sqlite3_io_methods methods{};

    // SQLite allocates szOsFile bytes and passes them around as sqlite3_file*, so base must come
    // first for the casts to hold. The wrapped file has its own allocation, because its size is
    // known only at run time.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out) {
        auto* file = reinterpret_cast<File*>(f);
        // A null method table tells SQLite that there is nothing to close if opening fails.
        file->base.pMethods = nullptr;
        file->real = static_cast<sqlite3_file*>(sqlite3_malloc(real->szOsFile));
        // The wrapped VFS receives itself as first argument, not this wrapper, since its functions
        // expect their own object.
        int rc = real->xOpen(real, name, file->real, flags, out);
        if (rc != SQLITE_OK || !file->real->pMethods) {
            sqlite3_free(file->real);
            return rc;
        }
        // Set last, once the wrapped file is open; from here on xClose is responsible for freeing
        // it.
        file->base.pMethods = &methods;
        return SQLITE_OK;
    }
    static void Install() {
        real = sqlite3_vfs_find(nullptr);
        // Copying the default VFS keeps its other operations, such as deleting files and checking
        // access; just the name, file size and xOpen are replaced.
        vfs = *real;
        vfs.zName = "kf-faulty";
        vfs.szOsFile = sizeof(File);
        vfs.xOpen = Open;
        methods = {};
        // Version 2 adds the shared-memory calls and version 3 xFetch and xUnfetch, so all the
        // entries filled in below are in use.
        methods.iVersion = 3;
        // Closes the wrapped file before freeing its memory; the outer File belongs to SQLite.
        methods.xClose = [](sqlite3_file* f) {
            sqlite3_file* r = Real(f);
            int rc = r->pMethods->xClose(r);
            sqlite3_free(r);
            return rc;
        };
        methods.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
            if (fault == Fault::Read) return SQLITE_IOERR_READ;
            return Real(f)->pMethods->xRead(Real(f), p, n, at);
        };
        methods.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
            return Real(f)->pMethods->xWrite(Real(f), p, n, at);
        };
        methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return Real(f)->pMethods->xTruncate(Real(f), n); };
        methods.xSync = [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); };
        methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return Real(f)->pMethods->xFileSize(Real(f), n); };
        methods.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
        methods.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
        methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
        };
        methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return Real(f)->pMethods->xFileControl(Real(f), op, arg);
        };
        methods.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
        methods.xDeviceCharacteristics = [](sqlite3_file* f) {
            return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
        };
        methods.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
            // Shared memory holds the index of the write-ahead log, so this fault strikes after
            // ordinary reads have worked.
            if (fault == Fault::SharedMemory) return SQLITE_FULL;
            return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
        };
        methods.xShmLock = [](sqlite3_file* f, int at, int n, int flags) {
            return Real(f)->pMethods->xShmLock(Real(f), at, n, flags);
        };
        methods.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
        methods.xShmUnmap = [](sqlite3_file* f, int del) { return Real(f)->pMethods->xShmUnmap(Real(f), del); };
        methods.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
            return Real(f)->pMethods->xFetch(Real(f), at, n, out);
        };
        methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
            return Real(f)->pMethods->xUnfetch(Real(f), at, p);
        };
        // The 1 makes this the default VFS, so a Preferences opened afterwards goes through it
        // without being told.
        sqlite3_vfs_register(&vfs, 1);
    }
    // Call it after the connections made through this VFS are closed. SQLite then chooses another
    // registered VFS as the default.
    static void Remove() {
        sqlite3_vfs_unregister(&vfs);
        fault = Fault::None;
    }
};

TEST_F(PrefsTest, AnIoErrorAtOpenKeepsTheFileForTheNextStart) {
    // Only SQLite's own verdict of damage moves a file aside; a failing read
    // or a full disk when the shared memory is made leaves it for next time.
    for (auto fault : {FaultyVfs::Fault::Read, FaultyVfs::Fault::SharedMemory}) {
        SCOPED_TRACE(static_cast<int>(fault));
        fs::remove_all(dir_);
        {
            Preferences p(db_);
            p.SetString("player", "saved");
            ASSERT_TRUE(p.Flush());
        }
        // Installed after the saved file is written and closed, so that the fault hits the
        // reopening alone.
        FaultyVfs::Install();
        FaultyVfs::fault = fault;
        {
            LogCapture logs;
            // Confined to this scope so that the store is gone before its VFS is unregistered.
            Preferences p(db_);
            EXPECT_FALSE(p.IsPersistent());
            EXPECT_TRUE(logs.Contains("[Preferences] Cannot open " + db_.string()));
            EXPECT_TRUE(logs.Contains("kept in memory only"));
        }
        FaultyVfs::Remove();
        size_t files = 0;
        for (auto& e : fs::directory_iterator(db_.parent_path()))
            files += e.path().filename().string().find("corrupt") == std::string::npos ? 0 : 1;
        EXPECT_EQ(files, 0u);
        // Opened through the normal VFS again, the untouched file still gives its value.
        EXPECT_EQ(Preferences(db_).GetString("player"), "saved");
    }
}

TEST(PrefsDataDir, FollowsEnvironmentPrecedence) {
    // A null member means that the variable is unset, which differs from one set to "".
    struct Case {
        const char* keyfall;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // The first variable is used as it stands, the second and third get a suffix. An empty first
    // variable counts as unset, and a relative second one is passed over in favour of HOME.
    const Case cases[] = {
        {"/data/kf", "/xdg", "/home/u", "/data/kf"},
        {nullptr, "/xdg", "/home/u", "/xdg/keyfall"},
        {"", "/xdg", "/home/u", "/xdg/keyfall"},
        {nullptr, "relative", "/home/u", "/home/u/.local/share/keyfall"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/keyfall"},
    };
    const char* names[] = {"KEYFALL_DATA_DIR", "XDG_DATA_HOME", "HOME"};
    // An empty optional records that a variable was unset, so it can be unset again. The text is
    // copied because setenv may invalidate what getenv returned.
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        if (const char* v = std::getenv(names[i])) saved[i] = v;

    for (const Case& c : cases) {
        const char* values[] = {c.keyfall, c.xdg, c.home};
        for (int i = 0; i < 3; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        // EXPECT rather than ASSERT, so a failing case still reaches the loop that restores the
        // environment.
        EXPECT_EQ(Preferences::DefaultDataDir(), fs::path(c.expected));
    }
    for (int i = 0; i < 3; ++i) saved[i] ? setenv(names[i], saved[i]->c_str(), 1) : unsetenv(names[i]);
}

}  // namespace
}  // namespace kf
