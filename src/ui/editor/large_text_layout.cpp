// The large view's layout: lines cut into pieces, each laid out by QTextLayout when shown;
// the links marked in them; what is drawn where; scrolling.

#include "ui/editor/large_text_view.h"

#include <QScrollBar>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/editor/large_text_support.h"

namespace tw::ui {

using namespace large_text;

namespace {
// The pieces of a line whose starts are found exactly, each from the one before.
constexpr int kExactPieces = 64;
}  // namespace

// --- pieces -------------------------------------------------------------------------------

int LargeTextView::pieceCount(int line) const {
    const int length = buffer_.lineEnd(line) - buffer_.lineStart(line);
    return length <= kPieceLength ? 1 : (length + kPieceLength - 1) / kPieceLength;
}

int LargeTextView::nominalPieceStart(int line, int index) const {
    const int start = buffer_.lineStart(line) + index * kPieceLength;
    // Never inside a surrogate pair.
    if (index > 0 && start < buffer_.lineEnd(line) && QChar::isLowSurrogate(buffer_.at(start))) {
        return start + 1;
    }
    return start;
}

int LargeTextView::pieceStart(int line, int index) const {
    if (index == 0) {
        return buffer_.lineStart(line);
    }
    const auto known = pieceStarts_.find({line, index});
    if (known != pieceStarts_.end()) {
        return buffer_.lineStart(line) + known->second;
    }
    // The piece starts where a screen line of the whole paragraph starts: the first one from
    // its nominal start on, found by laying out from the previous piece's start (where a screen
    // line starts too) to a few screen lines past the nominal start. Far into a very long line
    // the layout begins at the previous piece's nominal start instead, so that reaching its end
    // does not lay out all of it: the piece still starts at a place the line may wrap, but the
    // screen line before it may end earlier than in a layout of the whole line.
    const int nominal = nominalPieceStart(line, index);
    const int from =
        index <= kExactPieces ? pieceStart(line, index - 1) : nominalPieceStart(line, index - 1);
    const int to = std::min(buffer_.lineEnd(line), nominal + kPieceLength / 2);
    QTextLayout layout(toQString(buffer_.slice(from, to)), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal width = lineWidth();
    int start = nominal;
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(width);
        if (from + l.textStart() >= nominal) {
            start = from + l.textStart();
            break;
        }
    }
    layout.endLayout();
    start = std::min(start, nominal + kPieceLength / 4);
    pieceStarts_.emplace(std::make_pair(line, index), start - buffer_.lineStart(line));
    return start;
}

qreal LargeTextView::lineWidth() const {
    return std::max(1, viewport()->width() - 2 * kMargin);
}

void LargeTextView::forgetAllLayouts() {
    layouts_.clear();
    pieceStarts_.clear();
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

bool LargeTextView::piecesApartAtMost(Piece from, Piece to, int n) const {
    // Every line is a piece at least, so no more than n + 1 lines are counted.
    int apart = to.index - from.index;
    for (int line = from.line; line < to.line && apart <= n; ++line) {
        apart += pieceCount(line);
    }
    return apart <= n;
}

LargeTextView::LaidOutPiece& LargeTextView::laid(Piece p) const {
    auto it = layouts_.find({p.line, p.index});
    if (it != layouts_.end()) {
        return it->second;
    }
    LaidOutPiece l;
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
        if (caretPiece == p) {
            l.layout->setPreeditArea(caret_ - l.start, preedit_);
        }
    }
    LaidOutPiece& stored =
        layouts_.emplace(std::make_pair(p.line, p.index), std::move(l)).first->second;
    layOut(stored);
    return stored;
}

void LargeTextView::layOut(LaidOutPiece& l) const {
    const qreal width = lineWidth();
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

void LargeTextView::forgetLayouts(int fromLine, int toLine, int lineDelta, int editFrom) {
    // Called after the text changed from `editFrom` on: lines before fromLine kept their text
    // and positions, and so did the part of fromLine before editFrom. A piece start found from
    // text wholly before editFrom still holds, and so does a piece that ends at such a start,
    // so typing far into a long line does not find its pieces again from the line's start.
    const auto before = [&](int line, int index) {
        return line == fromLine && nominalPieceStart(line, index) + kPieceLength / 2 <= editFrom;
    };
    std::map<std::pair<int, int>, int> starts;
    for (const auto& [key, offset] : pieceStarts_) {
        if (key.first < fromLine || before(key.first, key.second)) {
            starts.emplace(key, offset);
        } else if (key.first > toLine) {
            starts.emplace(std::make_pair(key.first + lineDelta, key.second), offset);
        }
    }
    pieceStarts_ = std::move(starts);
    std::map<std::pair<int, int>, LaidOutPiece> kept;
    for (auto& [key, l] : layouts_) {
        if (key.first < fromLine ||
            (before(key.first, key.second + 1) && key.second + 1 < pieceCount(key.first))) {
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
    const LaidOutPiece& l = it->second;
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
        if (ranges != l.layout->formats()) {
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
    LaidOutPiece& first = laid(p);
    const int lines = first.layout->lineCount();
    const int topLine = std::clamp(topLine_, 0, std::max(0, lines - 1));
    // As in a text document, only the text's first line has the margin above it.
    const bool atStart = p.line == 0 && p.index == 0 && topLine == 0;
    int y = (atStart ? kMargin : 0) -
            (lines > 0 ? static_cast<int>(first.layout->lineAt(topLine).y()) : 0);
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
    const LaidOutPiece& l = laid(at->piece);
    const qreal y = point.y() - at->y;
    if (y < 0 && at == &pieces.front() && at->piece.line == 0 && at->piece.index == 0) {
        return l.start;
    }
    // Below the text's last line is its end, as in a text document.
    if (y >= l.height && !nextPiece(at->piece)) {
        return buffer_.length();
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
        const LaidOutPiece& l = laid(placed.piece);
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
        if (placed.piece == p) {
            const LaidOutPiece& l = laid(p);
            const QTextLine line = l.layout->lineForTextPosition(position - l.start);
            const int x = static_cast<int>(line.cursorToX(position - l.start)) + kMargin;
            return QRect(x, placed.y + static_cast<int>(line.y()), 1,
                         static_cast<int>(line.height()));
        }
    }
    return {};
}

// The scroll bar measures the text in characters, with each line break worth a screen line's
// characters: in proportion to screen lines (a long paragraph takes its share of the bar)
// without laying out the text. Scaled down to fit the bar's range for a huge text.
LargeTextView::ScrollMeasure LargeTextView::scrollMeasure() const {
    // The characters of a screen line of ordinary text, measured once per font on a sample.
    static const QString sample = QStringLiteral("The quick brown fox jumps over the lazy dog. ");
    if (sampleCharWidth_ <= 0) {
        sampleCharWidth_ =
            std::max(1, fontMetrics().horizontalAdvance(sample)) / qreal(sample.size());
    }
    const qint64 perLine = std::max<qint64>(1, static_cast<qint64>(lineWidth() / sampleCharWidth_));
    const qint64 total = buffer_.length() + perLine * buffer_.lineCount();
    return {perLine, 1 + total / (qint64{1} << 30)};
}

int LargeTextView::scrollValueOf(int position) const {
    const ScrollMeasure m = scrollMeasure();
    return static_cast<int>((position + m.perLine * buffer_.lineOf(position)) / m.scale);
}

int LargeTextView::positionOfScrollValue(int value) const {
    const ScrollMeasure m = scrollMeasure();
    const qint64 units = qint64{value} * m.scale;
    // The last line that starts at or before `units`.
    int lo = 0;
    int hi = buffer_.lineCount() - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (buffer_.lineStart(mid) + m.perLine * mid <= units) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    const qint64 into = units - buffer_.lineStart(lo) - m.perLine * lo;
    return static_cast<int>(std::min<qint64>(buffer_.lineStart(lo) + into, buffer_.lineEnd(lo)));
}

int LargeTextView::fullyVisibleLines() const {
    return std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()));
}

std::optional<LargeTextView::PieceLine> LargeTextView::lineAbove(PieceLine at) const {
    if (at.index > 0) {
        return PieceLine{at.piece, at.index - 1};
    }
    const std::optional<Piece> previous = previousPiece(at.piece);
    if (!previous) {
        return std::nullopt;
    }
    return PieceLine{*previous, std::max(0, laid(*previous).layout->lineCount() - 1)};
}

std::vector<LargeTextView::ScreenLine> LargeTextView::screenLines() const {
    std::vector<ScreenLine> out;
    const int height = viewport()->height();
    for (const Placed& placed : visiblePieces()) {
        const LaidOutPiece& l = laid(placed.piece);
        for (int i = 0; i < l.layout->lineCount(); ++i) {
            const QTextLine line = l.layout->lineAt(i);
            const int top = placed.y + static_cast<int>(line.y());
            if (top + static_cast<int>(line.height()) > 0 && top < height) {
                out.push_back({placed.piece, i, l.start + line.textStart(), top,
                               top + static_cast<int>(line.height())});
            }
        }
    }
    return out;
}

bool LargeTextView::endIsShown() const {
    const std::vector<Placed> pieces = visiblePieces();
    if (pieces.empty()) {
        return true;
    }
    const Placed& last = pieces.back();
    return !nextPiece(last.piece) && last.y + laid(last.piece).height <= viewport()->height();
}

void LargeTextView::updateScrollBar() const {
    const ScrollMeasure m = scrollMeasure();
    const qint64 total = (buffer_.length() + m.perLine * buffer_.lineCount()) / m.scale;
    const int page =
        static_cast<int>(std::max<qint64>(1, fullyVisibleLines() * m.perLine / m.scale));
    QScrollBar* bar = verticalScrollBar();
    // The bar follows the view here. A range that shows or hides the bar is told to the
    // frame (which lays itself out again); others are not, as every key changes the range.
    const bool wasUpdating = std::exchange(updatingBar_, true);
    struct Done {
        bool& flag;
        bool was;
        ~Done() { flag = was; }
    } done{updatingBar_, wasUpdating};
    const int maximum = static_cast<int>(std::max<qint64>(0, total - page));
    const bool showsOrHides = (bar->maximum() > 0) != (maximum > 0);
    const QSignalBlocker quiet(showsOrHides ? nullptr : bar);
    // A range that would not move the thumb by a pixel is left as it is: the bar is then not
    // drawn again at every key in a large text.
    const qint64 span = std::max<qint64>(1, qint64{bar->maximum()} + bar->pageStep());
    const bool thumbMoves =
        std::abs(qint64{maximum} - bar->maximum()) * std::max(1, bar->height()) >= span;
    if (showsOrHides || thumbMoves || maximum < bar->value()) {
        bar->setRange(0, maximum);
    }
    bar->setPageStep(page);
    bar->setSingleStep(static_cast<int>(std::max<qint64>(1, m.perLine / m.scale)));
    const bool atTop = top_.line == 0 && top_.index == 0 && topLine_ == 0;
    if (!atTop && endIsShown()) {
        bar->setValue(bar->maximum());
        return;
    }
    const LaidOutPiece& l = laid(top_);
    const int lines = l.layout->lineCount();
    const int topStart =
        l.start +
        (lines > 0 ? l.layout->lineAt(std::clamp(topLine_, 0, lines - 1)).textStart() : 0);
    bar->setValue(std::min(scrollValueOf(topStart), bar->maximum() - (atTop ? 0 : 1)));
}

void LargeTextView::scrollContentsBy(int /*dx*/, int /*dy*/) {
    if (updatingBar_) {
        return;
    }
    // The bar dragged or set: the screen line holding the position of its value at the top,
    // and at the bar's end the text's end at the bottom.
    QScrollBar* bar = verticalScrollBar();
    if (bar->value() >= bar->maximum() && bar->maximum() > 0) {
        const Piece last = pieceOf(buffer_.length());
        top_ = last;
        topLine_ = std::max(0, laid(last).layout->lineCount() - 1);
        scrollByVisualLines(1 - fullyVisibleLines());
        return;
    }
    const int position = positionOfScrollValue(bar->value());
    top_ = pieceOf(position);
    const LaidOutPiece& l = laid(top_);
    topLine_ = std::max(0, l.layout->lineForTextPosition(position - l.start).lineNumber());
    viewport()->update();
    updateMicroFocus();
}

void LargeTextView::scrollBarAction(int action) {
    // A step or a page of the bar scrolls by screen lines, as the wheel and the keys do.
    int lines = 0;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            lines = 1;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            lines = -1;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            turnPage(true);
            break;
        case QAbstractSlider::SliderPageStepSub:
            turnPage(false);
            break;
        default:
            return;
    }
    if (lines != 0) {
        scrollByVisualLines(lines);
    }
    verticalScrollBar()->setSliderPosition(verticalScrollBar()->value());
}

void LargeTextView::scrollByVisualLines(int lines) {
    // Down stops with the text's end at the bottom, as in a text document: never past it.
    while (lines > 0 && !endIsShown()) {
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
        const std::optional<PieceLine> above = lineAbove({top_, topLine_});
        if (!above) {
            break;
        }
        top_ = above->piece;
        topLine_ = above->index;
        ++lines;
    }
    updateScrollBar();
    viewport()->update();
    updateMicroFocus();  // the caret moved on the screen
}

void LargeTextView::ensureCaretVisible() const {
    showPosition(caret_);
}

void LargeTextView::showPosition(int position) const {
    const Piece p = pieceOf(position);
    const LaidOutPiece& l = laid(p);
    const int caretLine = l.layout->lineForTextPosition(position - l.start).lineNumber();
    if (p < top_ || (p == top_ && caretLine < topLine_)) {
        top_ = p;
        topLine_ = std::max(0, caretLine);
        updateScrollBar();
        viewport()->update();
        return;
    }
    const int height = viewport()->height();
    const int lineHeight = std::max(1, fontMetrics().lineSpacing());
    if (piecesApartAtMost(top_, p, height / lineHeight + 1)) {
        for (const Placed& placed : visiblePieces()) {
            if (placed.piece == p) {
                const QTextLine line = l.layout->lineAt(std::max(0, caretLine));
                if (placed.y + line.y() + line.height() <= height) {
                    return;  // already in view
                }
                break;
            }
        }
    }
    // Put the caret's line at the bottom: walk up from it while the lines above still fit.
    PieceLine at{p, std::max(0, caretLine)};
    int room = height - static_cast<int>(l.layout->lineAt(at.index).height());
    while (const std::optional<PieceLine> above = lineAbove(at)) {
        const bool first = above->piece.line == 0 && above->piece.index == 0 && above->index == 0;
        const int h = static_cast<int>(laid(above->piece).layout->lineAt(above->index).height()) +
                      (first ? kMargin : 0);
        if (room - h < 0) {
            break;
        }
        room -= h;
        at = *above;
    }
    top_ = at.piece;
    topLine_ = at.index;
    updateScrollBar();
    viewport()->update();
}

void LargeTextView::turnPage(bool down) {
    // As a plain text editor turns a page: down, the first screen line not shown whole comes
    // to the top; up, the line a view's height above the top does.
    const std::vector<ScreenLine> shown = screenLines();
    if (shown.empty()) {
        return;
    }
    const int height = viewport()->height();
    if (down) {
        for (const ScreenLine& s : shown) {
            if (s.bottom > height) {
                top_ = s.piece;
                topLine_ = s.index;
                break;
            }
        }
    } else {
        int room = height - shown.front().top;
        while (const std::optional<PieceLine> above = lineAbove({top_, topLine_})) {
            const int h =
                static_cast<int>(laid(above->piece).layout->lineAt(above->index).height());
            if (room - h < 0) {
                break;
            }
            room -= h;
            top_ = above->piece;
            topLine_ = above->index;
        }
    }
    updateScrollBar();
    viewport()->update();
}

}  // namespace tw::ui
