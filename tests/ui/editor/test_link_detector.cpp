/*
 * Compares link detection with hand-written expectations and with a whole-text scan. Table cases
 * feed strings to findLinks, overlongAddressAt and linkUrl, while the LinkMarker tests edit a real
 * QTextDocument at random and compare the underlined ranges left on its blocks with what findLinks
 * gives for the same text. In those tests findLinks is the reference, so a mistake in it has to be
 * caught by the table cases. The marker is created before the text is set, so the text reaches it
 * as a document change. Positions count from zero and ends are exclusive.
 */
#include "ui/editor/link_detector.h"

#include <gtest/gtest.h>

#include "ui/qt_print.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <random>
#include <string>
#include <vector>

namespace tw::ui {
namespace {

// Cuts the found spans out of the text, so that a failure shows addresses instead of offsets. A
// span's end is one past its last character, which makes end - start its length.
QStringList linkTexts(const QString& text) {
    QStringList out;
    for (const LinkSpan& l : findLinks(text)) {
        out << text.mid(l.start, l.end - l.start);
    }
    return out;
}

struct DetectCase {
    const char* name;
    QString text;
    // Expected link texts in the order they stand in the text; an empty list means that nothing
    // may be found.
    QStringList links;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const DetectCase& c, std::ostream* os) {
    *os << c.name;
}

class FindLinks : public ::testing::TestWithParam<DetectCase> {};

TEST_P(FindLinks, FindsTheAddresses) {
    EXPECT_EQ(linkTexts(GetParam().text), GetParam().links);
}

// Expected texts keep the spaces and line breaks inside a bracketed link, since findLinks only
// reports a range. Line breaks come as \n, as \r\n and as U+2029, the separator
// QTextDocument::toRawText puts between blocks. The lambda makes the case name part of the test
// name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindLinks,
    ::testing::Values(
        DetectCase{"Http", "see http://example.com today", {"http://example.com"}},
        DetectCase{"EveryKind",
                   "https://a.io/x ftp://f.org/p mailto:jo@x.org file:///home/jo/n.txt www.b.com",
                   {"https://a.io/x", "ftp://f.org/p", "mailto:jo@x.org", "file:///home/jo/n.txt",
                    "www.b.com"}},
        DetectCase{"AnyLetterCase",
                   "HTTP://EXAMPLE.COM and WWW.X.ORG",
                   {"HTTP://EXAMPLE.COM", "WWW.X.ORG"}},
        DetectCase{"AtTheStartAndEnd", "www.a.com", {"www.a.com"}},
        DetectCase{"TrailingPunctuationLeftOut",
                   "Go to https://a.b/c?d=e&f=g#h. Or http://x.y/, ok",
                   {"https://a.b/c?d=e&f=g#h", "http://x.y/"}},
        DetectCase{"UnbalancedBracketLeftOut", "(see www.example.com)", {"www.example.com"}},
        DetectCase{"BalancedBracketKept",
                   "http://en.wikipedia.org/wiki/Foo_(bar) x",
                   {"http://en.wikipedia.org/wiki/Foo_(bar)"}},
        DetectCase{"EndsAtQuoteAndTabAndBreak",
                   "\"http://a.com\"\thttp://b.com\tx\nhttp://c.com\r\nnext",
                   {"http://a.com", "http://b.com", "http://c.com"}},
        DetectCase{
            "EndsAtNoBreakSpace", QString("http://a.com") + QChar(0xA0) + "b", {"http://a.com"}},
        DetectCase{"InsideAWordIsNoLink", "xhttp://a.com foo.www.b.com a-www.c.com", {}},
        DetectCase{"PrefixAloneIsNoLink", "http:// www. mailto: www.-x", {}},
        DetectCase{"ParagraphSeparatorEnds",
                   QString("www.a.com") + QChar(0x2029) + "www.b.com",
                   {"www.a.com", "www.b.com"}},
        DetectCase{"BracketedWithSpaces",
                   "Site: <http://exa mple.com/a b> end",
                   {"http://exa mple.com/a b"}},
        DetectCase{"BracketedAcrossALineBreak",
                   QString("<http://example.com/a") + QChar(0x2029) + "b/c> x",
                   {QString("http://example.com/a") + QChar(0x2029) + "b/c"}},
        DetectCase{
            "BracketedAcrossCrLf", "<www.example.com/a\r\n   b>", {"www.example.com/a\r\n   b"}},
        DetectCase{"BracketedTrailingSpaceLeftOut", "<http://a.com/x  >", {"http://a.com/x"}},
        DetectCase{"BlankLineEndsABracket", "<http://a.com/x\n\nb>", {"http://a.com/x"}},
        DetectCase{"BlankLineOfSpacesEndsABracket", "<http://a.com/x\n  \nb>", {"http://a.com/x"}},
        DetectCase{"UnclosedBracketGivesAPlainLink", "<http://a.com/x y", {"http://a.com/x"}},
        DetectCase{"SecondBracketEndsTheFirst",
                   "<http://a.com x <http://b.com y>",
                   {"http://a.com", "http://b.com y"}},
        DetectCase{"BracketWithoutPrefix", "<b>www.a.com</b>", {"www.a.com"}}),
    [](const ::testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.name); });

TEST(FindLinksLimits, AnOverlongAddressIsNoLink) {
    const QString longest = "http://a.com/" + QString(kMaxLinkLength - 13, u'x');
    EXPECT_EQ(linkTexts(longest + " z"), QStringList{longest});
    // One character more and the address is dropped whole, not cut down to the longest part that
    // would fit.
    EXPECT_TRUE(linkTexts(longest + "y z").isEmpty());
    // The scan goes on after a dropped address and still finds the next link.
    EXPECT_EQ(linkTexts(longest + "y www.b.com"), QStringList{"www.b.com"});

    // Brackets included, a bracketed link is at most kMaxLinkLength long; a longer one falls
    // back to the plain address before its first space.
    const QString fits = "http://a.com/ " + QString(kMaxLinkLength - 16, u'x');
    // The first 14 characters and kMaxLinkLength - 16 more make kMaxLinkLength - 2, so the two
    // brackets bring the link exactly to the limit. The extra x in the next check takes it one
    // past.
    EXPECT_EQ(linkTexts("<" + fits + ">"), QStringList{fits});
    EXPECT_EQ(linkTexts("<" + fits + "x>"), QStringList{"http://a.com/"});
}

// The address findLinks leaves out for its length is found from any of its characters, however
// far the text around it runs, and only where findLinks would have started a link.
TEST(FindLinksLimits, AnOverlongAddressIsFoundWhereItStands) {
    const QString address = "http://a.com/" + QString(kMaxLinkLength, u'x');
    const QString text = "see " + address + " and " + QString(5000, u'q') + " www.b.com";
    // Hands out the characters from a up to, but not including, b, so the function under test sees
    // the text only through the ranges it asks for.
    const TextReader read = [&](int a, int b) { return text.mid(a, b - a); };
    const int length = static_cast<int>(text.size());
    const int start = 4;
    const int end = start + static_cast<int>(address.size());
    // Both edges are probed: end - 1 is the last character of the address and must find it, end is
    // the space behind it and must not. The positions -1 and length lie just outside the text and
    // must give nothing.
    const struct {
        int position;
        std::optional<LinkSpan> found;
    } cases[] = {
        {start, LinkSpan{start, end}},
        {start + 7, LinkSpan{start, end}},
        {end - 1, LinkSpan{start, end}},
        {end, std::nullopt},         // the space after it
        {0, std::nullopt},           // the text before it
        {end + 10, std::nullopt},    // a long word, no address
        {length - 3, std::nullopt},  // a link that fits
        {-1, std::nullopt},
        {length, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(overlongAddressAt(read, length, c.position), c.found);
    }
    // An address that continues a word is no link, however long.
    const QString joined = "xhttp://a.com/" + QString(3000, u'x');
    const TextReader readJoined = [&](int a, int b) { return joined.mid(a, b - a); };
    EXPECT_EQ(overlongAddressAt(readJoined, static_cast<int>(joined.size()), 100), std::nullopt);
}

TEST(LinkUrl, OpensOnlyTheDetectedKinds) {
    struct Case {
        const char* text;
        const char* url;  // nullptr: not opened
    };
    const Case cases[] = {
        {"http://example.com/a?b=c", "http://example.com/a?b=c"},
        {"HTTPS://Example.com", "https://example.com"},
        {"www.example.com/x", "http://www.example.com/x"},
        {"ftp://f.org/p", "ftp://f.org/p"},
        {"mailto:jo@x.org", "mailto:jo@x.org"},
        {"file:///home/jo/n.txt", "file:///home/jo/n.txt"},
        {"", nullptr},
        {"http://", nullptr},
        {"www.", nullptr},
        {"javascript:alert(1)", nullptr},
        {"rm -rf ~", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"example.com", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QUrl url = linkUrl(c.text);
        if (c.url == nullptr) {
            EXPECT_FALSE(url.isValid()) << url.toString().toStdString();
        } else {
            // Both sides are compared as parsed QUrl values, not as strings.
            EXPECT_EQ(url, QUrl(c.url));
        }
    }
}

// The links a whole-text scan finds, as (block number, start in block, length) marks.
using Marks = std::vector<std::tuple<int, int, int>>;

Marks expectedMarks(const QTextDocument& doc) {
    Marks out;
    const QString text = doc.toRawText();
    for (const LinkSpan& l : findLinks(text)) {
        for (QTextBlock b = doc.findBlock(l.start); b.isValid() && b.position() < l.end;
             b = b.next()) {
            const int a = std::max(l.start, b.position());
            // A block's length counts its separator; the - 1 keeps that character out of the mark.
            const int e = std::min(l.end, b.position() + b.length() - 1);
            // A block that shares nothing but its separator with the link gets no mark.
            if (e > a) {
                out.emplace_back(b.blockNumber(), a - b.position(), e - a);
            }
        }
    }
    return out;
}

// Reads the extra formats of the block layouts, which are kept apart from the document's own
// character formats. Their starts are relative to the block, as in expectedMarks.
Marks actualMarks(const QTextDocument& doc) {
    Marks out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
            EXPECT_TRUE(r.format.fontUnderline());
            out.emplace_back(b.blockNumber(), r.start, r.length);
        }
    }
    return out;
}

// Random edits of a document, made of pieces that make, join and break links.
class RandomEdits {
public:
    // The standard fixes the output of mt19937 for a given seed, so a failing step fails again on
    // the next run. The document is held by reference and must outlive this object.
    RandomEdits(QTextDocument& doc, unsigned seed) : doc_(doc), rng_(seed) {}

    unsigned next() { return rng_(); }
    QString piece() { return kPieces[static_cast<int>(next() % kPieces.size())]; }
    // Pieces joined until the text holds at least `length` characters.
    QString textOfAtLeast(qsizetype length) {
        QString text;
        // No piece is empty, so the loop ends. The result can overshoot by up to 16 characters, as
        // the longest piece has 17.
        while (text.size() < length) {
            text += piece();
        }
        return text;
    }
    // A cursor at a random position of the document.
    QTextCursor anywhere() {
        QTextCursor c(&doc_);
        // The + 1 makes the end of the text a possible position and keeps the divisor from being
        // zero in an empty document.
        c.setPosition(static_cast<int>(next() % static_cast<unsigned>(length() + 1)));
        return c;
    }
    // Deletes a stretch of up to 39 characters after the cursor, line breaks included.
    void removeAfter(QTextCursor& c) {
        // Clamped to the end of the text, because QTextCursor refuses a position outside the
        // document.
        c.setPosition(std::min(length(), c.position() + static_cast<int>(next() % 40)),
                      QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }

private:
    // characterCount includes the separator of the last block, which is there even in an empty
    // document.
    int length() const { return doc_.characterCount() - 1; }

    // Opening and closing brackets are separate pieces, so one small edit can turn text several
    // blocks away into a link or back, and a "\n\n" can end a bracketed link early.
    inline static const QStringList kPieces = {
        "www.a.com ", "<http://b.org/x y", "\n", "> ", "plain text ", "mailto:c@d.e ",
        "\n\n",       "http://",           "(",  ")",  "<",           ">",
        " "};
    QTextDocument& doc_;
    std::mt19937 rng_;
};

TEST(LinkMarker, MarksWhatAWholeScanFindsAfterEveryEdit) {
    QPlainTextEdit edit;
    QTextDocument* doc = edit.document();
    auto* marker = new LinkMarker(doc, Qt::blue);
    RandomEdits edits(*doc, 12345);

    // A text several link lengths long, so that edits far apart use different windows.
    edit.setPlainText(edits.textOfAtLeast(5 * kMaxLinkLength));
    EXPECT_EQ(actualMarks(*doc), expectedMarks(*doc));

    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        QTextCursor c = edits.anywhere();
        // Of six equally likely values two delete, one pastes, one undoes and two insert a single
        // piece.
        switch (edits.next() % 6) {
            case 0:
            case 1:
                edits.removeAfter(c);
                break;
            case 2:  // paste several pieces at once
                // The fixed line break makes the paste span at least two blocks.
                c.insertText(edits.piece() + edits.piece() + "\n" + edits.piece());
                break;
            case 3:
                // Undo ignores the cursor and changes the text wherever the last edit was; with no
                // history left it does nothing.
                doc->undo();
                break;
            default:
                c.insertText(edits.piece());
        }
        // Stops at the first mismatch, since later steps would build on wrong marks.
        ASSERT_EQ(actualMarks(*doc), expectedMarks(*doc));
    }

    // linkAt agrees with the whole scan at every position.
    const QString text = doc->toRawText();
    const std::vector<LinkSpan> all = findLinks(text);
    auto it = all.begin();
    for (int p = 0; p < text.size(); ++p) {
        // The links come in text order without overlap, so one iterator moving forward is enough.
        // It leaves a link as soon as p reaches its exclusive end.
        while (it != all.end() && it->end <= p) {
            ++it;
        }
        const bool inside = it != all.end() && it->start <= p;
        const std::optional<LinkSpan> got = marker->linkAt(p);
        // Must come before the comparison below: on a mismatch it ends the test, so an empty
        // optional is not dereferenced.
        ASSERT_EQ(got.has_value(), inside) << p;
        if (inside) {
            ASSERT_EQ(*got, *it) << p;
        }
    }
}

// Long insertions are marked at their ends at once and in between when drawn: once everything
// has been drawn, the marks are what a whole scan finds, also after edits among them.
TEST(LinkMarker, LongInsertionsAreMarkedWhenDrawn) {
    QPlainTextEdit edit;
    QTextDocument* doc = edit.document();
    auto* marker = new LinkMarker(doc, Qt::blue);
    // Takes the place of painting, as the editor is never shown here.
    const auto drawAll = [&] { marker->markUnexamined(0, doc->characterCount() - 1); };
    RandomEdits edits(*doc, 54321);
    // One character above kEagerMarkLength at least, so the insertion counts as long.
    const auto longPiece = [&] { return edits.textOfAtLeast(kEagerMarkLength + 1); };

    edit.setPlainText(longPiece() + longPiece());
    drawAll();
    EXPECT_EQ(actualMarks(*doc), expectedMarks(*doc));

    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE(step);
        QTextCursor c = edits.anywhere();
        switch (edits.next() % 6) {
            case 0:  // paste a long text
                c.insertText(longPiece());
                break;
            case 1:
                edits.removeAfter(c);
                break;
            case 2:
                doc->undo();
                break;
            default:
                c.insertText(edits.piece());
        }
        // Drawing only after every third step lets edits fall into text with unexamined stretches.
        // The last step, 119, leaves remainder 2, so the final state is checked too.
        if (step % 3 == 2) {
            drawAll();
            ASSERT_EQ(actualMarks(*doc), expectedMarks(*doc));
        }
    }
}

}  // namespace
}  // namespace tw::ui
