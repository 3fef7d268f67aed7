/*
 * Holds a dataset's rows as pointers into the client library's result, with changed and appended
 * rows as owned copies. A null slot in raw_, or a row number past its end, sends a read to owned_.
 * The store owns the result, and clear() frees it together with the pointers into it.
 */
#include "rowstore.h"

#include <mysql.h>

namespace nubora::data {

RowStore& RowStore::operator=(RowStore&& other) noexcept
{
    // Without this test a self-assignment would free its own result in clear().
    if (this != &other) {
        clear();
        result_ = std::exchange(other.result_, nullptr);
        columns_ = std::exchange(other.columns_, 0);
        stored_ = std::exchange(other.stored_, 0);
        size_ = std::exchange(other.size_, 0);
        raw_ = std::move(other.raw_);
        owned_ = std::move(other.owned_);
        deleted_ = std::move(other.deleted_);
        other.raw_.clear();
        other.owned_.clear();
        other.deleted_.clear();
    }
    return *this;
}

void RowStore::adopt(MYSQL_RES* result)
{
    clear();
    result_ = result;
    columns_ = mysql_num_fields(result);
    stored_ = size_ = std::uint32_t(mysql_num_rows(result));
}

// The length of raw_ is also the number of the next row to take: with 3 rows taken, asking for row
// 5 takes 3, 4 and 5. The saved cursor lets the next call go on from there.
void RowStore::fetchTo(std::uint32_t row) const
{
    if (raw_.capacity() < stored_)
        raw_.reserve(stored_);
    // A stored result keeps its rows as a list (what mysql_fetch_row walks,
    // a call a row); it is walked here at once.
    MYSQL_ROWS* at = result_->data_cursor;
    while (raw_.size() <= row && at) {
        raw_.push_back(at->data);
        at = at->next;
    }
    result_->data_cursor = at;
}

void RowStore::clear()
{
    if (result_)
        mysql_free_result(result_);
    result_ = nullptr;
    stored_ = size_ = 0;
    raw_.clear();
    raw_.shrink_to_fit();
    owned_.clear();
    deleted_.clear();
}

Cell RowStore::ownedCell(std::uint32_t row, unsigned column) const
{
    auto it = owned_.find(row);
    if (it == owned_.end() || !it->second[column])
        return std::nullopt;
    return std::string_view(*it->second[column]);
}

std::vector<Value> RowStore::copy(std::uint32_t row) const
{
    std::vector<Value> values(columns_);
    for (unsigned c = 0; c < columns_; ++c)
        if (Cell cell = this->cell(row, c))
            values[c] = std::string(*cell);
    return values;
}

std::uint32_t RowStore::append(std::vector<Value> values)
{
    // The old size is the new row's number. 'values' needs one entry per column, since ownedCell
    // indexes it unchecked.
    const std::uint32_t row = size_++;
    owned_[row] = std::move(values);
    return row;
}

void RowStore::replace(std::uint32_t row, std::vector<Value> values)
{
    if (row < stored_) {
        // The slot must exist before it can be set to null, and slots are filled only in order.
        if (row >= raw_.size())
            fetchTo(row);
        raw_[row] = nullptr;
    }
    owned_[row] = std::move(values);
    deleted_.erase(row);
}

void RowStore::erase(std::uint32_t row) { deleted_.insert(row); }

} // namespace nubora::data
