// The large view's input: keys and the input method.

#include "ui/editor/large_text_view.h"

#include <QAccessible>
#include <QInputMethod>
#include <QKeyEvent>
#include <QTextLine>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/editor/large_text_support.h"

namespace tw::ui {

using namespace large_text;

namespace {
// How far from the caret the input method is told the text of its line.
constexpr int kImReach = 4096;
}  // namespace

// --- input --------------------------------------------------------------------------------

bool LargeTextView::event(QEvent* event) {
    // Qt sends this event before it tries shortcuts. Accepting it makes the key arrive as an
    // ordinary key press, so a window shortcut on the same key does not fire while the editor has
    // the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        // Editing keys belong to the editor, as in any text control.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Text typed with Ctrl or Alt does not count as printable, which leaves such combinations
        // to shortcuts and menu mnemonics unless the list below claims them.
        const bool printable = !text.isEmpty() && text[0].isPrint() &&
                               !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        // Backspace is tested by key, not by binding, so it is claimed with whatever modifiers are
        // held.
        if (printable || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste) ||
            key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo) ||
            key->matches(QKeySequence::Redo) || key->matches(QKeySequence::SelectAll) ||
            key->matches(QKeySequence::Delete) || key->key() == Qt::Key_Backspace) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// Movement keys are looked up in a table first and return from inside the loop. What is left is
// tried as a command, then as typed text, and a key that fits nothing is handed on to the parent.
void LargeTextView::keyPressEvent(QKeyEvent* event) {
    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        int which;
    };
    enum {
        kNextChar,
        kPreviousChar,
        kNextWord,
        kPreviousWord,
        kNextLine,
        kPreviousLine,
        kLineStart,
        kLineEnd,
        kTextStart,
        kTextEnd,
        kNextPage,
        kPreviousPage
    };
    static const Move kMoves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, kNextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, kPreviousChar},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, kNextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, kPreviousWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, kNextLine},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, kPreviousLine},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, kLineStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, kLineEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, kTextStart},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, kTextEnd},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, kNextPage},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, kPreviousPage},
    };
    for (const Move& m : kMoves) {
        // The plain move is tested first and wins, so a key bound to both forms moves without
        // selecting.
        const bool moveOnly = event->matches(m.move);
        const bool extend = !moveOnly && event->matches(m.select);
        if (!moveOnly && !extend) {
            continue;
        }
        const TextRange sel = selection();
        // Used by the two character steps only: with 3 to 8 selected, Right puts the caret at 8
        // and Left at 3, neither stepping further. The other moves start from caret_ even when
        // there is a selection.
        const bool collapse = moveOnly && sel.start != sel.end;
        // Selecting by keyboard offers the selection too, once the move is done.
        struct Offer {
            const LargeTextView* view;
            bool on;
            ~Offer() {
                if (on) {
                    view->offerSelection();
                }
            }
        } offer{this, extend};
        switch (m.which) {
            case kNextChar:
                setCaret(collapse ? sel.end : nextCharacter(caret_), extend);
                break;
            case kPreviousChar:
                setCaret(collapse ? sel.start : previousCharacter(caret_), extend);
                break;
            case kNextWord:
                setCaret(nextWord(caret_), extend);
                break;
            case kPreviousWord:
                setCaret(previousWord(caret_), extend);
                break;
            case kNextLine:
                moveVertically(1, extend);
                break;
            case kPreviousLine:
                moveVertically(-1, extend);
                break;
            case kLineStart:
            case kLineEnd: {
                // The screen line as assistive technology is told it: a line wrapped at a space
                // ends before it, as a text cursor's line end; one wrapped inside a word ends
                // where the next line starts.
                const TextRange line = accessibleUnitAt(caret_, QAccessible::LineBoundary);
                setCaret(m.which == kLineEnd ? line.end : line.start, extend);
                break;
            }
            case kTextStart:
                setCaret(0, extend);
                break;
            case kTextEnd:
                setCaret(buffer_.length(), extend);
                break;
            case kNextPage:
                pageCaret(true, extend);
                break;
            case kPreviousPage:
                pageCaret(false, extend);
                break;
        }
        // Offer's destructor has run by now, after the switch set the caret, so it sees the
        // extended selection and not the one before the key.
        return;
    }
    const TextRange sel = selection();
    const bool hasSelection = sel.start != sel.end;
    if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        offerSelection();
    } else if (event->matches(QKeySequence::Delete)) {
        // Without a selection this removes what the Right key would step over, a whole character,
        // while Backspace below takes back a single code point. Removing a selection is marked
        // Other, so edit() can tell it from single deletions.
        edit(hasSelection ? sel.start : caret_, hasSelection ? sel.end : nextCharacter(caret_), {},
             hasSelection ? EditKind::Other : EditKind::Deletion);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        edit(hasSelection ? sel.start : caret_, hasSelection ? sel.end : nextWord(caret_), {});
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        edit(hasSelection ? sel.start : previousWord(caret_), hasSelection ? sel.end : caret_, {});
    } else if (event->key() == Qt::Key_Backspace &&
               !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        // As a text cursor deletes back: one code point, so a letter's accent goes first.
        edit(hasSelection ? sel.start : previousCodePoint(caret_), hasSelection ? sel.end : caret_,
             {}, hasSelection ? EditKind::Other : EditKind::Deletion);
    } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
               event->matches(QKeySequence::InsertLineSeparator)) {
        // Both kinds of Enter insert the same '\n'. They have to be caught before the typed text
        // below, because the '\r' that Enter carries is not printable and would be ignored there.
        edit(sel.start, sel.end, u"\n", EditKind::Break);
    } else {
        const QString text = event->text();
        // A character beyond the BMP comes as its surrogate pair: what counts is the character.
        const char32_t first =
            text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate()
                ? QChar::surrogateToUcs4(text[0], text[1])
                : (text.isEmpty() ? 0 : text[0].unicode());
        // U+1F600 arrives as D83D DE00 and is tested as 1F600; the first half alone would not
        // count as printable. Empty text gives 0, and control characters such as Escape's fail the
        // test too.
        if (!text.isEmpty() && QChar::isPrint(first) &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            edit(sel.start, sel.end, normalisedBreaks(text), EditKind::Typing);
        } else {
            // Key events arrive accepted, so without this the parent widget would never see a key
            // the view has no use for.
            event->ignore();
        }
    }
}

void LargeTextView::inputMethodEvent(QInputMethodEvent* event) {
    // One event may both commit text and start a new composition. The commit goes first, so that
    // the code below works from the caret as the edit leaves it.
    if (!event->commitString().isEmpty()) {
        const TextRange sel = selection();
        edit(sel.start, sel.end, normalisedBreaks(event->commitString()), EditKind::Insertion);
    }
    // The text being composed shows at the caret, in the text, until it is committed.
    int cursor = event->preeditString().size();
    // The attribute's start is an offset into the composed text. Without one, the cursor stands
    // after its last character.
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            cursor = a.start;
        }
    }
    // An emptied composition differs from the stored one as well, so ending or cancelling it also
    // gets the old text off the screen.
    if (event->preeditString() != preedit_ || cursor != preeditCursor_) {
        preedit_ = event->preeditString();
        preeditCursor_ = cursor;
        const Piece p = pieceOf(caret_);
        // laid() puts the composed text into a layout only while building it, and only for the
        // caret's piece, so dropping that one is enough. The piece starts stay valid, as the
        // buffer has not changed.
        layouts_.erase({p.line, p.index});
        viewport()->update();
        // This may make the input method query the view at once, so it comes after the new
        // composition is stored and the old layout is gone.
        updateMicroFocus();
    }
    event->accept();
}

QVariant LargeTextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    // As a plain text editor answers: positions and text within the caret's line (within a
    // window of it around the caret, for a very long line), rectangles in the viewport.
    const int line = buffer_.lineOf(caret_);
    // For a line starting at 1000 with the caret at 10000, the window starts at 5904 and reaches
    // 14096 at most. The relative positions and the surrounding text below must share this window,
    // or the input method would misplace the caret in the text.
    const int lineStart = std::max(buffer_.lineStart(line), caret_ - kImReach);
    const int lineEnd = std::min(buffer_.lineEnd(line), caret_ + kImReach);
    switch (query) {
        case Qt::ImEnabled:
            return isEnabled();
        case Qt::ImReadOnly:
            return false;
        case Qt::ImHints:
        case Qt::ImInputItemClipRectangle:
            return QAbstractScrollArea::inputMethodQuery(query);
        case Qt::ImCursorRectangle: {
            // A query must not scroll the view, hence false. If the caret's piece is not among the
            // visible ones, the rectangle is null and stays so.
            QRect r = caretRect(caret_, false);
            if (!preedit_.isEmpty() && !r.isNull()) {
                const Piece p = pieceOf(caret_);
                const auto& l = laid(p);
                const QTextLine tl = l.layout->lineForTextPosition(caret_ - l.start);
                // The layout counts the composed text as part of its own, so with the caret 12
                // into the piece and the composition cursor at 2, x is taken at 14.
                r.moveLeft(static_cast<int>(tl.cursorToX(caret_ - l.start + preeditCursor_)) +
                           kMargin);
            }
            return QRectF(r);
        }
        case Qt::ImAnchorRectangle:
            return QRectF(caretRect(anchor_, false));
        case Qt::ImFont:
            return font();
        case Qt::ImCursorPosition:
            return caret_ - lineStart;
        case Qt::ImAnchorPosition:
            // The anchor may lie outside the window. With a window of 5904 to 14096, an anchor at
            // 200 is told as 0 and one at 20000 as 8192.
            return std::clamp(anchor_, lineStart, lineEnd) - lineStart;
        case Qt::ImAbsolutePosition:
            return caret_;
        case Qt::ImSurroundingText:
            return toQString(buffer_.slice(lineStart, lineEnd));
        case Qt::ImCurrentSelection:
            return selectedText();
        case Qt::ImMaximumTextLength:
            // An invalid variant, which states no limit.
            return {};
        case Qt::ImTextBeforeCursor:
        case Qt::ImTextAfterCursor: {
            // At least 1,024 characters, whole lines beyond the caret's, line breaks as '\n'.
            constexpr int kWanted = 1024;
            if (query == Qt::ImTextBeforeCursor) {
                int from = lineStart;
                // Lines are added whole, going up, until there is enough text or the first line is
                // reached.
                for (int l = line - 1; l >= 0 && caret_ - from < kWanted; --l) {
                    from = buffer_.lineStart(l);
                }
                // The last line added may be huge, so the answer is capped at 4,096 characters:
                // with the caret at 5000 and from at 0, it starts at 904.
                return toQString(buffer_.slice(std::max(from, caret_ - 4 * kWanted), caret_));
            }
            // The same walk downwards. A line's end lies before its break, so a break is included
            // only once the line after it is added.
            int to = lineEnd;
            for (int l = line + 1; l < buffer_.lineCount() && to - caret_ < kWanted; ++l) {
                to = buffer_.lineEnd(l);
            }
            return toQString(buffer_.slice(caret_, std::min(to, caret_ + 4 * kWanted)));
        }
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

}  // namespace tw::ui
