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

FieldKind kindOf(const MYSQL_FIELD& f)
{
    const bool binary = f.charsetnr == 63;
    switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
        return FieldKind::Integer;
    case MYSQL_TYPE_LONG:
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
    // Destroying a dataset drops its pending change; nothing is sent.
    for (auto& source : sources_)
        if (source)
            source->dataset_ = nullptr;
    if (master_)
        std::erase(master_->details_, this);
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
        columns_.push_back(std::move(c));
    }
}

int Dataset::columnIndex(const QString& name) const
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (latin1::decode(columns_[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void Dataset::bindFields()
{
    for (auto& field : ownedFields_)
        field->column_ = -1;
    if (declared_) {
        for (Field* field : fields_) {
            const int column = columnIndex(field->name_);
            if (column < 0)
                fail(messages::fieldNotFound(field->name_));
            const Column& c = columns_[size_t(column)];
            if (c.kind != field->kind_)
                fail(messages::typeMismatch(field->name_, fieldKindName(field->kind_), fieldKindName(c.kind)));
            if (field->kind_ == FieldKind::String && field->width_ <= 0)
                field->width_ = c.width;
        }
        // Bind only once every declaration has been checked.
        for (Field* field : fields_) {
            const int column = columnIndex(field->name_);
            field->column_ = column;
            field->primaryKey_ = columns_[size_t(column)].flags & PRI_KEY_FLAG;
            field->autoIncrement_ = columns_[size_t(column)].flags & AUTO_INCREMENT_FLAG;
        }
        return;
    }
    fields_.clear();
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        const QString name = latin1::decode(c.name);
        Field* field = nullptr;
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
        field->column_ = int(i);
        field->primaryKey_ = c.flags & PRI_KEY_FLAG;
        field->autoIncrement_ = c.flags & AUTO_INCREMENT_FLAG;
        fields_.push_back(field);
    }
}

void Dataset::open()
{
    if (isActive())
        return;
    const std::string sql = selectStatement();
    if (sql.empty())
        fail(messages::noStatement());
    MYSQL_RES* result = query(*connection_, sql, name_);
    if (!result)
        fail(messages::noResult());
    try {
        describeColumns(result);
        bindFields();
        if (master_) {
            linkColumn_ = columnIndex(linkField_);
            if (linkColumn_ < 0)
                fail(messages::fieldNotFound(linkField_));
        }
    } catch (...) {
        mysql_free_result(result);
        columns_.clear();
        for (auto& field : ownedFields_)
            field->column_ = -1;
        if (!declared_)
            fields_.clear();
        throw;
    }
    rows_.adopt(result);
    index_.clear();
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
    moved(shown_.empty() ? -1 : 0, {.bof = true, .eof = shown_.empty(), .rowsReplaced = true});
}

void Dataset::release()
{
    rows_.clear();
    index_.clear();
    shown_.clear();
    shown_.shrink_to_fit();
    columns_.clear();
    rowKey_.reset();
    for (auto& field : ownedFields_)
        field->column_ = -1;
    if (!declared_)
        fields_.clear();
}

void Dataset::close()
{
    if (!isActive())
        return;
    prepareDetails();
    dropPending();
    state_ = State::Inactive;
    release();
    emit stateChanged();
    moved(-1, {.bof = true, .eof = true, .rowsReplaced = true});
}

// ---- the rows shown -----------------------------------------------------

void Dataset::showAll()
{
    shown_.clear();
    shown_.reserve(rows_.size());
    for (std::uint32_t row = 0; row < rows_.size(); ++row)
        if (!rows_.isDeleted(row))
            shown_.push_back(row);
}

void Dataset::computeShown()
{
    Dataset* master = master_ ? master_->dataset() : nullptr;
    if (!master || !master->isActive()) {
        showAll();
        return;
    }
    shown_.clear();
    if (master->state_ == State::Browse && master->current_ < 0)
        return;
    Field& field = master->fieldByName(masterField_);
    if (!index_.isBuilt())
        index_.build(rows_, unsigned(linkColumn_));
    const Cell value = master->currentCell(field.column_);
    shown_ = index_.find(rows_, value);
    if (shown_.empty())
        fetchMissing(value);
}

void Dataset::fetchMissing(const Cell& value)
{
    // A master row without a value (NULL, a new row) names no stored row.
    if (!fetchMissing_ || !value)
        return;
    const std::string sql = linkStatement(linkColumn_, Value(std::string(*value)));
    if (sql.empty())
        return;
    std::vector<std::vector<Value>> found = readRows(sql);
    bool rebuild = false;
    for (std::vector<Value>& values : found) {
        // A row already here under another value (changed since it was read)
        // takes the stored values, so that no key is held twice.
        if (const int row = storedRow(values); row >= 0) {
            rebuild = rebuild || rows_.cell(std::uint32_t(row), unsigned(linkColumn_)) != values[size_t(linkColumn_)];
            rows_.replace(std::uint32_t(row), std::move(values));
        } else {
            index_.add(rows_, rows_.append(std::move(values)));
        }
    }
    if (rebuild)
        index_.build(rows_, unsigned(linkColumn_));
    // The server matches text by its collation; the rows shown are those
    // holding the value exactly, as ever.
    shown_ = index_.find(rows_, value);
}

std::vector<std::vector<Value>> Dataset::readRows(const std::string& sql)
{
    MYSQL_RES* result = query(*connection_, sql, name_);
    if (!result)
        fail(messages::noResult());
    std::vector<std::vector<Value>> rows;
    const unsigned count = mysql_num_fields(result);
    // The statements name the open result's columns, in order.
    Q_ASSERT(count == columns_.size());
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        std::vector<Value>& values = rows.emplace_back(columns_.size());
        for (unsigned c = 0; c < count && c < columns_.size(); ++c)
            if (row[c])
                values[c] = std::string(row[c], lengths[c]);
    }
    mysql_free_result(result);
    return rows;
}

int Dataset::storedRow(const std::vector<Value>& values)
{
    const RowKey& key = rowKey();
    const auto same = [&](std::uint32_t row) {
        for (int column : key.columns) {
            const Cell cell = rows_.cell(row, unsigned(column));
            const Value& value = values[size_t(column)];
            if (cell ? !value || *cell != *value : bool(value))
                return false;
        }
        return true;
    };
    // Keyed by the link itself: the index has the only candidates.
    if (index_.isBuilt() && key.columns.size() == 1 && key.columns[0] == linkColumn_) {
        const Value& link = values[size_t(linkColumn_)];
        for (std::uint32_t row : index_.find(rows_, link ? Cell(*link) : std::nullopt))
            if (same(row))
                return int(row);
        return -1;
    }
    for (std::uint32_t row = 0; row < rows_.size(); ++row)
        if (!rows_.isDeleted(row) && same(row))
            return int(row);
    return -1;
}

void Dataset::follow()
{
    if (!isActive())
        return;
    completePending();
    prepareDetails();
    std::exception_ptr failure;
    try {
        computeShown();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        moved(shown_.empty() ? -1 : 0, {.bof = true, .eof = shown_.empty(), .rowsReplaced = true});
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

template <typename F> void Dataset::forEachDetail(F&& f)
{
    // Copies: a detail may change the lists while it follows.
    const auto sources = sources_;
    for (const auto& source : sources) {
        if (!source)
            continue;
        const auto details = source->details_;
        for (const auto& detail : details)
            if (detail && detail->isActive())
                f(*detail);
    }
}

void Dataset::prepareDetails()
{
    forEachDetail([](Dataset& detail) {
        detail.completePending();
        detail.prepareDetails();
    });
}

std::exception_ptr Dataset::notifyDetails()
{
    std::exception_ptr failure;
    forEachDetail([&](Dataset& detail) {
        try {
            detail.follow();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    });
    return failure;
}

void Dataset::moved(int current, Move move)
{
    const bool changed = move.rowsReplaced || current != current_;
    current_ = current;
    bof_ = move.bof;
    eof_ = move.eof;
    if (!changed)
        return;
    const std::exception_ptr failure = notifyDetails();
    if (move.rowsReplaced)
        emit rowsReset();
    emit currentRowChanged();
    if (failure)
        std::rethrow_exception(failure);
}

int Dataset::recordCount() const { return isActive() ? int(shown_.size()) : 0; }

// ---- moving -------------------------------------------------------------

void Dataset::first()
{
    requireActive();
    completePending();
    prepareDetails();
    moved(shown_.empty() ? -1 : 0, {.bof = true, .eof = shown_.empty()});
}

void Dataset::last()
{
    requireActive();
    completePending();
    prepareDetails();
    moved(int(shown_.size()) - 1, {.bof = shown_.empty(), .eof = true});
}

void Dataset::next()
{
    requireActive();
    completePending();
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
    if (row < 0 || row >= int(shown_.size()) || (row == current_ && state_ == State::Browse))
        return;
    completePending();
    if (row >= int(shown_.size()))
        return;
    prepareDetails();
    moved(row, {});
}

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
        std::string wanted;
        if (!latin1::encode(value, wanted))
            return false;   // no stored text can hold it
        for (size_t i = 0; i < shown_.size() && found < 0; ++i)
            if (Cell cell = rows_.cell(shown_[i], column); cell && *cell == wanted)
                found = int(i);
    }
    if (found < 0)
        return false;
    prepareDetails();
    moved(found, {});
    return true;
}

// ---- fields -------------------------------------------------------------

Field& Dataset::declareField(const QString& name, FieldKind kind, int width, bool required)
{
    if (isActive())
        fail(QStringLiteral("Cannot declare field '%1' on an open dataset").arg(name));
    if (findField(name))
        fail(QStringLiteral("Field '%1' is declared twice").arg(name));
    if (!declared_)
        fields_.clear();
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
    if (row == current_ && state_ == State::Edit)
        return currentCell(field.column_);   // the pending values of the row being edited
    return rows_.cell(shown_[size_t(row)], unsigned(field.column_));
}

QString Dataset::textAt(int row, const Field& field) const
{
    const Cell cell = cellAt(row, field);
    return cell ? latin1::decode(*cell) : QString();
}

void Dataset::assignCurrent(const Field& field, Value value)
{
    requireActive();
    requireWritable();
    if (state_ != State::Edit && state_ != State::Insert)
        fail(messages::notEditing());
    const auto column = size_t(field.column_);
    buffer_[column] = std::move(value);
    assigned_[column] = true;
    modified_ = true;
    emit fieldChanged(&field);
}

// ---- editing ------------------------------------------------------------

void Dataset::dropPending()
{
    buffer_.clear();
    original_.clear();
    assigned_.clear();
    modified_ = false;
    if (state_ == State::Edit || state_ == State::Insert)
        state_ = State::Browse;
}

void Dataset::completePending()
{
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    emit updatingRecord();
    if (modified_)
        writePending();
    else
        cancel();
}

void Dataset::insert()
{
    requireActive();
    requireWritable();
    completePending();
    prepareDetails();
    returnTo_ = current_;
    buffer_.assign(columns_.size(), std::nullopt);
    original_.clear();
    assigned_.assign(columns_.size(), false);
    modified_ = false;
    state_ = State::Insert;
    emit stateChanged();
    const std::exception_ptr failure = notifyDetails();
    emit currentRowChanged();
    if (failure)
        std::rethrow_exception(failure);
}

void Dataset::edit()
{
    requireActive();
    requireWritable();
    if (state_ == State::Edit || state_ == State::Insert)
        return;
    if (current_ < 0) {
        insert();
        return;
    }
    rereadCurrent();
    buffer_ = rows_.copy(shown_[size_t(current_)]);
    original_ = buffer_;
    assigned_.assign(columns_.size(), false);
    modified_ = false;
    state_ = State::Edit;
    emit stateChanged();
}

void Dataset::rereadCurrent()
{
    const std::uint32_t row = shown_[size_t(current_)];
    const std::vector<Value> last = rows_.copy(row);
    const std::string sql = rowStatement(last);
    if (sql.empty())
        return;
    std::vector<std::vector<Value>> found = readRows(sql);
    // Gone from the server: the values last read stay, and saving them will
    // find no row.
    if (found.empty() || found.front() == last)
        return;
    std::vector<Value>& stored = found.front();
    std::vector<bool> changed(columns_.size());
    for (size_t c = 0; c < columns_.size(); ++c)
        changed[c] = stored[c] != last[c];
    std::vector<QPointer<Dataset>> followers;
    forEachDetail([&](Dataset& detail) {
        const int column = columnIndex(detail.masterField_);
        if (column >= 0 && changed[size_t(column)])
            followers.emplace_back(&detail);
    });
    // Nothing here changes until the details that follow have completed
    // their pending changes.
    for (const QPointer<Dataset>& detail : followers)
        if (detail) {
            detail->completePending();
            detail->prepareDetails();
        }
    if (linkColumn_ >= 0 && changed[size_t(linkColumn_)])
        index_.clear();   // the row stays shown until the master moves
    rows_.replace(row, std::move(stored));
    std::exception_ptr failure;
    for (const QPointer<Dataset>& detail : followers) {
        try {
            if (detail)
                detail->follow();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure) {
        emit stateChanged();   // still browsing, on the stored values
        std::rethrow_exception(failure);
    }
}

void Dataset::checkRequired()
{
    for (Field* field : fields_) {
        if (!field->required_)
            continue;
        const Cell cell = currentCell(field->column_);
        const bool text = field->kind_ == FieldKind::String || field->kind_ == FieldKind::Memo;
        if (!cell || (text && cell->empty())) {
            emit focusRequested(field);
            throw Error(messages::fieldRequired(field->name_));
        }
    }
}

void Dataset::post()
{
    requireActive();
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    emit updatingRecord();
    writePending();
}

void Dataset::writePending()
{
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    checkRequired();
    if (state_ == State::Insert) {
        std::vector<Value> row = buffer_;
        writeInsert(row);   // a refusal leaves the row pending
        const std::uint32_t stored = rows_.append(std::move(row));
        index_.clear();
        shown_.push_back(stored);
        dropPending();
        emit stateChanged();
        moved(int(shown_.size()) - 1, {.rowsReplaced = true});
        return;
    }
    std::vector<bool> changed(columns_.size(), false);
    bool any = false;
    for (size_t c = 0; c < columns_.size(); ++c) {
        changed[c] = assigned_[c] && buffer_[c] != original_[c];
        any = any || changed[c];
    }
    if (any) {
        writeUpdate(original_, buffer_, changed);
        if (linkColumn_ >= 0 && changed[size_t(linkColumn_)])
            index_.clear();
        rows_.replace(shown_[size_t(current_)], std::move(buffer_));
    }
    dropPending();
    emit stateChanged();
    if (any)
        emit rowsReset();
}

void Dataset::cancel()
{
    if (state_ == State::Edit) {
        dropPending();
        emit stateChanged();
    } else if (state_ == State::Insert) {
        prepareDetails();
        dropPending();
        emit stateChanged();
        current_ = -2;   // the pending row was current; the row before it is again
        moved(returnTo_, {.bof = shown_.empty(), .eof = shown_.empty()});
    }
}

void Dataset::deleteRecord()
{
    requireActive();
    requireWritable();
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (current_ < 0)
        fail(messages::emptyDataset());
    const std::uint32_t row = shown_[size_t(current_)];
    prepareDetails();
    writeDelete(state_ == State::Edit ? original_ : rows_.copy(row));
    const bool wasEditing = state_ == State::Edit;
    dropPending();
    rows_.erase(row);
    shown_.erase(shown_.begin() + current_);
    if (wasEditing)
        emit stateChanged();
    const int next = std::min(current_, int(shown_.size()) - 1);
    moved(next, {.eof = shown_.empty(), .rowsReplaced = true});
}

const Dataset::RowKey& Dataset::rowKey()
{
    if (rowKey_)
        return *rowKey_;
    RowKey key;
    for (size_t c = 0; c < columns_.size(); ++c)
        if (columns_[c].flags & PRI_KEY_FLAG)
            key.columns.push_back(int(c));
    if (key.columns.empty())
        key.columns = uniqueIndex();
    if (key.columns.empty()) {
        for (size_t c = 0; c < columns_.size(); ++c)
            if (columns_[c].kind != FieldKind::Memo && columns_[c].kind != FieldKind::Blob)
                key.columns.push_back(int(c));
        key.exactText = true;
    }
    rowKey_ = std::move(key);
    return *rowKey_;
}

int Dataset::findRow(const std::vector<int>& keyColumns, const std::vector<Value>& key) const
{
    for (size_t i = 0; i < shown_.size(); ++i) {
        bool same = true;
        for (size_t k = 0; k < keyColumns.size() && same; ++k) {
            const Cell cell = rows_.cell(shown_[i], unsigned(keyColumns[k]));
            same = cell ? key[k] && *cell == *key[k] : !key[k];
        }
        if (same)
            return int(i);
    }
    return -1;
}

void Dataset::refresh()
{
    requireActive();
    completePending();
    // The current row's key, to return to it in the new result.
    std::vector<int> keyColumns;
    std::vector<Value> key;
    if (current_ >= 0) {
        keyColumns = rowKey().columns;
        for (int column : keyColumns) {
            const Cell cell = rows_.cell(shown_[size_t(current_)], unsigned(column));
            key.emplace_back(cell ? Value(std::string(*cell)) : std::nullopt);
        }
    }

    const std::string sql = selectStatement();
    MYSQL_RES* result = query(*connection_, sql, name_);
    if (!result)
        fail(messages::noResult());
    prepareDetails();
    try {
        describeColumns(result);
        bindFields();
    } catch (...) {
        // The table changed under the dataset: it cannot stand on the new
        // result, so it closes.
        mysql_free_result(result);
        state_ = State::Inactive;
        release();
        emit stateChanged();
        moved(-1, {.bof = true, .eof = true, .rowsReplaced = true});
        throw;
    }
    rows_.adopt(result);
    index_.clear();
    std::exception_ptr failure;
    try {
        computeShown();
    } catch (...) {
        failure = std::current_exception();
    }
    int row = key.empty() ? -1 : findRow(keyColumns, key);
    if (row < 0)
        row = shown_.empty() ? -1 : 0;
    try {
        moved(row, {.bof = row <= 0, .eof = shown_.empty(), .rowsReplaced = true});
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// ---- master-detail ------------------------------------------------------

void Dataset::setMaster(DataSource* master, const QString& link)
{
    if (master_)
        std::erase(master_->details_, this);
    master_ = master;
    const qsizetype eq = link.indexOf(QLatin1Char('='));
    linkField_ = (eq < 0 ? link : link.left(eq)).trimmed();
    masterField_ = (eq < 0 ? link : link.mid(eq + 1)).trimmed();
    if (master)
        master->details_.push_back(this);
    if (isActive()) {
        linkColumn_ = columnIndex(linkField_);
        if (master && linkColumn_ < 0)
            fail(messages::fieldNotFound(linkField_));
        index_.clear();
        follow();
    }
}

} // namespace nubora::data
