/*
 * Keeps the text in one of two places, the editor's own document or the large view laid over it,
 * and largeActive_ says which one the functions below turn to. setText picks the place from the
 * size and the longest line, and showLargeView switches visibility, focus and accessible name
 * together. Whether the plain editor's text changed is judged against a baseline taken when it is
 * loaded or saved. The mouse handlers go from point to character to link and emit linkNotice,
 * which the constructor connects to OPENLINK; the large view's notices join the same signal.
 */
#include "ui/editor/editor_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <algorithm>
#include <utility>

#include "common/text_encoding.h"
#include "ui/editor/large_text_view.h"
#include "ui/shared/selection_palette.h"
#include "ui/shared/text_convert.h"

namespace tw::ui {
namespace {

// Shared default that each editor copies into largeThreshold_ when it is constructed, so a later
// change leaves existing editors as they are.
qsizetype largeThreshold = kLargeTextBytes;

// True when a line of `text` (breaks CR, LF or CR LF) is longer than kLargeLineLength.
bool hasLongLine(std::string_view text) {
    size_t lineStart = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // The end of the text closes the last line just as a break does, which is why the loop
        // runs one step past the last byte. In CR LF the LF merely closes an empty line of length
        // 0. A line of exactly 16384 passes; 16385 is long.
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            if (static_cast<qsizetype>(i - lineStart) > kLargeLineLength) {
                return true;
            }
            lineStart = i + 1;
        }
    }
    return false;
}

// The plain text editor while the large view shows the text over it: only the frame around
// that view, neither focusable nor focused (its focus is the view's), so that assistive
// technology meets one editor.
class CoveredEditorAccessible final : public QAccessibleWidget {
public:
    explicit CoveredEditorAccessible(QWidget* editor)
        : QAccessibleWidget(editor, QAccessible::Client) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = false;
        s.focused = false;
        return s;
    }
};

// Qt asks this factory when it needs an accessible interface for an object. The answer depends on
// which view is showing at that moment, so an interface made earlier has to be dropped when the
// view changes.
QAccessibleInterface* coveredEditorAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("tw::ui::EditorWidget") && object->isWidgetType() &&
        static_cast<EditorWidget*>(object)->showsLargeView()) {
        return new CoveredEditorAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;  // Qt's own plain text editor interface
}

}  // namespace

void EditorWidget::setLargeTextThreshold(qsizetype bytes) {
    largeThreshold = bytes;
}

qsizetype EditorWidget::largeTextThreshold() {
    return largeThreshold;
}

EditorWidget::EditorWidget(QWidget* parent)
    : QPlainTextEdit(parent), large_(new LargeTextView(this)), largeThreshold_(largeThreshold) {
    // A static initialiser runs once per process, so the factory is installed a single time
    // however many editors are made.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(coveredEditorAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    setObjectName("editor");
    setAccessibleName(QString::fromLatin1(kEditorName));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    keepSelectionVisible(*this);
    links_ = new LinkMarker(document(), palette().color(QPalette::Active, QPalette::Link));
    // Without tracking, move events arrive only while a button is held, and the pointing hand
    // would not appear when the mouse merely passes over a link.
    viewport()->setMouseTracking(true);
    rememberBaseline();
    // The lambda reads linkStatus_ and urlOpener_ when a notice arrives, so values set after
    // construction take effect.
    connect(this, &EditorWidget::linkNotice, this,
            [this](const LinkNotice& notice) { OPENLINK(*this, notice, linkStatus_, urlOpener_); });
    large_->setObjectName("largeEditor");
    large_->hide();
    connect(large_, &LargeTextView::linkNotice, this, &EditorWidget::linkNotice);
    connect(large_, &LargeTextView::clickOutsideLinks, this,
            &EditorWidget::explainClickOutsideLinks);
    // Passing the large view's signal on lets a listener connect to the editor alone and hear of
    // edits in either view.
    connect(large_, &LargeTextView::textChanged, this, &QPlainTextEdit::textChanged);
    if (largeThreshold_ == 0) {
        showLargeView(true);  // every text, the first empty one too, shows in the large view
    }
}

void EditorWidget::showLargeView(bool on) {
    if (on == largeActive_) {
        return;
    }
    // Asked before the focus proxy changes, because hasFocus() answers for the proxy while one is
    // set. Hiding the large view can also move the focus away.
    const bool hadFocus = hasFocus();
    largeActive_ = on;
    if (on) {
        large_->setGeometry(rect());
        large_->show();
        large_->raise();
        setFocusProxy(large_);
    } else {
        // The proxy has to go before the focus is given back below; otherwise setFocus on the
        // editor would be sent on to the hidden large view.
        setFocusProxy(nullptr);
        large_->hide();
        const QSignalBlocker quiet(large_);  // the text the editor shows next is the change
        large_->clear();
    }
    // Assistive technology meets one editor: the view that shows the text carries the name,
    // and the editor's own interface is made again for what it now is.
    setAccessibleName(on ? QString() : QString::fromLatin1(kEditorName));
    large_->setAccessibleName(on ? QString::fromLatin1(kEditorName) : QString());
    // Qt caches one interface per object. Unless the cached one is deleted, the factory is not
    // asked again and assistive technology keeps the description of the previous view.
    if (QAccessibleInterface* stale = QAccessible::queryAccessibleInterface(this)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(stale));
    }
    if (hadFocus) {
        (on ? static_cast<QWidget*>(large_) : this)->setFocus(Qt::OtherFocusReason);
    }
}

void EditorWidget::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // The large view is a child outside any layout, so its size has to follow the editor's by
    // hand.
    large_->setGeometry(rect());
}

QString fromCrLf(const QString& text) {
    // The result is never longer than the input, so one allocation is enough and the unused tail
    // is cut off at the end. For example, "a", CR, LF, "b" has 4 characters; the CR writes '\n'
    // and skips the LF, so 3 are written and kept.
    QString out(text.size(), Qt::Uninitialized);
    QChar* o = out.data();
    const QChar* const end = text.constData() + text.size();
    for (const QChar* p = text.constData(); p != end; ++p) {
        if (*p == u'\r') {
            *o++ = u'\n';
            if (p + 1 != end && p[1] == u'\n') {
                ++p;
            }
        } else {
            *o++ = *p;
        }
    }
    out.truncate(o - out.constData());
    return out;
}

std::string EditorWidget::text(LineEnds ends) const {
    std::string out;
    textInto(out, ends);
    return out;
}

void EditorWidget::textInto(std::string& out, LineEnds ends) const {
    if (largeActive_) {
        large_->writeText8(out, ends);
        return;
    }
    // toRawText keeps no-break spaces, which toPlainText would turn into ordinary ones. The view
    // passed below points into raw's memory, so raw has to outlive the call.
    const QString raw = document()->toRawText();
    utf16ToUtf8WithLineEnds(std::u16string_view(reinterpret_cast<const char16_t*>(raw.utf16()),
                                                static_cast<size_t>(raw.size())),
                            out, ends);
}

ByteBuffer EditorWidget::textBuffer(LineEnds ends) const {
    if (largeActive_) {
        return large_->utf8Buffer(ends);
    }
    std::string out;
    textInto(out, ends);
    return ByteBuffer::copyOf(out);
}

bool EditorWidget::keepChangedText() {
    // The tests run from left to right, so the keeper is called only when one is set and the text
    // has really changed; its answer is then the result.
    return !beforeReplacing_ || !isTextChanged() || beforeReplacing_();
}

void EditorWidget::setText(std::string_view text) {
    // The commands keep the text before they change anything; this catches any other caller.
    keepChangedText();
    // A negative threshold switches off the line length test as well as the size test. A threshold
    // of 0 sends even an empty text to the large view.
    if (largeThreshold_ >= 0 &&
        (static_cast<qsizetype>(text.size()) >= largeThreshold_ || hasLongLine(text))) {
        // Empties the covered document so that it does not hold on to the previous text while the
        // large view shows the new one.
        if (!document()->isEmpty()) {
            setPlainText(QString());
        }
        large_->setText8(text);
        showLargeView(true);
        return;
    }
    showLargeView(false);
    setPlainText(fromCrLf(fromText8(text)));
    // The baseline is taken from the document and not from the argument, because the document
    // stores its line breaks differently from the CR LF text handed in.
    rememberBaseline();
}

void EditorWidget::rememberBaseline() {
    const QString raw = document()->toRawText();
    // A hash and a length stand in for a second copy of the text. Clearing the modified flag
    // belongs to the same step, since isTextChanged looks at the hash only once that flag is set.
    baselineHash_ = qHash(raw);
    baselineSize_ = raw.size();
    document()->setModified(false);
}

void EditorWidget::setCaretToStart() {
    if (largeActive_) {
        large_->select({0, 0});
        return;
    }
    // textCursor() returns a copy, so the move shows only after setTextCursor. Moving without
    // KeepAnchor also drops any selection.
    QTextCursor c = textCursor();
    c.setPosition(0);
    setTextCursor(c);
}

void EditorWidget::giveFocus() {
    // No test for the view is needed here: while the large view shows, it is the focus proxy and
    // receives the focus.
    setFocus(Qt::OtherFocusReason);
}

TextRange EditorWidget::selection() const {
    if (largeActive_) {
        return large_->selection();
    }
    const QTextCursor c = textCursor();
    return {c.selectionStart(), c.selectionEnd()};
}

std::optional<TextRange> EditorWidget::find(std::u16string_view term, int from, bool down) const {
    if (largeActive_) {
        return large_->find(term, from, down);
    }
    // An empty needle would match at any position, so it is turned away as no match.
    if (term.empty()) {
        return std::nullopt;
    }
    // The raw text has one character per document position (a line break is U+2029), so its
    // indices are the editor's positions. A term never matches across a line break: it comes
    // from a one-line edit box.
    const QString hay = document()->toRawText();
    const QString needle = fromU16(term);
    const qsizetype length = hay.size();
    qsizetype at = -1;
    if (down) {
        // The first match lying wholly in [from, end].
        if (from <= length) {
            // A negative start would be counted from the end of the string by indexOf, hence the
            // lower bound of 0.
            at = hay.indexOf(needle, std::max(from, 0), Qt::CaseInsensitive);
        }
    } else {
        // The nearest match lying wholly in [0, from]: it starts at from - size or earlier.
        const qsizetype lastStart = std::min<qsizetype>(from, length) - needle.size();
        // With from 10 and a term of 3 characters, the last allowed start is 7, which gives the
        // match 7 to 10. With from 2 it would be -1, which lastIndexOf would take as counting from
        // the end, so the search is skipped.
        if (lastStart >= 0) {
            at = hay.lastIndexOf(needle, lastStart, Qt::CaseInsensitive);
        }
    }
    if (at < 0) {
        return std::nullopt;
    }
    return TextRange{static_cast<int>(at), static_cast<int>(at + needle.size())};
}

void EditorWidget::select(TextRange range) {
    if (largeActive_) {
        large_->select(range);
        return;
    }
    QTextCursor c = textCursor();
    // The anchor goes to the start and the caret to the end, so typing or a further Shift
    // selection continues from range.end.
    c.setPosition(range.start);
    c.setPosition(range.end, QTextCursor::KeepAnchor);
    setTextCursor(c);
    ensureCursorVisible();
}

QString EditorWidget::textBetween(int start, int end) const {
    if (largeActive_) {
        return large_->textBetween(start, end);
    }
    // characterCount() includes the separator that closes the last block, so "abc" counts 4 and
    // its length is 3. A request for 1 to 10 is then clamped to 1 to 3 and gives "bc".
    const int length = document()->characterCount() - 1;
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (end <= start) {
        return {};
    }
    QTextCursor c(document());
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    return c.selectedText();
}

std::optional<LinkSpan> EditorWidget::linkAt(int position) const {
    return largeActive_ ? large_->linkAt(position) : links_->linkAt(position);
}

int EditorWidget::textLength() const {
    return largeActive_ ? large_->length() : document()->characterCount() - 1;
}

int EditorWidget::lineCount() const {
    return largeActive_ ? large_->lineCount() : document()->blockCount();
}

int EditorWidget::caretPosition() const {
    return largeActive_ ? large_->caretPosition() : textCursor().position();
}

QString EditorWidget::selectedText() const {
    return largeActive_ ? large_->selectedText() : textCursor().selectedText();
}

std::optional<LinkSpan> EditorWidget::markedLinkAt(int position) const {
    if (largeActive_) {
        return large_->markedLinkAt(position);
    }
    // Reads the formats set on the block's layout, that is, what is drawn, whereas linkAt asks the
    // link marker. Format ranges count from the start of their block: in a block at position 20, a
    // range starting at 3 with length 8 covers 23 up to, but not including, 31.
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid()) {
        return std::nullopt;
    }
    const QColor linkColor = palette().color(QPalette::Active, QPalette::Link);
    for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
        const int a = block.position() + r.start;
        if (a <= position && position < a + r.length && r.format.fontUnderline() &&
            r.format.foreground().color() == linkColor) {
            return LinkSpan{a, a + r.length};
        }
    }
    return std::nullopt;
}

QRect EditorWidget::caretRectAt(int position) {
    if (largeActive_) {
        return large_->caretRect(position);
    }
    QTextCursor c(document());
    c.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
    // Scrolling works on the editor's own cursor, so that cursor visits the position and is then
    // put back with its selection. The rectangle is computed last because it depends on the scroll
    // position.
    const QTextCursor saved = textCursor();
    setTextCursor(c);
    ensureCursorVisible();
    setTextCursor(saved);
    return cursorRect(c);
}

QWidget* EditorWidget::mouseTarget() const {
    return largeActive_ ? large_->viewport() : viewport();
}

void EditorWidget::paste() {
    // The qualified name matters here and in the similar functions below: a plain paste() would
    // call this function again without end.
    largeActive_ ? large_->paste() : QPlainTextEdit::paste();
}

void EditorWidget::copy() {
    largeActive_ ? large_->copy() : QPlainTextEdit::copy();
}

void EditorWidget::cut() {
    largeActive_ ? large_->cut() : QPlainTextEdit::cut();
}

void EditorWidget::undo() {
    largeActive_ ? large_->undo() : QPlainTextEdit::undo();
}

void EditorWidget::redo() {
    largeActive_ ? large_->redo() : QPlainTextEdit::redo();
}

bool EditorWidget::canUndo() const {
    return largeActive_ ? large_->canUndo() : document()->isUndoAvailable();
}

void EditorWidget::selectAll() {
    largeActive_ ? large_->selectAll() : QPlainTextEdit::selectAll();
}

bool EditorWidget::isTextChanged() const {
    if (largeActive_) {
        return large_->isChanged();
    }
    // The document's own flag is cheap and clears when undo returns to the saved state; a
    // text typed back to what it was is caught by comparing it with the remembered one.
    if (!document()->isModified()) {
        return false;
    }
    const QString raw = document()->toRawText();
    // Lengths are compared first, so the hash is computed only when they agree. If one character
    // of 100 was deleted, 99 against 100 already settles it.
    return raw.size() != baselineSize_ || qHash(raw) != baselineHash_;
}

void EditorWidget::markTextSaved() {
    if (largeActive_) {
        large_->markSaved();
    } else {
        // The undo history stays in place, so undoing an edit made before the save counts as a
        // change again.
        rememberBaseline();
    }
}

int EditorWidget::characterAt(const QPoint& viewportPoint) const {
    if (largeActive_) {
        return large_->characterAt(viewportPoint);
    }
    // cursorForPosition returns the nearest position even for a point beside or below the text, so
    // it serves only to find the block; the steps below check that the point really lies on a
    // character.
    const QTextBlock block = cursorForPosition(viewportPoint).block();
    if (!block.isValid() || !block.isVisible()) {
        return -1;
    }
    const QTextLayout* layout = block.layout();
    // Line positions in a layout count from the block's own top left corner. The point is moved
    // into that frame, with contentOffset() allowing for scrolling.
    const QPointF local =
        QPointF(viewportPoint) - blockBoundingGeometry(block).translated(contentOffset()).topLeft();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        if (local.y() < line.y() || local.y() >= line.y() + line.height()) {
            continue;
        }
        const int at = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
        // Refuses positions outside this wrapped line and the block's closing separator. For "abc"
        // the block length is 4, so position 3 is the line break and gives -1.
        if (at < line.textStart() || at >= line.textStart() + line.textLength() ||
            at >= block.length() - 1) {
            return -1;
        }
        const qreal x0 = line.cursorToX(at);
        // In right-to-left text the next character lies to the left, so x1 can be smaller than x0;
        // min and max make the test hold in both directions.
        const qreal x1 = line.cursorToX(at + 1);
        if (local.x() < std::min(x0, x1) || local.x() >= std::max(x0, x1)) {
            return -1;
        }
        return block.position() + at;
    }
    return -1;
}

std::optional<LinkSpan> EditorWidget::linkUnder(const QPoint& viewportPoint) const {
    const int at = characterAt(viewportPoint);
    return at < 0 ? std::nullopt : linkAt(at);
}

void EditorWidget::mousePressEvent(QMouseEvent* event) {
    // The link is looked up before the base class handles the press, which may move the caret and
    // scroll the text under the point.
    const std::optional<LinkSpan> link = linkUnder(event->position().toPoint());
    QPlainTextEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        // Set on every left press, also to nothing, so a link remembered from an earlier press
        // cannot pair with this one's release.
        pressedLink_ = link;
    }
    if (link) {
        emit linkNotice({linkPressMessage(event->button()), link->start, link->end});
    }
}

void EditorWidget::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<LinkSpan> link = linkUnder(event->position().toPoint());
    QPlainTextEdit::mouseMoveEvent(event);
    viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
    if (link) {
        emit linkNotice({LinkMouse::Move, link->start, link->end});
    }
}

void EditorWidget::mouseReleaseEvent(QMouseEvent* event) {
    const std::optional<LinkSpan> link = linkUnder(event->position().toPoint());
    // The base class finishes the selection first, so the hasSelection() tests below see its final
    // state.
    QPlainTextEdit::mouseReleaseEvent(event);
    std::optional<LinkSpan> pressed;
    if (event->button() == Qt::LeftButton) {
        // Only the left button's release uses up the remembered link; releasing another button in
        // between leaves it for the left one.
        pressed = std::exchange(pressedLink_, std::nullopt);
    }
    if (!link) {
        // Counts as a click outside links only if the press was not on a link either and nothing
        // is selected; the end of a drag gives no explanation.
        if (event->button() == Qt::LeftButton && !pressed && !textCursor().hasSelection()) {
            explainClickOutsideLinks(characterAt(event->position().toPoint()));
        }
        return;
    }
    if (const std::optional<LinkMouse> message =
            linkReleaseMessage(event->button(), pressed, *link, textCursor().hasSelection())) {
        emit linkNotice({*message, link->start, link->end});
    }
}

void EditorWidget::explainClickOutsideLinks(int position) {
    // characterAt gives -1 for a point on no character, and there is nothing to explain there.
    if (linkStatus_ == nullptr || position < 0) {
        return;
    }
    // textBetween and textLength turn to whichever view is showing, so this also serves clicks
    // reported by the large view.
    const TextReader read = [this](int start, int end) { return textBetween(start, end); };
    if (overlongAddressAt(read, textLength(), position)) {
        linkStatus_->setText(kOverlongLinkStatus);
    }
}

void EditorWidget::paintEvent(QPaintEvent* event) {
    const QTextBlock first = firstVisibleBlock();
    if (first.isValid()) {
        const QTextBlock last = cursorForPosition(QPoint(0, viewport()->height())).block();
        // Marking comes before the base class paints, so links scrolled into view are already
        // drawn as links in this pass. The 1 taken off leaves out the last block's separator: a
        // block at 40 with length 11 ends at 50.
        links_->markUnexamined(first.position(), last.position() + last.length() - 1);
    }
    QPlainTextEdit::paintEvent(event);
}

void EditorWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    const std::optional<LinkSpan> link = linkUnder(event->position().toPoint());
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        pressedLink_.reset();  // the release that follows ends a word selection
    }
    if (link) {
        emit linkNotice({linkDoubleClickMessage(event->button()), link->start, link->end});
    }
}

QMimeData* EditorWidget::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    // toPlainText gives line breaks as '\n', where the cursor's selectedText() would hand U+2029
    // to other programs. The caller takes ownership of the returned object.
    data->setText(textCursor().selection().toPlainText());
    return data;
}

}  // namespace tw::ui
