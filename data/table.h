// A dataset over a whole table (SELECT * FROM it; its columns only for a
// table that keeps no read rows, below) that writes its changes
// back, one statement per row:
// - a new row: INSERT naming every column, NULL for each one not assigned;
//   an auto-increment key left NULL is read back from the server;
// - an edited row: UPDATE of the changed columns only (nothing is sent when
//   none changed); a row the server does not find fails with "Error while
//   posting updates";
// - a deleted row: DELETE.
// Rows are found as Dataset::rowKey() says: by the primary key, else the
// first unique index, else every column but long-text and BLOB ones (IS NULL
// for NULL), always with the values last read.
//
// A write whose answer was lost (the session broke off after the statement
// was sent: a read timeout, a lost connection) may have been stored. Before
// the table writes again it waits until that statement has ended on the
// server (Connection::awaitEnded), then:
// - an INSERT is looked for before it is sent again: the row with exactly
//   the values sent (NULL-safe; text byte for byte; FLOAT and DOUBLE within
//   their precision) and, where the server fills an auto-increment key, a
//   key above the highest one the table held just before the send (read
//   then: SELECT MAX of the key, an index lookup). Without such a key
//   nothing is read before the send: after the lost answer a row of exactly
//   those values is looked for (SELECT 1 ... LIMIT 1), and one there is
//   taken as the row stored. A table without a key cannot tell identical
//   rows apart (an UPDATE or DELETE of one reaches each of them), so an
//   identical row is that row. Found: the row is taken as the one stored,
//   its key read back, and what was assigned since is written to it by an
//   UPDATE; not found: it is inserted, once. It is the same row when it is
//   still the pending one, or, after a cancel, a new row with the same
//   values (a window that builds its row again for its retry);
// - an UPDATE is sent again (it sets values, so twice is once); finding no
//   row then is no failure when a row with the new values is there;
// - a DELETE is sent again; finding no row is done.
//
// A table of a rule of its own (UsersTable: the user names) checks a row
// just before its INSERT or UPDATE goes (checkInsert, checkUpdate): after
// a lost INSERT only once it was looked for and found not stored, and not
// before the same UPDATE sent again. A refusal stops the write; the row
// stays pending.
//
// Two reads keep a table's rows in step with what other workstations store:
// - an edit starts from the stored row: edit() first reads the current row
//   again by its key (SELECT of the columns read at open ... WHERE key) and
//   takes those values as the ones last read, so that the edit shows them
//   and its UPDATE sends what the user changed against them. One SELECT
//   per edit started; a row the server no longer has stays as last read;
// - with setFetchMissingRows(true), a detail whose master stands on a value
//   that has no rows here reads the rows holding it (SELECT ... WHERE link
//   = value) and shows them, instead of none: a row another workstation
//   added after the open is found and edited, never inserted again. A
//   value that has rows here costs no server work.
#pragma once

#include "dataset.h"

#include <optional>

namespace nubora::data {

class Table : public Dataset {
    Q_OBJECT
public:
    Table(Connection& connection, const QString& name, QObject* parent = nullptr);

    void setTableName(const QString& table); // closes the dataset
    const QString& tableName() const { return table_; }

    bool isReadOnly() const override { return false; }

    // The last INSERT's answer was lost and it has not been looked for yet
    // (above): the pending row, posted again, is stored once.
    bool insertUnsettled() const { return unsettled_ && unsettled_->kind == Unsettled::Kind::Insert; }

    // Whether a detail reads the rows of a master value it has none of
    // (above). Off by default: a detail then shows only the rows read at its
    // open or refresh. Takes effect at the next row the master moves to.
    void setFetchMissingRows(bool fetch) { setFetchMissing(fetch); }
    bool fetchesMissingRows() const { return fetchesMissing(); }

    // Whether open and refresh read the table's rows (the default). Off:
    // they send SELECT * FROM the table LIMIT 0, so that the server describes
    // the columns and sends no row, and a table that only adds rows (the
    // login records) opens at the same cost however many are stored. The
    // columns are those of a table that reads its rows, with the same kinds,
    // widths and flags (primary key, auto-increment), and rows are found by
    // the same key. The table opens without rows and holds those it
    // inserts; a refresh drops them again. An edit of one still starts from
    // the stored row (one SELECT by its key), an insert with an
    // auto-increment key still reads the highest key first (above), one
    // without sends its INSERT alone: none reads the other rows. Takes
    // effect at the next open.
    void setKeepReadRows(bool keep) { keepReadRows_ = keep; }
    bool keepsReadRows() const { return keepReadRows_; }

protected:
    std::string selectStatement() const override;
    std::string rowStatement(const std::vector<Value>& row) override;
    std::string linkStatement(int column, const Value& value) override;
    void writeInsert(std::vector<Value>& row) override;
    void writeUpdate(const std::vector<Value>& original, const std::vector<Value>& row,
                     const std::vector<bool>& changed) override;
    void writeDelete(const std::vector<Value>& original) override;
    void pendingDropped() override;
    std::vector<int> uniqueIndex() override; // SHOW INDEX of the table

    // A derived table's own rule on a row about to be written (above); a
    // throw stops the write and leaves the row pending. 'original' holds
    // the values last read, 'changed' the columns the UPDATE sets.
    virtual void checkInsert(const std::vector<Value>& row) { (void)row; }
    virtual void checkUpdate(const std::vector<Value>& original, const std::vector<Value>& row,
                             const std::vector<bool>& changed)
    {
        (void)original;
        (void)row;
        (void)changed;
    }

private:
    std::string tableIdentifier() const;
    std::string whereClause(const std::vector<Value>& original);
    // SELECT of the open result's columns, by name, from the table.
    std::string selectColumns() const;

    // Values of every column but 'skip' as in 'row' (see above).
    std::string sameValues(const std::vector<Value>& row, int skip);
    // An UPDATE of the 'changed' columns of the row found by 'original';
    // the number of rows it found.
    std::uint64_t sendUpdate(const std::vector<Value>& original, const std::vector<Value>& row,
                             const std::vector<bool>& changed);
    // One write; a lost answer leaves 'unsettled' as unsettled_.
    struct Unsettled;
    void send(const std::string& sql, Unsettled&& unsettled);
    // Waits, once, for the statement whose answer was lost to end.
    void awaitUnsettled();
    // The unsettled INSERT as stored, with what 'row' assigned since, if it
    // was stored and 'row' is its retry; false otherwise.
    bool adoptUnsettled(std::vector<Value>& row);

    struct Unsettled {
        enum class Kind { Insert, Update, Delete };
        explicit Unsettled(Kind k) : kind(k) {}
        Kind kind;
        Connection::Sent sent;
        bool ended = false; // its statement has ended on the server
        // The values sent: of an INSERT, or the row an UPDATE wrote.
        std::vector<Value> row;
        // An INSERT: the auto-increment column the server was to fill (-1:
        // none) and the statement that finds the row stored (its key above
        // the highest before the send, or a 1 for a row of those values).
        int autoColumn = -1;
        std::string lookup;
        bool dropped = false; // the pending row was dropped since
        bool adopted = false; // found stored; row holds its key
    };

    QString table_;
    bool keepReadRows_ = true;
    std::optional<Unsettled> unsettled_;
};

} // namespace nubora::data
