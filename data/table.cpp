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
    unsettled_.reset();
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
    // Without its rows the server sends the same column descriptions.
    return "SELECT * FROM " + tableIdentifier() + (keepReadRows_ ? "" : " LIMIT 0");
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
            where +=
                key.exactText && (c.kind == FieldKind::String || c.kind == FieldKind::Bytes) ? " = BINARY " : " = ";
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

namespace {
// The first value of a statement's first row as a number; 'found' tells
// whether there was a row.
std::uint64_t firstCount(Connection& connection, const std::string& sql, const QString& who, bool* found = nullptr)
{
    const std::optional<std::string> value = firstValue(connection, sql, who);
    if (found)
        *found = value.has_value();
    return value ? std::strtoull(value->c_str(), nullptr, 10) : 0;
}
} // namespace

std::string Table::sameValues(const std::vector<Value>& row, int skip)
{
    const auto& cols = columns();
    std::string where;
    for (size_t c = 0; c < cols.size(); ++c) {
        if (int(c) == skip)
            continue;
        where += where.empty() ? " WHERE " : " AND ";
        const std::string name = sql::identifier(cols[c].name);
        if (!row[c]) {
            where += name + " IS NULL";
            continue;
        }
        const std::string value = sql::literal(connection(), cols[c].kind, row[c]);
        // A FLOAT keeps about seven digits of what was sent, a DOUBLE sixteen;
        // a DECIMAL keeps the value as the field rounded it. Text compares
        // byte for byte, as a row is found without a key: "Ana" is not "ana".
        if (cols[c].kind == FieldKind::Float && cols[c].scale < 0)
            where += "ABS(" + name + " - " + value + ") <= ABS(" + value + ") * 1e-6";
        else if (cols[c].kind == FieldKind::String || cols[c].kind == FieldKind::Memo)
            where += name + " = BINARY " + value;
        else
            where += name + " <=> " + value;
    }
    return where;
}

void Table::send(const std::string& sql, Unsettled&& unsettled)
{
    try {
        connection().execute(sql, name());
    } catch (const Error&) {
        // Lost on the way back, or before the server read it: either way
        // it may have been stored.
        if (connection().isLost()) {
            unsettled.sent = connection().lastSent();
            unsettled_ = std::move(unsettled);
        }
        throw;
    }
}

void Table::awaitUnsettled()
{
    if (!unsettled_ || unsettled_->ended)
        return;
    connection().awaitEnded(unsettled_->sent, name());
    unsettled_->ended = true;
}

void Table::pendingDropped()
{
    if (unsettled_)
        unsettled_->dropped = true;
}

bool Table::adoptUnsettled(std::vector<Value>& row)
{
    Unsettled& u = *unsettled_;
    if (u.row.size() != row.size())
        return false;
    if (!u.adopted) {
        // A row built again after a cancel is the retry only with the same values.
        if (u.dropped)
            for (size_t c = 0; c < row.size(); ++c)
                if (int(c) != u.autoColumn && row[c] != u.row[c])
                    return false;
        // The lost statement has ended: the row is stored or never will be.
        bool found = false;
        const std::uint64_t value = firstCount(connection(), u.lookup, name(), &found);
        if (!found)
            return false;
        if (u.autoColumn >= 0)
            u.row[size_t(u.autoColumn)] = std::to_string(value);
        u.adopted = true;
    }
    std::vector<Value> stored = row;
    if (u.autoColumn >= 0 && !stored[size_t(u.autoColumn)])
        stored[size_t(u.autoColumn)] = u.row[size_t(u.autoColumn)];
    std::vector<bool> changed(row.size());
    bool any = false;
    for (size_t c = 0; c < row.size(); ++c) {
        changed[c] = stored[c] != u.row[c];
        any = any || changed[c];
    }
    if (any) {
        // The row is stored; what was assigned since goes by its key. An
        // UPDATE lost in turn leaves the insert to retry, found this time.
        checkUpdate(u.row, stored, changed);
        const Unsettled adopted = u;
        std::uint64_t found = 0;
        try {
            found = sendUpdate(adopted.row, stored, changed);
        } catch (const Error&) {
            if (unsettled_->kind == Unsettled::Kind::Update) {
                const Connection::Sent sent = unsettled_->sent;
                unsettled_ = adopted;
                unsettled_->sent = sent;
                unsettled_->ended = false;
            }
            throw;
        }
        if (found == 0)
            throw Error(messages::postingFailed());
    }
    row = std::move(stored);
    return true;
}

void Table::writeInsert(std::vector<Value>& row)
{
    awaitUnsettled();
    if (unsettled_ && unsettled_->kind == Unsettled::Kind::Insert) {
        if (adoptUnsettled(row)) {
            unsettled_.reset();
            return;
        }
    }
    // Whatever was lost is settled now: not stored, or not this row's.
    unsettled_.reset();
    checkInsert(row);

    const auto& cols = columns();
    Unsettled next(Unsettled::Kind::Insert);
    std::string names, values;
    for (size_t c = 0; c < cols.size(); ++c) {
        if (c) {
            names += ", ";
            values += ", ";
        }
        names += sql::identifier(cols[c].name);
        values += sql::literal(connection(), cols[c].kind, row[c]);
        if (next.autoColumn < 0 && (cols[c].flags & AUTO_INCREMENT_FLAG) && !row[c])
            next.autoColumn = int(c);
    }
    // How the row is found should the answer be lost: by its values and,
    // where the server fills an auto-increment key, a key above the highest
    // one the table holds just before the send (an index lookup). Without
    // such a key nothing is read now: the row of these values is looked for
    // only after a lost answer.
    const std::string where = sameValues(row, next.autoColumn);
    if (next.autoColumn >= 0) {
        const std::string key = sql::identifier(cols[size_t(next.autoColumn)].name);
        const std::uint64_t before =
            firstCount(connection(), "SELECT MAX(" + key + ") FROM " + tableIdentifier(), name());
        next.lookup = "SELECT " + key + " FROM " + tableIdentifier() + where + " AND " + key + " > " +
                      std::to_string(before) + " ORDER BY " + key + " LIMIT 1";
    } else {
        next.lookup = "SELECT 1 FROM " + tableIdentifier() + where + " LIMIT 1";
    }
    next.row = row;
    send("INSERT INTO " + tableIdentifier() + " (" + names + ") VALUES (" + values + ")", std::move(next));
    for (size_t c = 0; c < cols.size(); ++c)
        if ((cols[c].flags & AUTO_INCREMENT_FLAG) && !row[c])
            row[c] = std::to_string(connection().insertId());
}

std::uint64_t Table::sendUpdate(const std::vector<Value>& original, const std::vector<Value>& row,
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
        return 1;
    const std::string where = whereClause(original);
    Unsettled update(Unsettled::Kind::Update);
    update.row = row;
    send("UPDATE " + tableIdentifier() + set + where, std::move(update));
    // The session counts the rows an UPDATE found, changed or not.
    return connection().affectedRows();
}

void Table::writeUpdate(const std::vector<Value>& original, const std::vector<Value>& row,
                        const std::vector<bool>& changed)
{
    awaitUnsettled();
    const bool again = unsettled_ && unsettled_->kind == Unsettled::Kind::Update && !unsettled_->dropped;
    // The same UPDATE sent again went through the check when it was first sent.
    const bool same = again && unsettled_->row == row;
    // An unsettled insert waits for its retry; anything else is settled.
    if (unsettled_ && unsettled_->kind != Unsettled::Kind::Insert)
        unsettled_.reset();
    if (!same)
        checkUpdate(original, row, changed);
    if (sendUpdate(original, row, changed) != 0)
        return;
    // Sent again after a lost answer: the first one may have stored the row
    // the second no longer finds by the values it had.
    if (again && firstCount(connection(), "SELECT COUNT(*) FROM " + tableIdentifier() + whereClause(row), name()) > 0)
        return;
    throw Error(messages::postingFailed());
}

void Table::writeDelete(const std::vector<Value>& original)
{
    awaitUnsettled();
    if (unsettled_ && unsettled_->kind != Unsettled::Kind::Insert)
        unsettled_.reset();
    const std::string where = whereClause(original);
    send("DELETE FROM " + tableIdentifier() + where, Unsettled(Unsettled::Kind::Delete));
}

} // namespace nubora::data
