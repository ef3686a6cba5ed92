#pragma once
// A started window's core without a window, for the record command tests: crm.txt in a
// temporary folder, the in-memory editor and contact list, and the list's selection handling as
// the window wires it (the row's Position becomes CFN and the editor shows that record).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "commands/record_commands.h"
#include "search/contact_list.h"
#include "store/contact_store.h"
#include "support/fake_widgets.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace tw::test {

// The titles of the list's rows, top to bottom.
inline std::vector<std::string> rowTitles(const FakeList& list) {
    std::vector<std::string> titles;
    for (const auto& r : list.rows) {
        titles.push_back(r.title);
    }
    return titles;
}

class StartedWindow : public ::testing::Test {
protected:
    StartedWindow() { wireSelection(); }

    // A new run's record table and an empty list, its selection handling wired again, before
    // the next start in the same test.
    void forgetRun() {
        h.state = ProgramState{};
        list = FakeList{};
        wireSelection();
    }

    std::filesystem::path crm() const { return dir / "crm.txt"; }
    RecordCommandPorts ports() { return {editor, list}; }

    // Start-up: crm.txt holds `file`, it is loaded, the list shows every record and the editor
    // shows record `cfn`. Boxes, status texts and row selections of the start are forgotten.
    void start(std::string_view file, std::int32_t cfn = 1) {
        writeFile(crm(), file);
        LOADCRMF(h.state, h.ctx);
        DISPLAYC(h.state, list);
        h.state.cfn = cfn;
        editor.setText(recordAt(h.state, h.ctx, cfn, "DLGPROC"));
        editor.focused = false;
        h.box.shown.clear();
        h.status.texts.clear();
        selectedRows.clear();
    }

    void wireSelection() {
        list.onSelected = [this](int row) {
            selectedRows.push_back(row);
            h.state.cfn = list.rowPosition(row);
            editor.setText(recordAt(h.state, h.ctx, h.state.cfn, "DLGPROC"));
        };
    }

    TempDir dir;
    CoreHarness h{dir.path()};
    FakeEditor editor;
    FakeList list;
    std::vector<int> selectedRows;  // the rows the selection handling ran for
};

}  // namespace tw::test
