#pragma once
// Opening a link of the editor's text with the desktop's default handler.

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

// Opens the link of `notice` when it reports the release of the left button: the text at the
// link's range, with spaces and line breaks removed, if it is one of the detected kinds of
// address ("www." opened as http://). Every other event does nothing.
void OPENLINK(const EditorWidget& editor, const LinkNotice& notice);

}  // namespace tw::ui
