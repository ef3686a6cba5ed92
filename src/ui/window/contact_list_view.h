#pragma once
// The contact list: a two-column report view of the contact rows, one selected row at most, the
// selection shown also without the focus. A table view with fixed row heights: inserting,
// removing or refilling rows never lays out every row, so a million rows stay instant. Every change
// of a row's state (selected, focused) whose new state includes selected is reported at once by
// rowSelected, whether the user or a caller made it, once per change and not at all when nothing
// changed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QHeaderView>
#include <QStringList>
#include <QTableView>

class QMimeData;

#include "search/contact_list_port.h"

namespace tw::ui {

class ContactListModel;

class ContactListView final : public QTableView, public ContactListPort {
    Q_OBJECT
public:
    explicit ContactListView(QWidget* parent = nullptr);

    // ContactListPort
    void replaceRows(ListRows rows) override;
    int rowCount() const override;
    void insertRow(int index, std::string title) override;
    void deleteRow(int index) override;
    void setRowTitle(int index, std::string title) override;
    void setRowPosition(int index, std::int32_t position) override;
    std::int32_t rowPosition(int index) const override;
    void setRowState(int index, unsigned state, unsigned mask) override;
    void ensureVisible(int index) override;
    void setHeaderText(std::string_view text) override;
    bool hasFocus() const override;

    // The state bits (kRowSelected, kRowFocused) row `index` has now.
    unsigned rowState(int index) const;
    // The column-1 text of row `index` as set (in-memory UTF-8, line breaks kept); empty for a row
    // that does not exist.
    std::string rowTitle(int index) const;
    // The first column's header text (in-memory UTF-8).
    std::string headerText() const;
    // The selected row, or -1 when none is.
    int selectedRow() const;
    // Gives the rows back the selection and focus they had before the last reported change,
    // reporting nothing: a choice the window could not follow is undone.
    void restorePriorRows();
    // The column header ("All Contacts", "Position").
    QHeaderView* header() const { return horizontalHeader(); }

    // The local vCard files (.vcf, .vcard) among dragged data, as paths; empty when none.
    static QStringList vCardFiles(const QMimeData* data);

signals:
    // Row `row` changed state and is now selected.
    void rowSelected(int row);
    // vCard files were dropped on the list (their paths).
    void vCardFilesDropped(const QStringList& paths);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A click or key may move the focus and the selection in separate steps; each is reported
    // as one change, by the rows' states after it, as the user made one choice.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // Gaining the focus may mark a row focused; that is no choice and is not reported.
    void focusInEvent(QFocusEvent* event) override;
    // vCard files may be dropped anywhere on the list; nothing else is taken.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int rowHeight() const;
    int focusedRow() const;
    // Compares the rows' states with those last seen and reports a changed selected row.
    void reportChanges();
    // Takes the current states as seen, reporting nothing (rows moved, not changed).
    void resync();
    // Runs `step` and then reports its net change once.
    template <typename Step>
    void asOneChange(Step step);
    // Runs `step` and takes the states after it as seen, reporting nothing.
    template <typename Step>
    void unreported(Step step);

    ContactListModel* model_;
    int seenSelected_ = -1;
    int seenFocused_ = -1;
    // The rows seen before the last reported change.
    int priorSelected_ = -1;
    int priorFocused_ = -1;
    int batch_ = 0;
    int pendingVisible_ = -1;
};

}  // namespace tw::ui
