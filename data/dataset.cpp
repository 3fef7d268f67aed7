/*
 * Runs a dataset's statement, binds its columns to Field objects, and lets callers walk the rows
 * shown, search them and assign to a pending row. Opening passes the result from readResult to
 * takeColumns, which describes and binds the columns; keep then stores the rows, computeShown
 * picks those to show and moved announces the current one. A Field holds just a column number,
 * which currentCell resolves against buffer_ while a row is pending, and otherwise against rows_
 * through the row numbers in shown_. A move to another row first completes the pending change,
 * then prepares the details, then calls moved, so a refusal in the first two steps leaves the
 * current row where it was.
 */
#include "dataset.h"

#include "connection_p.h"
#include "datasource.h"
#include "error.h"
#include "latin1.h"
#include "messages.h"

#include <algorithm>
#include <numeric>

namespace nubora::data {

namespace {

// Sorts the server's column types into the kinds the fields work with. A type not listed becomes
// Unknown rather than an error, so a result with an unusual column can still be opened.
FieldKind kindOf(const MYSQL_FIELD& f)
{
    // MySQL reports character set 63 for binary data. Text and binary columns share the same type
    // codes, so this is what separates String from Bytes and Memo from Blob below.
    const bool binary = f.charsetnr == 63;
    switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
        return FieldKind::Integer;
    case MYSQL_TYPE_LONG:
        // An unsigned 32-bit column reaches 4294967295, past the 2147483647 of a signed int, so it
        // needs the wider kind. The smaller integer types fit either way.
        return (f.flags & UNSIGNED_FLAG) ? FieldKind::LargeInt : FieldKind::Integer;
    case MYSQL_TYPE_LONGLONG:
        return FieldKind::LargeInt;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return FieldKind::Float;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return FieldKind::Date;
    case MYSQL_TYPE_TIME:
        return FieldKind::Time;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return FieldKind::DateTime;
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
        return binary ? FieldKind::Bytes : FieldKind::String;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        return binary ? FieldKind::Blob : FieldKind::Memo;
    case MYSQL_TYPE_BIT:
        return FieldKind::Bytes;
    default:
        return FieldKind::Unknown;
    }
}

} // namespace

Dataset::Dataset(Connection& connection, const QString& name, QObject* parent)
    : QObject(parent), connection_(&connection), name_(name)
{
    setObjectName(name);
}

Dataset::~Dataset()
{
    // Destroying a dataset drops its pending change; nothing is sent. Its
    // data sources read it as null from here on (they hold it by QPointer).
    if (DataSource* master = master_) {
        // Cleared before the data source is told, so that master() already reads null when
        // noteDetail looks at this dataset.
        master_ = nullptr;
        master->noteDetail(*this);
    }
}

// ---- errors -------------------------------------------------------------

void Dataset::fail(const QString& text) const { throw Error(messages::onBehalfOf(name_, text)); }

void Dataset::requireActive() const
{
    if (state_ == State::Inactive)
        fail(messages::closedDataset());
}

void Dataset::requireWritable() const
{
    if (isReadOnly())
        fail(messages::readOnly());
}

// The base class refuses all three kinds of write; a dataset that can store its changes overrides
// them.
void Dataset::writeInsert(std::vector<Value>&) { fail(messages::readOnly()); }
void Dataset::writeUpdate(const std::vector<Value>&, const std::vector<Value>&, const std::vector<bool>&)
{
    fail(messages::readOnly());
}
void Dataset::writeDelete(const std::vector<Value>&) { fail(messages::readOnly()); }
std::string Dataset::rowStatement(const std::vector<Value>&) { return {}; }
std::string Dataset::linkStatement(int, const Value&) { return {}; }

// ---- opening and closing ------------------------------------------------

void Dataset::describeColumns(MYSQL_RES* result)
{
    const unsigned count = mysql_num_fields(result);
    const MYSQL_FIELD* f = mysql_fetch_fields(result);
    columns_.clear();
    columns_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        Column c;
        c.name.assign(f[i].name, f[i].name_length);
        c.kind = kindOf(f[i]);
        // The session's character set is single-byte, so a string column's
        // length is its width in characters.
        c.width = c.kind == FieldKind::String ? int(f[i].length) : 0;
        c.flags = f[i].flags;
        if (f[i].type == MYSQL_TYPE_NEWDECIMAL || f[i].type == MYSQL_TYPE_DECIMAL) {
            // The length counts the digits, the point and, when signed, the sign.
            c.scale = int(f[i].decimals);
            // A signed DECIMAL(10,2) has length 12: less one for the point and one for the sign
            // leaves 10 digits, of which 8 stand before the point. Unsigned, the length is 11 and
            // the outcome the same. With scale 0 there is no point to take off.
            const int digits = int(f[i].length) - (c.scale > 0 ? 1 : 0) - ((f[i].flags & UNSIGNED_FLAG) ? 0 : 1);
            c.integerDigits = std::max(digits - c.scale, 0);
            c.noNegatives = f[i].flags & UNSIGNED_FLAG;
        }
        columns_.push_back(std::move(c));
    }
}

namespace {

// Whether a column's latin1 name is 'name', letter case aside. A name of
// ASCII letters (every column of the shop's tables) is compared byte by
// byte; any other is decoded first.
bool sameColumnName(const std::string& column, const QString& name)
{
    // Each latin1 byte decodes to one UTF-16 unit, so names of different lengths cannot match and
    // need no decoding.
    if (column.size() != size_t(name.size()))
        return false;
    for (size_t i = 0; i < column.size(); ++i) {
        const auto byte = static_cast<unsigned char>(column[i]);
        const char16_t letter = name[qsizetype(i)].unicode();
        if (byte >= 0x80 || letter >= 0x80)
            return latin1::decode(column).compare(name, Qt::CaseInsensitive) == 0;
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(byte) != lower(letter))
            return false;
    }
    return true;
}

} // namespace

// Returns the first match when a result repeats a column name, as a join can, and -1 when there is
// none.
int Dataset::columnIndex(const QString& name) const
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (sameColumnName(columns_[i].name, name))
            return int(i);
    return -1;
}

void Dataset::bindFields()
{
    // Unbinds every Field ever made, not just those in fields_. The undeclared branch below relies
    // on it: there a negative column_ marks a Field that no column has claimed yet.
    for (auto& field : ownedFields_)
        field->column_ = -1;
    if (declared_) {
        std::vector<int> found;
        found.reserve(fields_.size());
        for (Field* field : fields_) {
            const int column = columnIndex(field->name_);
            found.push_back(column);
            if (column < 0)
                fail(messages::fieldNotFound(field->name_));
            const Column& c = columns_[size_t(column)];
            if (c.kind != field->kind_)
                fail(messages::typeMismatch(field->name_, fieldKindName(field->kind_), fieldKindName(c.kind)));
            // A width given in the declaration wins; without one the column's own width is taken.
            if (field->kind_ == FieldKind::String && field->width_ <= 0)
                field->width_ = c.width;
        }
        // Bind only once every declaration has been checked.
        for (size_t i = 0; i < fields_.size(); ++i)
            bindField(*fields_[i], found[i]);
        return;
    }
    fields_.clear();
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        const QString name = latin1::decode(c.name);
        Field* field = nullptr;
        // Reuses Field objects from an earlier open so that pointers held by callers stay valid.
        // With two columns named "id", the first claims one Field and gets its column_ set, so the
        // second passes over it and takes or creates another.
        for (auto& existing : ownedFields_)
            if (existing->column_ < 0 && existing->name_ == name) {
                field = existing.get();
                break;
            }
        if (!field) {
            ownedFields_.push_back(std::unique_ptr<Field>(new Field(this, name)));
            field = ownedFields_.back().get();
        }
        field->kind_ = c.kind;
        field->width_ = c.width;
        bindField(*field, int(i));
        fields_.push_back(field);
    }
}

// Copies what both branches of bindFields need from the column. Kind and width are left to the
// caller, since a declared field keeps its own.
void Dataset::bindField(Field& field, int column)
{
    const Column& c = columns_[size_t(column)];
    field.column_ = column;
    field.primaryKey_ = c.flags & PRI_KEY_FLAG;
    field.autoIncrement_ = c.flags & AUTO_INCREMENT_FLAG;
    field.scale_ = c.scale;
    field.integerDigits_ = c.integerDigits;
    field.noNegatives_ = c.noNegatives;
}

// The order matters: binding looks names up in the columns just described, and so does the link
// field. The result still belongs to the caller if this throws.
void Dataset::takeColumns(MYSQL_RES* result)
{
    describeColumns(result);
    bindFields();
    if (master_) {
        linkColumn_ = columnIndex(linkField_);
        if (linkColumn_ < 0)
            fail(messages::fieldNotFound(linkField_));
    }
}

void Dataset::open()
{
    if (isActive())
        return;
    const std::string sql = selectStatement();
    if (sql.empty())
        fail(messages::noStatement());
    // Until keep is called the result belongs to this method, which is why the first handler frees
    // it and the second one leaves that to release.
    MYSQL_RES* result = readResult(sql);
    try {
        takeColumns(result);
    } catch (...) {
        mysql_free_result(result);
        columns_.clear();
        for (auto& field : ownedFields_)
            field->column_ = -1;
        if (!declared_)
            fields_.clear();
        throw;
    }
    keep(result);
    state_ = State::Browse;
    try {
        prepareDetails();
        computeShown();
    } catch (...) {
        // A master without the link field: the dataset cannot show its rows.
        state_ = State::Inactive;
        release();
        throw;
    }
    emit stateChanged();
    // A fresh open stands on row 0 with bof set, and eof too when nothing is shown; the row number
    // is then -1.
    moved(shown_.empty() ? -1 : 0, {.bof = true, .eof = shown_.empty(), .rowsReplaced = true});
}

MYSQL_RES* Dataset::readResult(const std::string& sql)
{
    MYSQL_RES* result = query(*connection_, sql, name_);
    if (!result)
        fail(messages::noResult());
    return result;
}

// The index was built over the previous rows, so it goes whenever they are replaced.
void Dataset::keep(MYSQL_RES* result)
{
    rows_.adopt(result);
    index_.clear();
}

// The Field objects survive with column_ at -1, which makes them read as NULL. Undeclared fields
// also leave fields_ but stay in ownedFields_, where the next open finds them by name.
void Dataset::release()
{
    rows_.clear();
    index_.clear();
    shown_.clear();
    columns_.clear();
    rowKey_.reset();
    for (auto& field : ownedFields_)
        field->column_ = -1;
    if (!declared_)
        fields_.clear();
}

// The state changes and the rows go before any signal is sent, so listeners find a dataset that is
// already closed and empty.
void Dataset::closeAndTell()
{
    state_ = State::Inactive;
    release();
    emit stateChanged();
    moved(-1, {.bof = true, .eof = true, .rowsReplaced = true});
}

void Dataset::replaceResult()
{
    requireActive();
    // Stands outside the try block on purpose: when a detail cannot complete its change, the
    // exception leaves this dataset open, with its rows and its own pending change untouched.
    prepareDetails();
    dropPending();
    // From here on the old rows are gone, as a close leaves them: a failure
    // closes the dataset, as close() then a failed open() would.
    MYSQL_RES* result = nullptr;
    try {
        const std::string sql = selectStatement();
        if (sql.empty())
            fail(messages::noStatement());
        result = readResult(sql);
        takeColumns(result);
    } catch (...) {
        // Null when the statement was empty or could not be run; otherwise takeColumns failed and
        // the result has not yet been handed over.
        if (result)
            mysql_free_result(result);
        closeAndTell();
        throw;
    }
    // The key holds column numbers of the old result, and keep does not reset it.
    rowKey_.reset();
    keep(result);
    try {
        computeShown();
    } catch (...) {
        closeAndTell();
        throw;
    }
    emit stateChanged();
    moved(shown_.empty() ? -1 : 0, {.bof = true, .eof = shown_.empty(), .rowsReplaced = true});
}

void Dataset::close()
{
    if (!isActive())
        return;
    prepareDetails();
    dropPending();
    closeAndTell();
}

// ---- moving -------------------------------------------------------------

void Dataset::first()
{
    requireActive();
    // Completing comes before shown_ is read, because storing the pending row can change which
    // rows are shown.
    completePending();
    prepareDetails();
    moved(shown_.empty() ? -1 : 0, {.bof = true, .eof = shown_.empty()});
}

void Dataset::last()
{
    requireActive();
    completePending();
    prepareDetails();
    // Without rows, size minus one gives -1, the value that stands for no current row.
    moved(int(shown_.size()) - 1, {.bof = shown_.empty(), .eof = true});
}

void Dataset::next()
{
    requireActive();
    completePending();
    // With three rows and current_ at 2, 2 + 1 is not below 3, so the row stays current and just
    // eof_ is set, with no signal. A loop that runs until eof therefore still handles the last
    // row. An empty dataset, at -1, takes the same branch.
    if (current_ >= 0 && current_ + 1 < int(shown_.size())) {
        prepareDetails();
        moved(current_ + 1, {});
    } else {
        eof_ = true;
    }
}

void Dataset::prior()
{
    requireActive();
    completePending();
    if (current_ > 0) {
        prepareDetails();
        moved(current_ - 1, {});
    } else {
        bof_ = true;
    }
}

void Dataset::moveTo(int row)
{
    requireActive();
    // A row out of range is ignored without an error. Moving to the current row does nothing while
    // browsing, but during an edit or insert it goes on and completes the pending change.
    if (row < 0 || row >= int(shown_.size()) || (row == current_ && state_ == State::Browse))
        return;
    completePending();
    // Checked again because completing the change may have left fewer rows than before.
    if (row >= int(shown_.size()))
        return;
    prepareDetails();
    moved(row, {});
}

// Searches from the first row shown, not from the current one. NULL cells never match, not even an
// empty value. The pending change is completed even when nothing is found.
bool Dataset::locate(const QString& fieldName, const QString& value, bool caseInsensitive)
{
    requireActive();
    completePending();
    const Field& field = fieldByName(fieldName);
    const auto column = unsigned(field.column_);
    int found = -1;
    if (caseInsensitive) {
        const QString wanted = value.toUpper();
        for (size_t i = 0; i < shown_.size() && found < 0; ++i)
            if (Cell cell = rows_.cell(shown_[i], column); cell && latin1::decode(*cell).toUpper() == wanted)
                found = int(i);
    } else {
        // Encoding the wanted text once lets each row be compared byte for byte without decoding
        // it.
        std::string wanted;
        if (!latin1::encode(value, wanted))
            return false; // no stored text can hold it
        for (size_t i = 0; i < shown_.size() && found < 0; ++i)
            if (Cell cell = rows_.cell(shown_[i], column); cell && *cell == wanted)
                found = int(i);
    }
    if (found < 0)
        return false;
    prepareDetails();
    // Both bof and eof are cleared, even when the row found is the first or the last.
    moved(found, {});
    return true;
}

// ---- fields -------------------------------------------------------------

Field& Dataset::declareField(const QString& name, FieldKind kind, int width, bool required)
{
    if (isActive())
        fail(QStringLiteral("Cannot declare field '%1' on an open dataset").arg(name));
    // The lookup ignores letter case, so "Id" and "ID" count as the same field.
    if (findField(name))
        fail(QStringLiteral("Field '%1' is declared twice").arg(name));
    if (!declared_)
        fields_.clear();
    // Switches bindFields to its checking branch: from now on the result must contain each
    // declared field, and its other columns get no Field.
    declared_ = true;
    ownedFields_.push_back(std::unique_ptr<Field>(new Field(this, name)));
    Field* field = ownedFields_.back().get();
    field->kind_ = kind;
    field->width_ = kind == FieldKind::String ? width : 0;
    field->required_ = required;
    field->declared_ = true;
    fields_.push_back(field);
    return *field;
}

Field* Dataset::findField(const QString& name) const
{
    for (Field* field : fields_)
        if (field->name_.compare(name, Qt::CaseInsensitive) == 0)
            return field;
    return nullptr;
}

Field& Dataset::fieldByName(const QString& name) const
{
    if (Field* field = findField(name))
        return *field;
    fail(messages::fieldNotFound(name));
}

// The buffer is looked at before current_, since an insert into an empty dataset has a pending row
// but no current one. Otherwise shown_ translates the position: with shown_ holding 4 and 9 and
// current_ at 1, row 9 of rows_ is read.
Cell Dataset::currentCell(int column) const
{
    if (column < 0)
        return std::nullopt;
    if (state_ == State::Edit || state_ == State::Insert) {
        const Value& value = buffer_[size_t(column)];
        return value ? Cell(*value) : std::nullopt;
    }
    if (current_ < 0)
        return std::nullopt;
    return rows_.cell(shown_[size_t(current_)], unsigned(column));
}

Cell Dataset::cellAt(int row, const Field& field) const
{
    if (!isActive() || row < 0 || row >= int(shown_.size()) || field.column_ < 0)
        return std::nullopt;
    // Just an edit replaces a row's stored values here. During an insert the rows shown keep
    // theirs, and the new row is read through currentCell.
    if (row == current_ && state_ == State::Edit)
        return currentCell(field.column_); // the pending values of the row being edited
    return rows_.cell(shown_[size_t(row)], unsigned(field.column_));
}

// The value goes into the buffer alone; rows_ keeps what was last read until the change is posted.
void Dataset::assignCurrent(const Field& field, Value value)
{
    requireActive();
    requireWritable();
    if (state_ != State::Edit && state_ != State::Insert)
        fail(messages::notEditing());
    const auto column = size_t(field.column_);
    buffer_[column] = std::move(value);
    // Set on every assignment, even of an equal value, so this records what was assigned and not
    // what differs from original_.
    assigned_[column] = true;
    modified_ = true;
    // Sent last, so that a listener reading the field already gets the new value.
    emit fieldChanged(&field);
}

} // namespace nubora::data
