// The main window's placement: the asked-for outer geometry is kept until the frame is known,
// and a move or resize by the user in that time is what the settings then save.

#include "ui/window/window_placement.h"

#include <chrono>
#include <functional>
#include <optional>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tw::ui {
namespace {

QRect asRect(const WindowRect& r) {
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

struct UserChange {
    const char* name;
    std::function<void(QWidget&)> change;
};

TEST(WindowPlacement, TheUsersMoveOrResizeWhileSettlingIsSaved) {
    const UserChange changes[] = {
        {"move", [](QWidget& w) { w.move(200, 150); }},
        {"resize", [](QWidget& w) { w.resize(900, 650); }},
        {"resize and move", [](QWidget& w) { w.setGeometry(230, 160, 640, 480); }},
    };
    for (const UserChange& c : changes) {
        SCOPED_TRACE(c.name);
        QWidget window;
        // A settling period far longer than the test: the change falls inside it.
        WindowPlacement placement(window, std::chrono::hours(1));
        placement.setOuterSize(700, 600);
        placement.moveTo(100, 120);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QRect asked(100, 120, 700, 600);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry() == asked; }));
        ASSERT_FALSE(placement.settled());
        EXPECT_EQ(asRect(placement.restoredRect()), asked);

        c.change(window);  // as the window system reports the user's drag
        QCoreApplication::processEvents();
        const QRect users = window.frameGeometry();
        ASSERT_NE(users, asked);

        EXPECT_TRUE(placement.settled());
        EXPECT_EQ(asRect(placement.restoredRect()), users);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.frameGeometry(), users) << "nothing put the asked-for geometry back";
    }
}

// A size larger than the screen's available area (a window stored on a larger monitor or at a
// smaller scale) is cut to the area, and the window then lies wholly inside it, title bar and
// status line included; what fits is kept as asked.
TEST(WindowPlacement, ASizeLargerThanTheScreenIsFittedInsideIt) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint in = area.topLeft() + QPoint(40, 30);
    struct Case {
        const char* name;
        QSize size;
        std::optional<QPoint> place;
        QRect shown;
    };
    const Case cases[] = {
        {"fits", QSize(500, 450), in, QRect(in, QSize(500, 450))},
        {"exactly the area", area.size(), area.topLeft(), area},
        {"too high", QSize(500, area.height() + 400), in,
         QRect(QPoint(in.x(), area.top()), QSize(500, area.height()))},
        {"too wide", QSize(area.width() + 1, 450), in,
         QRect(QPoint(area.left(), in.y()), QSize(area.width(), 450))},
        {"too large everywhere", QSize(3000, 2500), in, area},
        {"too large, no stored place", QSize(3000, 2500), std::nullopt, area},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.move(area.topLeft() + QPoint(60, 70));
        WindowPlacement placement(window, std::chrono::milliseconds(100));
        placement.setOuterSize(c.size.width(), c.size.height());
        if (c.place) {
            placement.moveTo(c.place->x(), c.place->y());
        }
        EXPECT_EQ(window.frameGeometry(), c.shown);
        EXPECT_EQ(asRect(placement.restoredRect()), c.shown);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return placement.settled(); }));
        EXPECT_EQ(window.frameGeometry(), c.shown);
        EXPECT_EQ(asRect(placement.restoredRect()), c.shown) << "and saved so";
    }
}

}  // namespace
}  // namespace tw::ui
