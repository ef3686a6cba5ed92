/*
 * Shows the contact list as a table of whole rows and tells listeners about a newly selected row,
 * at most once per user action. Qt announces the selection and the current row separately, so
 * steps that may change both run in a batch that silences the handlers. Afterwards asOneChange
 * compares the rows with those last seen and reports, while unreported just records them. The rows
 * seen before the last report are kept, so that restorePriorRows can go back to them. Row data
 * lives in the model, and dropped vCard files are passed on by a signal.
 */
#include "ui/window/contact_list_view.h"

#include <utility>

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QUrl>

#include "ui/shared/selection_palette.h"
#include "ui/shared/text_convert.h"
#include "ui/window/contact_list_model.h"

namespace tw::ui {

namespace {

// Starting widths in pixels. The header is interactive, so the user can drag them afterwards.
constexpr int kTitleWidth = 400;
constexpr int kPositionWidth = 150;

// -1 stands for no selected or no focused row and matches no real row. stateOf(3, 3, 5) is
// kRowSelected alone, and stateOf(3, 3, 3) has both flags.
unsigned stateOf(int row, int selected, int focused) {
    return (row == selected ? kRowSelected : 0u) | (row == focused ? kRowFocused : 0u);
}

}  // namespace

// The height of one row: a line of text in the view's font with the item margins of its style.
int ContactListView::rowHeight() const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Without HasDisplay the style would not count the text, and the height would not follow the
    // font.
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("Xg");
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
}

// Runs `step` with the selection handlers silent, then reports once. A click that moves from row 2
// to row 5 changes both selection and current row, but listeners hear of row 5 one time. batch_ is
// a counter, so a batch may run inside another.
template <typename Step>
void ContactListView::asOneChange(Step step) {
    ++batch_;
    step();
    --batch_;
    reportChanges();
}

// Like asOneChange, but the outcome is only recorded as seen, so a change made by the program does
// not come back to it as rowSelected.
template <typename Step>
void ContactListView::unreported(Step step) {
    ++batch_;
    step();
    --batch_;
    resync();
}

ContactListView::ContactListView(QWidget* parent)
    : QTableView(parent), model_(new ContactListModel(this)) {
    setObjectName("contactList");
    setAccessibleName("Contacts");
    setModel(model_);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    // Files are dropped here; rows are never dragged.
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);

    // Rows one line high, as a report list draws them; no row numbers at the side.
    QHeaderView* rowsHead = verticalHeader();
    rowsHead->hide();
    rowsHead->setSectionResizeMode(QHeaderView::Fixed);
    // Lowered before the default size is set, because a header does not make a section smaller
    // than its minimum, and the style's minimum may exceed one line of text.
    rowsHead->setMinimumSectionSize(1);
    rowsHead->setDefaultSectionSize(rowHeight());

    QHeaderView* head = horizontalHeader();
    head->setStretchLastSection(false);
    head->setSectionsMovable(false);
    head->setHighlightSections(false);
    head->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    head->setSectionResizeMode(QHeaderView::Interactive);
    head->resizeSection(0, kTitleWidth);
    head->resizeSection(1, kPositionWidth);

    keepSelectionVisible(*this);

    // Taken after setModel, which gives the view a new selection model. Setting another model
    // later would leave these connections on the old one.
    QItemSelectionModel* sel = selectionModel();
    auto changed = [this] {
        if (batch_ == 0) {
            reportChanges();
        }
    };
    connect(sel, &QItemSelectionModel::selectionChanged, this, changed);
    connect(sel, &QItemSelectionModel::currentChanged, this, changed);
}

// The reset clears selection and current row, and the resync records that as -1. If row 3 was
// selected before, selecting row 3 of the new rows therefore counts as a change and is reported.
void ContactListView::replaceRows(ListRows rows) {
    unreported([&] { model_->replaceRows(std::move(rows)); });
}

int ContactListView::rowCount() const {
    return model_->rowCount();
}

// Inserting above the selected row moves it down: with row 4 selected, an insert at 2 makes it row
// 5. The resync takes over the new number without a signal.
void ContactListView::insertRow(int index, std::string title) {
    unreported([&] { model_->insertRow(index, std::move(title)); });
}

void ContactListView::deleteRow(int index) {
    if (index < 0 || index >= rowCount()) {
        return;
    }
    unreported([&] {
        // The row loses its states first, so no neighbour is selected or focused in its place.
        QItemSelectionModel* sel = selectionModel();
        sel->select(model_->index(index, 0),
                    QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        if (focusedRow() == index) {
            sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        model_->deleteRow(index);
    });
}

// Needs no batch, since new text moves neither selection nor current row. The model ignores an
// index that is out of range.
void ContactListView::setRowTitle(int index, std::string title) {
    model_->setTitle(index, std::move(title));
}

void ContactListView::setRowPosition(int index, std::int32_t position) {
    model_->setPosition(index, position);
}

std::int32_t ContactListView::rowPosition(int index) const {
    return model_->position(index);
}

// `mask` names the flags to change and `state` gives their new values; a flag outside `mask` stays
// as it is. With both flags in `mask` and only kRowSelected in `state`, the row is selected, every
// other row is deselected, and the row loses the focus if it had it. Unlike inserting or deleting,
// this can emit rowSelected.
void ContactListView::setRowState(int index, unsigned state, unsigned mask) {
    if (index < 0 || index >= rowCount()) {
        return;
    }
    const QModelIndex cell = model_->index(index, 0);
    QItemSelectionModel* sel = selectionModel();
    asOneChange([&] {
        if ((mask & kRowSelected) != 0) {
            const auto how = (state & kRowSelected) != 0 ? QItemSelectionModel::ClearAndSelect
                                                         : QItemSelectionModel::Deselect;
            sel->select(cell, how | QItemSelectionModel::Rows);
        }
        if ((mask & kRowFocused) != 0) {
            if ((state & kRowFocused) != 0) {
                // NoUpdate moves the current row without touching the selection, which was settled
                // above.
                sel->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
            } else if (focusedRow() == index) {
                sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
            }
        }
    });
}

void ContactListView::ensureVisible(int index) {
    if (index < 0 || index >= rowCount()) {
        return;
    }
    if (!isVisible()) {
        // Scrolling needs the view's real height: done when it is first shown.
        pendingVisible_ = index;
        return;
    }
    scrollTo(model_->index(index, 0), QAbstractItemView::EnsureVisible);
}

void ContactListView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The column header follows the list's font, and the rows fit it.
        horizontalHeader()->setFont(font());
        verticalHeader()->setDefaultSectionSize(rowHeight());
    }
}

// The remembered row is checked again, because rows may have gone while the view was hidden. It is
// then cleared, so a later showing does not scroll back to it.
void ContactListView::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    if (pendingVisible_ >= 0 && pendingVisible_ < rowCount()) {
        scrollTo(model_->index(pendingVisible_, 0), QAbstractItemView::EnsureVisible);
    }
    pendingVisible_ = -1;
}

void ContactListView::mousePressEvent(QMouseEvent* event) {
    asOneChange([&] { QTableView::mousePressEvent(event); });
}

void ContactListView::mouseMoveEvent(QMouseEvent* event) {
    asOneChange([&] { QTableView::mouseMoveEvent(event); });
}

void ContactListView::mouseReleaseEvent(QMouseEvent* event) {
    asOneChange([&] { QTableView::mouseReleaseEvent(event); });
}

void ContactListView::mouseDoubleClickEvent(QMouseEvent* event) {
    asOneChange([&] { QTableView::mouseDoubleClickEvent(event); });
}

// The base class finds the target row through moveCursor and then selects it, all within one
// batch.
void ContactListView::keyPressEvent(QKeyEvent* event) {
    asOneChange([&] { QTableView::keyPressEvent(event); });
}

// Keys move whole rows, as in a report list: Home and End go to the first and last row, Left and
// Right scroll the columns sideways.
QModelIndex ContactListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int rows = rowCount();
    switch (action) {
        case MoveHome:
            return rows > 0 ? model_->index(0, 0) : QModelIndex();
        case MoveEnd:
            return rows > 0 ? model_->index(rows - 1, 0) : QModelIndex();
        case MoveLeft:
        case MoveRight:
            horizontalScrollBar()->triggerAction(action == MoveLeft
                                                     ? QAbstractSlider::SliderSingleStepSub
                                                     : QAbstractSlider::SliderSingleStepAdd);
            // Returning the current index leaves the row where it is, so these keys only scroll.
            return currentIndex();
        default: {
            const QModelIndex next = QTableView::moveCursor(action, modifiers);
            // The base class may answer with a cell in the second column. It is moved to column 0
            // of the same row, as the other indexes made here are.
            return next.isValid() ? model_->index(next.row(), 0) : next;
        }
    }
}

// When no row is current, Qt may make one current as the view gains the focus. That is not a
// choice of the user's, so it is recorded but not reported.
void ContactListView::focusInEvent(QFocusEvent* event) {
    unreported([&] { QTableView::focusInEvent(event); });
}

void ContactListView::setHeaderText(std::string_view text) {
    model_->setHeaderText(fromText8(text));
}

bool ContactListView::hasFocus() const {
    return QTableView::hasFocus();
}

unsigned ContactListView::rowState(int index) const {
    if (index < 0 || index >= rowCount()) {
        return 0;
    }
    return stateOf(index, selectedRow(), focusedRow());
}

std::string ContactListView::rowTitle(int index) const {
    return model_->title(index);
}

std::string ContactListView::headerText() const {
    return toText8(model_->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString());
}

// Single selection of whole rows leaves at most one row selected, so the top of the first range is
// that row; -1 means none.
int ContactListView::selectedRow() const {
    const QItemSelection s = selectionModel()->selection();
    return s.isEmpty() ? -1 : s.first().top();
}

int ContactListView::focusedRow() const {
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Compares the flags the selected row had at the last look with those it has now. Going from row 2
// to row 5, row 5 had none and now has both, so rowSelected(5) is emitted; clearing the selection
// emits nothing. The fields are updated before the signal, so a slot can already call
// restorePriorRows. Each call overwrites the prior rows, even one that finds no change, such as
// after a mouse release, so going back must happen before the next report.
void ContactListView::reportChanges() {
    const int selected = selectedRow();
    const int focused = focusedRow();
    const unsigned before = stateOf(selected, seenSelected_, seenFocused_);
    const unsigned after = stateOf(selected, selected, focused);
    priorSelected_ = seenSelected_;
    priorFocused_ = seenFocused_;
    seenSelected_ = selected;
    seenFocused_ = focused;
    if (selected >= 0 && before != after) {
        emit rowSelected(selected);
    }
}

// Goes back to the rows held before the last report, without emitting rowSelected. A prior row
// that was -1 or no longer exists becomes no selection or no current row.
void ContactListView::restorePriorRows() {
    const int rows = rowCount();
    unreported([&] {
        QItemSelectionModel* sel = selectionModel();
        if (priorSelected_ >= 0 && priorSelected_ < rows) {
            sel->select(model_->index(priorSelected_, 0),
                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else {
            sel->clearSelection();
        }
        sel->setCurrentIndex(priorFocused_ >= 0 && priorFocused_ < rows
                                 ? model_->index(priorFocused_, 0)
                                 : QModelIndex(),
                             QItemSelectionModel::NoUpdate);
    });
    // The focused row is preferred. ensureVisible ignores -1 and rows past the end.
    ensureVisible(priorFocused_ >= 0 ? priorFocused_ : priorSelected_);
}

// Leaves the prior rows alone, so silent changes do not alter what restorePriorRows goes back to.
void ContactListView::resync() {
    seenSelected_ = selectedRow();
    seenFocused_ = focusedRow();
}

// Picks the local files whose last suffix fits, in any case: "a.b.VCF" is taken, "a.vcf.zip" is
// not. Only the name is looked at, not the content. No data or no URLs gives an empty list.
QStringList ContactListView::vCardFiles(const QMimeData* data) {
    QStringList files;
    if (data == nullptr || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        const QString path = url.toLocalFile();
        const QString suffix = QFileInfo(path).suffix();
        if (suffix.compare(QLatin1String("vcf"), Qt::CaseInsensitive) == 0 ||
            suffix.compare(QLatin1String("vcard"), Qt::CaseInsensitive) == 0) {
            files.append(path);
        }
    }
    return files;
}

// Entering is answered as each move over the list is.
void ContactListView::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

// One fitting file is enough to accept the drag; the others are left out at the drop. The base
// class is not called, so the table's own handling of dragged rows does not run.
void ContactListView::dragMoveEvent(QDragMoveEvent* event) {
    if (vCardFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // Copy is set even if the source proposed a move, so that the source is not told to remove its
    // files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ContactListView::dropEvent(QDropEvent* event) {
    const QStringList files = vCardFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit vCardFilesDropped(files);
}

}  // namespace tw::ui
