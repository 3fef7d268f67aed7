// A dataset over a whole table (SELECT * FROM it) that writes its changes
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

namespace nubora::data {

class Table : public Dataset {
    Q_OBJECT
public:
    Table(Connection& connection, const QString& name, QObject* parent = nullptr);

    void setTableName(const QString& table);   // closes the dataset
    const QString& tableName() const { return table_; }

    bool isReadOnly() const override { return false; }

    // Whether a detail reads the rows of a master value it has none of
    // (above). Off by default: a detail then shows only the rows read at its
    // open or refresh. Takes effect at the next row the master moves to.
    void setFetchMissingRows(bool fetch) { setFetchMissing(fetch); }
    bool fetchesMissingRows() const { return fetchesMissing(); }

    // Whether open and refresh keep the rows of SELECT * FROM the table (the
    // default). Off: the statement is sent as ever and its rows are read as
    // they arrive and dropped, so that a table that only adds rows (the
    // login records) holds none of those already stored, however many:
    // the table opens without rows, with every column, and keeps the rows
    // it inserts; an edit of one still starts from the stored row. Takes
    // effect at the next open.
    void setKeepReadRows(bool keep) { setKeepRows(keep); }
    bool keepsReadRows() const { return keepsRows(); }

protected:
    std::string selectStatement() const override;
    std::string rowStatement(const std::vector<Value>& row) override;
    std::string linkStatement(int column, const Value& value) override;
    void writeInsert(std::vector<Value>& row) override;
    void writeUpdate(const std::vector<Value>& original, const std::vector<Value>& row,
                     const std::vector<bool>& changed) override;
    void writeDelete(const std::vector<Value>& original) override;
    std::vector<int> uniqueIndex() override;   // SHOW INDEX of the table

private:
    std::string tableIdentifier() const;
    std::string whereClause(const std::vector<Value>& original);
    // SELECT of the open result's columns, by name, from the table.
    std::string selectColumns() const;

    QString table_;
};

} // namespace nubora::data
