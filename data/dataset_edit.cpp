// Dataset: editing, posting, cancelling, deleting and refreshing rows.
#include "dataset.h"

#include "connection_p.h"
#include "error.h"
#include "latin1.h"
#include "messages.h"

#include <algorithm>

namespace nubora::data {

// ---- editing ------------------------------------------------------------

void Dataset::dropPending()
{
    buffer_.clear();
    original_.clear();
    assigned_.clear();
    modified_ = false;
    if (state_ == State::Edit || state_ == State::Insert)
        state_ = State::Browse;
    pendingDropped();
}

void Dataset::completePending()
{
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    // Listeners can still assign a value at this point, so modified_ is read after the signal. An
    // untouched row is cancelled, which means an insert left without a value sends nothing to the
    // server.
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
    // Posting a pending insert moves current_ to the new last row, so this has to come before
    // returnTo_ is taken. The details then finish while the old master row is still current; a
    // throw from either step means no new row is begun.
    completePending();
    prepareDetails();
    returnTo_ = current_;
    buffer_.assign(columns_.size(), std::nullopt);
    original_.clear();
    assigned_.assign(columns_.size(), false);
    modified_ = false;
    // Set before the details are told: computeShown() in a detail reads its master's state_, and
    // in Insert it uses the pending row's value even when current_ is -1.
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
    // Read again before copying, so that original_, which writePending() compares with and passes
    // to writeUpdate(), starts from the server's present values where they can be read. If this
    // throws, the dataset is still browsing.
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
    // Details linked to an unchanged column are left alone. QPointer, because completing one
    // detail may destroy another.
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
    // The index files rows under their link value and would be stale after the replace;
    // computeShown() builds it again.
    if (linkColumn_ >= 0 && changed[size_t(linkColumn_)])
        index_.clear(); // the row stays shown until the master moves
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
        emit stateChanged(); // still browsing, on the stored values
        std::rethrow_exception(failure);
    }
}

void Dataset::checkRequired()
{
    for (Field* field : fields_) {
        if (!field->required_)
            continue;
        // NULL counts as missing for a field of whatever kind, an empty text just for String and
        // Memo. A zero or a single blank passes.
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
        // writeInsert() gets a copy, so buffer_ still holds the pending values if it throws.
        // append() returns a storage number, whereas current_ is a position in shown_: with three
        // rows shown, the new one gets position 3.
        std::vector<Value> row = buffer_;
        writeInsert(row); // a refusal leaves the row pending
        const std::uint32_t stored = rows_.append(std::move(row));
        index_.add(rows_, stored);
        shown_.push_back(stored);
        dropPending();
        emit stateChanged();
        moved(int(shown_.size()) - 1, {.rowsReplaced = true});
        return;
    }
    std::vector<bool> changed(columns_.size(), false);
    bool any = false;
    for (size_t c = 0; c < columns_.size(); ++c) {
        // Being assigned is not enough: 5 written over 5 is not sent. NULL and an empty text do
        // differ. Without a difference no statement runs and rowsReset is not emitted.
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
        // insert() left current_ equal to returnTo_, so moved() would see no change and tell
        // nobody. -2 differs from every position, even from the -1 of no row.
        current_ = -2; // the pending row was current; the row before it is again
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
    // During an edit the server still has the old values, so the row is looked up by original_.
    // The local row goes after the server has agreed; a throw leaves it in place.
    writeDelete(state_ == State::Edit ? original_ : rows_.copy(row));
    const bool wasEditing = state_ == State::Edit;
    dropPending();
    rows_.erase(row);
    shown_.erase(size_t(current_));
    if (wasEditing)
        emit stateChanged();
    // The position is kept, which makes the following row current. Deleting position 3 of four
    // rows gives min(3, 2) = 2, and deleting the only row gives -1. As the number may not change,
    // rowsReplaced forces the notices.
    const int next = std::min(current_, int(shown_.size()) - 1);
    moved(next, {.eof = shown_.empty(), .rowsReplaced = true});
}

// Chooses the columns that identify a row and keeps the choice in rowKey_: the primary key
// columns, else a unique index, else the columns other than Memo and Blob, marked exactText. In
// the last case two rows can have equal keys.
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

// Returns a position in shown_, not a storage number, or -1. key[k] belongs to keyColumns[k], NULL
// matches NULL alone, and the first match wins.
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
    // Copies, since a cell is a view into rows_, whose content the new result replaces.
    std::vector<Value> key;
    if (current_ >= 0) {
        keyColumns = rowKey().columns;
        for (int column : keyColumns) {
            const Cell cell = rows_.cell(shown_[size_t(current_)], unsigned(column));
            key.emplace_back(cell ? Value(std::string(*cell)) : std::nullopt);
        }
    }

    // The query comes before the details are touched, so if it fails the old rows stay.
    MYSQL_RES* result = readResult(selectStatement());
    prepareDetails();
    try {
        describeColumns(result);
        bindFields();
    } catch (...) {
        // The table changed under the dataset: it cannot stand on the new
        // result, so it closes.
        mysql_free_result(result);
        closeAndTell();
        throw;
    }
    keep(result);
    std::exception_ptr failure;
    try {
        // A failure here must not skip moved(): until that runs, current_ is still a position
        // among the old rows.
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

} // namespace nubora::data
