#include "ui/editor/large_text_view.h"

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

#include "ui/shared/selection_palette.h"

namespace tw::ui {
namespace {

// Space around the text, as a plain text editor's document leaves it.
constexpr int kMargin = 4;

bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}
bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isWordCharacter(char16_t u) {
    return u == u'_' || QChar(u).isLetterOrNumber();
}

QString toQString(const std::u16string& s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// Text from outside (clipboard, input method) with every line break form as one '\n'.
std::u16string normalisedBreaks(const QString& text) {
    std::u16string out;
    out.reserve(static_cast<size_t>(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r') {
            if (i + 1 < n && text[i + 1] == u'\n') {
                ++i;
            }
            out.push_back(u'\n');
        } else if (c == 0x2029 || c == 0x2028) {
            out.push_back(u'\n');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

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

QAccessibleInterface* largeTextAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("tw::ui::LargeTextView") && object->isWidgetType()) {
        return new LargeTextAccessible(static_cast<LargeTextView*>(object));
    }
    return nullptr;
}

}  // namespace

LargeTextView::LargeTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(largeTextAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    keepSelectionVisible(*this);
    linkFormat_.setFontUnderline(true);
    linkFormat_.setForeground(palette().color(QPalette::Active, QPalette::Link));
    updateScrollBar();
}

LargeTextView::~LargeTextView() = default;

void LargeTextView::setText8(std::string_view bytes) {
    buffer_.assign8(bytes);
    caret_ = anchor_ = 0;
    desiredX_ = -1;
    undo_.clear();
    undoIndex_ = cleanIndex_ = 0;
    typingOpen_ = false;
    layouts_.clear();
    longLines_.clear();
    const int lines = buffer_.lineCount();
    for (int line = 0; line < lines; ++line) {
        const int n = pieceCount(line);
        if (n > 1) {
            longLines_.emplace_back(line, n);
        }
    }
    top_ = {};
    topLine_ = 0;
    updateScrollBar();
    viewport()->update();
    emit textChanged();
}

void LargeTextView::clear() {
    setText8({});
}

// --- pieces -------------------------------------------------------------------------------

int LargeTextView::pieceCount(int line) const {
    const int length = buffer_.lineEnd(line) - buffer_.lineStart(line);
    return length <= kPieceLength ? 1 : (length + kPieceLength - 1) / kPieceLength;
}

int LargeTextView::pieceStart(int line, int index) const {
    const int start = buffer_.lineStart(line) + index * kPieceLength;
    // A piece never starts inside a surrogate pair.
    if (index > 0 && start < buffer_.lineEnd(line) && isLowSurrogate(buffer_.at(start))) {
        return start + 1;
    }
    return start;
}

LargeTextView::Piece LargeTextView::pieceOf(int pos) const {
    pos = std::clamp(pos, 0, buffer_.length());
    const int line = buffer_.lineOf(pos);
    const int count = pieceCount(line);
    if (count == 1) {
        return {line, 0};
    }
    int index = std::min((pos - buffer_.lineStart(line)) / kPieceLength, count - 1);
    if (index > 0 && pos < pieceStart(line, index)) {
        --index;
    }
    return {line, index};
}

std::optional<LargeTextView::Piece> LargeTextView::nextPiece(Piece p) const {
    if (p.index + 1 < pieceCount(p.line)) {
        return Piece{p.line, p.index + 1};
    }
    if (p.line + 1 < buffer_.lineCount()) {
        return Piece{p.line + 1, 0};
    }
    return std::nullopt;
}

std::optional<LargeTextView::Piece> LargeTextView::previousPiece(Piece p) const {
    if (p.index > 0) {
        return Piece{p.line, p.index - 1};
    }
    if (p.line > 0) {
        return Piece{p.line - 1, pieceCount(p.line - 1) - 1};
    }
    return std::nullopt;
}

int LargeTextView::pieceNumber(Piece p) const {
    int extra = 0;
    for (const auto& [line, count] : longLines_) {
        if (line >= p.line) {
            break;
        }
        extra += count - 1;
    }
    return p.line + extra + p.index;
}

LargeTextView::Piece LargeTextView::pieceAtNumber(int number) const {
    int extra = 0;
    for (const auto& [line, count] : longLines_) {
        if (number < line + extra) {
            break;
        }
        if (number < line + extra + count) {
            return {line, number - line - extra};
        }
        extra += count - 1;
    }
    return {std::clamp(number - extra, 0, buffer_.lineCount() - 1), 0};
}

LargeTextView::Laid& LargeTextView::laid(Piece p) const {
    auto it = layouts_.find({p.line, p.index});
    if (it != layouts_.end()) {
        return it->second;
    }
    Laid l;
    l.start = pieceStart(p.line, p.index);
    l.end = p.index + 1 < pieceCount(p.line) ? pieceStart(p.line, p.index + 1)
                                             : buffer_.lineEnd(p.line);
    l.layout = std::make_unique<QTextLayout>(toQString(buffer_.slice(l.start, l.end)), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    l.layout->setTextOption(option);
    l.layout->setCacheEnabled(true);
    if (!preedit_.isEmpty() && caret_ >= l.start && caret_ <= l.end) {
        const Piece caretPiece = pieceOf(caret_);
        if (caretPiece.line == p.line && caretPiece.index == p.index) {
            l.layout->setPreeditArea(caret_ - l.start, preedit_);
        }
    }
    Laid& stored = layouts_.emplace(std::make_pair(p.line, p.index), std::move(l)).first->second;
    layOut(stored);
    return stored;
}

void LargeTextView::layOut(Laid& l) const {
    const qreal width = std::max(1, viewport()->width() - 2 * kMargin);
    QTextLayout& layout = *l.layout;
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    l.height = static_cast<int>(std::ceil(y));
}

void LargeTextView::forgetLayouts(int fromLine, int toLine, int lineDelta) {
    // Called after the text changed: lines before fromLine kept their text and positions.
    std::map<std::pair<int, int>, Laid> kept;
    for (auto& [key, l] : layouts_) {
        if (key.first < fromLine) {
            kept.emplace(key, std::move(l));
        } else if (key.first > toLine) {
            const int line = key.first + lineDelta;
            const int start = pieceStart(line, key.second);
            const int shift = start - l.start;
            l.start += shift;
            l.end += shift;
            kept.emplace(std::make_pair(line, key.second), std::move(l));
        }
    }
    layouts_ = std::move(kept);
}

// --- links --------------------------------------------------------------------------------

std::vector<LinkSpan> LargeTextView::linksAround(int from, int to) const {
    const int length = buffer_.length();
    // From the start of the line a link reaching `from` could begin on (as the small editor
    // scans whole blocks), or from a fixed distance before it inside a very long line.
    const int before = std::clamp(from - 2 * kMaxLinkLength - 4, 0, length);
    const int lineStart = buffer_.lineStart(buffer_.lineOf(before));
    const int scanFrom = before - lineStart <= 4 * kMaxLinkLength ? lineStart : before;
    const int after = std::clamp(to + kMaxLinkLength + 2, 0, length);
    const int lineEnd = buffer_.lineEnd(buffer_.lineOf(after));
    const int scanTo = lineEnd - after <= 4 * kMaxLinkLength ? lineEnd : after;
    std::vector<LinkSpan> links = findLinks(toQString(buffer_.slice(scanFrom, scanTo)));
    for (LinkSpan& link : links) {
        link.start += scanFrom;
        link.end += scanFrom;
    }
    return links;
}

std::optional<LinkSpan> LargeTextView::linkAt(int position) const {
    if (position < 0 || position >= buffer_.length()) {
        return std::nullopt;
    }
    for (const LinkSpan& link : linksAround(position, position)) {
        if (link.start <= position && position < link.end) {
            return link;
        }
    }
    return std::nullopt;
}

std::optional<LinkSpan> LargeTextView::markedLinkAt(int position) const {
    const Piece p = pieceOf(position);
    const auto it = layouts_.find({p.line, p.index});
    if (it == layouts_.end()) {
        return std::nullopt;
    }
    const Laid& l = it->second;
    for (const QTextLayout::FormatRange& r : l.layout->formats()) {
        const int a = l.start + r.start;
        if (a <= position && position < a + r.length && r.format.fontUnderline() &&
            r.format.foreground().color() == linkFormat_.foreground().color()) {
            return LinkSpan{a, a + r.length};
        }
    }
    return std::nullopt;
}

void LargeTextView::refreshLinkFormats(int from, int to) const {
    const std::vector<LinkSpan> links = linksAround(from, to);
    for (auto& [key, l] : layouts_) {
        if (l.end < from || l.start > to) {
            continue;
        }
        QList<QTextLayout::FormatRange> ranges;
        for (const LinkSpan& link : links) {
            const int a = std::max(link.start, l.start);
            const int b = std::min(link.end, l.end);
            if (b > a) {
                ranges.append({a - l.start, b - a, linkFormat_});
            }
        }
        if (ranges != l.links) {
            l.links = ranges;
            l.layout->setFormats(ranges);
            layOut(l);  // an underlined font may change where the lines wrap
        }
    }
}

// --- geometry -----------------------------------------------------------------------------

std::vector<LargeTextView::Placed> LargeTextView::visiblePieces() const {
    std::vector<Placed> out;
    if (buffer_.lineCount() == 0) {
        return out;
    }
    const int height = viewport()->height();
    Piece p = top_;
    Laid& first = laid(p);
    const int lines = first.layout->lineCount();
    const int topLine = std::clamp(topLine_, 0, std::max(0, lines - 1));
    int y = kMargin - (lines > 0 ? static_cast<int>(first.layout->lineAt(topLine).y()) : 0);
    while (true) {
        out.push_back({p, y});
        y += laid(p).height;
        if (y >= height) {
            break;
        }
        const std::optional<Piece> next = nextPiece(p);
        if (!next) {
            break;
        }
        p = *next;
    }
    return out;
}

int LargeTextView::textPositionAt(const QPoint& point) const {
    const std::vector<Placed> pieces = visiblePieces();
    if (pieces.empty()) {
        return 0;
    }
    const Placed* at = &pieces.front();
    for (const Placed& placed : pieces) {
        if (point.y() >= placed.y) {
            at = &placed;
        }
    }
    const Laid& l = laid(at->piece);
    const qreal y = point.y() - at->y;
    if (y < 0 && at == &pieces.front() && at->piece.line == 0 && at->piece.index == 0) {
        return l.start;
    }
    for (int i = 0; i < l.layout->lineCount(); ++i) {
        const QTextLine line = l.layout->lineAt(i);
        if (y < line.y() + line.height() || i + 1 == l.layout->lineCount()) {
            return l.start + line.xToCursor(point.x() - kMargin);
        }
    }
    return l.start;
}

int LargeTextView::characterAt(const QPoint& point) const {
    for (const Placed& placed : visiblePieces()) {
        const Laid& l = laid(placed.piece);
        const qreal y = point.y() - placed.y;
        if (y < 0 || y >= l.height) {
            continue;
        }
        for (int i = 0; i < l.layout->lineCount(); ++i) {
            const QTextLine line = l.layout->lineAt(i);
            if (y < line.y() || y >= line.y() + line.height()) {
                continue;
            }
            const qreal x = point.x() - kMargin;
            const int at = line.xToCursor(x, QTextLine::CursorOnCharacter);
            if (at < line.textStart() || at >= line.textStart() + line.textLength() ||
                l.start + at >= l.end) {
                return -1;
            }
            const qreal x0 = line.cursorToX(at);
            const qreal x1 = line.cursorToX(at + 1);
            if (x < std::min(x0, x1) || x >= std::max(x0, x1)) {
                return -1;
            }
            return l.start + at;
        }
    }
    return -1;
}

QRect LargeTextView::caretRect(int position, bool scroll) const {
    position = std::clamp(position, 0, buffer_.length());
    if (scroll) {
        showPosition(position);
    }
    const Piece p = pieceOf(position);
    for (const Placed& placed : visiblePieces()) {
        if (placed.piece.line == p.line && placed.piece.index == p.index) {
            const Laid& l = laid(p);
            const QTextLine line = l.layout->lineForTextPosition(position - l.start);
            const int x = static_cast<int>(line.cursorToX(position - l.start)) + kMargin;
            return QRect(x, placed.y + static_cast<int>(line.y()), 1,
                         static_cast<int>(line.height()));
        }
    }
    return {};
}

void LargeTextView::updateScrollBar() const {
    int total = buffer_.lineCount();
    for (const auto& [line, count] : longLines_) {
        total += count - 1;
    }
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker block(bar);
    bar->setRange(0, std::max(0, total - 1));
    const int lineHeight = std::max(1, fontMetrics().lineSpacing());
    bar->setPageStep(std::max(1, viewport()->height() / lineHeight));
    bar->setSingleStep(1);
    bar->setValue(pieceNumber(top_));
}

void LargeTextView::scrollContentsBy(int /*dx*/, int /*dy*/) {
    top_ = pieceAtNumber(verticalScrollBar()->value());
    topLine_ = 0;
    viewport()->update();
}

void LargeTextView::scrollByVisualLines(int lines) {
    while (lines > 0) {
        if (topLine_ + 1 < laid(top_).layout->lineCount()) {
            ++topLine_;
        } else if (const std::optional<Piece> next = nextPiece(top_)) {
            top_ = *next;
            topLine_ = 0;
        } else {
            break;
        }
        --lines;
    }
    while (lines < 0) {
        if (topLine_ > 0) {
            --topLine_;
        } else if (const std::optional<Piece> previous = previousPiece(top_)) {
            top_ = *previous;
            topLine_ = std::max(0, laid(top_).layout->lineCount() - 1);
        } else {
            break;
        }
        ++lines;
    }
    updateScrollBar();
    viewport()->update();
}

void LargeTextView::ensureCaretVisible() const {
    showPosition(caret_);
}

void LargeTextView::showPosition(int position) const {
    const Piece p = pieceOf(position);
    const Laid& l = laid(p);
    const int caretLine = l.layout->lineForTextPosition(position - l.start).lineNumber();
    const int caretNumber = pieceNumber(p);
    const int topNumber = pieceNumber(top_);
    if (caretNumber < topNumber || (caretNumber == topNumber && caretLine < topLine_)) {
        top_ = p;
        topLine_ = std::max(0, caretLine);
        updateScrollBar();
        viewport()->update();
        return;
    }
    const int height = viewport()->height();
    const int lineHeight = std::max(1, fontMetrics().lineSpacing());
    if (caretNumber - topNumber <= height / lineHeight + 1) {
        for (const Placed& placed : visiblePieces()) {
            if (placed.piece.line == p.line && placed.piece.index == p.index) {
                const QTextLine line = l.layout->lineAt(std::max(0, caretLine));
                if (placed.y + line.y() + line.height() <= height) {
                    return;  // already in view
                }
                break;
            }
        }
    }
    // Put the caret's line at the bottom: walk up from it while the lines above still fit.
    Piece piece = p;
    int lineInPiece = std::max(0, caretLine);
    int room = height - kMargin - static_cast<int>(l.layout->lineAt(lineInPiece).height());
    while (true) {
        int aboveLine = lineInPiece - 1;
        Piece abovePiece = piece;
        if (aboveLine < 0) {
            const std::optional<Piece> previous = previousPiece(piece);
            if (!previous) {
                break;
            }
            abovePiece = *previous;
            aboveLine = laid(abovePiece).layout->lineCount() - 1;
        }
        const int h = static_cast<int>(laid(abovePiece).layout->lineAt(aboveLine).height());
        if (room - h < 0) {
            break;
        }
        room -= h;
        piece = abovePiece;
        lineInPiece = aboveLine;
    }
    top_ = piece;
    topLine_ = lineInPiece;
    updateScrollBar();
    viewport()->update();
}

// --- painting -----------------------------------------------------------------------------

void LargeTextView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(viewport());
    const std::vector<Placed> pieces = visiblePieces();
    if (pieces.empty()) {
        return;
    }
    refreshLinkFormats(laid(pieces.front().piece).start, laid(pieces.back().piece).end);
    const TextRange sel = selection();
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    painter.setPen(palette().color(QPalette::Text));
    const Piece caretPiece = pieceOf(caret_);
    for (const Placed& placed : pieces) {
        const Laid& l = laid(placed.piece);
        QList<QTextLayout::FormatRange> selections;
        const int a = std::max(sel.start, l.start);
        const int b = std::min(sel.end, l.end);
        if (b > a) {
            selections.append({a - l.start, b - a, selected});
        }
        const QPointF origin(kMargin, placed.y);
        l.layout->draw(&painter, origin, selections);
        // A selected line break shows as a space's width of selection after the line.
        const bool endsLine = l.end == buffer_.lineEnd(placed.piece.line);
        if (endsLine && l.end < buffer_.length() && sel.start <= l.end && sel.end > l.end &&
            l.layout->lineCount() > 0) {
            const QTextLine last = l.layout->lineAt(l.layout->lineCount() - 1);
            const qreal x = kMargin + last.naturalTextWidth() + last.x();
            painter.fillRect(QRectF(x, placed.y + last.y(), fontMetrics().horizontalAdvance(u' '),
                                    last.height()),
                             palette().brush(QPalette::Highlight));
        }
        if (caretOn_ && hasFocus() && placed.piece.line == caretPiece.line &&
            placed.piece.index == caretPiece.index) {
            const int composed = preedit_.isEmpty() ? 0 : preeditCursor_;
            l.layout->drawCursor(&painter, origin, caret_ - l.start + composed, 1);
        }
    }
    // Keep only what is on the screen once the cache grows.
    if (layouts_.size() > 256) {
        std::map<std::pair<int, int>, Laid> kept;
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
    layouts_.clear();
    updateScrollBar();
}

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

void LargeTextView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blink_.timerId()) {
        caretOn_ = !caretOn_;
        viewport()->update();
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
    blink_.stop();
    viewport()->update();
}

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
    typingOpen_ = false;
    ensureCaretVisible();
    restartBlink();
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent moved(this, caret_);
        QAccessible::updateAccessibility(&moved);
    }
}

void LargeTextView::select(TextRange range) {
    anchor_ = std::clamp(range.start, 0, buffer_.length());
    setCaret(range.end, true);
}

void LargeTextView::selectAll() {
    anchor_ = 0;
    setCaret(buffer_.length(), true);
}

int LargeTextView::previousCharacter(int pos) const {
    if (pos <= 0) {
        return 0;
    }
    if (pos >= 2 && isLowSurrogate(buffer_.at(pos - 1)) && isHighSurrogate(buffer_.at(pos - 2))) {
        return pos - 2;
    }
    return pos - 1;
}

int LargeTextView::nextCharacter(int pos) const {
    const int length = buffer_.length();
    if (pos >= length) {
        return length;
    }
    if (pos + 1 < length && isHighSurrogate(buffer_.at(pos)) &&
        isLowSurrogate(buffer_.at(pos + 1))) {
        return pos + 2;
    }
    return pos + 1;
}

int LargeTextView::wordStart(int pos) const {
    while (pos > 0 && isWordCharacter(buffer_.at(pos - 1))) {
        --pos;
    }
    return pos;
}

int LargeTextView::wordEnd(int pos) const {
    const int length = buffer_.length();
    while (pos < length && isWordCharacter(buffer_.at(pos))) {
        ++pos;
    }
    return pos;
}

int LargeTextView::nextWord(int pos) const {
    const int length = buffer_.length();
    if (pos < length && buffer_.at(pos) == u'\n') {
        return pos + 1;
    }
    pos = wordEnd(pos);
    while (pos < length && !isWordCharacter(buffer_.at(pos)) && buffer_.at(pos) != u'\n') {
        ++pos;
    }
    return pos;
}

int LargeTextView::previousWord(int pos) const {
    if (pos > 0 && buffer_.at(pos - 1) == u'\n') {
        return pos - 1;
    }
    while (pos > 0 && !isWordCharacter(buffer_.at(pos - 1)) && buffer_.at(pos - 1) != u'\n') {
        --pos;
    }
    return wordStart(pos);
}

void LargeTextView::moveVertically(int visualLines, bool keepAnchor) {
    Piece p = pieceOf(caret_);
    const Laid* l = &laid(p);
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
            break;
        }
        p = *other;
        l = &laid(p);
        index = step > 0 ? 0 : l->layout->lineCount() - 1;
    }
    line = l->layout->lineAt(index);
    int pos = l->start + line.xToCursor(x);
    // The end of a wrapped line is the start of the next one: stay on this line.
    if (index + 1 < l->layout->lineCount() &&
        pos >= l->start + line.textStart() + line.textLength() && line.textLength() > 0) {
        pos = l->start + line.textStart() + line.textLength() - 1;
    }
    setCaret(pos, keepAnchor, true);
    desiredX_ = static_cast<int>(x);
}

// --- editing ------------------------------------------------------------------------------

void LargeTextView::applyEdit(int from, int to, const std::u16string& text) {
    const int firstLine = buffer_.lineOf(from);
    const int lastLine = buffer_.lineOf(to);
    const int breaks = static_cast<int>(std::count(text.begin(), text.end(), u'\n'));
    const int lineDelta = breaks - (lastLine - firstLine);
    if (QAccessible::isActive() && to > from) {
        QAccessibleTextRemoveEvent removed(this, from, textBetween(from, to));
        QAccessible::updateAccessibility(&removed);
    }
    buffer_.replace(from, to, text);
    if (QAccessible::isActive() && !text.empty()) {
        QAccessibleTextInsertEvent inserted(this, from, toQString(text));
        QAccessible::updateAccessibility(&inserted);
    }

    // The long lines: those in the changed span are looked at again, later ones renumbered.
    std::vector<std::pair<int, int>> longLines;
    longLines.reserve(longLines_.size() + 1);
    auto it = longLines_.begin();
    for (; it != longLines_.end() && it->first < firstLine; ++it) {
        longLines.push_back(*it);
    }
    for (int line = firstLine; line <= firstLine + breaks; ++line) {
        const int n = pieceCount(line);
        if (n > 1) {
            longLines.emplace_back(line, n);
        }
    }
    for (; it != longLines_.end(); ++it) {
        if (it->first > lastLine) {
            longLines.emplace_back(it->first + lineDelta, it->second);
        }
    }
    longLines_ = std::move(longLines);

    forgetLayouts(firstLine, lastLine, lineDelta);
    if (top_.line > lastLine) {
        top_.line += lineDelta;
    } else if (top_.line > firstLine) {
        top_ = {firstLine, 0};
        topLine_ = 0;
    }
    top_.line = std::clamp(top_.line, 0, buffer_.lineCount() - 1);
    top_.index = std::clamp(top_.index, 0, pieceCount(top_.line) - 1);
    updateScrollBar();
    viewport()->update();
    emit textChanged();
}

void LargeTextView::edit(int from, int to, const std::u16string& text, bool typing) {
    if (from == to && text.empty()) {
        return;
    }
    std::u16string removed = buffer_.slice(from, to);
    const bool merge = typing && typingOpen_ && removed.empty() && undoIndex_ > 0 &&
                       undoIndex_ == static_cast<int>(undo_.size()) && cleanIndex_ != undoIndex_ &&
                       undo_.back().removed.empty() &&
                       undo_.back().pos + static_cast<int>(undo_.back().inserted.size()) == from;
    if (merge) {
        undo_.back().inserted += text;
    } else {
        undo_.resize(static_cast<size_t>(undoIndex_));
        if (cleanIndex_ > undoIndex_) {
            cleanIndex_ = -1;  // the saved text can no longer be reached
        }
        undo_.push_back({from, std::move(removed), text});
        ++undoIndex_;
    }
    applyEdit(from, to, text);
    caret_ = anchor_ = from + static_cast<int>(text.size());
    desiredX_ = -1;
    ensureCaretVisible();
    restartBlink();
    typingOpen_ = typing;
}

bool LargeTextView::isChanged() const {
    if (cleanIndex_ == undoIndex_) {
        return false;
    }
    if (cleanIndex_ < 0) {
        return true;  // the saved text is out of undo's reach: taken as changed
    }
    // The steps between the saved text and this one touch only a window of the text: the part
    // before the first position any of them touched and the part after the last are shared.
    // Rebuild the saved text's window from this one's through the steps and compare.
    const bool back = cleanIndex_ < undoIndex_;  // undoing the steps leads to the saved text
    const int first = back ? cleanIndex_ : undoIndex_;
    const int last = back ? undoIndex_ : cleanIndex_;
    const int length = buffer_.length();
    // Visits the steps that lead from this text to the saved one, in the order they are taken,
    // each with its position, the text it takes away there and the text it puts in.
    const auto eachStep = [&](const auto& visit) {
        const auto take = [&](int k) {
            const Step& step = undo_[static_cast<size_t>(k)];
            visit(step.pos, back ? step.inserted : step.removed,
                  back ? step.removed : step.inserted);
        };
        if (back) {
            for (int k = last - 1; k >= first; --k) {
                take(k);
            }
        } else {
            for (int k = first; k < last; ++k) {
                take(k);
            }
        }
    };
    int len = length;
    int lo = length;
    int keep = length;  // characters at the end that no step touched
    eachStep([&](int pos, const std::u16string& gone, const std::u16string& come) {
        lo = std::min(lo, pos);
        keep = std::min(keep, len - pos - static_cast<int>(gone.size()));
        len += static_cast<int>(come.size()) - static_cast<int>(gone.size());
    });
    if (len != length) {
        return true;
    }
    const std::u16string now = buffer_.slice(lo, length - keep);
    std::u16string saved = now;
    eachStep([&](int pos, const std::u16string& gone, const std::u16string& come) {
        saved.replace(static_cast<size_t>(pos - lo), gone.size(), come);
    });
    return saved != now;
}

void LargeTextView::insertText(const QString& text) {
    const TextRange sel = selection();
    edit(sel.start, sel.end, normalisedBreaks(text));
}

void LargeTextView::undo() {
    if (undoIndex_ == 0) {
        return;
    }
    const Step& step = undo_[static_cast<size_t>(--undoIndex_)];
    applyEdit(step.pos, step.pos + static_cast<int>(step.inserted.size()), step.removed);
    // As a plain text editor does: the caret at the end of what the undo put back.
    setCaret(step.pos + static_cast<int>(step.removed.size()), false);
}

void LargeTextView::redo() {
    if (undoIndex_ >= static_cast<int>(undo_.size())) {
        return;
    }
    const Step& step = undo_[static_cast<size_t>(undoIndex_++)];
    applyEdit(step.pos, step.pos + static_cast<int>(step.removed.size()), step.inserted);
    setCaret(step.pos + static_cast<int>(step.inserted.size()), false);
}

void LargeTextView::copy() const {
    const TextRange sel = selection();
    if (sel.end <= sel.start) {
        return;
    }
    QString text = toQString(buffer_.slice(sel.start, sel.end));
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}

void LargeTextView::cut() {
    const TextRange sel = selection();
    if (sel.end <= sel.start) {
        return;
    }
    copy();
    edit(sel.start, sel.end, {});
}

void LargeTextView::paste() {
    if (const QClipboard* clipboard = QGuiApplication::clipboard()) {
        const QString text = clipboard->text();
        if (!text.isEmpty()) {
            insertText(text);
        }
    }
}

std::optional<TextRange> LargeTextView::find(std::u16string_view term, int from, bool down) const {
    if (term.empty()) {
        return std::nullopt;
    }
    // The text lies in blocks; a match may also cross from one block into the next, so the
    // characters either side of each block's end are searched as a small part of their own.
    const QStringView needle(term.data(), static_cast<qsizetype>(term.size()));
    const int length = buffer_.length();
    const int m = static_cast<int>(term.size());
    std::u16string scratch;
    const auto blockView = [this, &scratch](int b) {
        const std::u16string_view v = buffer_.block(b, scratch);
        return QStringView(v.data(), static_cast<qsizetype>(v.size()));
    };
    // A match starting in [lo, hi] that runs past `end` (the end of a block), the first one
    // (down) or the last one (up).
    const auto acrossEnd = [&](int end, int lo, int hi, bool first) -> std::optional<TextRange> {
        lo = std::max(lo, end - m + 1);
        hi = std::min(hi, end - 1);
        if (lo > hi || end >= length) {
            return std::nullopt;
        }
        const QString seam = toQString(buffer_.slice(lo, hi + m));
        for (int k = 0; k <= hi - lo; ++k) {
            const int at = first ? k : hi - lo - k;
            if (at + m <= seam.size() &&
                QStringView(seam).mid(at, m).compare(needle, Qt::CaseInsensitive) == 0) {
                return TextRange{lo + at, lo + at + m};
            }
        }
        return std::nullopt;
    };
    if (down) {
        if (from > length) {
            return std::nullopt;
        }
        from = std::max(from, 0);
        for (int b = buffer_.blockOf(from); b < buffer_.blockCount(); ++b) {
            const int start = buffer_.blockStart(b);
            const QStringView view = blockView(b);
            const qsizetype at =
                view.indexOf(needle, std::max(from - start, 0), Qt::CaseInsensitive);
            if (at >= 0) {
                return TextRange{start + static_cast<int>(at), start + static_cast<int>(at) + m};
            }
            const int end = start + static_cast<int>(view.size());
            if (auto r = acrossEnd(end, from, length, true)) {
                return r;
            }
        }
        return std::nullopt;
    }
    const int lastStart = std::min(from, length) - m;
    if (lastStart < 0) {
        return std::nullopt;
    }
    for (int b = buffer_.blockOf(lastStart); b >= 0; --b) {
        const int start = buffer_.blockStart(b);
        const QStringView view = blockView(b);
        const int end = start + static_cast<int>(view.size());
        if (auto r = acrossEnd(end, 0, lastStart, false)) {
            return r;
        }
        const int lastInBlock = std::min(lastStart, end - m) - start;
        if (lastInBlock >= 0) {
            const qsizetype at = view.lastIndexOf(needle, lastInBlock, Qt::CaseInsensitive);
            if (at >= 0) {
                return TextRange{start + static_cast<int>(at), start + static_cast<int>(at) + m};
            }
        }
    }
    return std::nullopt;
}

// --- input --------------------------------------------------------------------------------

bool LargeTextView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Editing keys belong to the editor, as in any text control.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool printable = !text.isEmpty() && text[0].isPrint() &&
                               !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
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
        const bool moveOnly = event->matches(m.move);
        const bool extend = !moveOnly && event->matches(m.select);
        if (!moveOnly && !extend) {
            continue;
        }
        const TextRange sel = selection();
        const bool collapse = moveOnly && sel.start != sel.end;
        const int pageLines =
            std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()) - 1);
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
                const Piece p = pieceOf(caret_);
                const Laid& l = laid(p);
                const QTextLine line = l.layout->lineForTextPosition(caret_ - l.start);
                int pos = l.start + line.textStart();
                if (m.which == kLineEnd) {
                    pos += line.textLength();
                    if (line.lineNumber() + 1 < l.layout->lineCount() && line.textLength() > 0) {
                        --pos;  // the end of a wrapped line, not the start of the next
                    }
                }
                setCaret(pos, extend);
                break;
            }
            case kTextStart:
                setCaret(0, extend);
                break;
            case kTextEnd:
                setCaret(buffer_.length(), extend);
                break;
            case kNextPage:
                scrollByVisualLines(pageLines);
                moveVertically(pageLines, extend);
                break;
            case kPreviousPage:
                scrollByVisualLines(-pageLines);
                moveVertically(-pageLines, extend);
                break;
        }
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
        edit(hasSelection ? sel.start : caret_, hasSelection ? sel.end : nextCharacter(caret_), {});
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        edit(hasSelection ? sel.start : caret_, hasSelection ? sel.end : nextWord(caret_), {});
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        edit(hasSelection ? sel.start : previousWord(caret_), hasSelection ? sel.end : caret_, {});
    } else if (event->key() == Qt::Key_Backspace &&
               !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        edit(hasSelection ? sel.start : previousCharacter(caret_), hasSelection ? sel.end : caret_,
             {});
    } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
               event->matches(QKeySequence::InsertLineSeparator)) {
        edit(sel.start, sel.end, u"\n", true);
    } else {
        const QString text = event->text();
        // A character beyond the BMP comes as its surrogate pair: what counts is the character.
        const char32_t first =
            text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate()
                ? QChar::surrogateToUcs4(text[0], text[1])
                : (text.isEmpty() ? 0 : text[0].unicode());
        if (!text.isEmpty() && QChar::isPrint(first) &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            edit(sel.start, sel.end, normalisedBreaks(text), true);
        } else {
            event->ignore();
        }
    }
}

void LargeTextView::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) {
        const TextRange sel = selection();
        edit(sel.start, sel.end, normalisedBreaks(event->commitString()), true);
    }
    // The text being composed shows at the caret, in the text, until it is committed.
    int cursor = event->preeditString().size();
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            cursor = a.start;
        }
    }
    if (event->preeditString() != preedit_ || cursor != preeditCursor_) {
        preedit_ = event->preeditString();
        preeditCursor_ = cursor;
        const Piece p = pieceOf(caret_);
        layouts_.erase({p.line, p.index});
        viewport()->update();
    }
    event->accept();
}

void LargeTextView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    }
}

void LargeTextView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    }
}

void LargeTextView::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasText()) {
        return;
    }
    // Text dropped from elsewhere goes in where it is dropped.
    setCaret(textPositionAt(event->position().toPoint()), false);
    insertText(event->mimeData()->text());
    event->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
}

QVariant LargeTextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorPosition:
            return caret_;
        case Qt::ImAnchorPosition:
            return anchor_;
        case Qt::ImCursorRectangle:
            return caretRect(caret_, false);
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

std::optional<LinkSpan> LargeTextView::linkUnder(const QPoint& viewportPoint) const {
    const int at = characterAt(viewportPoint);
    return at < 0 ? std::nullopt : linkAt(at);
}

void LargeTextView::mousePressEvent(QMouseEvent* event) {
    if (!preedit_.isEmpty()) {
        QGuiApplication::inputMethod()->commit();  // a click ends the composing
    }
    const QPoint point = event->position().toPoint();
    const std::optional<LinkSpan> link = linkUnder(point);
    if (event->button() == Qt::LeftButton) {
        selecting_ = true;
        setCaret(textPositionAt(point), event->modifiers() & Qt::ShiftModifier);
        pressedLink_ = link;
    } else if (event->button() == Qt::MiddleButton) {
        // The X11 way: the selection of any program pasted where the middle button is pressed.
        const QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard && clipboard->supportsSelection()) {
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

void LargeTextView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const std::optional<LinkSpan> link = linkUnder(point);
    if (selecting_ && (event->buttons() & Qt::LeftButton)) {
        if (point.y() < 0) {
            scrollByVisualLines(-1);
        } else if (point.y() > viewport()->height()) {
            scrollByVisualLines(1);
        }
        setCaret(textPositionAt(point), true);
    }
    viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
    if (link) {
        emit linkNotice({LinkMouse::Move, link->start, link->end});
    }
}

void LargeTextView::mouseReleaseEvent(QMouseEvent* event) {
    const std::optional<LinkSpan> link = linkUnder(event->position().toPoint());
    std::optional<LinkSpan> pressed;
    if (event->button() == Qt::LeftButton) {
        selecting_ = false;
        pressed = std::exchange(pressedLink_, std::nullopt);
        offerSelection();
    }
    if (!link) {
        return;
    }
    if (const std::optional<LinkMouse> message =
            linkReleaseMessage(event->button(), pressed, *link, caret_ != anchor_)) {
        emit linkNotice({*message, link->start, link->end});
    }
}

void LargeTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const std::optional<LinkSpan> link = linkUnder(point);
    if (event->button() == Qt::LeftButton) {
        const int pos = textPositionAt(point);
        int start = wordStart(pos);
        int end = wordEnd(pos);
        if (start == end) {
            end = nextCharacter(pos);
        }
        anchor_ = start;
        setCaret(end, true);
        offerSelection();
        selecting_ = false;
        pressedLink_.reset();  // the release that follows ends a word selection
    }
    if (link) {
        emit linkNotice({linkDoubleClickMessage(event->button()), link->start, link->end});
    }
}

void LargeTextView::wheelEvent(QWheelEvent* event) {
    // A notch is 120; touchpads send parts of one, which add up.
    wheelRest_ += event->angleDelta().y() * QApplication::wheelScrollLines();
    const int lines = wheelRest_ / 120;
    wheelRest_ -= lines * 120;
    if (lines != 0) {
        scrollByVisualLines(-lines);
    }
    event->accept();
}

void LargeTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        linkFormat_.setForeground(palette().color(QPalette::Active, QPalette::Link));
        layouts_.clear();
        updateScrollBar();
        viewport()->update();
    }
}

void LargeTextView::offerSelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard && clipboard->supportsSelection() && caret_ != anchor_) {
        const TextRange sel = selection();
        clipboard->setText(toQString(buffer_.slice(sel.start, sel.end)), QClipboard::Selection);
    }
}

void LargeTextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const bool hasSelection = caret_ != anchor_;
    QAction* a = menu.addAction(tr("&Undo"), this, &LargeTextView::undo);
    a->setEnabled(undoIndex_ > 0);
    a = menu.addAction(tr("&Redo"), this, &LargeTextView::redo);
    a->setEnabled(undoIndex_ < static_cast<int>(undo_.size()));
    menu.addSeparator();
    menu.addAction(tr("Cu&t"), this, &LargeTextView::cut)->setEnabled(hasSelection);
    menu.addAction(tr("&Copy"), this, &LargeTextView::copy)->setEnabled(hasSelection);
    const QClipboard* clipboard = QGuiApplication::clipboard();
    menu.addAction(tr("&Paste"), this, &LargeTextView::paste)
        ->setEnabled(clipboard && !clipboard->text().isEmpty());
    menu.addAction(tr("Delete"), this,
                   [this] {
                       const TextRange sel = selection();
                       edit(sel.start, sel.end, {});
                   })
        ->setEnabled(hasSelection);
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, &LargeTextView::selectAll)
        ->setEnabled(buffer_.length() > 0);
    menu.exec(event->globalPos());
}

}  // namespace tw::ui
