// The rows a dataset shows, by row number of its store, in order. Showing
// every row of a store without holes (a dataset without a master, or whose
// master is closed) is kept as a count, not a list, so that it costs the same
// for ten rows as for a million; the list is made when a row leaves it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nubora::data {

class ShownRows {
public:
    // Rows 0 to count - 1.
    void showFirst(std::uint32_t count)
    {
        rows_.clear();
        rows_.shrink_to_fit();
        all_ = true;
        count_ = count;
    }
    void assign(std::vector<std::uint32_t> rows)
    {
        all_ = false;
        rows_ = std::move(rows);
    }
    void clear() { assign({}); }

    std::size_t size() const { return all_ ? count_ : rows_.size(); }
    bool empty() const { return size() == 0; }
    std::uint32_t operator[](std::size_t i) const { return all_ ? std::uint32_t(i) : rows_[i]; }

    void push_back(std::uint32_t row)
    {
        if (all_ && row == count_)
            ++count_;
        else {
            list();
            rows_.push_back(row);
        }
    }
    void erase(std::size_t i)
    {
        list();
        rows_.erase(rows_.begin() + std::ptrdiff_t(i));
    }

private:
    void list()
    {
        if (!all_)
            return;
        rows_.resize(count_);
        for (std::uint32_t i = 0; i < count_; ++i)
            rows_[i] = i;
        all_ = false;
    }

    bool all_ = false;
    std::uint32_t count_ = 0;
    std::vector<std::uint32_t> rows_;
};

} // namespace nubora::data
