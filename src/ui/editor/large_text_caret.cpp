// The large view's caret and selection, and the positions they move by.

#include "ui/editor/large_text_view.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QTextLine>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/editor/large_text_support.h"

namespace tw::ui {

using namespace large_text;

// --- caret and selection ------------------------------------------------------------------

TextRange LargeTextView::selection() const {
    return {std::min(caret_, anchor_), std::max(caret_, anchor_)};
}

QString LargeTextView::textBetween(int start, int end) const {
    const int length = buffer_.length();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (end <= start) {
        return {};
    }
    QString out = toQString(buffer_.slice(start, end));
    out.replace(u'\n', QChar::ParagraphSeparator);
    return out;
}

QString LargeTextView::selectedText() const {
    const TextRange sel = selection();
    return textBetween(sel.start, sel.end);
}

void LargeTextView::setCaret(int pos, bool keepAnchor, bool keepColumn) {
    caret_ = std::clamp(pos, 0, buffer_.length());
    if (!keepAnchor) {
        anchor_ = caret_;
    }
    if (!keepColumn) {
        desiredX_ = -1;
    }
    pageCaretTop_.reset();
    mergeOpen_ = false;
    ensureCaretVisible();
    restartBlink();
    announceCaret();
}

void LargeTextView::announceCaret() {
    updateMicroFocus();  // the input method follows the caret
    const TextRange sel = selection();
    if (QAccessible::isActive()) {
        // As a plain text editor tells assistive technology: a changed selection, a moved caret.
        const bool selectionChanged =
            sel.start != announcedSelection_.start || sel.end != announcedSelection_.end;
        const bool bothEmpty =
            sel.start == sel.end && announcedSelection_.start == announcedSelection_.end;
        if (selectionChanged && !bothEmpty) {
            QAccessibleTextSelectionEvent changed(this, sel.start, sel.end);
            changed.setCursorPosition(caret_);
            QAccessible::updateAccessibility(&changed);
        }
        if (caret_ != announcedCaret_) {
            QAccessibleTextCursorEvent moved(this, caret_);
            QAccessible::updateAccessibility(&moved);
        }
    }
    announcedSelection_ = sel;
    announcedCaret_ = caret_;
}

void LargeTextView::select(TextRange range) {
    anchor_ = std::clamp(range.start, 0, buffer_.length());
    setCaret(range.end, true);
}

void LargeTextView::selectAll() {
    anchor_ = 0;
    setCaret(buffer_.length(), true);
}

// Qt's cursor rules are read from a layout of the text around the position: its whole line,
// or kRulesReach characters either side of it inside a longer line.
namespace {
constexpr int kRulesReach = 4096;

// True when Qt's word moves take `c` as punctuation between words (as '.', '@' or ':'): a word
// move from a letter before it stops at it.
bool isWordSeparator(QChar c) {
    QTextLayout probe(QString(u'a') + c + u'a');
    return probe.nextCursorPosition(0, QTextLayout::SkipWords) == 1;
}
}  // namespace

int LargeTextView::cursorStep(int pos, bool forward, QTextLayout::CursorMode mode) const {
    const int length = buffer_.length();
    pos = std::clamp(pos, 0, length);
    const int line = buffer_.lineOf(pos);
    const int lineStart = buffer_.lineStart(line);
    const int lineEnd = buffer_.lineEnd(line);
    // A line break is one position, as between two blocks of a text document.
    if (forward && pos >= lineEnd) {
        return std::min(pos + 1, length);
    }
    if (!forward && pos <= lineStart) {
        return std::max(pos - 1, 0);
    }
    const int from = std::max(lineStart, pos - kRulesReach);
    const int to = std::min(lineEnd, pos + kRulesReach);
    QTextLayout rules(toQString(buffer_.slice(from, to)), font());
    const int at = pos - from;
    return from +
           (forward ? rules.nextCursorPosition(at, mode) : rules.previousCursorPosition(at, mode));
}

int LargeTextView::previousCharacter(int pos) const {
    return cursorStep(pos, false, QTextLayout::SkipCharacters);
}

int LargeTextView::nextCharacter(int pos) const {
    return cursorStep(pos, true, QTextLayout::SkipCharacters);
}

int LargeTextView::previousWord(int pos) const {
    return cursorStep(pos, false, QTextLayout::SkipWords);
}

int LargeTextView::nextWord(int pos) const {
    return cursorStep(pos, true, QTextLayout::SkipWords);
}

int LargeTextView::previousCodePoint(int pos) const {
    if (pos <= 0) {
        return 0;
    }
    if (pos >= 2 && QChar::isLowSurrogate(buffer_.at(pos - 1)) &&
        QChar::isHighSurrogate(buffer_.at(pos - 2))) {
        return pos - 2;
    }
    return pos - 1;
}

TextRange LargeTextView::wordAround(int pos) const {
    // As a text cursor selects the word under it: from the start of the word the position is
    // in (or just after), to the end of the word or of the run of punctuation from there.
    const int line = buffer_.lineOf(pos);
    const int lineStart = buffer_.lineStart(line);
    const int lineEnd = buffer_.lineEnd(line);
    const auto isSpace = [this](int at) { return QChar::isSpace(buffer_.at(at)); };
    int start = pos;
    if (pos > lineStart) {
        const bool atEndAfterGap =
            pos == lineEnd && (isSpace(pos - 1) || isWordSeparator(QChar(buffer_.at(pos - 1))));
        if (!atEndAfterGap) {
            start = std::max(previousWord(pos < lineEnd ? pos + 1 : pos), lineStart);
        }
    }
    // The end is the end of the word (or punctuation) from that start on: the word moves skip it
    // and then the spaces after it.
    int end = start;
    if (start < lineEnd) {
        end = std::min(nextWord(start), lineEnd);
        while (end > start && isSpace(end - 1)) {
            --end;
        }
    }
    return {start, end};
}

void LargeTextView::moveVertically(int visualLines, bool keepAnchor) {
    Piece p = pieceOf(caret_);
    const LaidOutPiece* l = &laid(p);
    QTextLine line = l->layout->lineForTextPosition(caret_ - l->start);
    const qreal x = desiredX_ >= 0 ? desiredX_ : line.cursorToX(caret_ - l->start);
    int index = line.lineNumber();
    int step = visualLines > 0 ? 1 : -1;
    for (int n = std::abs(visualLines); n > 0; --n) {
        const int next = index + step;
        if (next >= 0 && next < l->layout->lineCount()) {
            index = next;
            continue;
        }
        const std::optional<Piece> other = step > 0 ? nextPiece(p) : previousPiece(p);
        if (!other) {
            if (n == std::abs(visualLines)) {
                // Beyond the text's first or last line, as a text cursor: a selecting move goes
                // to the text's start or end, a plain one changes nothing.
                if (keepAnchor) {
                    setCaret(step > 0 ? buffer_.length() : 0, true, true);
                    desiredX_ = static_cast<int>(x);
                }
                return;
            }
            break;
        }
        p = *other;
        l = &laid(p);
        index = step > 0 ? 0 : l->layout->lineCount() - 1;
    }
    setCaret(positionOnLine(*l, index, x), keepAnchor, true);
    desiredX_ = static_cast<int>(x);
}

int LargeTextView::positionOnLine(const LaidOutPiece& l, int index, qreal x) const {
    const QTextLine line = l.layout->lineAt(index);
    int pos = l.start + line.xToCursor(x);
    // The end of a wrapped line is the start of the next one: stay on this line.
    if (index + 1 < l.layout->lineCount() &&
        pos >= l.start + line.textStart() + line.textLength() && line.textLength() > 0) {
        pos = l.start + line.textStart() + line.textLength() - 1;
    }
    return pos;
}

void LargeTextView::pageCaret(bool down, bool keepAnchor) {
    ensureCaretVisible();
    const Piece p = pieceOf(caret_);
    const LaidOutPiece& l = laid(p);
    const QTextLine line = l.layout->lineForTextPosition(caret_ - l.start);
    const qreal x = desiredX_ >= 0 ? desiredX_ : line.cursorToX(caret_ - l.start);
    const int caretLineStart = l.start + line.textStart();
    // Pages turned one after the other keep the caret at the height it had before the first.
    int caretTop = 0;
    for (const ScreenLine& s : screenLines()) {
        if (s.start == caretLineStart) {
            caretTop = s.top;
        }
    }
    caretTop = pageCaretTop_.value_or(caretTop);
    const Piece topBefore = top_;
    const int topLineBefore = topLine_;
    turnPage(down);
    // A page that cannot turn (the text's end or start is shown) takes the caret to the last
    // (first) line shown, as a text cursor moved a view's height of lines.
    const bool turned = topBefore != top_ || topLineBefore != topLine_;
    // The caret goes at least a line and on to the screen line at its height on the screen,
    // or to the last (first) line shown.
    const std::vector<ScreenLine> shown = screenLines();
    const ScreenLine* to = nullptr;
    if (down) {
        for (const ScreenLine& s : shown) {
            if (s.start > caretLineStart) {
                to = &s;
                if (turned && s.top >= caretTop) {
                    break;
                }
            }
        }
    } else {
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            if (it->start < caretLineStart) {
                to = &*it;
                if (turned && it->top <= caretTop) {
                    break;
                }
            }
        }
    }
    if (to) {
        setCaret(positionOnLine(laid(to->piece), to->index, x), keepAnchor, true);
    } else {
        return;  // on the text's last (first) line a page changes nothing, as in a text document
    }
    desiredX_ = static_cast<int>(x);
    pageCaretTop_ = caretTop;
}

void LargeTextView::offerSelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard && clipboard->supportsSelection() && caret_ != anchor_) {
        const TextRange sel = selection();
        clipboard->setText(toQString(buffer_.slice(sel.start, sel.end)), QClipboard::Selection);
    }
}

}  // namespace tw::ui
