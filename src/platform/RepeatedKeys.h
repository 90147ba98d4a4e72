#pragma once
// The row that last gave each key of a load (a plot, a soil row, a price, a building), so that a
// key given again names both rows instead of replacing the earlier row's values without a word.
#include <map>
#include <type_traits>
#include <vector>

namespace velm {

template <class Key>
class RepeatedKeys {
public:
    // The earlier row that gave `key`, or 0 when none did; `row` is from now on the one that
    // gave it. A row run once more (a load may undo a group of rows and run them again) is not
    // its own earlier row, nor is a later row that gave the key before the rerun.
    int givenAgain(const Key& key, int row) {
        int* slot = slotOf(key);
        if (!slot) return 0;
        if (*slot == 0) ++keys_;
        const int earlier = *slot != 0 && *slot < row ? *slot : 0;
        *slot = row;
        return earlier;
    }

    // How many keys have been given, each counted once.
    int keys() const { return keys_; }

private:
    int* slotOf(const Key& key) {
        if constexpr (std::is_integral_v<Key>) {
            // Record IDs lie close together: four bytes a key.
            if (key < 0) return nullptr;
            const auto i = static_cast<std::size_t>(key);
            if (i >= dense_.size()) dense_.resize(i + 1 + dense_.size() / 2);
            return &dense_[i];
        } else {
            return &sparse_[key];
        }
    }

    std::vector<int> dense_;
    std::map<Key, int> sparse_;
    int keys_ = 0;
};

}  // namespace velm
