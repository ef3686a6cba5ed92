/*
 * Gives Qt's accessibility layer its own interfaces for the application object, the main window
 * and the status line. A factory function is registered once; Qt then calls it with a class name
 * and an object, and gets back a new interface, or null for a class that is not handled here. The
 * status line's interface stores no text but asks the widget at each query, so the answers follow
 * the line as it changes.
 */
#include "ui/window/accessibility.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QWidget>

#include "ui/shared/program_identity.h"
#include "ui/window/status_line.h"

namespace tw::ui {

namespace {

// The application object, named as the user knows the program.
class ProgramAccessible final : public QAccessibleApplication {
public:
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return QString::fromLatin1(kDisplayName);
        }
        return QAccessibleApplication::text(t);
    }
};

// The status line: a status bar named "Status" whose text (its whole last text) is readable
// through the text interface and is its description.
class StatusAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit StatusAccessible(StatusLine* line)
        : QAccessibleWidget(line, QAccessible::StatusBar), line_(line) {}

    // Qt asks here for the text interface. The cast is needed because the result is a void
    // pointer: the text interface is the second base class, so its address is not that of the
    // whole object.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description || t == QAccessible::Value) {
            return line_->text();
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }

    // QAccessibleTextInterface: the line's text, without caret or selection.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // A negative `end` means the end of the text. `start` is clamped first, because std::clamp
    // needs its lower bound to be no greater than its upper one. For a text of 5 characters, (2,
    // -1) gives the last three, and (4, 1) raises `end` to 4 and gives an empty string.
    QString text(int start, int end) const override {
        const QString whole = line_->text();
        start = std::clamp(start, 0, static_cast<int>(whole.size()));
        end = end < 0 ? static_cast<int>(whole.size())
                      : std::clamp(end, start, static_cast<int>(whole.size()));
        return whole.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(line_->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // One run without attributes covers the whole text, whatever the offset asked for.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    StatusLine* line_;
};

// The keys are full class names with their namespace, so renaming a class here means changing its
// key too. The casts rely on the key alone. Qt takes over the interface returned.
QAccessibleInterface* tarnwickAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String("QApplication") && object == qApp) {
        return new ProgramAccessible;
    }
    if (key == QLatin1String("tw::ui::MainWindow")) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    if (key == QLatin1String("tw::ui::StatusLine")) {
        return new StatusAccessible(static_cast<StatusLine*>(object));
    }
    return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
    // A local static is initialised on the first call only, so calling again does not register the
    // factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(tarnwickAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace tw::ui
