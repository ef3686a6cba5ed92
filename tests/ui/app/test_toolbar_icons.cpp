// The toolbar's icons are drawn in the palette's button-text colour, follow a change of the
// desktop's palette, and are rendered at the screen's pixel size at 100, 150 and 200 % scale.

#include <cstdlib>

#include <QApplication>
#include <QPalette>
#include <QPixmap>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ui/ui_test_support.h"
#include "ui/window/toolbar.h"

namespace tw::ui {
namespace {

QPalette paletteWith(const QColor& window, const QColor& buttonText) {
    QPalette p(buttonText, window);
    p.setColor(QPalette::ButtonText, buttonText);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::Window, window);
    return p;
}

// The same colour up to the rounding of overlapping antialiased edges.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

class ToolbarIconsTest : public WindowFixture {
protected:
    void SetUp() override { saved_ = QApplication::palette(); }
    void TearDown() override { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

TEST_F(ToolbarIconsTest, DrawnInTheButtonTextColourAtEveryScale) {
    struct Theme {
        const char* name;
        QColor window;
        QColor text;
    };
    const Theme themes[] = {
        {"light", QColor(0xef, 0xef, 0xef), QColor(0x10, 0x10, 0x10)},
        {"dark", QColor(0x2a, 0x2a, 0x2e), QColor(0xee, 0xee, 0xec)},
        {"dark, coloured text", QColor(0x20, 0x20, 0x20), QColor(0x80, 0xc0, 0xff)},
    };
    MainWindow& w = create();
    for (const Theme& theme : themes) {
        SCOPED_TRACE(theme.name);
        // As a desktop's theme change reaches the program.
        QApplication::setPalette(paletteWith(theme.window, theme.text));
        QCoreApplication::processEvents();
        const QList<QToolButton*> buttons = w.toolbar().findChildren<QToolButton*>();
        int drawn = 0;
        for (const QToolButton* b : buttons) {
            if (b->defaultAction() == nullptr) {
                continue;  // the toolbar's own extension button
            }
            const QIcon icon = b->icon();
            ++drawn;
            SCOPED_TRACE(b->text().toStdString());
            for (const qreal scale : {1.0, 1.5, 2.0}) {
                SCOPED_TRACE(scale);
                const QPixmap pixmap = icon.pixmap(QSize(32, 32), scale);
                // Rendered at the device's pixel size, not an enlarged 32-pixel picture.
                EXPECT_EQ(pixmap.size(), QSize(32, 32) * scale);
                EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), scale);
                const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
                int solid = 0;
                int wrong = 0;
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        const QColor c = image.pixelColor(x, y);
                        if (c.alpha() == 255) {
                            ++solid;
                            wrong += near(c, theme.text) ? 0 : 1;
                        }
                    }
                }
                EXPECT_GT(solid, 20 * scale * scale) << "the icon shows";
                EXPECT_EQ(wrong, 0) << "solid pixels in another colour";
            }
        }
        EXPECT_EQ(drawn, 9);
    }
}

}  // namespace
}  // namespace tw::ui
