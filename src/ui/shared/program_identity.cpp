#include "ui/shared/program_identity.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace tw::ui {

void setProgramIdentity() {
    // No organisation: the user's folders are then ~/.local/share/<id> and ~/.config/<id>.
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QLatin1String(kDesktopId));
    QCoreApplication::setApplicationVersion(QLatin1String(kProgramVersion));
    // No display name: Qt would append it to the window title ("Tarnwick 1.0 — Tarnwick").
    // Lets a compositor match the window to its desktop entry (and so to its icon).
    QGuiApplication::setDesktopFileName(QLatin1String(kDesktopId));
}

}  // namespace tw::ui
