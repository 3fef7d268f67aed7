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

protected:
    std::string selectStatement() const override;
    void writeInsert(std::vector<Value>& row) override;
    void writeUpdate(const std::vector<Value>& original, const std::vector<Value>& row,
                     const std::vector<bool>& changed) override;
    void writeDelete(const std::vector<Value>& original) override;
    std::vector<int> uniqueIndex() override;   // SHOW INDEX of the table

private:
    std::string tableIdentifier() const;
    std::string whereClause(const std::vector<Value>& original);

    QString table_;
};

} // namespace nubora::data
