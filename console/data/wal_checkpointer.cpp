/*
 * Moves the checkpoints of a Qt SQLite connection in write-ahead-log mode onto a worker thread.
 * The constructor finds the raw sqlite3 handle, installs OnCommit as its WAL hook and starts Run.
 * OnCommit runs on the committing thread: it sets due_ once the log reaches kPagesPerCheckpoint
 * pages and wakes Run. Run then checkpoints through a second connection to the same file. mu_
 * guards due_, stop_ and checkpoints_ between the two threads.
 */
#include "data/wal_checkpointer.h"

#include <sqlite3.h>

#include <QSqlDriver>
#include <QVariant>
#include <cstring>

namespace data {

namespace {

sqlite3* HandleOf(const QSqlDatabase& db) {
    if (!db.isOpen() || db.driver() == nullptr) {
        return nullptr;
    }
    const QVariant handle = db.driver()->handle();
    // The type name check makes any handle that is not a sqlite3 pointer count as no handle.
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    return *static_cast<sqlite3* const*>(handle.constData());
}

bool InWalMode(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        wal = mode != nullptr && std::strcmp(mode, "wal") == 0;
    }
    sqlite3_finalize(stmt);
    return wal;
}

}  // namespace

WalCheckpointer::WalCheckpointer(const QSqlDatabase& db) {
    sqlite3* handle = HandleOf(db);
    if (handle == nullptr || !InWalMode(handle)) {
        return;
    }
    const char* file = sqlite3_db_filename(handle, "main");
    // An in-memory or temporary database has an empty file name, so no thread is started for it.
    if (file == nullptr || *file == '\0') {
        return;
    }
    path_ = file;
    connection_ = handle;
    // The hook replaces SQLite's automatic checkpoints on this connection.
    sqlite3_wal_hook(connection_, &WalCheckpointer::OnCommit, this);
    // The thread starts last because Run reads path_ at once.
    thread_ = std::thread([this] { Run(); });
}

WalCheckpointer::~WalCheckpointer() {
    if (connection_ == nullptr) {
        return;
    }
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    // The hook is removed only after the join, so OnCommit can no longer touch this object.
    sqlite3_wal_hook(connection_, nullptr, nullptr);
}

int WalCheckpointer::Checkpoints() const {
    std::lock_guard lock(mu_);
    return checkpoints_;
}

int WalCheckpointer::OnCommit(void* self, sqlite3*, const char*, int pages) {
    auto& me = *static_cast<WalCheckpointer*>(self);
    if (pages >= kPagesPerCheckpoint) {
        {
            std::lock_guard lock(me.mu_);
            me.due_ = true;
        }
        me.wake_.notify_one();
    }
    return SQLITE_OK;
}

void WalCheckpointer::Run() {
    sqlite3* db = nullptr;
    // A connection of this thread's own; it only ever checkpoints.
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    for (;;) {
        std::unique_lock lock(mu_);
        wake_.wait(lock, [this] { return due_ || stop_; });
        if (stop_) {
            break;
        }
        // due_ is cleared before unlocking, so a commit made during the checkpoint triggers
        // another round.
        due_ = false;
        lock.unlock();
        // Passive: copies what no reader still needs and never blocks the
        // writer; what is left goes with the next checkpoint.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
        ++checkpoints_;
    }
    sqlite3_close(db);
}

}  // namespace data
