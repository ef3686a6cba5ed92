#pragma once
// A contact list that keeps the rows it is given as the window's model does (the fill's
// borrowed titles included), for tests and benchmarks that look at the rows themselves.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "search/contact_list_port.h"

namespace tw::test {

// Keeps the rows and the header text; selection, visibility and focus are not modelled.
class KeepingList final : public ContactListPort {
public:
    void replaceRows(ListRows newRows) override { rows = std::move(newRows); }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    void insertRow(int index, std::string title) override {
        rows.insert(static_cast<std::size_t>(index), title, 0);
    }
    void deleteRow(int index) override { rows.erase(static_cast<std::size_t>(index)); }
    void setRowTitle(int index, std::string title) override {
        rows.setTitle(static_cast<std::size_t>(index), title);
    }
    void setRowPosition(int index, std::int32_t position) override {
        rows.setPosition(static_cast<std::size_t>(index), position);
    }
    std::int32_t rowPosition(int index) const override {
        return rows.position(static_cast<std::size_t>(index));
    }
    void setRowState(int, unsigned, unsigned) override {}
    void ensureVisible(int) override {}
    void setHeaderText(std::string_view text) override { header = std::string(text); }
    bool hasFocus() const override { return false; }
    ListRows rows;
    std::string header;
};

}  // namespace tw::test
