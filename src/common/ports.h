#pragma once
// The window operations every part of the core may need: message boxes and the status line.
// The Qt window implements them; core tests use in-memory fakes.

#include <string>
#include <string_view>

namespace tw {

// YesNoDefaultNo: Yes and No with No the default, for a question whose Yes loses something.
// MergeOverwriteCancel: the buttons "Merge" (the default), "Overwrite" and "Cancel".
enum class BoxButtons { Ok, YesNo, OkCancel, YesNoDefaultNo, MergeOverwriteCancel };
enum class BoxIcon { None, Question, Warning };
enum class BoxAnswer { Ok, Cancel, Yes, No, Merge, Overwrite };

// The program's default message caption, shown by a box given no caption of its own.
inline constexpr std::string_view kDefaultCaption = "Tarnwick";

// Shows an application-modal message box. Texts are in-memory UTF-8 with CR LF line breaks;
// an empty caption means the default caption.
class MessageBoxPort {
public:
    virtual ~MessageBoxPort() = default;
    virtual BoxAnswer show(std::string_view text, std::string_view caption, BoxButtons buttons,
                           BoxIcon icon) = 0;
};

// The status line (in-memory UTF-8 text); an empty text clears it.
class StatusPort {
public:
    virtual ~StatusPort() = default;
    virtual void setText(std::string_view text) = 0;
};

// A tone on the default audio output, queued so tones sound one after another.
class TonePort {
public:
    virtual ~TonePort() = default;
    virtual void tone(int frequencyHz, int durationMs) = 0;
};

}  // namespace tw
