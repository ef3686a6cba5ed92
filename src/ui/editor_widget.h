#pragma once
// The record editor: plain text that wraps, keeps its selection visible without focus, gives
// and takes text with CR LF line breaks, lets Tab move the focus on, marks the links in its text
// and opens a link when the left button is released on it.

#include <QPlainTextEdit>
#include <optional>
#include <utility>

#include "search/find_in_editor.h"
#include "store/editor_port.h"
#include "ui/link_detector.h"
#include "ui/link_opener.h"

namespace tw::ui {

class EditorWidget : public QPlainTextEdit, public EditorPort, public FindEditorPort {
    Q_OBJECT
public:
    explicit EditorWidget(QWidget* parent = nullptr);

    // EditorPort
    std::string text() const override;
    void setText(std::string_view text) override;
    void setCaretToStart() override;
    void giveFocus() override;

    // FindEditorPort
    TextRange selection() const override;
    std::optional<TextRange> find(std::u16string_view term, int from, bool down) const override;
    void select(TextRange range) override;

    // The editor's own text from position `start` up to `end` (a line break is one character,
    // U+2029): cut short at the end of the text, empty for an empty or reversed range.
    QString textBetween(int start, int end) const;
    // The link covering text position `position`, if any.
    std::optional<LinkSpan> linkAt(int position) const;
    // The text position of the character drawn under a viewport point, or -1 when the point
    // lies on no character (beside the end of a line, below the text).
    int characterAt(const QPoint& viewportPoint) const;

    // Where OPENLINK says that a clicked link could not be opened (nullptr: nowhere), and what
    // opens it (by default the desktop's handler).
    void setLinkStatus(StatusPort* status) { linkStatus_ = status; }
    void setUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }

signals:
    // A mouse event over a link, as the editor reports it. The editor itself hands every
    // notice to OPENLINK, so a link opens without anyone connecting to this.
    void linkNotice(const tw::ui::LinkNotice& notice);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Marks the links of the blocks about to be drawn that no change has marked yet.
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<LinkSpan> linkUnder(const QPoint& viewportPoint) const;

    LinkMarker* links_;
    // The link the left button was pressed on; a release opens a link only when the press was
    // on the same link, so ending a drag selection on a link opens nothing.
    std::optional<LinkSpan> pressedLink_;
    StatusPort* linkStatus_ = nullptr;
    UrlOpener urlOpener_ = openWithDesktop;
};

// Editor text with CR LF line breaks from Qt's plain text (one '\n' per line break).
QString toCrLf(const QString& plain);
// Plain text for the editor: CR LF, a lone CR and a lone LF each become one '\n'.
QString fromCrLf(const QString& text);

}  // namespace tw::ui
