#pragma once
// The record editor: plain text that wraps, keeps its selection visible without focus, gives
// and takes text with CR LF line breaks, and lets Tab move the focus on.

#include <QPlainTextEdit>

#include "search/find_in_editor.h"
#include "store/editor_port.h"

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
};

// Editor text with CR LF line breaks from Qt's plain text (one '\n' per line break).
QString toCrLf(const QString& plain);
// Plain text for the editor: CR LF, a lone CR and a lone LF each become one '\n'.
QString fromCrLf(const QString& text);

}  // namespace tw::ui
