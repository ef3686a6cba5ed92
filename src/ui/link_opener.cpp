#include "ui/link_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include "ui/editor_widget.h"
#include "ui/link_detector.h"

namespace tw::ui {

// Opens the link of a left-button release with the desktop's default handler.
void OPENLINK(const EditorWidget& editor, const LinkNotice& notice) {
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
    if (url.isValid()) {
        QDesktopServices::openUrl(url);
    }
}

}  // namespace tw::ui
