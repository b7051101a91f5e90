// Copies the write-ahead log back into the database file on a thread of its
// own. SQLite would do it inside the commit that fills the log, and that
// commit (a measurement stored by the reply handler on the GUI thread) would
// then wait for the disk's syncs; here commits only append to the log.
#pragma once

#include <QSqlDatabase>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace data {

class WalCheckpointer {
public:
    // Takes over the checkpoints of `db`'s file from `db`'s connection (an
    // open SQLite connection in write-ahead-log mode; otherwise it does
    // nothing). `db` must outlive this object.
    explicit WalCheckpointer(const QSqlDatabase& db);
    // Stops and joins the thread.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Log size in pages at which a checkpoint is started (SQLite's own default).
    static constexpr int kPagesPerCheckpoint = 1000;

    // Checkpoints run so far (for tests).
    int Checkpoints() const;

private:
    static int OnCommit(void* self, sqlite3* db, const char* name, int pages);
    void Run();

    sqlite3* connection_ = nullptr;  // the GUI thread's, for its commit hook
    std::string path_;
    mutable std::mutex mu_;
    std::condition_variable wake_;
    bool due_ = false;
    bool stop_ = false;
    int checkpoints_ = 0;
    std::thread thread_;
};

}  // namespace data
