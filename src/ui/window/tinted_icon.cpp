#include "ui/window/tinted_icon.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace tw::ui {

namespace {

// The SVG with `color` as the current colour of its root element.
QByteArray withCurrentColor(const QByteArray& svg, const QColor& color) {
    QByteArray tinted = svg;
    const qsizetype root = tinted.indexOf("<svg");
    if (root >= 0) {
        tinted.insert(root + 4, " color=\"" + color.name(QColor::HexRgb).toLatin1() + "\"");
    }
    return tinted;
}

class TintedSvgEngine final : public QIconEngine {
public:
    TintedSvgEngine(const QByteArray& svg, const QColor& color, const QColor& disabled)
        : normal_(withCurrentColor(svg, color)), disabled_(withCurrentColor(svg, disabled)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal scale =
            painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pixmap = this->pixmap((QSizeF(rect.size()) * scale).toSize(), mode, state);
        pixmap.setDevicePixelRatio(scale);
        painter->drawPixmap(rect, pixmap);
    }

    // Rendered at exactly `size` pixels: Qt asks for the device-pixel size on scaled screens.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer svg(mode == QIcon::Disabled ? disabled_ : normal_);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        return QPixmap::fromImage(std::move(image));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new TintedSvgEngine(*this); }
    QString key() const override { return QStringLiteral("TintedSvgEngine"); }

private:
    QByteArray normal_;
    QByteArray disabled_;
};

}  // namespace

QIcon tintedIcon(const char* name, const QColor& color, const QColor& disabledColor) {
    QFile file(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QIcon(new TintedSvgEngine(file.readAll(), color, disabledColor));
}

}  // namespace tw::ui
