/*
 * Groups the rows of one column by value in a hash table, so that find reads one group instead of
 * scanning. build numbers the groups and lays their rows out in order_; add puts later rows in
 * added_, and find joins the two. The table stores hashes and row numbers, not the values, so
 * every call needs the same RowStore that was built from.
 */
#include "linkindex.h"

#include <functional>
#include <limits>

namespace nubora::data {

namespace {
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
}

std::size_t LinkIndex::hashOf(const Cell& value)
{
    // NULL gets a fixed hash. A text that happens to share it still lands in another group, since
    // groupOf compares the cells too.
    return value ? std::hash<std::string_view>{}(*value) : std::size_t(0x9e3779b97f4a7c15ull);
}

std::uint32_t LinkIndex::groupOf(const RowStore& rows, const Cell& value, std::size_t hash) const
{
    // Linear probing that wraps at the end: with 16 slots, hash 31 starts at slot 15 and goes on
    // to 0. It ends only at a match or a free slot, so the table must be allocated and never full.
    for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
        const std::uint32_t g = slots_[slot];
        if (g == kNone)
            return kNone;
        const Group& group = groups_[g];
        if (group.hash == hash && rows.cell(group.first, column_) == value)
            return g;
    }
}

void LinkIndex::grow()
{
    // The size stays a power of two, which the mask relies on. Group numbers do not change, so
    // order_ and added_ remain valid, and the stored hashes spare reading the rows again.
    const std::size_t size = slots_.empty() ? 16 : slots_.size() * 2;
    slots_.assign(size, kNone);
    mask_ = size - 1;
    for (std::uint32_t g = 0; g < groups_.size(); ++g) {
        std::size_t slot = groups_[g].hash & mask_;
        while (slots_[slot] != kNone)
            slot = (slot + 1) & mask_;
        slots_[slot] = g;
    }
}

std::uint32_t LinkIndex::addGroup(std::size_t hash, std::uint32_t first)
{
    // At most half the slots in use, so that a probe ends soon.
    if ((groups_.size() + 1) * 2 > slots_.size())
        grow();
    const auto g = std::uint32_t(groups_.size());
    groups_.push_back({hash, first, 0, 0});
    std::size_t slot = hash & mask_;
    while (slots_[slot] != kNone)
        slot = (slot + 1) & mask_;
    slots_[slot] = g;
    return g;
}

void LinkIndex::build(const RowStore& rows, unsigned column)
{
    clear();
    column_ = column;
    const std::uint32_t count = rows.size();
    // Each row's group, then the groups' places in order_, then the rows.
    std::vector<std::uint32_t> groupOfRow(count, kNone);
    for (std::uint32_t row = 0; row < count; ++row) {
        // A deleted row keeps kNone and is left out of the second pass.
        if (rows.isDeleted(row))
            continue;
        const Cell value = rows.cell(row, column);
        const std::size_t hash = hashOf(value);
        std::uint32_t g = slots_.empty() ? kNone : groupOf(rows, value, hash);
        if (g == kNone)
            g = addGroup(hash, row);
        groupOfRow[row] = g;
        ++groups_[g].count;
    }
    // Counts become offsets: 3, 1, 2 give starts 0, 3, 4. Each count is then reset to serve as the
    // fill position below, and ends at its old value.
    std::uint32_t start = 0;
    for (Group& group : groups_) {
        group.start = start;
        start += group.count;
        group.count = 0;
    }
    order_.resize(start);
    for (std::uint32_t row = 0; row < count; ++row)
        if (const std::uint32_t g = groupOfRow[row]; g != kNone) {
            Group& group = groups_[g];
            order_[group.start + group.count++] = row;
        }
    // Without live rows no group allocated the table; groupOf needs free slots to stop at.
    if (slots_.empty())
        grow();
    built_ = true;
}

void LinkIndex::add(const RowStore& rows, std::uint32_t row)
{
    if (!built_)
        return;
    const Cell value = rows.cell(row, column_);
    const std::size_t hash = hashOf(value);
    std::uint32_t g = groupOf(rows, value, hash);
    if (g == kNone)
        g = addGroup(hash, row);
    // A group created here has count 0 in order_, so its rows are found in added_ alone. Row order
    // holds as long as rows are added in ascending order.
    added_[g].push_back(row);
}

void LinkIndex::clear()
{
    built_ = false;
    mask_ = 0;
    slots_.clear();
    groups_.clear();
    order_.clear();
    added_.clear();
}

// Needs a built index, since groupOf probes the table without checking that it exists.
std::vector<std::uint32_t> LinkIndex::find(const RowStore& rows, const Cell& value) const
{
    std::vector<std::uint32_t> found;
    const std::uint32_t g = groupOf(rows, value, hashOf(value));
    if (g == kNone)
        return found;
    const Group& group = groups_[g];
    const auto begin = order_.begin() + std::ptrdiff_t(group.start);
    const auto extra = added_.find(g);
    found.reserve(group.count + (extra == added_.end() ? 0 : extra->second.size()));
    found.assign(begin, begin + std::ptrdiff_t(group.count));
    if (extra != added_.end())
        found.insert(found.end(), extra->second.begin(), extra->second.end());
    // Rows deleted after they were indexed are still listed in their group, so they are dropped
    // here.
    if (rows.hasDeleted())
        std::erase_if(found, [&rows](std::uint32_t row) { return rows.isDeleted(row); });
    return found;
}

} // namespace nubora::data
