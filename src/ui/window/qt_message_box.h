#pragma once
// The program's message boxes and its runtime-error report as application-modal Qt boxes.

#include <string_view>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "common/ports.h"
#include "common/runtime_error.h"

namespace tw::ui {

// Box text for Qt: in-memory UTF-8 text with CR LF, a lone CR or a lone LF each becoming one line
// break.
QString boxText(std::string_view text);

class QtMessageBox final : public MessageBoxPort, public ErrorReportPort {
public:
    // The window the boxes belong to once it is on the screen: each box is then its transient
    // dialog, centred on it, kept above it and minimized with it (no box of its own on the
    // taskbar). Before it is shown (start-up) and without one, a box stands alone.
    void setOwner(QWidget* owner) { owner_ = owner; }

    // A box with the given buttons and icon; an empty caption shows "Tarnwick". The first
    // button is the default one, except No for YesNoDefaultNo.
    BoxAnswer show(std::string_view text, std::string_view caption, BoxButtons buttons,
                   BoxIcon icon) override;
    // The runtime-error report: caption "Tarnwick", warning icon, OK and Cancel; true for OK.
    bool showReport(std::string_view text) override;

private:
    QPointer<QWidget> owner_;
};

}  // namespace tw::ui
