#pragma once
// The search box as the core sees it: an edit text above a list of history entries.

#include <string_view>

namespace tw {

class SearchBoxPort {
public:
    virtual ~SearchBoxPort() = default;
    // Empties the list and the edit text.
    virtual void clear() = 0;
    virtual void setEditText(std::string_view text) = 0;
    // Inserts an entry into the list at a 0-based position.
    virtual void insertItem(int index, std::string_view text) = 0;
};

}  // namespace tw
