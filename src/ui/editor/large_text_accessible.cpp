// What assistive technology sees of the large view.

#include "ui/editor/large_text_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/editor/large_text_view.h"

namespace tw::ui {
namespace {

// What assistive technology sees of the view: an editable text with its name, its text, its
// caret and its selection.
class LargeTextAccessible final : public QAccessibleWidget,
                                  public QAccessibleTextInterface,
                                  public QAccessibleEditableTextInterface {
public:
    explicit LargeTextAccessible(LargeTextView* view)
        : QAccessibleWidget(view, QAccessible::EditableText), view_(view) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return text(0, view_->length());
        }
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    void selection(int index, int* start, int* end) const override {
        const TextRange sel = view_->selection();
        const bool has = index == 0 && sel.start != sel.end;
        *start = has ? sel.start : 0;
        *end = has ? sel.end : 0;
    }
    int selectionCount() const override {
        const TextRange sel = view_->selection();
        return sel.start != sel.end ? 1 : 0;
    }
    void addSelection(int start, int end) override { view_->select({start, end}); }
    void removeSelection(int /*index*/) override {
        view_->select({view_->caretPosition(), view_->caretPosition()});
    }
    void setSelection(int /*index*/, int start, int end) override { view_->select({start, end}); }
    int cursorPosition() const override { return view_->caretPosition(); }
    void setCursorPosition(int position) override { view_->select({position, position}); }
    // Line breaks as '\n', as a plain text editor gives them.
    QString text(int start, int end) const override {
        return view_->textBetween(start, end).replace(QChar::ParagraphSeparator, u'\n');
    }
    int characterCount() const override { return view_->length(); }
    QRect characterRect(int offset) const override {
        const QRect r = view_->caretRect(offset, false);
        return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return view_->characterAt(view_->viewport()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int /*end*/) override { view_->caretRect(start); }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        view_->select({start, end});
        view_->insertText(text);
    }

private:
    LargeTextView* view_;
};

}  // namespace

QAccessibleInterface* largeTextAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("tw::ui::LargeTextView") && object->isWidgetType()) {
        return new LargeTextAccessible(static_cast<LargeTextView*>(object));
    }
    return nullptr;
}

}  // namespace tw::ui
