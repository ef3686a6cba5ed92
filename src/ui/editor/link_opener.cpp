#include "ui/editor/link_opener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

#include "ui/editor/editor_widget.h"
#include "ui/editor/link_detector.h"
#include "ui/shared/text_convert.h"

namespace tw::ui {

namespace {

// A file: link: a local path only; what the opener would run is replaced by its folder.
QUrl openableFileUrl(QUrl url) {
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0) {
        return {};  // another machine's share
    }
    url.setHost(QString());
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    const bool runnable = info.isDir() ||
                          info.suffix().compare(u"desktop", Qt::CaseInsensitive) == 0 ||
                          (info.isFile() && info.isExecutable());
    if (!runnable) {
        return url;
    }
    return QUrl::fromLocalFile(QFileInfo(QDir::cleanPath(info.absoluteFilePath())).absolutePath());
}

// A mailto: link without the parameters that attach files.
QUrl openableMailUrl(QUrl url) {
    if (!url.hasQuery()) {
        return url;
    }
    const QUrlQuery query(url);
    QUrlQuery kept;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key.compare(u"attach", Qt::CaseInsensitive) != 0 &&
            key.compare(u"attachment", Qt::CaseInsensitive) != 0) {
            kept.addQueryItem(key, value);
        }
    }
    url.setQuery(kept.isEmpty() ? QString() : kept.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    if (kept.isEmpty()) {
        url.setQuery(QString());
    }
    return url;
}

}  // namespace

LinkMouse linkPressMessage(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return LinkMouse::LeftDown;
        case Qt::RightButton:
            return LinkMouse::RightDown;
        default:
            return LinkMouse::OtherButton;
    }
}

LinkMouse linkDoubleClickMessage(Qt::MouseButton button) {
    return button == Qt::LeftButton ? LinkMouse::LeftDoubleClick : linkPressMessage(button);
}

std::optional<LinkMouse> linkReleaseMessage(Qt::MouseButton button,
                                            const std::optional<LinkSpan>& pressed,
                                            const LinkSpan& link, bool hasSelection) {
    switch (button) {
        case Qt::LeftButton:
            if (pressed != link || hasSelection) {
                return std::nullopt;
            }
            return LinkMouse::LeftUp;
        case Qt::RightButton:
            return LinkMouse::RightUp;
        default:
            return LinkMouse::OtherButton;
    }
}

QUrl openableUrl(const QUrl& url) {
    if (url.scheme().compare(u"file", Qt::CaseInsensitive) == 0) {
        return openableFileUrl(url);
    }
    if (url.scheme().compare(u"mailto", Qt::CaseInsensitive) == 0) {
        return openableMailUrl(url);
    }
    return url;
}

bool openWithDesktop(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

// Opens the link of a left-button release with `open`; a link that nothing could open is named
// on the status line.
void OPENLINK(const EditorWidget& editor, const LinkNotice& notice, StatusPort* status,
              const UrlOpener& open) {
    if (notice.message != LinkMouse::LeftUp) {
        return;
    }
    // The range counts characters of the editor's own text, so the link is cut from that text
    // itself: a copy with CR LF line breaks would shift it by one for every line above it.
    QString link = editor.textBetween(notice.start, notice.end);
    link.removeIf([](QChar c) {
        return c == u' ' || c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator ||
               c == QChar::LineSeparator;
    });
    // Only the kinds of address the editor marks are opened, and only as URLs: the text never
    // reaches a shell or a program of its own choosing.
    const QUrl address = linkUrl(link);
    if (!address.isValid()) {
        if (status != nullptr) {
            status->setText(toText8(QStringLiteral("Could not open ") + link +
                                    QStringLiteral(": it is not a valid address")));
        }
        return;
    }
    // A link refused here (a file on another machine), or one that nothing could open (no
    // browser, mail program or xdg-open), says so: the click would otherwise do nothing at all,
    // which looks like a link that cannot be clicked.
    const QUrl url = openableUrl(address);
    const bool opened = url.isValid() && open(url);
    if (!opened && status != nullptr) {
        status->setText(toText8(QStringLiteral("Could not open ") + link));
    }
}

}  // namespace tw::ui
