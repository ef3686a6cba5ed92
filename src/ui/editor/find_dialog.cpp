#include "ui/editor/find_dialog.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "search/find_in_editor.h"
#include "ui/shared/dialog_font.h"
#include "ui/shared/text_convert.h"

namespace tw::ui {
namespace {

constexpr int kClientWidth = 200;
constexpr int kClientHeight = 80;

// The "Search RE" window: an edit box with the find term, "Ok" and "Cancel".
class FindDialog final : public QWidget {
public:
    // A dialog window with a caption, a system menu and a close box, and no minimize or
    // maximize box: while it is open the main window's shortcuts are off, so it must not be
    // put out of sight. With an `owner` it is that window's transient dialog: the window
    // manager keeps it above the owner and minimizes and restores it together with the owner.
    FindDialog(ProgramState& state, QWidget* owner)
        : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
          state_(state) {
        if (owner != nullptr && owner->window()->windowHandle() != nullptr) {
            winId();  // the native window, so that the transient parent reaches the platform
            windowHandle()->setTransientParent(owner->window()->windowHandle());
        }
        setObjectName("findDialog");
        setWindowTitle("Search RE");
        setWindowIcon(QIcon(":/icons/xsearch.svg"));
        setFont(dialogFont());

        edit_ = new QLineEdit(fromU16(state.findTerm), this);
        edit_->setObjectName("findEdit");
        edit_->setAccessibleName("Find");
        edit_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        edit_->setGeometry(20, 10, 160, 30);

        ok_ = makeButton("Ok", "okButton", QRect(20, 50, 50, 25));
        cancel_ = makeButton("Cancel", "cancelButton", QRect(90, 50, 90, 25));
        connect(ok_, &QPushButton::clicked, this, [this] { HDLGIPRO(finddlg::kOk); });
        connect(cancel_, &QPushButton::clicked, this, [this] { HDLGIPRO(finddlg::kCancel); });
        setTabOrder(edit_, ok_);
        setTabOrder(ok_, cancel_);

        // Fixed client area, centred on the primary screen's available area (an edge at 0
        // when the area is smaller than the window).
        QRect area(0, 0, kClientWidth, kClientHeight);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            area = screen->availableGeometry();
        }
        const int left = std::max(0, (2 * area.left() + area.width() - kClientWidth) / 2);
        const int top = std::max(0, (2 * area.top() + area.height() - kClientHeight) / 2);
        setFixedSize(kClientWidth, kClientHeight);
        setGeometry(left, top, kClientWidth, kClientHeight);
        // The old term is shown selected: Enter searches for it again, typing replaces it.
        edit_->selectAll();
        edit_->setFocus(Qt::OtherFocusReason);
    }

    // The dialog's command handler: Enter and Ok store the edit text as the find term and end
    // the dialog; Escape and Cancel end it with the find term untouched; other ids do nothing.
    void HDLGIPRO(int id) {
        if (id == finddlg::kEnter || id == finddlg::kOk) {
            state_.findTerm = findTermFromEdit(edit_->text());
            end();
        } else if (id == finddlg::kEscape || id == finddlg::kCancel) {
            end();
        }
    }

    // Closes the dialog (once) and tells whoever waits for it.
    void end() {
        if (ended_) {
            return;
        }
        ended_ = true;
        hide();
        if (onEnded) {
            onEnded();
        }
    }

    bool ended() const { return ended_; }

    std::function<void()> onEnded;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // As in a dialog, Enter on a focused button presses that button; anywhere else
                // it is the dialog's Enter command.
                HDLGIPRO(focusWidget() == cancel_ ? finddlg::kCancel
                         : focusWidget() == ok_   ? finddlg::kOk
                                                  : finddlg::kEnter);
                return;
            case Qt::Key_Escape:
                HDLGIPRO(finddlg::kEscape);
                return;
            default:
                QWidget::keyPressEvent(event);
        }
    }

    void closeEvent(QCloseEvent* event) override {
        event->accept();
        end();  // the close box: the find term stays empty
    }

private:
    QPushButton* makeButton(const char* text, const char* name, const QRect& geometry) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setGeometry(geometry);
        return button;
    }

    ProgramState& state_;
    QLineEdit* edit_;
    QPushButton* ok_;
    QPushButton* cancel_;
    bool ended_ = false;
};

// The one find dialog that may be open, and whether the program (not the user) closed it.
FindDialog* openDialog = nullptr;
bool closedByProgram = false;

// Shows `window` in front, and active when `activate` says so. A minimized window is restored
// first: raising or activating it alone leaves it minimized.
void bringToFront(QWidget* window, bool activate = true) {
    if (window->isMinimized()) {
        window->showNormal();
    } else {
        window->show();
    }
    window->raise();
    if (activate) {
        window->activateWindow();
    }
}

}  // namespace

std::u16string findTermFromEdit(const QString& editText) {
    qsizetype n = std::min<qsizetype>(editText.size(), kFindTermLimit);
    if (n > 0 && n < editText.size() && editText[n - 1].isHighSurrogate()) {
        --n;
    }
    return toU16(editText.left(n));
}

// Shows the find dialog with the current find term, empties the term, and runs the dialog's
// own event loop until the dialog has closed; the main window stays usable meanwhile.
void GETRESEA(ProgramState& state, QWidget* owner) {
    if (openDialog != nullptr) {
        bringToFront(openDialog);
        return;
    }
    FindDialog dialog(state, owner);
    state.findTerm.clear();  // the edit box still shows the old term
    QEventLoop loop;
    dialog.onEnded = [&loop] { loop.quit(); };
    openDialog = &dialog;
    closedByProgram = false;
    bringToFront(&dialog);
    if (!dialog.ended()) {
        loop.exec();
    }
    // The loop also ends when the application quits: the dialog then ends as Cancel, and no
    // search follows.
    if (!dialog.ended()) {
        closedByProgram = true;
    }
    openDialog = nullptr;
    dialog.onEnded = nullptr;
    dialog.end();
}

// Asks for the find term, then searches the editor for it in the find direction.
void FINDRE(ProgramState& state, EditorWidget& editor, TonePort& tones) {
    if (openDialog != nullptr) {
        bringToFront(openDialog);
        return;
    }
    const QPointer<EditorWidget> alive(&editor);
    GETRESEA(state, editor.window());
    if (closedByProgram || alive.isNull()) {
        return;  // the main window is closing: nothing left to search
    }
    const std::u16string term = state.findTerm;
    const int direction = state.findDirection;
    SEARCHTE(term, direction, editor, tones);
}

bool findDialogOpen() {
    return openDialog != nullptr;
}

void closeFindDialog() {
    if (openDialog != nullptr) {
        closedByProgram = true;
        openDialog->end();
    }
}

void bringFindDialogToFront(bool activate) {
    if (openDialog != nullptr && !openDialog->ended()) {
        bringToFront(openDialog, activate);
    }
}

QWidget* findDialogWindow() {
    return openDialog;
}

}  // namespace tw::ui
