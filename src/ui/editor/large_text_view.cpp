// The large view itself: its text, painting, the caret's blink and the focus.

#include "ui/editor/large_text_view.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLine>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/editor/large_text_accessible.h"
#include "ui/editor/large_text_support.h"
#include "ui/shared/selection_palette.h"

namespace tw::ui {

using namespace large_text;

namespace {
// The most characters of a new text told to assistive technology at once.
constexpr int kAccessibleTextLimit = 1 << 20;
}  // namespace

LargeTextView::LargeTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    // A static local is initialised once, so the factory is installed with the first view and not
    // again for later ones.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(largeTextAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setInputMethodHints(Qt::ImhMultiLine);
    viewport()->setCursor(Qt::IBeamCursor);
    // Without tracking, moves would arrive only with a button held, and mouseMoveEvent could not
    // show the hand over links.
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    keepSelectionVisible(*this);
    linkFormat_.setFontUnderline(true);
    linkFormat_.setForeground(palette().color(QPalette::Active, QPalette::Link));
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &LargeTextView::scrollBarAction);
    updateScrollBar();
}

LargeTextView::~LargeTextView() = default;

// Replaces the whole text and with it all state that refers to the old one: caret, anchor, undo
// history, layouts and scroll position. The replacement itself therefore cannot be undone.
void LargeTextView::setText8(std::string_view bytes) {
    // Taken before the buffer is overwritten; the accessibility notice below needs only the old
    // length.
    const int oldLength = buffer_.length();
    buffer_.assignUtf8(bytes);
    caret_ = anchor_ = 0;
    desiredX_ = -1;
    undo_.clear();
    undoIndex_ = cleanIndex_ = 0;
    mergeOpen_ = false;
    // Must come before the scroll bar is updated, as the cached layouts hold offsets into the old
    // text.
    forgetAllLayouts();
    top_ = {};
    topLine_ = 0;
    updateScrollBar();
    viewport()->update();
    if (QAccessible::isActive()) {
        // The whole text replaced, told as a plain text editor tells it (the old text as as
        // many spaces). A huge text is told by its first kAccessibleTextLimit characters.
        const QString removed(std::min(oldLength, kAccessibleTextLimit), u' ');
        const QString inserted = textBetween(0, std::min(buffer_.length(), kAccessibleTextLimit))
                                     .replace(QChar::ParagraphSeparator, u'\n');
        QAccessibleTextUpdateEvent replaced(this, 0, removed, inserted);
        QAccessible::updateAccessibility(&replaced);
    }
    announceCaret();
    emit textChanged();
}

void LargeTextView::clear() {
    // Goes the same way as loading a text, so the undo history is emptied and textChanged is
    // emitted here too.
    setText8({});
}

// --- painting -----------------------------------------------------------------------------

void LargeTextView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(viewport());
    const std::vector<Placed> pieces = visiblePieces();
    if (pieces.empty()) {
        return;
    }
    // Only the stretch on screen is refreshed, and before drawing, so that the layouts drawn below
    // carry the current links.
    refreshLinkFormats(laid(pieces.front().piece).start, laid(pieces.back().piece).end);
    const TextRange sel = selection();
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    painter.setPen(palette().color(QPalette::Text));
    // One piece is chosen for the caret, so on the border between two pieces it is not drawn
    // twice.
    const Piece caretPiece = pieceOf(caret_);
    for (const Placed& placed : pieces) {
        const LaidOutPiece& l = laid(placed.piece);
        QList<QTextLayout::FormatRange> selections;
        // The selection is cut to this piece and counted from its start. For a piece from 100 to
        // 150 and a selection from 120 to 300, that is 30 characters from 20 on.
        const int a = std::max(sel.start, l.start);
        const int b = std::min(sel.end, l.end);
        if (b > a) {
            selections.append({a - l.start, b - a, selected});
        }
        const QPointF origin(kMargin, placed.y);
        l.layout->draw(&painter, origin, selections);
        // A selected line break shows as a space's width of selection after the line.
        const bool endsLine = l.end == buffer_.lineEnd(placed.piece.line);
        // The break counts as selected only if the selection goes past the line's end. In "ab\ncd"
        // a selection from 1 to 3 marks it, one from 1 to 2 does not. The last line has no break
        // to mark.
        if (endsLine && l.end < buffer_.length() && sel.start <= l.end && sel.end > l.end &&
            l.layout->lineCount() > 0) {
            const QTextLine last = l.layout->lineAt(l.layout->lineCount() - 1);
            const qreal x = kMargin + last.naturalTextWidth() + last.x();
            painter.fillRect(QRectF(x, placed.y + last.y(), fontMetrics().horizontalAdvance(u' '),
                                    last.height()),
                             palette().brush(QPalette::Highlight));
        }
        if (caretOn_ && hasFocus() && placed.piece == caretPiece) {
            // Text being composed is shown at the caret but is not yet in the buffer, so the drawn
            // caret is moved on by the cursor's place within it.
            const int composed = preedit_.isEmpty() ? 0 : preeditCursor_;
            l.layout->drawCursor(&painter, origin, caret_ - l.start + composed, 1);
        }
    }
    // Keep only what is on the screen once the cache grows.
    if (layouts_.size() > 256) {
        // The layouts on screen are moved over, which saves laying them out again. This waits
        // until the drawing loop is done, since that loop holds references to laid out pieces.
        std::map<std::pair<int, int>, LaidOutPiece> kept;
        for (const Placed& placed : pieces) {
            auto it = layouts_.find({placed.piece.line, placed.piece.index});
            if (it != layouts_.end()) {
                kept.emplace(it->first, std::move(it->second));
            }
        }
        layouts_ = std::move(kept);
    }
}

void LargeTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Line wrapping depends on the width, so the old layouts go before the scroll bar is worked
    // out again.
    forgetAllLayouts();
    updateScrollBar();
}

// Shows the caret at once and starts a full phase. A flash time of 1000 ms switches it every 500
// ms; with a time of 0 the timer stops and the caret stays on.
void LargeTextView::restartBlink() {
    caretOn_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0 && hasFocus()) {
        blink_.start(flash / 2, this);
    } else {
        blink_.stop();
    }
    viewport()->update();
}

// Three timers arrive here. The blink repeats by itself, autoScrollStep sets its own next
// interval, and the triple-click timer is stopped at its first tick, which ends the time allowed
// for a third click.
void LargeTextView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blink_.timerId()) {
        caretOn_ = !caretOn_;
        // Only the caret is drawn again.
        const QRect caret = caretRect(caret_, false);
        // A null rectangle means there is nothing to redraw. Otherwise it is widened by 2 pixels
        // on each side, so that no edge of the caret is left behind.
        if (!caret.isNull()) {
            viewport()->update(caret.adjusted(-2, 0, 2, 0));
        }
        return;
    }
    if (event->timerId() == autoScroll_.timerId()) {
        autoScrollStep();
        return;
    }
    if (event->timerId() == tripleClick_.timerId()) {
        tripleClick_.stop();
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

void LargeTextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
}

void LargeTextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // paintEvent draws the caret only with the focus, so the repaint that follows removes it.
    blink_.stop();
    viewport()->update();
}

void LargeTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // A new font changes widths and wrapping, a new palette the link colour kept in linkFormat_.
    // Both are settled before the layouts are dropped, so that those built next use the new
    // values.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        sampleCharWidth_ = 0;
        linkFormat_.setForeground(palette().color(QPalette::Active, QPalette::Link));
        forgetAllLayouts();
        updateScrollBar();
        viewport()->update();
    }
}

}  // namespace tw::ui
