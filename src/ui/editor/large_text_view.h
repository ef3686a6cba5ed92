#pragma once
// The editor's view for large texts: plain text over a TextBuffer that lays out and draws only
// the lines on screen, wraps them at the view's width, and has its own caret, selection, undo,
// clipboard, find and link marking. A line longer than kPieceLength characters is laid out in
// pieces of about that length, cut where a screen line starts, so one long line costs no more
// than a screenful and wraps as it would laid out whole.

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QBasicTimer>
#include <QTextLayout>
#include <compare>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/find_in_editor.h"
#include "ui/editor/link_detector.h"
#include "ui/editor/link_opener.h"
#include "ui/editor/text_buffer.h"

namespace tw::ui {

inline constexpr int kPieceLength = 4096;

class LargeTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LargeTextView(QWidget* parent = nullptr);
    ~LargeTextView() override;

    // The text as in-memory UTF-8 (see TextBuffer): replaces the text, clears undo, caret at start.
    void setText8(std::string_view bytes);
    void writeText8(std::string& out, LineEnds ends = LineEnds::CrLf) const {
        buffer_.writeUtf8(out, ends);
    }
    ByteBuffer utf8Buffer(LineEnds ends = LineEnds::CrLf) const { return buffer_.utf8Buffer(ends); }
    // Frees the text (the view is then empty).
    void clear();

    int length() const { return buffer_.length(); }
    int lineCount() const { return buffer_.lineCount(); }
    // The text from `start` to `end`, a line break as U+2029 (as a text cursor gives it).
    QString textBetween(int start, int end) const;
    TextRange selection() const;
    int caretPosition() const { return caret_; }
    QString selectedText() const;
    std::optional<TextRange> find(std::u16string_view term, int from, bool down) const;
    // Selects `range` (the caret at its end) and scrolls it into view.
    void select(TextRange range);
    std::optional<LinkSpan> linkAt(int position) const;
    // The link range drawn underlined in the link colour at `position`, if the line has been
    // drawn.
    std::optional<LinkSpan> markedLinkAt(int position) const;
    int characterAt(const QPoint& viewportPoint) const;
    // The caret's rectangle at `position`, in viewport coordinates, scrolled into view first
    // with `scroll` (else empty when the position is not on the screen).
    QRect caretRect(int position, bool scroll = true) const;

    // The unit of `type` at `offset` as a plain text editor's accessibility gives it (a line
    // is a screen line), and the box of the character at `offset` in viewport coordinates
    // (empty when it is not on the screen).
    TextRange accessibleUnitAt(int offset, QAccessible::TextBoundaryType type) const;
    QRect characterBox(int offset) const;

    // True when the text differs from what setText8 put there or markSaved last saw (an undo
    // back to that text, or typing it back, counts as unchanged).
    bool isChanged() const;
    void markSaved() { cleanIndex_ = undoIndex_; }

    void copy() const;
    void cut();
    void paste();
    void undo();
    void redo();
    bool canUndo() const { return undoIndex_ > 0; }
    void selectAll();
    // Replaces the selection with `text` (any line break form) as one undo step.
    void insertText(const QString& text);

signals:
    void linkNotice(const tw::ui::LinkNotice& notice);
    // A click of the left button at `position` that was on no link (nor a drag).
    void clickOutsideLinks(int position);
    void textChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;

private:
    // A piece: a whole line, or kPieceLength characters of a long one.
    struct Piece {
        int line = 0;
        int index = 0;  // which piece of its line
        // In text order: by line, then by piece.
        auto operator<=>(const Piece&) const = default;
    };
    struct LaidOutPiece {
        std::unique_ptr<QTextLayout> layout;
        int start = 0;  // text position of the piece's first character
        int end = 0;    // just after its last (before the line break)
        int height = 0;
    };

    int pieceCount(int line) const;
    // Where piece `index` of `line` starts: at the screen line of the paragraph that starts
    // first from kPieceLength * index characters on (found once per width, and kept).
    int pieceStart(int line, int index) const;
    int nominalPieceStart(int line, int index) const;
    qreal lineWidth() const;
    void forgetAllLayouts();
    Piece pieceOf(int pos) const;
    std::optional<Piece> nextPiece(Piece p) const;
    std::optional<Piece> previousPiece(Piece p) const;
    // True when `to` is at most `n` pieces after `from` (which is not after it).
    bool piecesApartAtMost(Piece from, Piece to, int n) const;
    struct ScrollMeasure {
        qint64 perLine;  // the characters a line break counts as
        qint64 scale;    // the units of one step of the bar's value
    };
    ScrollMeasure scrollMeasure() const;
    // The scroll bar's value for a text position, and the position at a value.
    int scrollValueOf(int position) const;
    int positionOfScrollValue(int value) const;
    // The screen lines the view shows whole.
    int fullyVisibleLines() const;
    // A screen line: line `index` of a piece's layout.
    struct PieceLine {
        Piece piece;
        int index;
    };
    // The screen line above `at`, none above the text's first.
    std::optional<PieceLine> lineAbove(PieceLine at) const;
    // The screen lines at least partly on the screen, top down.
    struct ScreenLine {
        Piece piece;
        int index;  // the line in the piece's layout
        int start;  // its first text position
        int top;
        int bottom;
    };
    std::vector<ScreenLine> screenLines() const;
    // Scrolls by a page (the view only).
    void turnPage(bool down);
    // Turns a page and moves the caret to the screen line where it was on the screen.
    void pageCaret(bool down, bool keepAnchor);
    // The caret position on `line` nearest to `x` (the end of a wrapped line before its break).
    int positionOnLine(const LaidOutPiece& l, int index, qreal x) const;
    // True when the text's last line shows whole.
    bool endIsShown() const;
    void scrollBarAction(int action);
    LaidOutPiece& laid(Piece p) const;
    void layOut(LaidOutPiece& l) const;
    void forgetLayouts(int fromLine, int toLine, int lineDelta, int editFrom);
    std::vector<LinkSpan> linksAround(int from, int to) const;
    void refreshLinkFormats(int from, int to) const;

    // Where the piece's top is drawn: pieces from the top one down, with their y.
    struct Placed {
        Piece piece;
        int y;
    };
    std::vector<Placed> visiblePieces() const;
    int textPositionAt(const QPoint& viewportPoint) const;
    void setCaret(int pos, bool keepAnchor, bool keepColumn = false);
    // Tells the input method and assistive technology where the caret and selection are now.
    void announceCaret();
    void ensureCaretVisible() const;
    // Scrolls so that the line holding `position` shows.
    void showPosition(int position) const;
    void moveVertically(int visualLines, bool keepAnchor);
    void scrollByVisualLines(int lines);
    void updateScrollBar() const;
    void restartBlink();
    // The next or previous cursor position from `pos` by Qt's rules for `mode` (characters are
    // grapheme clusters; words stop at punctuation and spaces), a line break one position.
    int cursorStep(int pos, bool forward, QTextLayout::CursorMode mode) const;
    int previousWord(int pos) const;
    int nextWord(int pos) const;
    int previousCharacter(int pos) const;
    int nextCharacter(int pos) const;
    // The position before the code point ending at `pos` (what Backspace takes away).
    int previousCodePoint(int pos) const;
    // The word (or run of punctuation) a double-click at `pos` selects, as a text cursor's
    // word under it.
    TextRange wordAround(int pos) const;
    // What an edit was, for joining it to the undo step before it: Insertion is input method
    // text, a paste or a drop, which typing joins but which joins nothing before it.
    enum class EditKind { Other, Typing, Insertion, Break, Deletion };
    // Replaces `from`..`to` with `text` ('\n' breaks), recording undo.
    void edit(int from, int to, const std::u16string& text, EditKind kind = EditKind::Other);
    void applyEdit(int from, int to, const std::u16string& text);
    std::optional<LinkSpan> linkUnder(const QPoint& viewportPoint) const;
    // Extends the mouse's selection to `point`, by characters, words or lines.
    void dragSelectionTo(const QPoint& point);
    void extendByWords(int pos, int x);
    void autoScrollStep();
    // Drags the selection out as text; moved, it leaves where it was.
    void startDrag();
    // Puts the selection on the X11 selection clipboard, where the system has one.
    void offerSelection() const;

    TextBuffer buffer_;
    int caret_ = 0;
    int anchor_ = 0;
    int desiredX_ = -1;
    // The caret and selection assistive technology was last told of.
    int announcedCaret_ = 0;
    TextRange announcedSelection_{};
    // The caret's height on the screen before the first of pages turned in a row.
    std::optional<int> pageCaretTop_;
    // The scroll position (moved by const functions that bring a position into view).
    mutable Piece top_{};
    mutable int topLine_ = 0;  // the first visual line of top_ drawn at the top
    // True while the view sets its scroll bar (whose moves then scroll nothing).
    mutable bool updatingBar_ = false;
    // The average width of a character of ordinary text in the font (0: not measured yet).
    mutable qreal sampleCharWidth_ = 0;

    struct Step {
        int pos = 0;
        std::u16string removed;
        std::u16string inserted;
        EditKind kind = EditKind::Other;
    };
    std::vector<Step> undo_;
    int undoIndex_ = 0;
    int cleanIndex_ = 0;
    // True while the next edit may join the last undo step (no caret move since it).
    bool mergeOpen_ = false;

    mutable std::map<std::pair<int, int>, LaidOutPiece> layouts_;
    // The starts of pieces after a line's first, from the line's start, by (line, index).
    mutable std::map<std::pair<int, int>, int> pieceStarts_;
    QTextCharFormat linkFormat_;
    QBasicTimer blink_;
    bool caretOn_ = true;
    bool selecting_ = false;
    int wheelRest_ = 0;
    // The input method's text being composed at the caret, and its cursor in it.
    QString preedit_;
    int preeditCursor_ = 0;
    std::optional<LinkSpan> pressedLink_;
    // The mouse's selecting: the word of a double-click and the line of a triple click, which a
    // drag then extends by words or lines; the time a third click counts, and where.
    std::optional<TextRange> wordOnDoubleClick_;
    std::optional<TextRange> lineOnTripleClick_;
    QBasicTimer tripleClick_;
    QPoint tripleClickPoint_;
    // Scrolls on while a selecting drag is outside the view.
    QBasicTimer autoScroll_;
    // A press on the selection, which a move starts dragging; whether the view's own drag is on
    // and was dropped in the view.
    bool mightStartDrag_ = false;
    QPoint dragStartPoint_;
    bool draggingOut_ = false;
    bool droppedInside_ = false;
};

}  // namespace tw::ui
