// The index that lets a detail dataset follow its master: for one column,
// the rows of each value, found by hash, so that following a master row
// costs the rows that match, not the rows of the detail. Values compare as
// exact text; NULL matches NULL.
//
// The rows of one value lie side by side, in row order, so that the rows
// shown for a value are one copy however many share it (a company's
// products, a fifth of the catalog).
#pragma once

#include "rowstore.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace nubora::data {

class LinkIndex {
public:
    void build(const RowStore& rows, unsigned column);
    // Takes in one row appended to 'rows' since the build (a built index
    // only; an index not built takes every row at its build). The index
    // holds rows by their value at the time: a row whose value changes
    // needs a new build.
    void add(const RowStore& rows, std::uint32_t row);
    void clear();
    bool isBuilt() const { return built_; }
    // The live rows whose value equals 'value', in row order.
    std::vector<std::uint32_t> find(const RowStore& rows, const Cell& value) const;

private:
    struct Group {
        std::size_t hash = 0;
        std::uint32_t first = 0; // a row holding the value, to compare with
        std::uint32_t start = 0; // its rows in order_
        std::uint32_t count = 0;
    };
    static std::size_t hashOf(const Cell& value);
    // The group of 'value', or kNone.
    std::uint32_t groupOf(const RowStore& rows, const Cell& value, std::size_t hash) const;
    // A new group for a value not yet held.
    std::uint32_t addGroup(std::size_t hash, std::uint32_t first);
    void grow();

    bool built_ = false;
    unsigned column_ = 0;
    std::size_t mask_ = 0;
    std::vector<std::uint32_t> slots_; // group numbers by hash, open addressing
    std::vector<Group> groups_;
    std::vector<std::uint32_t> order_; // the rows of every group, group after group
    // Rows added since the build, by group, in row order after order_'s.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> added_;
};

} // namespace nubora::data
