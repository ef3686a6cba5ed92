// The main window's placement: the asked-for outer geometry is kept until the frame is known,
// and a move or resize by the user in that time is what the settings then save.

#include "ui/window_placement.h"

#include <chrono>
#include <functional>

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

}  // namespace
}  // namespace tw::ui
