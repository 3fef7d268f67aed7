// Dataset: the rows shown, and following a master (master-detail links).
#include "dataset.h"

#include "connection_p.h"
#include "datasource.h"
#include "error.h"
#include "latin1.h"
#include "messages.h"

#include <algorithm>

namespace nubora::data {

// ---- the rows shown -----------------------------------------------------

void Dataset::showAll()
{
    if (!rows_.hasDeleted()) {
        shown_.showFirst(rows_.size());
        return;
    }
    std::vector<std::uint32_t> live;
    live.reserve(rows_.size());
    for (std::uint32_t row = 0; row < rows_.size(); ++row)
        if (!rows_.isDeleted(row))
            live.push_back(row);
    shown_.assign(std::move(live));
}

// Without an open master the stored rows are all shown. With one, the rows shown are those whose
// link column holds the master's value, or none while the master browses without a current row.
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
    shown_.assign(index_.find(rows_, value));
    // The server is asked when no row here matches; a single local match is enough to skip the
    // query.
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
            // Compared before the values are moved away. A row filed under link 4 that the server
            // now gives with 9 would stay under 4 in the index, hence the new build after the
            // loop.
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
    shown_.assign(index_.find(rows_, value));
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
        // Values are copied by length because they may contain NUL bytes. A null pointer is SQL
        // NULL and stays nullopt, unlike a text of length 0.
        const unsigned long* lengths = mysql_fetch_lengths(result);
        std::vector<Value>& values = rows.emplace_back(columns_.size());
        for (unsigned c = 0; c < count && c < columns_.size(); ++c)
            if (row[c])
                values[c] = std::string(row[c], lengths[c]);
    }
    mysql_free_result(result);
    return rows;
}

// Finds the live row with the same key as 'values', whether shown or not, and returns its number
// in rows_, or -1. NULL equals NULL here.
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

// The pending change is saved while the rows of the old master value are still shown, then the
// details below finish, then the rows change. A throw before computeShown() leaves the old rows;
// one from it is held back so that moved() still sets a valid position.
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

// Goes down the whole chain of details to complete their pending changes. The first failure is
// thrown at once, so callers run this before they change their own rows or position.
void Dataset::prepareDetails()
{
    forEachDetail([](Dataset& detail) {
        detail.completePending();
        detail.prepareDetails();
    });
}

// Hands the first failure back instead of throwing, so that the other details still follow and the
// caller can emit its signals.
std::exception_ptr Dataset::detailsFollow(const DataSource& master)
{
    std::exception_ptr failure;
    forEachDetailOf(master, [&](Dataset& detail) {
        try {
            detail.follow(); // completes its pending change first
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    });
    return failure;
}

std::exception_ptr Dataset::notifyDetails()
{
    std::exception_ptr failure;
    // A copy: a detail may change the list while it follows.
    const auto sources = sources_;
    for (const auto& source : sources) {
        if (!source)
            continue;
        if (std::exception_ptr first = detailsFollow(*source); first && !failure)
            failure = first;
    }
    return failure;
}

// bof_ and eof_ are set even when nothing moved, and then nobody is told. Otherwise the details
// follow before the signals go out, so a listener finds them already on the new row.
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

// Counts the rows shown, not those stored; a pending new row is not among them.
int Dataset::recordCount() const { return isActive() ? int(shown_.size()) : 0; }

// ---- master-detail ------------------------------------------------------

void Dataset::noteSource(DataSource& source)
{
    // Brings the list in line with source.dataset(), so a source changes its pointer before it
    // calls. A repeated call changes nothing.
    const auto at = std::find(sources_.begin(), sources_.end(), &source);
    const bool shows = source.dataset() == this;
    if (shows && at == sources_.end())
        sources_.emplace_back(&source);
    else if (!shows && at != sources_.end())
        sources_.erase(at);
}

void Dataset::setMaster(DataSource* master, const QString& link)
{
    // Linked again to the same source, a detail goes to the end of its list.
    if (DataSource* before = master_) {
        // Cleared first, because noteDetail() asks master() whether the link still holds.
        master_ = nullptr;
        before->noteDetail(*this);
    }
    master_ = master;
    // "order = id" links order here to id in the master; a plain "id" names the same field on both
    // sides.
    const qsizetype eq = link.indexOf(QLatin1Char('='));
    linkField_ = (eq < 0 ? link : link.left(eq)).trimmed();
    masterField_ = (eq < 0 ? link : link.mid(eq + 1)).trimmed();
    if (master)
        master->noteDetail(*this);
    if (isActive()) {
        // An unknown link is an error if there is a master. Without one, linkColumn_ may be -1,
        // which other methods take as no link, and follow() shows all rows.
        linkColumn_ = columnIndex(linkField_);
        if (master && linkColumn_ < 0)
            fail(messages::fieldNotFound(linkField_));
        index_.clear();
        follow();
    }
}

} // namespace nubora::data
