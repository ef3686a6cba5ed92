#pragma once
// The search box: a line edit above an always-visible list of recent search terms, 400 x 200.
// Choosing an entry (a click, or Up/Down in the line edit) reports it and then shows it in the
// line edit. The list never takes the focus: a click on it puts the focus in the line edit.

#include <string>
#include <string_view>

#include <QWidget>

#include "search/search_box_port.h"

class QLineEdit;
class QListWidget;

namespace tw::ui {

class SearchBoxWidget final : public QWidget, public SearchBoxPort {
    Q_OBJECT
public:
    explicit SearchBoxWidget(QWidget* parent = nullptr);

    // SearchBoxPort
    void clear() override;
    void setEditText(std::string_view text) override;
    void insertItem(int index, std::string_view text) override;

    // The line edit's whole text (in-memory UTF-8).
    std::string editText() const;
    // True when the keyboard focus is in the line edit.
    bool editHasFocus() const;

    QLineEdit* lineEdit() const { return edit_; }
    QListWidget* historyList() const { return list_; }

signals:
    // A history entry was chosen; `entryText` is the entry's own text (in-memory UTF-8).
    void entryChosen(const std::string& entryText);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose(int row);

    QLineEdit* edit_;
    QListWidget* list_;
};

}  // namespace tw::ui
