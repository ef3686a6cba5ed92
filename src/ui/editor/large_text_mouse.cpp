// The large view's mouse: clicks, selecting drags, drag and drop, the wheel, the context menu.

#include "ui/editor/large_text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/editor/large_text_support.h"

namespace tw::ui {

using namespace large_text;

// Entering is answered as each move over the view is.
void LargeTextView::dragEnterEvent(QDragEnterEvent* event) {
    // The enter event derives from the move event, so it passes through the same test for text.
    dragMoveEvent(event);
}

void LargeTextView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    }
}

// When the view drags its own selection this runs inside startDrag's exec() call, and draggingOut_
// tells that case from text coming from elsewhere. A copy within the view is handled like foreign
// text.
void LargeTextView::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasText()) {
        return;
    }
    const int at = textPositionAt(event->position().toPoint());
    const TextRange sel = selection();
    if (draggingOut_ && event->dropAction() == Qt::MoveAction) {
        // The view's own selection moved within it: one undo step over the span it crosses.
        droppedInside_ = true;
        event->acceptProposedAction();
        // Both ends count as the selection itself. The event is already accepted and
        // droppedInside_ set, so startDrag does not delete the text after this return.
        if (at >= sel.start && at <= sel.end) {
            return;  // dropped onto itself
        }
        // Only the stretch between the selection and the drop point is rewritten, with its two
        // parts swapped. In "abcdef" with "bc" selected (1 to 3), a drop at 5 replaces 1 to 5 with
        // "debc", giving "adebcf"; a drop at 0 replaces 0 to 3 with "bca", giving "bcadef".
        const std::u16string moved = buffer_.slice(sel.start, sel.end);
        const int from = std::min(at, sel.start);
        const int to = std::max(at, sel.end);
        std::u16string span;
        if (at < sel.start) {
            span = moved + buffer_.slice(at, sel.start);
        } else {
            span = buffer_.slice(sel.end, at) + moved;
        }
        edit(from, to, span);
        // The caret goes behind the moved text. The new span is as long as the old one, so "to" is
        // still the right offset after the edit: 5 in the first example, and 0 + 2 = 2 in the
        // second.
        const int end = at < sel.start ? at + static_cast<int>(moved.size()) : to;
        setCaret(end, false);
        setFocus(Qt::MouseFocusReason);
        return;
    }
    // Text dropped from elsewhere (or copied) goes in where it is dropped.
    setCaret(at, false);
    insertText(event->mimeData()->text());
    event->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
}

// exec() returns only when the drag is over, and dropEvent may run before that. The two flags
// carry the news between them: draggingOut_ says the drag is ours, droppedInside_ that the move
// has already been done.
void LargeTextView::startDrag() {
    // Cleared first, so that no later move starts a second drag and no later release collapses the
    // selection.
    mightStartDrag_ = false;
    const TextRange sel = selection();
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(toQString(buffer_.slice(sel.start, sel.end)));
    // The drag takes ownership of the mime data, and Qt disposes of the drag object itself after
    // the drag.
    drag->setMimeData(mime);
    draggingOut_ = true;
    droppedInside_ = false;
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    draggingOut_ = false;
    // The text is removed only if the move ended elsewhere and the selection is still the one that
    // was dragged. Events handled during exec() may have changed it, and the old offsets would
    // then cut other text.
    if (action == Qt::MoveAction && !droppedInside_ && selection().start == sel.start &&
        selection().end == sel.end) {
        edit(sel.start, sel.end, {});  // moved to another program
    }
}

std::optional<LinkSpan> LargeTextView::linkUnder(const QPoint& viewportPoint) const {
    // A negative result means there is no character at the point, so linkAt is asked only about
    // real offsets.
    const int at = characterAt(viewportPoint);
    return at < 0 ? std::nullopt : linkAt(at);
}

// A left press picks one of three courses that the moves and the release then follow: selecting by
// lines, a possible drag of the selection, or a plain selecting drag.
void LargeTextView::mousePressEvent(QMouseEvent* event) {
    // Done before the point is turned into an offset, since committing can insert text and shift
    // what lies under the mouse.
    if (!preedit_.isEmpty()) {
        QGuiApplication::inputMethod()->commit();  // a click ends the composing
    }
    const QPoint point = event->position().toPoint();
    const std::optional<LinkSpan> link = linkUnder(point);
    if (event->button() == Qt::LeftButton) {
        // Kept for the release, which compares it with the link found there. The word and line
        // modes of earlier clicks end here, and only a third click sets the line mode again.
        pressedLink_ = link;
        wordOnDoubleClick_.reset();
        lineOnTripleClick_.reset();
        const int pos = textPositionAt(point);
        const TextRange sel = selection();
        // The timer runs from the double-click. With a drag distance of 10, a press 4 across and 5
        // down from it (9) still counts as the third click, but 5 and 5 does not.
        if (tripleClick_.isActive() &&
            (point - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
            // The third click: the line with its break.
            tripleClick_.stop();
            const int line = buffer_.lineOf(pos);
            // The last line has no break to include, so it stops at its own end. In "ab\ncd" the
            // first line gives 0 to 3 and the second 3 to 5.
            const TextRange whole{buffer_.lineStart(line), line + 1 < buffer_.lineCount()
                                                               ? buffer_.lineStart(line + 1)
                                                               : buffer_.lineEnd(line)};
            lineOnTripleClick_ = whole;
            anchor_ = whole.start;
            setCaret(whole.end, true);
        } else if (!(event->modifiers() & Qt::ShiftModifier) && sel.start != sel.end &&
                   pos >= sel.start && pos <= sel.end && characterAt(point) >= 0) {
            // A press on the selection may start dragging it; a release without a drag puts the
            // caret there.
            mightStartDrag_ = true;
            dragStartPoint_ = point;
        } else {
            selecting_ = true;
            // With Shift the anchor stays where it was and the selection grows or shrinks to the
            // press.
            setCaret(pos, event->modifiers() & Qt::ShiftModifier);
        }
    } else if (event->button() == Qt::MiddleButton) {
        // The X11 way: the selection of any program pasted where the middle button is pressed.
        const QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard && clipboard->supportsSelection()) {
            // Read before the caret moves, so the pasted text cannot depend on the selection that
            // the move gives up.
            const QString text = clipboard->text(QClipboard::Selection);
            setCaret(textPositionAt(point), false);
            if (!text.isEmpty()) {
                insertText(text);
            }
        }
    }
    if (link) {
        emit linkNotice({linkPressMessage(event->button()), link->start, link->end});
    }
}

// Called for mouse moves and for each autoscroll step. In the word and line modes the anchor is
// set anew as well, so that the unit first clicked stays selected whichever side the mouse is on.
void LargeTextView::dragSelectionTo(const QPoint& point) {
    const int pos = textPositionAt(point);
    if (lineOnTripleClick_) {
        // By whole lines from the line clicked three times.
        const int line = buffer_.lineOf(pos);
        const int lineEnd =
            line + 1 < buffer_.lineCount() ? buffer_.lineStart(line + 1) : buffer_.lineEnd(line);
        // In "ab\ncd\nef" with the middle line clicked (3 to 6), dragging to 1 puts the anchor at
        // 6 and the caret at 0; dragging to 7 puts them at 3 and 8.
        if (pos < lineOnTripleClick_->start) {
            anchor_ = lineOnTripleClick_->end;
            setCaret(buffer_.lineStart(line), true);
        } else {
            anchor_ = lineOnTripleClick_->start;
            setCaret(std::max(lineEnd, lineOnTripleClick_->end), true);
        }
    } else if (wordOnDoubleClick_) {
        extendByWords(pos, point.x());
    } else {
        setCaret(pos, true);
    }
}

void LargeTextView::extendByWords(int pos, int x) {
    // As a plain text editor does after a double-click: inside the first word it stays
    // selected; on another word the selection ends at that word's nearer end.
    const TextRange first = *wordOnDoubleClick_;
    if (pos >= first.start && pos <= first.end) {
        anchor_ = first.start;
        setCaret(first.end, true);
        return;
    }
    const TextRange word = wordAround(pos);
    // There is no word here, so the selection stays as the last move left it.
    if (word.start == word.end) {
        return;
    }
    const QRect startRect = caretRect(word.start, false);
    const QRect endRect = caretRect(word.end, false);
    // Comparing x makes sense only when both ends of the word lie on one visual row with the mouse
    // between them. Otherwise the selection is left alone.
    if (startRect.isEmpty() || startRect.y() != endRect.y() || x < startRect.x() ||
        x > endRect.x()) {
        return;
    }
    // The anchor takes the far end of the first word, which keeps that word inside the selection
    // in both directions.
    anchor_ = pos < first.start ? first.end : first.start;
    // For a word drawn from x 40 to 80, a mouse at 55 is nearer the start (15 against 25) and the
    // caret goes there; at 60 the tie goes to the end.
    setCaret(x - startRect.x() < endRect.x() - x ? word.start : word.end, true);
}

void LargeTextView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const std::optional<LinkSpan> link = linkUnder(point);
    if (event->buttons() & Qt::LeftButton) {
        // While a drag is still possible, moves neither select text nor change the cursor. The
        // distance must be exceeded, not just reached.
        if (mightStartDrag_) {
            if ((point - dragStartPoint_).manhattanLength() > QApplication::startDragDistance()) {
                startDrag();
            }
            return;
        }
        if (selecting_ || wordOnDoubleClick_ || lineOnTripleClick_) {
            // Outside the view the selection goes on growing with the view scrolling, also
            // while the mouse rests.
            if (viewport()->rect().contains(point)) {
                // A running timer is not started again, as frequent moves would keep putting off
                // its next step.
                autoScroll_.stop();
            } else if (!autoScroll_.isActive()) {
                autoScroll_.start(100, this);
            }
            // Scrolling comes before the selection is extended, so the point is matched with the
            // text now shown there.
            if (point.y() < 0) {
                scrollByVisualLines(-1);
            } else if (point.y() > viewport()->height()) {
                scrollByVisualLines(1);
            }
            dragSelectionTo(point);
        }
    }
    viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
    if (link) {
        emit linkNotice({LinkMouse::Move, link->start, link->end});
    }
}

// Runs from the timer without a mouse event, so it asks for the cursor's position itself. It
// restarts the timer each time, until a move back inside or the release of the button stops it.
void LargeTextView::autoScrollStep() {
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    const QRect visible = viewport()->rect();
    // How far the mouse is above or below the view, not positive when it is level with it. For a
    // height of 400, y 420 and y -21 both give 20, and so a next step after 4900 / 400 = 12 ms;
    // from 71 on the wait stays at 1 ms.
    const int deltaY =
        std::max(pos.y() - visible.top(), visible.bottom() - pos.y()) - visible.height();
    if (deltaY > 0) {
        scrollByVisualLines(pos.y() < visible.center().y() ? -1 : 1);
    }
    dragSelectionTo(pos);
    // The farther the mouse is from the view, the faster it scrolls.
    autoScroll_.start(deltaY > 0 ? std::max(1, 4900 / (deltaY * deltaY)) : 100, this);
}

void LargeTextView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const std::optional<LinkSpan> link = linkUnder(point);
    std::optional<LinkSpan> pressed;
    if (event->button() == Qt::LeftButton) {
        autoScroll_.stop();
        selecting_ = false;
        // Still set only when a press on the selection turned into neither a drag nor a
        // double-click, so it was a plain click.
        if (std::exchange(mightStartDrag_, false)) {
            setCaret(textPositionAt(point), false);
        }
        pressed = std::exchange(pressedLink_, std::nullopt);
        offerSelection();
    }
    if (!link) {
        // Told only when neither the press nor the release was on a link and nothing is selected.
        // The offset is negative for a click where there is no character.
        if (event->button() == Qt::LeftButton && !pressed && caret_ == anchor_) {
            emit clickOutsideLinks(characterAt(point));
        }
        return;
    }
    if (const std::optional<LinkMouse> message =
            linkReleaseMessage(event->button(), pressed, *link, caret_ != anchor_)) {
        emit linkNotice({*message, link->start, link->end});
    }
}

// Qt sends this in place of the second press, so the state a press would set is set here. With
// wordOnDoubleClick_ filled, moves go on selecting by words although selecting_ is false.
void LargeTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const std::optional<LinkSpan> link = linkUnder(point);
    if (event->button() == Qt::LeftButton) {
        mightStartDrag_ = false;
        lineOnTripleClick_.reset();
        const int pos = textPositionAt(point);
        const int line = buffer_.lineOf(pos);
        const TextRange word =
            buffer_.lineEnd(line) > buffer_.lineStart(line) ? wordAround(pos) : TextRange{pos, pos};
        anchor_ = word.start;
        setCaret(word.end, true);
        offerSelection();
        wordOnDoubleClick_ = word;
        selecting_ = false;
        pressedLink_.reset();  // the release that follows ends a word selection
        // The place and the running timer are what mousePressEvent checks to recognise a third
        // click.
        tripleClickPoint_ = point;
        tripleClick_.start(QApplication::doubleClickInterval(), this);
    }
    if (link) {
        emit linkNotice({linkDoubleClickMessage(event->button()), link->start, link->end});
    }
}

void LargeTextView::wheelEvent(QWheelEvent* event) {
    // A notch is 120; touchpads send parts of one, which add up.
    wheelRest_ += event->angleDelta().y() * QApplication::wheelScrollLines();
    // At 3 lines a notch, a touchpad step of 30 adds 90: no line yet. The next makes 180: one
    // line, with 60 kept. Division rounds toward zero, so scrolling the other way adds up alike.
    const int lines = wheelRest_ / 120;
    wheelRest_ -= lines * 120;
    if (lines != 0) {
        scrollByVisualLines(-lines);
    }
    event->accept();
}

void LargeTextView::contextMenuEvent(QContextMenuEvent* event) {
    // The plain text editor's menu: its entries, with their keys where the desktop shows them.
    const auto withKey = [](const QString& text, QKeySequence::StandardKey key) {
        if (!QGuiApplication::styleHints()->showShortcutsInContextMenus()) {
            return text;
        }
        const QKeySequence sequence(key);
        return sequence.isEmpty() ? text
                                  : text + u'\t' + sequence.toString(QKeySequence::NativeText);
    };
    // popup() returns at once, so the menu must outlive this function; it deletes itself when
    // closed.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool hasSelection = caret_ != anchor_;
    QAction* a =
        menu->addAction(withKey(tr("&Undo"), QKeySequence::Undo), this, &LargeTextView::undo);
    // undoIndex_ divides the history: steps before it can be undone, those from it on redone.
    a->setEnabled(undoIndex_ > 0);
    a = menu->addAction(withKey(tr("&Redo"), QKeySequence::Redo), this, &LargeTextView::redo);
    a->setEnabled(undoIndex_ < static_cast<int>(undo_.size()));
    menu->addSeparator();
    menu->addAction(withKey(tr("Cu&t"), QKeySequence::Cut), this, &LargeTextView::cut)
        ->setEnabled(hasSelection);
    menu->addAction(withKey(tr("&Copy"), QKeySequence::Copy), this, &LargeTextView::copy)
        ->setEnabled(hasSelection);
    const QClipboard* clipboard = QGuiApplication::clipboard();
    menu->addAction(withKey(tr("&Paste"), QKeySequence::Paste), this, &LargeTextView::paste)
        ->setEnabled(clipboard && !clipboard->text().isEmpty());
    menu->addAction(tr("Delete"), this,
                    [this] {
                        // The selection is read when the entry is chosen, not when the menu opens.
                        const TextRange sel = selection();
                        edit(sel.start, sel.end, {});
                    })
        ->setEnabled(hasSelection);
    menu->addSeparator();
    menu->addAction(withKey(tr("Select All"), QKeySequence::SelectAll), this,
                    &LargeTextView::selectAll)
        ->setEnabled(buffer_.length() > 0);
    menu->popup(event->globalPos());
}

}  // namespace tw::ui
