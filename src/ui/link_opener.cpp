#include "ui/link_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include "ui/editor_widget.h"
#include "ui/link_detector.h"
#include "ui/text_convert.h"

namespace tw::ui {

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
    const QUrl url = linkUrl(link);
    if (!url.isValid()) {
        return;
    }
    // Without a browser or mail program (or xdg-open) the click would otherwise do nothing at
    // all, which looks like a link that cannot be clicked.
    if (!open(url) && status != nullptr) {
        status->setText(toText8(QStringLiteral("Could not open ") + link));
    }
}

}  // namespace tw::ui
