/*
 * Moves text between a QPlainTextEdit and the program's UTF-8 strings, and offers caret, selection
 * and search on it. Text going in passes through fromCrLf and text coming out through toCrLf, so
 * the widget holds one character per line break while callers get CR LF. Positions in selection,
 * find and select count UTF-16 units of the widget's own text, so they must not be used to index
 * the string text() returns.
 */
#include "ui/editor_widget.h"

#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/text_convert.h"

namespace tw::ui {

EditorWidget::EditorWidget(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName("editor");
    setAccessibleName("Editor");
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    // Keep the selection visible while another control has the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
}

QString toCrLf(const QString& plain) {
    QString out;
    out.reserve(plain.size() + plain.count(u'\n'));
    for (QChar c : plain) {
        if (c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            out += u"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

QString fromCrLf(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out += u'\n';
            // The LF after a CR is skipped, so "a\r\nb\rc" becomes "a\nb\nc" and CR LF does not
            // give two breaks.
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
        } else {
            out += c;
        }
    }
    return out;
}

std::string EditorWidget::text() const { return toText8(toCrLf(toPlainText())); }

void EditorWidget::setText(std::string_view text) { setPlainText(fromCrLf(fromText8(text))); }

void EditorWidget::setCaretToStart() {
    QTextCursor c = textCursor();
    c.setPosition(0);
    setTextCursor(c);
}

void EditorWidget::giveFocus() { setFocus(Qt::OtherFocusReason); }

TextRange EditorWidget::selection() const {
    const QTextCursor c = textCursor();
    return {c.selectionStart(), c.selectionEnd()};
}

std::optional<TextRange> EditorWidget::find(std::u16string_view term, int from, bool down) const {
    if (term.empty()) {
        return std::nullopt;
    }
    const QString hay = toPlainText();
    const QString needle = fromU16(term);
    qsizetype at = -1;
    if (down) {
        at = from <= hay.size() ? hay.indexOf(needle, from, Qt::CaseInsensitive) : -1;
    } else {
        // An upward match must end at or before `from`: with `from` 10 and a term of 3 characters
        // it starts at 7 at the latest. A negative start is refused, since lastIndexOf would count
        // it from the end of the text.
        const qsizetype lastStart = from - needle.size();
        at = lastStart >= 0 ? hay.lastIndexOf(needle, lastStart, Qt::CaseInsensitive) : -1;
    }
    if (at < 0) {
        return std::nullopt;
    }
    return TextRange{static_cast<int>(at), static_cast<int>(at + needle.size())};
}

void EditorWidget::select(TextRange range) {
    QTextCursor c = textCursor();
    c.setPosition(range.start);
    // KeepAnchor leaves the anchor at range.start and moves only the caret, which ends up at
    // range.end.
    c.setPosition(range.end, QTextCursor::KeepAnchor);
    setTextCursor(c);
    ensureCursorVisible();
}

}  // namespace tw::ui
