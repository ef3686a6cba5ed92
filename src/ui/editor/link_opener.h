#pragma once
// Opening a link of the editor's text with the desktop's default handler.

#include <Qt>
#include <functional>
#include <optional>

#include "common/ports.h"
#include "ui/editor/link_detector.h"

class QUrl;

namespace tw::ui {

class EditorWidget;

// The mouse event that a link notice reports.
enum class LinkMouse { Move, LeftDown, LeftUp, LeftDoubleClick, RightDown, RightUp, OtherButton };

// What the editor reports for a mouse event over a link: the event and the link's range in the
// editor's own text (`start` its first character, `end` the position just after it).
struct LinkNotice {
    LinkMouse message = LinkMouse::Move;
    int start = 0;
    int end = 0;
};

// The messages the editor's two views report for the mouse over a link, so that both report
// alike. The message of a press of `button`:
LinkMouse linkPressMessage(Qt::MouseButton button);
// of a double click of `button`: the left button's own message, any other button's press;
LinkMouse linkDoubleClickMessage(Qt::MouseButton button);
// of a release of `button` over `link`, if it reports anything: the left button only for a click
// on the link, that is, when it was pressed on the same link (`pressed`) and the text has no
// selection (`hasSelection`), not at the end of a drag or a selection.
std::optional<LinkMouse> linkReleaseMessage(Qt::MouseButton button,
                                            const std::optional<LinkSpan>& pressed,
                                            const LinkSpan& link, bool hasSelection);

// The status line's text after a click on an address too long to be a link.
inline constexpr char kOverlongLinkStatus[] =
    "Could not open the address: it is longer than 2048 characters";
static_assert(kMaxLinkLength == 2048, "the text names the limit");

// Hands a URL to a program that opens it; false when none could.
using UrlOpener = std::function<bool(const QUrl&)>;

// What a link may hand to the desktop's opener: web and ftp addresses as they are; a file:
// link only to a local path (no host, or localhost), and for a folder, a .desktop file or an
// executable file the folder that holds it instead (the opener would run a program); a mailto:
// link without "attach" or "attachment" parameters (which ask the mail program to attach a
// file). An invalid URL for a file: link to another machine.
QUrl openableUrl(const QUrl& url);

// The desktop's default handler (QDesktopServices::openUrl).
bool openWithDesktop(const QUrl& url);

// Opens the link of `notice` when it reports the release of the left button: the text at the
// link's range, with spaces and line breaks removed, if it is one of the detected kinds of
// address ("www." opened as http://). When `open` reports that nothing could open it, the status
// line (if given) says "Could not open " and the link text. Every other event does nothing.
void OPENLINK(const EditorWidget& editor, const LinkNotice& notice, StatusPort* status = nullptr,
              const UrlOpener& open = openWithDesktop);

}  // namespace tw::ui
