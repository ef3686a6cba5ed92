#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ui/qt_print.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/temp_dir.h"
#include "ui/editor/editor_widget.h"
#include "ui/editor/link_detector.h"
#include "ui/editor/link_opener.h"
#include "ui/shared/text_convert.h"

namespace tw::ui {
namespace {

// Catches every URL the program asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

const char* const kSchemes[] = {"http", "https", "ftp", "mailto", "file", "javascript", "rm"};

class Links : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* scheme : kSchemes) {
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
        }
        editor.resize(500, 300);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    }
    void TearDown() override {
        for (const char* scheme : kSchemes) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }

    // The middle of the character at text position `pos`, in viewport coordinates.
    QPoint pointOf(int pos) {
        const QRect left = editor.caretRectAt(pos);
        const QRect right = editor.caretRectAt(pos + 1);
        const QPoint p((left.x() + right.x()) / 2, left.center().y());
        EXPECT_EQ(editor.characterAt(p), pos) << "test point misses the character";
        return p;
    }

    int positionOf(const QString& piece) const {
        const int at = static_cast<int>(editor.textBetween(0, editor.textLength()).indexOf(piece));
        EXPECT_GE(at, 0) << piece.toStdString();
        return at;
    }

    void click(int pos) {
        const QPoint p = pointOf(pos);
        QTest::mousePress(editor.mouseTarget(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(editor.mouseTarget(), Qt::LeftButton, {}, p);
    }

    // The widget that takes the editor's keys.
    QWidget* keyTarget() { return editor.focusProxy() ? editor.focusProxy() : &editor; }

    // Draws the editor now (links are marked where they are drawn).
    void drawNow() { editor.mouseTarget()->repaint(); }

    bool hasSelection() const { return editor.selection().start != editor.selection().end; }

    UrlCatcher catcher;
    EditorWidget editor;
};

TEST_F(Links, ALinkOnTheThirdLineOpensExactlyItsAddress) {
    editor.setText("Jo Smith\r\nPhone 555 1234\r\nWeb: http://example.com/jo?x=1 (work)\r\n");
    const int start = positionOf("http://");
    ASSERT_EQ(editor.linkAt(start + 5), (LinkSpan{start, start + 25}));

    click(start + 10);

    ASSERT_EQ(catcher.opened.size(), 1u);
    EXPECT_EQ(catcher.opened[0], QUrl("http://example.com/jo?x=1"));
}

TEST_F(Links, LinksAreMarkedAsTheUserTypes) {
    editor.setFocus();
    editor.setText("Name\r\n");
    const int end = static_cast<int>(editor.textBetween(0, editor.textLength()).size());
    editor.select({end, end});
    QTest::keyClicks(keyTarget(), "visit www.example.org now");

    const int start = positionOf("www.");
    EXPECT_EQ(editor.linkAt(start), (LinkSpan{start, start + 15}));
    EXPECT_FALSE(editor.linkAt(start - 1).has_value());
    EXPECT_FALSE(editor.linkAt(start + 15).has_value());

    // Drawn underlined in the link colour, exactly over the address.
    drawNow();
    EXPECT_EQ(editor.markedLinkAt(start), (LinkSpan{start, start + 15}));
    EXPECT_EQ(editor.markedLinkAt(start + 14), (LinkSpan{start, start + 15}));
    EXPECT_FALSE(editor.markedLinkAt(start - 1).has_value());
    EXPECT_FALSE(editor.markedLinkAt(start + 15).has_value());

    // Typing a space inside the address shortens the link at once.
    editor.select({start + 7, start + 7});
    QTest::keyClick(keyTarget(), Qt::Key_Space);
    EXPECT_EQ(editor.linkAt(start), (LinkSpan{start, start + 7}));
    EXPECT_FALSE(editor.linkAt(start + 9).has_value());
    drawNow();
    EXPECT_EQ(editor.markedLinkAt(start), (LinkSpan{start, start + 7}));
    EXPECT_FALSE(editor.markedLinkAt(start + 9).has_value());

    click(start + 2);
    ASSERT_EQ(catcher.opened.size(), 1u);
    EXPECT_EQ(catcher.opened[0], QUrl("http://www.exa"));
}

TEST_F(Links, PressingOrMovingOverALinkOpensNothing) {
    editor.setText("see https://example.com/a here");
    const int at = positionOf("example");
    QSignalSpy notices(&editor, &EditorWidget::linkNotice);

    QTest::mouseMove(editor.mouseTarget(), pointOf(at));
    EXPECT_EQ(editor.mouseTarget()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(editor.mouseTarget(), pointOf(at + 1));
    QTest::mousePress(editor.mouseTarget(), Qt::LeftButton, {}, pointOf(at));

    ASSERT_EQ(notices.count(), 3) << "the editor reported the events over the link";
    EXPECT_EQ(notices[0][0].value<LinkNotice>().message, LinkMouse::Move);
    EXPECT_EQ(notices[2][0].value<LinkNotice>().message, LinkMouse::LeftDown);
    EXPECT_TRUE(catcher.opened.empty());

    QTest::mouseRelease(editor.mouseTarget(), Qt::LeftButton, {}, pointOf(at));
    ASSERT_EQ(catcher.opened.size(), 1u) << "the release opens it";
    EXPECT_EQ(catcher.opened[0], QUrl("https://example.com/a"));

    QTest::mouseMove(editor.mouseTarget(), pointOf(positionOf("here")));
    EXPECT_EQ(editor.mouseTarget()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(Links, ADragEndingOnALinkOpensNothing) {
    editor.setText("words www.example.com");
    QTest::mousePress(editor.mouseTarget(), Qt::LeftButton, {}, pointOf(0));
    QTest::mouseMove(editor.mouseTarget(), pointOf(positionOf("example")));
    QTest::mouseRelease(editor.mouseTarget(), Qt::LeftButton, {}, pointOf(positionOf("example")));
    EXPECT_TRUE(catcher.opened.empty());
    EXPECT_TRUE(hasSelection());
}

TEST_F(Links, ClickingBesideTheEndOfALinkOpensNothing) {
    editor.setText("http://example.com\r\nnext line");
    const QRect end = editor.caretRectAt(18);  // end of the first line, right after the address
    const QPoint beside(end.x() + 60, end.center().y());
    EXPECT_EQ(editor.characterAt(beside), -1);
    QTest::mousePress(editor.mouseTarget(), Qt::LeftButton, {}, beside);
    QTest::mouseRelease(editor.mouseTarget(), Qt::LeftButton, {}, beside);
    EXPECT_TRUE(catcher.opened.empty());
}

TEST_F(Links, ALinkBrokenByASpaceAndALineBreakOpensJoined) {
    editor.setText("Order form:\r\n<http://shop.example.com/order?id=12 34&\r\nitem=5>\r\nthanks");
    const int open = positionOf("<http");
    const int second = positionOf("item=5");
    ASSERT_EQ(editor.linkAt(second), (LinkSpan{open + 1, second + 6}));
    drawNow();
    EXPECT_EQ(editor.markedLinkAt(second), (LinkSpan{second, second + 6}))
        << "the wrapped part is marked too";

    click(second + 2);

    ASSERT_EQ(catcher.opened.size(), 1u);
    EXPECT_EQ(catcher.opened[0], QUrl("http://shop.example.com/order?id=1234&item=5"));
}

// A text far longer than a record (the whole file shown at once) has its links marked as they
// come into view; they open wherever they are.
TEST_F(Links, ALongTextIsMarkedWhereItIsDrawn) {
    const std::string filler = "a line of notes without any address in it\r\n";
    std::string text;
    while (text.size() < static_cast<size_t>(kEagerMarkLength)) {
        text += filler;
    }
    text += "Middle: http://middle.example/m\r\n";
    while (text.size() < static_cast<size_t>(3 * kEagerMarkLength)) {
        text += filler;
    }
    text += "End: http://end.example/z";
    editor.setText(text);
    const int middle = positionOf("http://middle");
    const int end = positionOf("http://end");

    // Every link is known at once, marked or not.
    EXPECT_EQ(editor.linkAt(middle + 3), (LinkSpan{middle, middle + 23}));
    EXPECT_EQ(editor.linkAt(end + 3), (LinkSpan{end, end + 20}));
    if (!editor.showsLargeView()) {
        EXPECT_TRUE(editor.markedLinkAt(end).has_value())
            << "the end of the new text is marked with it";
    }
    EXPECT_FALSE(editor.markedLinkAt(middle).has_value()) << "not drawn yet";

    editor.select({middle, middle});
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.markedLinkAt(middle).has_value(); }));
    EXPECT_EQ(editor.markedLinkAt(middle), (LinkSpan{middle, middle + 23}));

    click(middle + 10);
    ASSERT_EQ(catcher.opened.size(), 1u);
    EXPECT_EQ(catcher.opened[0], QUrl("http://middle.example/m"));
}

// An opener that the test controls: it records what it is asked to open and answers `opens`.
struct FakeOpener {
    bool opens = true;
    std::vector<QUrl> asked;
    UrlOpener fn() {
        return [this](const QUrl& url) {
            asked.push_back(url);
            return opens;
        };
    }
};

struct ReportCase {
    const char* name;
    const char* text;
    int start;
    int end;
    const char* url;     // what the opener is asked to open; nullptr: nothing
    const char* status;  // what the status line shows when nothing could open it
};

// A link that no program could open (no browser, no xdg-open), or that is refused (another
// machine's file), is named on the status line, and so is a text that is no address; one that
// opened leaves the status line as it was.
TEST_F(Links, ALinkNothingCouldOpenIsReportedOnTheStatusLine) {
    const ReportCase cases[] = {
        {"https", "see https://example.com/x now", 4, 25, "https://example.com/x",
         "Could not open https://example.com/x"},
        {"www", "www.x.org", 0, 9, "http://www.x.org", "Could not open www.x.org"},
        {"joined", "<mailto:jo@ex ample.org\r\n>", 1, 24, "mailto:jo@example.org",
         "Could not open mailto:jo@example.org"},
        {"not an address", "rm -rf ~", 0, 8, nullptr,
         "Could not open rm-rf~: it is not a valid address"},
        {"another machine's file", "file://server/share/x.txt", 0, 25, nullptr,
         "Could not open file://server/share/x.txt"},
    };
    for (const ReportCase& c : cases) {
        for (const bool opens : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (opens ? ", opened" : ", not opened"));
            editor.setText(c.text);
            test::FakeStatus status;
            FakeOpener opener{opens, {}};
            OPENLINK(editor, {LinkMouse::LeftUp, c.start, c.end}, &status, opener.fn());
            if (c.url == nullptr) {
                EXPECT_TRUE(opener.asked.empty());
            } else {
                EXPECT_EQ(opener.asked, std::vector<QUrl>{QUrl(c.url)});
            }
            if ((opens && c.url != nullptr) || c.status == nullptr) {
                EXPECT_TRUE(status.texts.empty()) << status.last();
            } else {
                EXPECT_EQ(status.texts, std::vector<std::string>{c.status});
            }
            EXPECT_TRUE(catcher.opened.empty()) << "only the given opener is asked";
        }
    }
}

// A click in the editor goes through the editor's opener and status line; without a status line
// a failure is simply not reported.
TEST_F(Links, AClickReportsThroughTheEditorsStatusLine) {
    editor.setText("Web: http://example.com/jo");
    const int at = positionOf("example");
    FakeOpener opener{false, {}};
    editor.setUrlOpener(opener.fn());
    click(at);
    EXPECT_EQ(opener.asked.size(), 1u);

    test::FakeStatus status;
    editor.setLinkStatus(&status);
    click(at);
    EXPECT_EQ(status.texts, std::vector<std::string>{"Could not open http://example.com/jo"});

    opener.opens = true;
    click(at);
    EXPECT_EQ(opener.asked, std::vector<QUrl>(3, QUrl("http://example.com/jo")));
    EXPECT_EQ(status.texts.size(), 1u) << "an opened link says nothing";
    EXPECT_TRUE(catcher.opened.empty());
}

// A click on an address too long to be a link (in the small view, and in the large one that a
// 100,000-character line brings) says on the status line why nothing opens; a click on a link
// that fits opens it, and a click on plain text says nothing.
TEST_F(Links, AClickOnAnOverlongAddressSaysWhyItDoesNotOpen) {
    const struct {
        const char* name;
        QString text;
        bool largeView;
        bool opens;
        bool explained;
    } cases[] = {
        {"3,000 characters", "Web: http://a.com/" + QString(3000, u'x') + " end", false, false,
         true},
        {"100,000 characters", "Web: http://a.com/" + QString(100000, u'x') + " end", true, false,
         true},
        {"100,000 characters of www.", "www.a.com/" + QString(100000, u'y'), true, false, true},
        {"the longest link", "Web: http://a.com/" + QString(kMaxLinkLength - 13, u'x') + " end",
         false, true, false},
        {"a long word, no address", "Note /" + QString(3000, u'z') + " end", false, false, false},
        {"a long word before an address", QString(3000, u'z') + "http://a.com/b end", false, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor.setText(toText8(c.text));
        if (c.largeView) {
            ASSERT_TRUE(editor.showsLargeView());  // (the other cases too, in a large-view run)
        }
        test::FakeStatus status;
        FakeOpener opener{true, {}};
        editor.setLinkStatus(&status);
        editor.setUrlOpener(opener.fn());
        // Just after the address's first slash, where the view shows it.
        click(static_cast<int>(c.text.indexOf(u'/')) + 1);
        EXPECT_EQ(opener.asked.size(), c.opens ? 1u : 0u);
        if (c.explained) {
            EXPECT_EQ(status.texts, std::vector<std::string>{kOverlongLinkStatus});
        } else {
            EXPECT_TRUE(status.texts.empty()) << status.last();
        }
        editor.setLinkStatus(nullptr);
    }
}

// A detected link whose text makes no valid address says so instead of doing nothing.
TEST_F(Links, ALinkThatIsNoValidAddressSaysSo) {
    editor.setText("http://[::1");
    test::FakeStatus status;
    FakeOpener opener{true, {}};
    OPENLINK(editor, {LinkMouse::LeftUp, 0, 11}, &status, opener.fn());
    EXPECT_TRUE(opener.asked.empty());
    EXPECT_EQ(status.texts,
              std::vector<std::string>{"Could not open http://[::1: it is not a valid address"});
}

// The message each mouse event over a link reports, the same in both views.
TEST(LinkMessages, EachButtonReportsItsMessage) {
    struct Case {
        Qt::MouseButton button;
        LinkMouse press;
        LinkMouse doubleClick;
    };
    const Case cases[] = {
        {Qt::LeftButton, LinkMouse::LeftDown, LinkMouse::LeftDoubleClick},
        {Qt::RightButton, LinkMouse::RightDown, LinkMouse::RightDown},
        {Qt::MiddleButton, LinkMouse::OtherButton, LinkMouse::OtherButton},
        {Qt::BackButton, LinkMouse::OtherButton, LinkMouse::OtherButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.button));
        EXPECT_EQ(linkPressMessage(c.button), c.press);
        EXPECT_EQ(linkDoubleClickMessage(c.button), c.doubleClick);
    }
}

// A left release reports only a click on the link; other buttons always report theirs.
TEST(LinkMessages, OnlyAClickOnTheLinkReportsTheLeftRelease) {
    const LinkSpan link{4, 10};
    struct Case {
        const char* name;
        Qt::MouseButton button;
        std::optional<LinkSpan> pressed;
        bool hasSelection;
        std::optional<LinkMouse> message;
    };
    const Case cases[] = {
        {"a click", Qt::LeftButton, link, false, LinkMouse::LeftUp},
        {"pressed beside any link", Qt::LeftButton, std::nullopt, false, std::nullopt},
        {"pressed on another link", Qt::LeftButton, LinkSpan{20, 30}, false, std::nullopt},
        {"pressed on a link that has grown", Qt::LeftButton, LinkSpan{4, 11}, false, std::nullopt},
        {"the end of a selection", Qt::LeftButton, link, true, std::nullopt},
        {"right", Qt::RightButton, std::nullopt, true, LinkMouse::RightUp},
        {"middle", Qt::MiddleButton, link, false, LinkMouse::OtherButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linkReleaseMessage(c.button, c.pressed, link, c.hasSelection), c.message);
    }
}

// What a crafted link may hand to the opener. Nothing that the opener would run, no other
// machine's files, no mail attachments; addresses otherwise unchanged.
TEST(OpenableUrl, LinksThatCouldRunOrTakeFilesAreTamed) {
    test::TempDir dir;
    const QString d = QString::fromStdString(dir.path().string());
    test::writeFile(dir / "notes.txt", "text");
    test::writeFile(dir / "launch.desktop", "[Desktop Entry]\nExec=xterm\n");
    test::writeFile(dir / "LAUNCH.DESKTOP", "[Desktop Entry]\nExec=xterm\n");
    test::writeFile(dir / "tool", "#!/bin/sh\n");
    ::chmod((dir / "tool").c_str(), 0755);
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink(dir / "tool", dir / "sub" / "alias");
    struct Case {
        QString link;
        QString expected;  // empty: nothing to open
    };
    const Case cases[] = {
        {"http://x.org/a?attach=1", "http://x.org/a?attach=1"},
        {"https://x.org", "https://x.org"},
        {"ftp://x.org/f", "ftp://x.org/f"},
        {"file://" + d + "/notes.txt", "file://" + d + "/notes.txt"},
        {"file://localhost" + d + "/notes.txt", "file://" + d + "/notes.txt"},
        {"file://LocalHost" + d + "/notes.txt", "file://" + d + "/notes.txt"},
        {"file://" + d + "/launch.desktop", "file://" + d},
        {"file://" + d + "/LAUNCH.DESKTOP", "file://" + d},
        {"file://" + d + "/tool", "file://" + d},
        {"file://" + d + "/sub/alias", "file://" + d + "/sub"},
        {"file://" + d + "/sub", "file://" + d},
        {"file://" + d + "/sub/../tool", "file://" + d},
        {"file://" + d + "/missing.txt", "file://" + d + "/missing.txt"},
        {"file://fileserver/share/x.txt", ""},
        {"file://10.0.0.1/c$/x", ""},
        {"mailto:jo@x.org", "mailto:jo@x.org"},
        {"mailto:jo@x.org?attach=/etc/shadow", "mailto:jo@x.org"},
        {"mailto:jo@x.org?subject=Hi&ATTACHMENT=/etc/shadow&body=b",
         "mailto:jo@x.org?subject=Hi&body=b"},
        {"mailto:jo@x.org?att%61ch=/etc/shadow&subject=Hi", "mailto:jo@x.org?subject=Hi"},
        {"mailto:jo@x.org?Attach=a&attachment=b", "mailto:jo@x.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const QUrl url = openableUrl(QUrl(c.link));
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(url.isValid()) << url.toString().toStdString();
        } else {
            EXPECT_EQ(url.toString().toStdString(), QUrl(c.expected).toString().toStdString());
        }
    }
}

// A crafted note: clicking a link to a .desktop file opens its folder, never the file.
TEST_F(Links, AClickOnADesktopFileLinkOpensItsFolder) {
    test::TempDir dir;
    test::writeFile(dir / "run.desktop", "[Desktop Entry]\nExec=xterm\n");
    const std::string link = "file://" + (dir / "run.desktop").string();
    editor.setText("see " + link);
    OPENLINK(editor, {LinkMouse::LeftUp, 4, 4 + static_cast<int>(link.size())});
    ASSERT_EQ(catcher.opened.size(), 1u);
    EXPECT_EQ(catcher.opened[0], QUrl::fromLocalFile(QString::fromStdString(dir.path().string())));
}

struct OpenCase {
    const char* name;
    const char* text;  // editor text, CR LF form
    LinkMouse message;
    int start;
    int end;
    const char* url;  // nullptr: nothing opened
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenLink : public Links, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenLink, OpensTheRangeOfTheEditorsOwnText) {
    const OpenCase& c = GetParam();
    editor.setText(c.text);
    OPENLINK(editor, {c.message, c.start, c.end});
    if (c.url == nullptr) {
        EXPECT_TRUE(catcher.opened.empty()) << catcher.opened[0].toString().toStdString();
    } else {
        ASSERT_EQ(catcher.opened.size(), 1u);
        EXPECT_EQ(catcher.opened[0], QUrl(c.url));
    }
}

// "a\r\nb\r\nhttp://x.io/p": the address starts at 4 in the editor (each break one
// character) but at 6 in the CR LF text.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenLink,
    ::testing::Values(
        OpenCase{"ThirdLine", "a\r\nb\r\nhttp://x.io/p", LinkMouse::LeftUp, 4, 17, "http://x.io/p"},
        OpenCase{"SpacesAndBreaksRemoved", "<http://exa mple.com/a\r\nb c>", LinkMouse::LeftUp, 1,
                 26, "http://example.com/abc"},
        OpenCase{"RangePastTheEndIsCut", "go www.x.org", LinkMouse::LeftUp, 3, 500,
                 "http://www.x.org"},
        OpenCase{"EveryKind", "mailto:jo@x.org", LinkMouse::LeftUp, 0, 15, "mailto:jo@x.org"},
        OpenCase{"FileLink", "file:///tmp/n.txt", LinkMouse::LeftUp, 0, 17, "file:///tmp/n.txt"},
        OpenCase{"LeftDown", "http://x.io", LinkMouse::LeftDown, 0, 11, nullptr},
        OpenCase{"Move", "http://x.io", LinkMouse::Move, 0, 11, nullptr},
        OpenCase{"DoubleClick", "http://x.io", LinkMouse::LeftDoubleClick, 0, 11, nullptr},
        OpenCase{"RightUp", "http://x.io", LinkMouse::RightUp, 0, 11, nullptr},
        OpenCase{"ReversedRange", "http://x.io", LinkMouse::LeftUp, 11, 0, nullptr},
        OpenCase{"EmptyRange", "http://x.io", LinkMouse::LeftUp, 3, 3, nullptr},
        OpenCase{"NotAnAddress", "rm -rf ~", LinkMouse::LeftUp, 0, 8, nullptr},
        OpenCase{"OtherScheme", "javascript:alert(1)", LinkMouse::LeftUp, 0, 19, nullptr}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tw::ui

#include "test_links.moc"
