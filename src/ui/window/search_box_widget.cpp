#include "ui/window/search_box_widget.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

#include "ui/shared/selection_palette.h"
#include "ui/shared/text_convert.h"

namespace tw::ui {

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 200;

}  // namespace

SearchBoxWidget::SearchBoxWidget(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), list_(new QListWidget(this)) {
    setObjectName("searchBox");
    setAccessibleName("Search");
    edit_->setObjectName("searchEdit");
    edit_->setAccessibleName("Search");
    list_->setObjectName("searchHistory");
    list_->setAccessibleName("Search history");

    list_->setFocusPolicy(Qt::NoFocus);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The chosen entry stays marked while the line edit has the focus.
    keepSelectionVisible(*list_);

    setFocusProxy(edit_);
    edit_->installEventFilter(this);
    // A click always counts as a choice, also of the entry already chosen. As in a simple combo
    // box it puts the focus in the line edit, as a choice by the keyboard leaves it: the next
    // Enter searches, and no key meant for the search goes to a control elsewhere.
    connect(list_, &QListWidget::clicked, this, [this](const QModelIndex& index) {
        edit_->setFocus(Qt::MouseFocusReason);
        choose(index.row());
    });

    resize(kWidth, kHeight);
}

void SearchBoxWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int editHeight = edit_->sizeHint().height();
    edit_->setGeometry(0, 0, width(), editHeight);
    list_->setGeometry(0, editHeight, width(), std::max(0, height() - editHeight));
}

void SearchBoxWidget::clear() {
    list_->clear();
    edit_->clear();
}

void SearchBoxWidget::setEditText(std::string_view text) {
    edit_->setText(fromText8(text));
}

void SearchBoxWidget::insertItem(int index, std::string_view text) {
    const int count = list_->count();
    list_->insertItem(index < 0 || index > count ? count : index, fromText8(text));
}

std::string SearchBoxWidget::editText() const {
    return toText8(edit_->text());
}

bool SearchBoxWidget::editHasFocus() const {
    return edit_->hasFocus();
}

// Up and Down in the line edit move the choice in the list, as in a simple combo box.
bool SearchBoxWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int step = key->key() == Qt::Key_Down ? 1 : key->key() == Qt::Key_Up ? -1 : 0;
        if (step != 0 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            const int count = list_->count();
            if (count > 0) {
                const int current = list_->currentRow();
                const int next = current < 0 ? 0 : std::clamp(current + step, 0, count - 1);
                if (next != current) {
                    choose(next);
                }
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Marks entry `row`, reports it, then shows it in the line edit.
void SearchBoxWidget::choose(int row) {
    QListWidgetItem* item = list_->item(row);
    if (item == nullptr) {
        return;
    }
    list_->setCurrentRow(row);
    list_->scrollToItem(item);
    const QString text = item->text();
    emit entryChosen(toText8(text));
    edit_->setText(text);
}

}  // namespace tw::ui
