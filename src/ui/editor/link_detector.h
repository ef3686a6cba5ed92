#pragma once
// Finding web addresses and other links in the editor's text, and marking them in the
// document as the text changes.
//
// A link starts with http://, https://, ftp://, mailto:, file:// or www. (any letter case) that
// does not continue a word, and runs to the next space, line break, '<', '>' or '"'; trailing
// punctuation and unbalanced closing brackets are left out. An address written inside angle
// brackets ("<http://example.com/a b>") may hold spaces and single line breaks, as a long address
// wrapped in a mail does: the link is then everything between the brackets, and opening it joins
// the pieces. No link is longer than kMaxLinkLength characters.

#include <QObject>
#include <QStringView>
#include <QTextCharFormat>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

class QTextDocument;

namespace tw::ui {

inline constexpr int kMaxLinkLength = 2048;
// A change that adds more characters than this (a whole file shown at once) has only the blocks
// at its two ends marked at once; the new blocks between them are marked when first drawn.
inline constexpr int kEagerMarkLength = 65536;

// A link's character range: `start` is its first character, `end` the position just after it.
struct LinkSpan {
    int start = 0;
    int end = 0;
    friend bool operator==(const LinkSpan&, const LinkSpan&) = default;
};

// The links in `text`, in order, as positions in `text`. Line breaks may be '\n', CR LF, a lone
// CR or the document's paragraph separator.
std::vector<LinkSpan> findLinks(QStringView text);

// Reads the characters from `start` up to `end` of a text.
using TextReader = std::function<QString(int start, int end)>;

// The range of an address at `position` of a text of `length` characters (read through `read`)
// that findLinks leaves out for being longer than kMaxLinkLength: the run of address
// characters from its prefix on. None when the position is in no such address.
std::optional<LinkSpan> overlongAddressAt(const TextReader& read, int length, int position);

// The address to open for a link's text (spaces and line breaks already removed): the URL when
// the text starts with one of the link prefixes, "www." gaining "http://"; an invalid URL for
// any other text.
QUrl linkUrl(const QString& linkText);

// Keeps the links of a document marked (underlined, in the link colour) as its text changes.
// Each change re-examines only the blocks near it, so typing in a long text stays fast; the
// blocks of a long insertion wait until markUnexamined is called for them (by the editor, as it
// draws them), so showing a long text costs no more than what is on the screen.
class LinkMarker final : public QObject {
public:
    LinkMarker(QTextDocument* document, const QColor& linkColor);

    // The link that covers document position `position`, if any (whether or not marked yet).
    std::optional<LinkSpan> linkAt(int position) const;

    // Marks the blocks holding positions `from` to `to` that no change has marked yet.
    void markUnexamined(int from, int to);

private:
    void contentsChanged(int from, int charsRemoved, int charsAdded);
    // Re-marks the blocks holding positions `from` to `to` after a change that left new text at
    // positions `changeFrom` to `changeTo`; with `onlyUnexamined`, only the blocks not yet
    // marked.
    void mark(int from, int to, int changeFrom, int changeTo, bool onlyUnexamined = false);
    // Makes the blocks holding positions `from` to `to` wait for markUnexamined.
    void forget(int from, int to);
    // Links found in the blocks around positions `from` to `to`, as document positions.
    std::vector<LinkSpan> linksAround(int from, int to) const;

    QTextDocument* document_;
    QTextCharFormat format_;
};

}  // namespace tw::ui
