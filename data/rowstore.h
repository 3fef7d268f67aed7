// The rows of an open dataset, kept compactly.
//
// Rows read from the server stay in the client library's stored result,
// exactly as they arrived; the store keeps one pointer per row. Rows the
// program inserted or changed live beside them, one owned copy per row. A
// deleted row leaves a hole so that row numbers never shift; its values stay
// readable (an index may still compare them), but it is no longer live.
#pragma once

#include "field.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct st_mysql_res; // the client library's stored result (MYSQL_RES)

namespace nubora::data {

using Cell = std::optional<std::string_view>; // nullopt is NULL

class RowStore {
public:
    RowStore() = default;
    ~RowStore() { clear(); }
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;
    RowStore(RowStore&& other) noexcept { *this = std::move(other); }
    RowStore& operator=(RowStore&& other) noexcept;

    // Takes the result and its rows.
    void adopt(st_mysql_res* result);
    void clear();

    std::uint32_t size() const { return size_; }
    unsigned columns() const { return columns_; }
    bool isDeleted(std::uint32_t row) const { return !deleted_.empty() && deleted_.contains(row); }
    bool hasDeleted() const { return !deleted_.empty(); }

    Cell cell(std::uint32_t row, unsigned column) const
    {
        if (row < stored_ && row >= raw_.size())
            fetchTo(row);
        if (char** raw = row < raw_.size() ? raw_[row] : nullptr) {
            const char* start = raw[column];
            if (!start)
                return std::nullopt;
            // The client library lays a stored row out in one block: each
            // value followed by a zero byte, and one pointer past the last.
            for (unsigned next = column + 1;; ++next)
                if (raw[next])
                    return std::string_view(start, size_t(raw[next] - start - 1));
        }
        return ownedCell(row, column);
    }
    std::vector<Value> copy(std::uint32_t row) const;

    std::uint32_t append(std::vector<Value> values);
    void replace(std::uint32_t row, std::vector<Value> values);
    void erase(std::uint32_t row);

private:
    Cell ownedCell(std::uint32_t row, unsigned column) const;
    // The result's rows are taken as they are first read, in order, so that
    // a reader of every row walks them once (fetching and reading together).
    void fetchTo(std::uint32_t row) const;

    st_mysql_res* result_ = nullptr;
    unsigned columns_ = 0;
    std::uint32_t stored_ = 0;                                    // rows of the result
    std::uint32_t size_ = 0;                                      // and those appended after them
    mutable std::vector<char**> raw_;                             // the result's rows taken so far; nullptr: owned
    std::unordered_map<std::uint32_t, std::vector<Value>> owned_; // by row number
    std::unordered_set<std::uint32_t> deleted_;
};

} // namespace nubora::data
