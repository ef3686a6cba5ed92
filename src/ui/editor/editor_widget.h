#pragma once
// The record editor: plain text that wraps, keeps its selection visible without focus, gives
// and takes text with CR LF line breaks, lets Tab move the focus on, marks the links in its text
// and opens a link when the left button is released on it. A large text (a whole file, a very
// long line) is shown in a LargeTextView laid over the editor, which behaves the same; the
// editor's own functions below work on whichever shows the text.

#include <QPlainTextEdit>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "commands/editor_port.h"
#include "search/find_in_editor.h"
#include "ui/editor/link_detector.h"
#include "ui/editor/link_opener.h"

class QWidget;

namespace tw::ui {

class LargeTextView;

// Texts from this many bytes on, and texts with a line longer than kLargeLineLength
// characters, are shown in the large view.
inline constexpr qsizetype kLargeTextBytes = 512 * 1024;
// The accessible name of the view that shows the editor's text (the other view has none).
inline constexpr char kEditorName[] = "Editor";
inline constexpr qsizetype kLargeLineLength = 16 * 1024;

class EditorWidget : public QPlainTextEdit, public EditorPort, public FindEditorPort {
    Q_OBJECT
public:
    explicit EditorWidget(QWidget* parent = nullptr);

    // EditorPort
    std::string text(LineEnds ends = LineEnds::CrLf) const override;
    void textInto(std::string& out, LineEnds ends = LineEnds::CrLf) const override;
    ByteBuffer textBuffer(LineEnds ends = LineEnds::CrLf) const override;
    void setText(std::string_view text) override;
    void setCaretToStart() override;
    void giveFocus() override;
    // True when the text is unchanged, or the keeper set below kept it.
    bool keepChangedText() override;

    // FindEditorPort
    TextRange selection() const override;
    std::optional<TextRange> find(std::u16string_view term, int from, bool down) const override;
    void select(TextRange range) override;

    // The editor's own text from position `start` up to `end` (a line break is one character,
    // U+2029): cut short at the end of the text, empty for an empty or reversed range.
    QString textBetween(int start, int end) const;
    // The link covering text position `position`, if any.
    std::optional<LinkSpan> linkAt(int position) const;
    // The text position of the character drawn under a viewport point, or -1 when the point
    // lies on no character (beside the end of a line, below the text).
    int characterAt(const QPoint& viewportPoint) const;

    // The number of characters of the editor's own text (a line break counts one); the number
    // of lines; the caret's position; the selected text (breaks as U+2029).
    int textLength() const;
    int lineCount() const;
    int caretPosition() const;
    QString selectedText() const;
    // The range drawn as a link (underlined, in the link colour) covering `position`, if any.
    std::optional<LinkSpan> markedLinkAt(int position) const;
    // The caret rectangle at `position` in the coordinates of mouseTarget(), scrolled into view.
    QRect caretRectAt(int position);
    // The widget that takes the mouse over the text (the showing view's viewport).
    QWidget* mouseTarget() const;
    // True while the large view shows the text.
    bool showsLargeView() const { return largeActive_; }

    // Editing through whichever view shows the text (hiding the plain text editor's own).
    void paste();
    void copy();
    void cut();
    void undo();
    void redo();
    // True while there is an edit to undo.
    bool canUndo() const;
    void selectAll();

    // True when the user changed the text since setText put it there or markTextSaved was
    // called (an undo back to that text, or typing it back, counts as unchanged).
    bool isTextChanged() const;
    void markTextSaved();

    // Texts of at least `bytes` bytes (or with a line longer than kLargeLineLength) go to the
    // large view, from the next setText on; for every editor made after the call. Negative:
    // never.
    static void setLargeTextThreshold(qsizetype bytes);
    static qsizetype largeTextThreshold();

    // Keeps text that the user changed before it is replaced, returning false when it could not
    // (nullptr: nothing is kept). keepChangedText calls it, and so does setText.
    void setBeforeReplacingChanges(std::function<bool()> keep) {
        beforeReplacing_ = std::move(keep);
    }

    // Where OPENLINK says that a clicked link could not be opened (nullptr: nowhere), and what
    // opens it (by default the desktop's handler).
    void setLinkStatus(StatusPort* status) { linkStatus_ = status; }
    void setUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }

signals:
    // A mouse event over a link, as the editor reports it. The editor itself hands every
    // notice to OPENLINK, so a link opens without anyone connecting to this.
    void linkNotice(const tw::ui::LinkNotice& notice);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Copied and dragged text is plain text only, as the large view gives it: contact notes
    // carry no formatting, and a rich copy would carry the editor's font into the document it
    // is pasted in.
    QMimeData* createMimeDataFromSelection() const override;
    // Marks the links of the blocks about to be drawn that no change has marked yet.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<LinkSpan> linkUnder(const QPoint& viewportPoint) const;
    // A click at `position` outside every link: on an address too long to be one, the status
    // line says why it does not open.
    void explainClickOutsideLinks(int position);
    void showLargeView(bool on);

    // The text the program last put here or saw saved, as a hash of the editor's own text.
    void rememberBaseline();

    LinkMarker* links_;
    LargeTextView* large_;
    bool largeActive_ = false;
    qsizetype largeThreshold_;
    std::size_t baselineHash_ = 0;
    qsizetype baselineSize_ = 0;
    std::function<bool()> beforeReplacing_;
    // The link the left button was pressed on; a release opens a link only when the press was
    // on the same link, so ending a drag selection on a link opens nothing.
    std::optional<LinkSpan> pressedLink_;
    StatusPort* linkStatus_ = nullptr;
    UrlOpener urlOpener_ = openWithDesktop;
};

// Plain text for the editor: CR LF, a lone CR and a lone LF each become one '\n'.
QString fromCrLf(const QString& text);

}  // namespace tw::ui
