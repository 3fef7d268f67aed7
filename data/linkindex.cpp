#include "linkindex.h"

#include <functional>
#include <limits>

namespace nubora::data {

namespace {
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
}

std::size_t LinkIndex::hashOf(const Cell& value)
{
    return value ? std::hash<std::string_view>{}(*value) : std::size_t(0x9e3779b97f4a7c15ull);
}

void LinkIndex::build(const RowStore& rows, unsigned column)
{
    column_ = column;
    std::size_t buckets = 16;
    while (buckets < std::size_t(rows.size()))
        buckets <<= 1;
    mask_ = buckets - 1;
    heads_.assign(buckets, kNone);
    next_.assign(rows.size(), kNone);
    // Prepending from the last row keeps every bucket in row order.
    for (std::uint32_t row = rows.size(); row-- > 0;) {
        if (rows.isDeleted(row))
            continue;
        std::uint32_t& head = heads_[hashOf(rows.cell(row, column)) & mask_];
        next_[row] = head;
        head = row;
    }
    built_ = true;
}

void LinkIndex::add(const RowStore& rows, std::uint32_t row)
{
    if (!built_)
        return;
    if (next_.size() < rows.size())
        next_.resize(rows.size(), kNone);
    // Into its bucket at its place in row order.
    std::uint32_t* link = &heads_[hashOf(rows.cell(row, column_)) & mask_];
    while (*link != kNone && *link < row)
        link = &next_[*link];
    next_[row] = *link;
    *link = row;
}

void LinkIndex::clear()
{
    built_ = false;
    heads_.clear();
    next_.clear();
}

std::vector<std::uint32_t> LinkIndex::find(const RowStore& rows, const Cell& value) const
{
    std::vector<std::uint32_t> found;
    for (std::uint32_t row = heads_[hashOf(value) & mask_]; row != kNone; row = next_[row])
        if (!rows.isDeleted(row) && rows.cell(row, column_) == value)
            found.push_back(row);
    return found;
}

} // namespace nubora::data
