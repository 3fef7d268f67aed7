#include "table.h"

#include "connection_p.h"
#include "error.h"
#include "latin1.h"
#include "messages.h"
#include "sqltext.h"

namespace nubora::data {

Table::Table(Connection& connection, const QString& name, QObject* parent) : Dataset(connection, name, parent) {}

void Table::setTableName(const QString& table)
{
    close();
    table_ = table;
}

std::string Table::tableIdentifier() const
{
    std::string name;
    char32_t bad = 0;
    if (!latin1::encode(table_, name, &bad))
        fail(messages::notLatin1Text(bad));
    return sql::identifier(name);
}

std::string Table::selectStatement() const
{
    if (table_.isEmpty())
        return {};
    return "SELECT * FROM " + tableIdentifier();
}

std::vector<int> Table::uniqueIndex()
{
    // The first unique index, as the server lists them; none when one of its
    // columns is not in the result.
    std::vector<int> columns;
    MYSQL_RES* result = query(connection(), "SHOW INDEX FROM " + tableIdentifier() + " WHERE Non_unique = 0", name());
    if (!result)
        return columns;
    std::string first;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        // Columns: Table, Non_unique, Key_name, Seq_in_index, Column_name, ...
        if (!row[2] || !row[4])
            continue;
        if (first.empty())
            first = row[2];
        if (first != row[2])
            break;
        const int column = columnIndex(latin1::decode(row[4]));
        if (column < 0) {
            columns.clear();
            break;
        }
        columns.push_back(column);
    }
    mysql_free_result(result);
    return columns;
}

std::string Table::whereClause(const std::vector<Value>& original)
{
    const auto& cols = columns();
    const RowKey& key = rowKey();
    std::string where;
    for (int column : key.columns) {
        const Column& c = cols[size_t(column)];
        where += where.empty() ? " WHERE " : " AND ";
        where += sql::identifier(c.name);
        const Value& value = original[size_t(column)];
        if (!value) {
            where += " IS NULL";
        } else {
            // Found by every column, text compares byte for byte, so that
            // "Ana" does not also find "ana".
            where += key.exactText && (c.kind == FieldKind::String || c.kind == FieldKind::Bytes) ? " = BINARY " : " = ";
            where += sql::literal(connection(), c.kind, value);
        }
    }
    return where;
}

std::string Table::selectColumns() const
{
    std::string names;
    for (const Column& c : columns())
        names += (names.empty() ? "" : ", ") + sql::identifier(c.name);
    return "SELECT " + names + " FROM " + tableIdentifier();
}

std::string Table::rowStatement(const std::vector<Value>& row) { return selectColumns() + whereClause(row); }

std::string Table::linkStatement(int column, const Value& value)
{
    const Column& c = columns()[size_t(column)];
    return selectColumns() + " WHERE " + sql::identifier(c.name) + " = " + sql::literal(connection(), c.kind, value);
}

void Table::writeInsert(std::vector<Value>& row)
{
    const auto& cols = columns();
    std::string names, values;
    for (size_t c = 0; c < cols.size(); ++c) {
        if (c) {
            names += ", ";
            values += ", ";
        }
        names += sql::identifier(cols[c].name);
        values += sql::literal(connection(), cols[c].kind, row[c]);
    }
    connection().execute("INSERT INTO " + tableIdentifier() + " (" + names + ") VALUES (" + values + ")", name());
    for (size_t c = 0; c < cols.size(); ++c)
        if ((cols[c].flags & AUTO_INCREMENT_FLAG) && !row[c])
            row[c] = std::to_string(connection().insertId());
}

void Table::writeUpdate(const std::vector<Value>& original, const std::vector<Value>& row,
                        const std::vector<bool>& changed)
{
    const auto& cols = columns();
    std::string set;
    for (size_t c = 0; c < cols.size(); ++c) {
        if (!changed[c])
            continue;
        set += set.empty() ? " SET " : ", ";
        set += sql::identifier(cols[c].name) + " = " + sql::literal(connection(), cols[c].kind, row[c]);
    }
    if (set.empty())
        return;
    const std::string where = whereClause(original);
    connection().execute("UPDATE " + tableIdentifier() + set + where, name());
    // The session counts the rows an UPDATE found, changed or not.
    if (connection().affectedRows() == 0)
        throw Error(messages::postingFailed());
}

void Table::writeDelete(const std::vector<Value>& original)
{
    const std::string where = whereClause(original);
    connection().execute("DELETE FROM " + tableIdentifier() + where, name());
}

} // namespace nubora::data
