#pragma once
// The status line across the bottom of the main window: exactly the last text given to ST.

#include <string_view>

#include <QLabel>
#include <QResizeEvent>
#include <QString>

#include "common/ports.h"

namespace tw::ui {

class StatusLine final : public QLabel, public StatusPort {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    // ST: shows `text` (in-memory UTF-8); an empty text clears the line.
    void setText(std::string_view text) override;
    // The last text given, whole. The line draws only its first kShownUnits characters: far
    // more than the line's width holds, and a text of megabytes (a long title and " saved")
    // would otherwise be laid out whole at every paint.
    QString text() const { return whole_; }

    static constexpr int kShownUnits = 4096;
    // A text cut off at the line's end is its tool tip, up to this many characters and "…".
    static constexpr int kToolTipUnits = 1024;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // A text cut off at the line's end is shown whole as the line's tool tip.
    void updateToolTip();

    QString whole_;
};

}  // namespace tw::ui
