#pragma once
// The status line across the bottom of the main window: exactly the last text given to ST.

#include <string_view>

#include <QLabel>
#include <QResizeEvent>

#include "common/ports.h"

namespace tw::ui {

class StatusLine final : public QLabel, public StatusPort {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    // ST: shows `text` (8-bit); an empty text clears the line.
    void setText(std::string_view text) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // A text cut off at the line's end is shown whole as the line's tool tip.
    void updateToolTip();
};

}  // namespace tw::ui
