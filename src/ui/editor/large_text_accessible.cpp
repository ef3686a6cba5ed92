// What assistive technology sees of the large view.

#include "ui/editor/large_text_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/editor/large_text_support.h"
#include "ui/editor/large_text_view.h"

namespace tw::ui {

using namespace large_text;

namespace {

// How far from the offset a sentence is looked for within a very long paragraph.
constexpr int kSentenceReach = 4096;

// What assistive technology sees of the view: an editable text with its name, its text, its
// caret and its selection.
class LargeTextAccessible final : public QAccessibleWidget,
                                  public QAccessibleTextInterface,
                                  public QAccessibleEditableTextInterface {
public:
    explicit LargeTextAccessible(LargeTextView* view)
        : QAccessibleWidget(view, QAccessible::EditableText), view_(view) {}

    // These flags are added to the widget's own state, so focus, enabled and similar states still
    // come from the base class.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    // Value is the whole text, copied out of the buffer on each call, with the same line breaks as
    // the ranged overload gives. Other kinds, such as the name, are left to the widget's
    // interface.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return text(0, view_->length());
        }
        return QAccessibleWidget::text(t);
    }
    // Each base class has its own subobject at its own address, and void* carries no type, so the
    // pointer must be cast to the requested interface before it is returned. A plain `this` would
    // point the caller at the wrong base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // The view holds one anchor and one caret, so only index 0 can name a selection. Another
    // index, or a bare caret, gives 0 and 0.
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
    // With a single selection to hold, adding one replaces the current one. `start` becomes the
    // anchor and `end` the caret, both clamped to the text by select().
    void addSelection(int start, int end) override { view_->select({start, end}); }
    // Anchor and caret both go to the caret's place, so the selection vanishes without moving the
    // caret.
    void removeSelection(int /*index*/) override {
        view_->select({view_->caretPosition(), view_->caretPosition()});
    }
    void setSelection(int /*index*/, int start, int end) override { view_->select({start, end}); }
    int cursorPosition() const override { return view_->caretPosition(); }
    void setCursorPosition(int position) override { view_->select({position, position}); }
    // Line breaks as '\n', as a plain text editor gives them.
    QString text(int start, int end) const override {
        // textBetween() clamps both ends and gives an empty string for an empty or reversed range.
        // One character replaces one character here, so offsets into the result still match the
        // buffer's.
        return view_->textBetween(start, end).replace(QChar::ParagraphSeparator, u'\n');
    }
    int characterCount() const override { return view_->length(); }
    QRect characterRect(int offset) const override {
        // Only a rectangle with neither width nor height is null. A box of zero width at a line's
        // end keeps the line's height and is still mapped to the screen.
        const QRect r = view_->characterBox(offset);
        return r.isNull() ? QRect() : QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    // The text units as a plain text editor's accessibility divides them: lines are screen
    // lines, words and characters as its caret moves.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        return unit(view_->accessibleUnitAt(offset, type), start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        const TextRange at = view_->accessibleUnitAt(offset, type);
        // The position just before a unit's start lies in the unit before it. In "ab cd" the word
        // at 3 starts at 3, so offset 2, the space, is looked up and gives "ab", 0 to 2.
        return unit(view_->accessibleUnitAt(at.start - 1, type), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        const TextRange at = view_->accessibleUnitAt(offset, type);
        return unit(view_->accessibleUnitAt(at.end, type), start, end);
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
        // insertText() replaces the selection, so selecting the range first makes this one edit
        // and one undo step. Deleting passes an empty text and inserting an empty range; when both
        // are empty nothing is edited, but the caret has moved.
        view_->select({start, end});
        view_->insertText(text);
    }

private:
    QString unit(TextRange range, int* start, int* end) const {
        *start = range.start;
        *end = range.end;
        return text(range.start, range.end);
    }
    // The widget the base class also refers to, kept under its own type for the text calls; it is
    // not owned here.
    LargeTextView* view_;
};

}  // namespace

QAccessibleInterface* largeTextAccessible(const QString& className, QObject* object) {
    // Qt offers the class names of an object's inheritance chain to its factories, and nullptr
    // lets it look further. The name must match the class with its namespaces exactly: after a
    // rename this test would fail and the view would lose its text interface.
    if (className == QLatin1String("tw::ui::LargeTextView") && object->isWidgetType()) {
        return new LargeTextAccessible(static_cast<LargeTextView*>(object));
    }
    return nullptr;
}

TextRange LargeTextView::accessibleUnitAt(int offset, QAccessible::TextBoundaryType type) const {
    const int length = buffer_.length();
    // Callers may pass a position outside the text, as textBeforeOffset() does with -1 for a unit
    // starting at 0.
    offset = std::clamp(offset, 0, length);
    const int line = buffer_.lineOf(offset);
    const TextRange paragraph{buffer_.lineStart(line), buffer_.lineEnd(line)};
    switch (type) {
        case QAccessible::CharBoundary:
            // The step follows the caret's rules, so a surrogate pair is one unit of two positions
            // and a line break a unit of one. At the end of the text the unit is empty.
            return {offset, std::min(nextCharacter(offset), length)};
        case QAccessible::WordBoundary:
            return wordAround(offset);
        case QAccessible::SentenceBoundary: {
            // Sentences within the paragraph (a window of it, in a very long one).
            const int from = std::max(paragraph.start, offset - kSentenceReach);
            // In a paragraph from 0 to 50000, offset 10000 gives the window 5904 to 14096. A
            // sentence reaching past the window is cut at its edge.
            const int to = std::min(paragraph.end, offset + kSentenceReach);
            const QString text = toQString(buffer_.slice(from, to));
            QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
            finder.setPosition(offset - from);
            int before = offset - from;
            // On a sentence's first character the finder already stands at the start, and stepping
            // back would give the sentence before. In "Hi. Yes." offset 4 stays at 4, while offset
            // 5 steps back to 4.
            if (!(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
                before = finder.toPreviousBoundary();
            }
            // The backward search may have moved the finder, so the end is sought from the offset
            // again.
            finder.setPosition(offset - from);
            const int after = finder.toNextBoundary();
            // The finder gives -1 when no boundary lies that way, as at the paragraph's end or in
            // an empty paragraph; the paragraph's own edge then stands in.
            return {before < 0 ? paragraph.start : from + before,
                    after < 0 ? paragraph.end : from + after};
        }
        case QAccessible::LineBoundary: {
            const Piece p = pieceOf(offset);
            const LaidOutPiece& l = laid(p);
            // The layout counts from the start of its piece, so l.start is taken off here and
            // added back to the results below.
            const QTextLine tl = l.layout->lineForTextPosition(offset - l.start);
            if (!tl.isValid()) {
                return {offset, offset};
            }
            const int start = l.start + tl.textStart();
            // If "hello world" wraps after its space, the first line covers 0 to 6 and is reported
            // as 0 to 5. The paragraph's last line did not wrap, so a space at its end stays.
            int end = start + tl.textLength();
            // A wrapped line ends before the space it wraps at, as a text cursor's line end.
            if (end < paragraph.end && end > start && QChar::isSpace(buffer_.at(end - 1))) {
                --end;
            }
            return {start, std::min(end, paragraph.end)};
        }
        case QAccessible::ParagraphBoundary:
            return paragraph;
        case QAccessible::NoBoundary:
            return {0, length};
    }
    return {offset, offset};
}

// The box is in viewport coordinates, and only pieces now on screen are searched. An offset
// elsewhere gives a null rectangle, which characterRect() passes on as no place.
QRect LargeTextView::characterBox(int offset) const {
    // The character's own box: from its left edge to the next cursor position's on its line.
    offset = std::clamp(offset, 0, buffer_.length());
    const Piece p = pieceOf(offset);
    for (const Placed& placed : visiblePieces()) {
        if (placed.piece != p) {
            continue;
        }
        const LaidOutPiece& l = laid(p);
        const int at = offset - l.start;
        const QTextLine line = l.layout->lineForTextPosition(at);
        if (!line.isValid()) {
            return {};
        }
        const qreal x0 = line.cursorToX(at);
        const int next = l.layout->nextCursorPosition(at);
        // A next position equal to the line's end still counts, since the last character's far
        // edge lies there. With no next position on this line the box has zero width at the
        // caret's x.
        const bool inLine = offset < l.end && next <= line.textStart() + line.textLength();
        const qreal x1 = inLine ? line.cursorToX(next) : x0;
        // In right-to-left text the next position lies to the left, hence the min and max.
        // Rounding outwards covers partly used pixels: edges at 10.4 and 17.2 become 10 and 18,
        // before the margin shifts both.
        const int left = static_cast<int>(std::floor(std::min(x0, x1))) + kMargin;
        const int right = static_cast<int>(std::ceil(std::max(x0, x1))) + kMargin;
        return QRect(left, placed.y + static_cast<int>(line.y()), std::max(0, right - left),
                     static_cast<int>(line.height()));
    }
    return {};
}

}  // namespace tw::ui
