// The index that lets a detail dataset follow its master: for one column,
// the rows of each value, found by hash, so that following a master row
// costs the rows that match, not the rows of the detail. Values compare as
// exact text; NULL matches NULL.
#pragma once

#include "rowstore.h"

#include <cstdint>
#include <vector>

namespace nubora::data {

class LinkIndex {
public:
    void build(const RowStore& rows, unsigned column);
    // Takes in one row appended to 'rows' since the build (a built index
    // only; an index not built takes every row at its build).
    void add(const RowStore& rows, std::uint32_t row);
    void clear();
    bool isBuilt() const { return built_; }
    // The live rows whose value equals 'value', in row order.
    std::vector<std::uint32_t> find(const RowStore& rows, const Cell& value) const;

private:
    static std::size_t hashOf(const Cell& value);

    bool built_ = false;
    unsigned column_ = 0;
    std::size_t mask_ = 0;
    std::vector<std::uint32_t> heads_;   // first row of each bucket, kNone when empty
    std::vector<std::uint32_t> next_;    // next row of the same bucket
};

} // namespace nubora::data
