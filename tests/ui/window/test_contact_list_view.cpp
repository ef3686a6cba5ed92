// The contact list view: rows, header, and the selection reports the main window's handling
// relies on (one report per state change of a row whose new state includes selected).

#include "ui/window/contact_list_view.h"

#include <string>
#include <vector>

#include <QAccessible>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

#include "search/contact_list.h"
#include "support/record_text.h"
#include "ui/qt_print.h"

namespace tw::ui {
namespace {

ListRows rows(int count) {
    ListRows out;
    for (int i = 1; i <= count; ++i) {
        out.add("Contact " + std::to_string(i), i);
    }
    return out;
}

class ContactListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(560, 300);
        view.replaceRows(rows(5));
        QObject::connect(&view, &ContactListView::rowSelected,
                         [this](int row) { reports.push_back(row); });
    }

    QString cell(int row, int column) const {
        return view.model()->index(row, column).data().toString();
    }

    void showActive() {
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        view.setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasFocus(); }));
    }

    QPoint rowCentre(int row) const {
        return view.visualRect(view.model()->index(row, 0)).center();
    }

    ContactListView view;
    std::vector<int> reports;
};

TEST_F(ContactListViewTest, ColumnsAndHeader) {
    ASSERT_EQ(view.model()->columnCount(), 2);
    EXPECT_EQ(view.model()->headerData(0, Qt::Horizontal).toString(), "All Contacts");
    EXPECT_EQ(view.model()->headerData(1, Qt::Horizontal).toString(), "Position");
    EXPECT_EQ(view.header()->sectionSize(0), 400);
    EXPECT_EQ(view.header()->sectionSize(1), 150);
    EXPECT_EQ(view.accessibleName(), "Contacts");
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::SingleSelection);

    view.setHeaderText("Matches: 3   \"texas\"");
    EXPECT_EQ(view.model()->headerData(0, Qt::Horizontal).toString(), "Matches: 3   \"texas\"");
    EXPECT_EQ(view.model()->headerData(1, Qt::Horizontal).toString(), "Position");
}

TEST_F(ContactListViewTest, RowsShowTitleAndPosition) {
    EXPECT_EQ(view.rowCount(), 5);
    EXPECT_EQ(cell(2, 0), "Contact 3");
    EXPECT_EQ(cell(2, 1), "3");
    EXPECT_EQ(view.rowPosition(2), 3);

    view.insertRow(1, "New Entry \r\nDate: 03-07-2024");
    EXPECT_EQ(view.rowCount(), 6);
    EXPECT_EQ(view.rowPosition(1), 0);
    EXPECT_EQ(cell(1, 1), "");  // no number until one is set
    EXPECT_EQ(cell(1, 0), "New Entry Date: 03-07-2024");
    view.setRowPosition(1, 12);
    EXPECT_EQ(cell(1, 1), "12");
    view.setRowTitle(1, "Caf\u00E9");
    EXPECT_EQ(cell(1, 0), QString::fromUtf8("Café"));

    view.insertRow(99, "appended");
    EXPECT_EQ(cell(6, 0), "appended");
    view.deleteRow(0);
    EXPECT_EQ(view.rowCount(), 6);
    EXPECT_EQ(cell(0, 0), QString::fromUtf8("Café"));

    // Rows that do not exist are left alone.
    view.setRowTitle(40, "x");
    view.setRowPosition(-1, 3);
    view.deleteRow(6);
    EXPECT_EQ(view.rowCount(), 6);
    EXPECT_EQ(view.rowPosition(40), 0);
}

TEST_F(ContactListViewTest, AHugeTitleIsDrawnFromItsStartOnly) {
    // Shortening a title of megabytes to the column's width on every paint froze the window:
    // a row draws the first 4,096 bytes' worth of whole characters, never cut inside one. The
    // prefixes put byte 4,096 on every place inside a two- and a four-byte character.
    struct Case {
        std::string prefix;
        std::string word;  // repeated after the prefix
        QString start;     // how the drawn title starts
    };
    const Case cases[] = {
        {"Start ", "\xC5\x81ucja ", QStringLiteral("Start \u0141ucja \u0141ucja")},
        {"Start: ", "\xC5\x81ucja ", QStringLiteral("Start: \u0141ucja \u0141ucja")},
        {"Sta", "\xF0\x9F\x98\x80 ", QString::fromUtf8("Sta\xF0\x9F\x98\x80 \xF0\x9F\x98\x80")},
        {"Star", "\xF0\x9F\x98\x80 ", QString::fromUtf8("Star\xF0\x9F\x98\x80 \xF0\x9F\x98\x80")},
        {"Start", "\xF0\x9F\x98\x80 ", QString::fromUtf8("Start\xF0\x9F\x98\x80 \xF0\x9F\x98\x80")},
    };
    constexpr std::size_t kShownBytes = 4096;
    for (const Case& c : cases) {
        std::string huge = c.prefix;
        while (huge.size() < 10'000'000) {
            huge += c.word;
        }
        // The last whole character that ends at or before byte 4,096.
        std::size_t cut = kShownBytes;
        while ((static_cast<unsigned char>(huge[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        SCOPED_TRACE(testing::Message() << c.prefix << ": byte 4096 is " << kShownBytes - cut
                                        << " bytes into a character");
        view.setRowTitle(0, huge);
        const QString shown = cell(0, 0);
        EXPECT_TRUE(shown.startsWith(c.start));
        EXPECT_GT(shown.size(), 1000);
        EXPECT_LE(shown.size(), 4096);
        EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
        EXPECT_EQ(shown, QString::fromUtf8(huge.data(), static_cast<qsizetype>(cut)));
    }
}

TEST_F(ContactListViewTest, SelectThenFocusReportsTwice) {
    view.setRowState(0, kRowSelected, kRowSelected);
    LISTVIEW(view, 0, kRowFocused, kRowFocused);
    EXPECT_EQ(reports, (std::vector<int>{0, 0}));
    EXPECT_EQ(view.rowState(0), kRowSelected | kRowFocused);
}

TEST_F(ContactListViewTest, ReportsOnlyRealChangesToASelectedRow) {
    struct Step {
        const char* what;
        int row;
        unsigned state, mask;
        std::vector<int> reported;
    };
    const Step steps[] = {
        {"focus alone: not selected", 2, kRowFocused, kRowFocused, {}},
        {"select the focused row", 2, kRowSelected, kRowSelected, {2}},
        {"select it again: no change", 2, kRowSelected, kRowSelected, {}},
        {"focus it again: no change", 2, kRowFocused, kRowFocused, {}},
        {"select another row: the single selection moves", 4, kRowSelected, kRowSelected, {4}},
        {"move the focus onto the selected row", 4, kRowFocused, kRowFocused, {4}},
        {"take the focus off it: still selected", 4, 0, kRowFocused, {4}},
        {"deselect it", 4, 0, kRowSelected, {}},
        {"select and focus in one call",
         1,
         kRowSelected | kRowFocused,
         kRowSelected | kRowFocused,
         {1}},
        {"a row that does not exist", 9, kRowSelected, kRowSelected, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        reports.clear();
        view.setRowState(s.row, s.state, s.mask);
        EXPECT_EQ(reports, s.reported);
    }
    EXPECT_EQ(view.rowState(4), 0u);
    EXPECT_EQ(view.rowState(1), kRowSelected | kRowFocused);
}

TEST_F(ContactListViewTest, RefillAndRowChangesReportNothing) {
    view.setRowState(3, kRowSelected | kRowFocused, kRowSelected | kRowFocused);
    reports.clear();

    view.insertRow(0, "before");  // the selected row moves down with its states
    EXPECT_EQ(view.rowState(4), kRowSelected | kRowFocused);
    view.deleteRow(0);
    EXPECT_EQ(view.rowState(3), kRowSelected | kRowFocused);
    EXPECT_TRUE(reports.empty());

    // Deleting the selected row selects nothing in its place.
    view.deleteRow(3);
    EXPECT_TRUE(reports.empty());
    for (int r = 0; r < view.rowCount(); ++r) {
        EXPECT_EQ(view.rowState(r), 0u) << "row " << r;
    }

    view.setRowState(1, kRowSelected, kRowSelected);
    reports.clear();
    view.replaceRows(rows(3));
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(view.rowState(1), 0u);
    // The refilled list reports its next selection again.
    view.setRowState(1, kRowSelected, kRowSelected);
    EXPECT_EQ(reports, std::vector<int>{1});
}

TEST_F(ContactListViewTest, UserClickAndArrowKeyReportOnce) {
    showActive();
    view.setRowState(3, kRowSelected | kRowFocused, kRowSelected | kRowFocused);
    reports.clear();

    // The click takes the focus and the selection from row 3: only row 1 is reported.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(1));
    EXPECT_EQ(reports, std::vector<int>{1});
    EXPECT_EQ(view.rowState(3), 0u);
    EXPECT_EQ(view.rowState(1), kRowSelected | kRowFocused);

    // Clicking the selected row again changes nothing.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(1));
    EXPECT_EQ(reports, std::vector<int>{1});

    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(reports, (std::vector<int>{1, 2}));
    EXPECT_EQ(view.rowState(2), kRowSelected | kRowFocused);
    EXPECT_EQ(view.rowState(1), 0u);
}

// Keys that move between columns or to the ends keep one whole row selected: a key that leaves
// the row where it is reports nothing, one that moves it reports the new row once.
TEST_F(ContactListViewTest, KeysMoveWholeRows) {
    showActive();
    view.setRowState(2, kRowSelected | kRowFocused, kRowSelected | kRowFocused);
    reports.clear();
    const struct {
        Qt::Key key;
        int row;
        std::vector<int> reported;
    } steps[] = {
        {Qt::Key_Right, 2, {}},  {Qt::Key_Left, 2, {}},     {Qt::Key_End, 4, {4}},
        {Qt::Key_Right, 4, {4}}, {Qt::Key_Home, 0, {4, 0}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        QTest::keyClick(&view, step.key);
        EXPECT_EQ(view.selectedRow(), step.row);
        EXPECT_EQ(view.rowState(step.row), kRowSelected | kRowFocused);
        EXPECT_EQ(reports, step.reported);
        EXPECT_EQ(view.selectionModel()->selectedRows().size(), 1);
    }
}

// Rows are one line of the list's font high, and the column header takes the list's font, also
// after the font changes.
TEST_F(ContactListViewTest, RowsAndHeaderFollowTheFont) {
    QFont big = view.font();
    big.setPointSize(big.pointSize() * 2);
    view.setFont(big);
    showActive();
    const int line = QFontMetrics(big).height();
    const int height = view.visualRect(view.model()->index(0, 0)).height();
    EXPECT_GE(height, line);
    EXPECT_LT(height, 2 * line);
    EXPECT_EQ(view.header()->font(), big);
}

TEST_F(ContactListViewTest, SelectionStaysVisibleWithoutFocus) {
    const QPalette pal = view.palette();
    EXPECT_EQ(pal.color(QPalette::Inactive, QPalette::Highlight),
              pal.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(pal.color(QPalette::Inactive, QPalette::HighlightedText),
              pal.color(QPalette::Active, QPalette::HighlightedText));
}

// The name an assistive tool reads for one cell of `view`.
QString accessibleCell(ContactListView& view, int row, int column) {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    if (list == nullptr || list->tableInterface() == nullptr) {
        return QStringLiteral("(no table interface)");
    }
    QAccessibleInterface* cell = list->tableInterface()->cellAt(row, column);
    return cell == nullptr ? QStringLiteral("(no cell)") : cell->text(QAccessible::Name);
}

// The rows of a fill read their titles from the records when drawn: each shows the same, and
// reads back the same, as a row given a copy of its record's title, for titles that end in
// every way and long ones cut at a character inside their first 4,096 bytes.
TEST_F(ContactListViewTest, FilledRowsShowWhatRowsGivenTheirTitlesShow) {
    const std::string wide = "\xC5\x81ucja ";  // a two-byte letter
    std::string longTitle = "Start ";
    while (longTitle.size() < 9000) {
        longTitle += wide;
    }
    const std::vector<std::string> records = {
        "Ada Quell\r\nnote",
        "LF alone\nnote",
        "lone\rCR inside\r\nnote",
        "CR then CR LF\r\r\nnote",
        "single line",
        std::string(4095, 'x') + "\r\nCR at byte 4095",
        std::string(4096, 'y') + "\r\nCR at byte 4096",
        std::string(4095, 'z') + wide + "\r\nletter across byte 4096",
        longTitle + "\r\nnote",
        longTitle,
    };
    ProgramState state;
    {
        std::string text;
        for (const std::string& r : records) {
            text += (text.empty() ? "" : "\r\n++++\r\n") + r;
        }
        RecordTableBuilder builder(state.table);
        builder.feed(text);
        builder.finish();
    }
    ASSERT_EQ(state.table.count(), records.size());
    ContactListView copied;
    ListRows titles;
    for (std::size_t i = 0; i < records.size(); ++i) {
        titles.add(state.table.title(i), static_cast<std::int32_t>(i + 1));
    }
    copied.replaceRows(std::move(titles));
    auto copiedCell = [&](int row, int column) {
        return copied.model()->index(row, column).data().toString();
    };
    for (const bool searched : {false, true}) {
        SCOPED_TRACE(searched ? "SEARCH" : "DISPLAYC");
        // What an assistive tool reads from the cells (a list of its own: the tool's view of
        // a list follows a refill only while a tool is active).
        ContactListView read;
        if (searched) {
            state.searchTerm = "";  // matches every record that is not empty
            SEARCH(state, view);
            SEARCH(state, read);
        } else {
            DISPLAYC(state, view);
            DISPLAYC(state, read);
        }
        ASSERT_EQ(read.rowCount(), static_cast<int>(records.size()));
        EXPECT_EQ(accessibleCell(read, 0, 0), "Ada Quell");
        EXPECT_EQ(accessibleCell(read, 2, 1), "3");
        for (int row = 0; row < read.rowCount(); ++row) {
            for (int column = 0; column < 2; ++column) {
                EXPECT_TRUE(accessibleCell(read, row, column) ==
                            accessibleCell(copied, row, column))
                    << "row " << row << ", column " << column;
            }
        }
        ASSERT_EQ(view.rowCount(), static_cast<int>(records.size()));
        for (int row = 0; row < view.rowCount(); ++row) {
            SCOPED_TRACE(row);
            EXPECT_TRUE(cell(row, 0) == copiedCell(row, 0));
            EXPECT_EQ(cell(row, 1), copiedCell(row, 1));
            EXPECT_TRUE(view.rowTitle(row) == copied.rowTitle(row));
            EXPECT_EQ(view.rowPosition(row), row + 1);
            EXPECT_FALSE(cell(row, 0).contains(QChar::ReplacementCharacter));
        }
    }
    std::size_t cut = 4096;  // the last whole character that ends at or before byte 4,096
    while ((static_cast<unsigned char>(longTitle[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    EXPECT_TRUE(cell(8, 0) == QString::fromUtf8(longTitle.data(), static_cast<qsizetype>(cut)));
    EXPECT_EQ(view.rowTitle(7), std::string(4095, 'z') + wide);
}

// Filling the list with all records, or with a search's matches, is one reset of its rows:
// no signal per row, and no selection report but the search's own select and focus.
TEST_F(ContactListViewTest, AFillIsOneResetWithoutRowSignals) {
    ProgramState state;
    for (int i = 1; i <= 100000; ++i) {
        state.table.append("Contact " + std::to_string(i) + "\r\nnotes");
    }
    showActive();
    int resets = 0;
    int rowSignals = 0;
    QAbstractItemModel* model = view.model();
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++rowSignals; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++rowSignals; });
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++rowSignals; });
    reports.clear();

    DISPLAYC(state, view);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(view.rowCount(), 100000);
    EXPECT_EQ(view.rowTitle(99999), "Contact 100000");
    EXPECT_TRUE(reports.empty());

    state.searchTerm = "CONTACT 9";  // 9, 90..99, 900..999, ... 99999
    SEARCH(state, view);
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(view.rowCount(), 11111);
    EXPECT_EQ(view.rowPosition(0), 9);
    EXPECT_EQ(reports, (std::vector<int>{0, 0}));
    EXPECT_EQ(rowSignals, 0);
}

TEST_F(ContactListViewTest, EnsureVisibleScrollsTheRowIntoView) {
    view.replaceRows(rows(100000));
    ASSERT_EQ(view.rowCount(), 100000);
    EXPECT_EQ(cell(99999, 0), "Contact 100000");
    showActive();

    view.setRowState(76543, kRowSelected | kRowFocused, kRowSelected | kRowFocused);
    view.ensureVisible(76543);

    const QRect row = view.visualRect(view.model()->index(76543, 0));
    EXPECT_TRUE(view.viewport()->rect().contains(row)) << row.y();
    EXPECT_EQ(reports, std::vector<int>{76543});
}

TEST_F(ContactListViewTest, EnsureVisibleBeforeShowTakesEffectWhenShown) {
    view.replaceRows(rows(500));
    view.ensureVisible(400);
    showActive();

    const QRect row = view.visualRect(view.model()->index(400, 0));
    EXPECT_TRUE(view.viewport()->rect().contains(row)) << row.y();
}

}  // namespace
}  // namespace tw::ui
