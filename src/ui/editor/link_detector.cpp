#include "ui/editor/link_detector.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <string_view>

namespace tw::ui {
namespace {

constexpr std::array<std::string_view, 6> kPrefixes = {"http://", "https://", "ftp://",
                                                       "mailto:", "file://",  "www."};

// Block states: a new block is -1 (not examined yet); examined blocks carry link formats or none.
constexpr int kUnexaminedBlock = -1;
constexpr int kMarkedBlock = 1;
constexpr int kPlainBlock = 2;

bool isBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u < 0xA0);
}

// Characters that end an address written without brackets.
bool endsAddress(QChar c) {
    return c.isSpace() || isControl(c) || c == u'<' || c == u'>' || c == u'"';
}

// Characters after which a prefix continues a word or an address instead of starting a link.
bool joinsPrefix(QChar c) {
    return c.isLetterOrNumber() || QStringView(u"._-+@/\\%~").contains(c);
}

// True for the first letters of the link prefixes, in either case.
bool mayStartPrefix(QChar c) {
    switch (c.unicode() | 0x20) {
        case u'h':
        case u'f':
        case u'm':
        case u'w':
            return c.unicode() < 0x80;
        default:
            return false;
    }
}

// True when `text` holds the lower-case ASCII `prefix` at `at`, in any letter case.
bool hasAt(QStringView text, qsizetype at, std::string_view prefix) {
    if (text.size() - at < static_cast<qsizetype>(prefix.size())) {
        return false;
    }
    for (size_t k = 0; k < prefix.size(); ++k) {
        const char16_t c = text[at + static_cast<qsizetype>(k)].unicode();
        const char16_t lower = c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
        if (lower != static_cast<char16_t>(prefix[k])) {
            return false;
        }
    }
    return true;
}

// Length of the link prefix at `at`, or 0.
qsizetype prefixAt(QStringView text, qsizetype at) {
    if (!mayStartPrefix(text[at])) {
        return 0;
    }
    for (std::string_view p : kPrefixes) {
        if (hasAt(text, at, p)) {
            return static_cast<qsizetype>(p.size());
        }
    }
    return 0;
}

// End of an address without brackets whose prefix starts at `start` and whose run of address
// characters ends at `runEnd`: trailing punctuation and unbalanced closing brackets dropped.
qsizetype trimmedEnd(QStringView text, qsizetype start, qsizetype bodyStart, qsizetype runEnd) {
    qsizetype end = runEnd;
    while (end > bodyStart) {
        const QChar c = text[end - 1];
        if (QStringView(u".,;:!?'").contains(c)) {
            --end;
            continue;
        }
        const QChar open = c == u')' ? u'(' : c == u']' ? u'[' : c == u'}' ? u'{' : QChar();
        if (open.isNull()) {
            break;
        }
        const QStringView body = text.mid(start, end - start);
        if (body.count(c) <= body.count(open)) {
            break;
        }
        --end;
    }
    return end;
}

// The closing '>' of an address in the angle brackets opened at `open`, looked for from
// `bodyStart` on; -1 when there is none within the length limit (brackets included) before a
// blank line, a '<' or a control character.
qsizetype closingBracket(QStringView text, qsizetype open, qsizetype bodyStart) {
    const qsizetype limit = std::min<qsizetype>(text.size(), open + kMaxLinkLength);
    bool lineHasText = true;
    for (qsizetype k = bodyStart; k < limit; ++k) {
        const QChar c = text[k];
        if (c == u'>') {
            return k;
        }
        if (isBreak(c)) {
            if (!lineHasText) {
                return -1;  // a blank line ends the paragraph
            }
            if (c == u'\r' && k + 1 < limit && text[k + 1] == u'\n') {
                ++k;
            }
            lineHasText = false;
            continue;
        }
        if (c == u'<' || (isControl(c) && c != u'\t')) {
            return -1;
        }
        if (!c.isSpace()) {
            lineHasText = true;
        }
    }
    return -1;
}

}  // namespace

std::vector<LinkSpan> findLinks(QStringView text) {
    std::vector<LinkSpan> links;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (text[i] == u'<' && i + 1 < n) {
            const qsizetype p = prefixAt(text, i + 1);
            const qsizetype close = p > 0 ? closingBracket(text, i, i + 1 + p) : -1;
            if (close >= 0) {
                qsizetype end = close;
                while (end > i + 1 + p && text[end - 1].isSpace()) {
                    --end;
                }
                if (end > i + 1 + p) {
                    links.push_back({static_cast<int>(i + 1), static_cast<int>(end)});
                    i = close + 1;
                    continue;
                }
            }
            ++i;  // not a bracketed address: the prefix may still start a plain one
            continue;
        }
        const qsizetype p = mayStartPrefix(text[i]) && (i == 0 || !joinsPrefix(text[i - 1]))
                                ? prefixAt(text, i)
                                : 0;
        if (p == 0) {
            ++i;
            continue;
        }
        qsizetype runEnd = i + p;
        while (runEnd < n && !endsAddress(text[runEnd])) {
            ++runEnd;
        }
        if (runEnd - i <= kMaxLinkLength) {
            const qsizetype end = trimmedEnd(text, i, i + p, runEnd);
            const bool www = p == 4;  // "www." needs a name after it
            if (end > i + p && (!www || text[i + p].isLetterOrNumber())) {
                links.push_back({static_cast<int>(i), static_cast<int>(end)});
            }
        }
        // No link starts inside the rest of this run of address characters.
        i = runEnd;
    }
    return links;
}

std::optional<LinkSpan> overlongAddressAt(const TextReader& read, int length, int position) {
    if (position < 0 || position >= length || endsAddress(read(position, position + 1)[0])) {
        return std::nullopt;
    }
    // The run of address characters around the position, read a piece at a time; a run longer
    // than kScanLimit either way is taken as ending there.
    constexpr int kPiece = 4096;
    constexpr int kScanLimit = 1 << 20;
    int start = position;
    while (start > 0 && position - start < kScanLimit) {
        const int from = std::max(0, start - kPiece);
        const QString piece = read(from, start);
        qsizetype k = piece.size();
        while (k > 0 && !endsAddress(piece[k - 1])) {
            --k;
        }
        start = from + static_cast<int>(k);
        if (k > 0) {
            break;
        }
    }
    int end = position;
    while (end < length && end - position < kScanLimit) {
        const int to = std::min(length, end + kPiece);
        const QString piece = read(end, to);
        qsizetype k = 0;
        while (k < piece.size() && !endsAddress(piece[k])) {
            ++k;
        }
        end += static_cast<int>(k);
        if (k < piece.size()) {
            break;
        }
    }
    if (end - start <= kMaxLinkLength) {
        return std::nullopt;
    }
    // The first place in the run where a link would start, as findLinks looks for it (the
    // longest prefix, "https://", may reach past the position).
    const QString run = read(start, std::min(end, position + 8));
    for (qsizetype i = 0; i <= position - start; ++i) {
        if (mayStartPrefix(run[i]) && (i == 0 || !joinsPrefix(run[i - 1])) &&
            prefixAt(run, i) > 0) {
            const int linkStart = start + static_cast<int>(i);
            if (end - linkStart > kMaxLinkLength) {
                return LinkSpan{linkStart, end};
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QUrl linkUrl(const QString& linkText) {
    if (linkText.isEmpty()) {
        return {};
    }
    const qsizetype p = prefixAt(linkText, 0);
    if (p == 0 || p == linkText.size()) {
        return {};
    }
    const bool www = linkText.startsWith(u"www.", Qt::CaseInsensitive);
    const QUrl url(www ? QStringLiteral("http://") + linkText : linkText, QUrl::TolerantMode);
    if (!url.isValid()) {
        return {};
    }
    static const QStringList kSchemes = {QStringLiteral("http"), QStringLiteral("https"),
                                         QStringLiteral("ftp"), QStringLiteral("mailto"),
                                         QStringLiteral("file")};
    if (!kSchemes.contains(url.scheme(), Qt::CaseInsensitive)) {
        return {};
    }
    return url;
}

LinkMarker::LinkMarker(QTextDocument* document, const QColor& linkColor)
    : QObject(document), document_(document) {
    format_.setFontUnderline(true);
    format_.setForeground(linkColor);
    connect(document_, &QTextDocument::contentsChange, this, &LinkMarker::contentsChanged);
    mark(0, document_->characterCount() - 1, 0, 0);
}

void LinkMarker::contentsChanged(int from, int /*charsRemoved*/, int charsAdded) {
    // A change can make or unmake links that reach up to one link length either side of it.
    constexpr int kReach = kMaxLinkLength + 2;
    const int to = from + charsAdded;
    if (charsAdded <= kEagerMarkLength) {
        mark(from - kReach, to + kReach, from, to);
        return;
    }
    // Only the ends of a long insertion touch older text; what lies between is new.
    forget(from + kReach, to - kReach);
    mark(from - kReach, from + kReach, from, to);
    mark(to - kReach, to + kReach, from, to);
}

void LinkMarker::forget(int from, int to) {
    const int last = document_->characterCount() - 1;
    if (to <= from) {
        return;
    }
    const QTextBlock end = document_->findBlock(std::clamp(to, 0, last)).next();
    for (QTextBlock block = document_->findBlock(std::clamp(from, 0, last));
         block.isValid() && block != end; block = block.next()) {
        block.setUserState(kUnexaminedBlock);
    }
}

void LinkMarker::markUnexamined(int from, int to) {
    const int last = document_->characterCount() - 1;
    const QTextBlock end = document_->findBlock(std::clamp(to, 0, last)).next();
    for (QTextBlock block = document_->findBlock(std::clamp(from, 0, last));
         block.isValid() && block != end; block = block.next()) {
        if (block.userState() == kUnexaminedBlock) {
            mark(from, to, -1, -1, true);
            return;
        }
    }
}

std::vector<LinkSpan> LinkMarker::linksAround(int from, int to) const {
    const int last = document_->characterCount() - 1;
    // Start a link length before the first link that can reach `from`: by then the scan has
    // left any bracketed address it began inside, so it finds what a scan from the start would.
    const int scanFrom =
        document_->findBlock(std::clamp(from - 2 * kMaxLinkLength - 4, 0, last)).position();
    const QTextBlock endBlock = document_->findBlock(std::clamp(to + kMaxLinkLength + 2, 0, last));
    const int scanTo = std::min(last, endBlock.position() + endBlock.length() - 1);
    QTextCursor cursor(document_);
    cursor.setPosition(scanFrom);
    cursor.setPosition(scanTo, QTextCursor::KeepAnchor);
    std::vector<LinkSpan> links = findLinks(cursor.selectedText());
    for (LinkSpan& link : links) {
        link.start += scanFrom;
        link.end += scanFrom;
    }
    return links;
}

std::optional<LinkSpan> LinkMarker::linkAt(int position) const {
    if (position < 0 || position >= document_->characterCount() - 1) {
        return std::nullopt;
    }
    for (const LinkSpan& link : linksAround(position, position)) {
        if (link.start <= position && position < link.end) {
            return link;
        }
    }
    return std::nullopt;
}

void LinkMarker::mark(int from, int to, int changeFrom, int changeTo, bool onlyUnexamined) {
    const int last = document_->characterCount() - 1;
    from = std::clamp(from, 0, last);
    to = std::clamp(to, 0, last);
    const QTextBlock first = document_->findBlock(from);
    const QTextBlock lastBlock = document_->findBlock(to);
    const std::vector<LinkSpan> links =
        linksAround(first.position(), lastBlock.position() + lastBlock.length() - 1);
    auto next = links.begin();
    for (QTextBlock block = first; block.isValid() && block.position() <= lastBlock.position();
         block = block.next()) {
        if (onlyUnexamined && block.userState() != kUnexaminedBlock) {
            continue;
        }
        const int start = block.position();
        const int end = start + block.length() - 1;  // the block's text, without its break
        QList<QTextLayout::FormatRange> ranges;
        while (next != links.end() && next->end <= start) {
            ++next;
        }
        for (auto it = next; it != links.end() && it->start < end; ++it) {
            const int a = std::max(it->start, start);
            const int b = std::min(it->end, end);
            if (b > a) {
                ranges.append({a - start, b - a, format_});
            }
        }
        // A block that the change merged may carry the formats of one old block and the state
        // of the other, so the blocks at the change's ends are always looked at; blocks inside
        // it are new, and those outside it keep their state.
        const bool atChangeEnd =
            (start <= changeFrom && changeFrom <= end) || (start <= changeTo && changeTo <= end);
        if (ranges.isEmpty() && block.userState() != kMarkedBlock && !atChangeEnd) {
            block.setUserState(kPlainBlock);  // never marked: leave its layout alone
            continue;
        }
        QTextLayout* layout = block.layout();
        if (layout->formats() != ranges) {
            layout->setFormats(ranges);
            document_->markContentsDirty(start, block.length());
        }
        block.setUserState(ranges.isEmpty() ? kPlainBlock : kMarkedBlock);
    }
}

}  // namespace tw::ui
