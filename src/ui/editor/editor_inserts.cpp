#include "ui/editor/editor_inserts.h"

#include <QClipboard>
#include <QGuiApplication>

#include "ui/shared/text_convert.h"

namespace tw::ui {
namespace {

// Puts `text` on the system clipboard, emptied first, and pastes it at the editor's caret
// with the editor's own paste; the text stays on the clipboard.
void pasteThroughClipboard(EditorWidget& editor, const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
    editor.paste();
}

}  // namespace

QString delimiterInsertText() {
    return QStringLiteral("\r\n++++\r\n\r\n");
}

QString discussionStampText(const LocalTime& date, const LocalTime& time) {
    return QStringLiteral("\r\nDiscussion: ") + fromText8(dateText(date)) + QStringLiteral("  ") +
           fromText8(timeText(time)) + QStringLiteral("  ---------\r\n\r\n");
}

// Inserts the record delimiter line at the caret through the clipboard.
void INSERTDE(EditorWidget& editor) {
    pasteThroughClipboard(editor, delimiterInsertText());
}

// Inserts the discussion stamp (date from a first clock reading, time from a second) at the
// caret through the clipboard.
void INSERTDA(EditorWidget& editor, Clock& clock) {
    const LocalTime date = clock.now();
    const LocalTime time = clock.now();
    pasteThroughClipboard(editor, discussionStampText(date, time));
}

}  // namespace tw::ui
