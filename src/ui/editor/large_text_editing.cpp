// The large view's edits: the text replaced, undo steps, the changed state, clipboard, find.

#include "ui/editor/large_text_view.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/editor/large_text_support.h"

namespace tw::ui {

using namespace large_text;

// --- editing ------------------------------------------------------------------------------

void LargeTextView::applyEdit(int from, int to, const std::u16string& text) {
    const int firstLine = buffer_.lineOf(from);
    const int lastLine = buffer_.lineOf(to);
    const int breaks = static_cast<int>(std::count(text.begin(), text.end(), u'\n'));
    const int lineDelta = breaks - (lastLine - firstLine);
    if (QAccessible::isActive() && to > from) {
        QAccessibleTextRemoveEvent removed(this, from, textBetween(from, to));
        QAccessible::updateAccessibility(&removed);
    }
    buffer_.replace(from, to, text);
    if (QAccessible::isActive() && !text.empty()) {
        QAccessibleTextInsertEvent inserted(this, from, toQString(text));
        QAccessible::updateAccessibility(&inserted);
    }

    forgetLayouts(firstLine, lastLine, lineDelta, from);
    if (top_.line > lastLine) {
        top_.line += lineDelta;
    } else if (top_.line > firstLine) {
        top_ = {firstLine, 0};
        topLine_ = 0;
    }
    top_.line = std::clamp(top_.line, 0, buffer_.lineCount() - 1);
    top_.index = std::clamp(top_.index, 0, pieceCount(top_.line) - 1);
    updateScrollBar();
    viewport()->update();
    emit textChanged();
}

void LargeTextView::edit(int from, int to, const std::u16string& text, EditKind kind) {
    if (from == to && text.empty()) {
        return;
    }
    std::u16string removed = buffer_.slice(from, to);
    // Steps join as a plain text editor's do: typing goes on the typing (or the input method
    // text, paste or drop, or the typed-over selection) just before it, a deletion of a
    // character on the one before it; Enter, input method text, a paste and a drop start a step
    // of their own. Never across a caret move or the saved text.
    Step* last = mergeOpen_ && undoIndex_ > 0 && undoIndex_ == static_cast<int>(undo_.size()) &&
                         cleanIndex_ != undoIndex_
                     ? &undo_.back()
                     : nullptr;
    const int lastEnd = last ? last->pos + static_cast<int>(last->inserted.size()) : -1;
    bool merged = false;
    if (last && kind == EditKind::Typing && removed.empty() &&
        (last->kind == EditKind::Typing || last->kind == EditKind::Insertion) && lastEnd == from) {
        last->inserted += text;
        merged = true;
    } else if (last && kind == EditKind::Deletion && text.empty() &&
               last->kind == EditKind::Deletion && last->inserted.empty()) {
        if (to == last->pos) {
            last->pos = from;
            last->removed.insert(0, removed);
            merged = true;
        } else if (from == last->pos) {
            last->removed += removed;
            merged = true;
        }
    }
    if (!merged) {
        undo_.resize(static_cast<size_t>(undoIndex_));
        if (cleanIndex_ > undoIndex_) {
            cleanIndex_ = -1;  // the saved text can no longer be reached
        }
        undo_.push_back({from, std::move(removed), text, kind});
        ++undoIndex_;
    }
    applyEdit(from, to, text);
    caret_ = anchor_ = from + static_cast<int>(text.size());
    desiredX_ = -1;
    pageCaretTop_.reset();
    ensureCaretVisible();
    restartBlink();
    announceCaret();
    mergeOpen_ = kind != EditKind::Other;
}

bool LargeTextView::isChanged() const {
    if (cleanIndex_ == undoIndex_) {
        return false;
    }
    if (cleanIndex_ < 0) {
        return true;  // the saved text is out of undo's reach: taken as changed
    }
    // The steps between the saved text and this one touch only a window of the text: the part
    // before the first position any of them touched and the part after the last are shared.
    // Rebuild the saved text's window from this one's through the steps and compare.
    const bool back = cleanIndex_ < undoIndex_;  // undoing the steps leads to the saved text
    const int first = back ? cleanIndex_ : undoIndex_;
    const int last = back ? undoIndex_ : cleanIndex_;
    const int length = buffer_.length();
    // Visits the steps that lead from this text to the saved one, in the order they are taken,
    // each with its position, the text it takes away there and the text it puts in.
    const auto eachStep = [&](const auto& visit) {
        const auto take = [&](int k) {
            const Step& step = undo_[static_cast<size_t>(k)];
            visit(step.pos, back ? step.inserted : step.removed,
                  back ? step.removed : step.inserted);
        };
        if (back) {
            for (int k = last - 1; k >= first; --k) {
                take(k);
            }
        } else {
            for (int k = first; k < last; ++k) {
                take(k);
            }
        }
    };
    int len = length;
    int lo = length;
    int keep = length;  // characters at the end that no step touched
    eachStep([&](int pos, const std::u16string& gone, const std::u16string& come) {
        lo = std::min(lo, pos);
        keep = std::min(keep, len - pos - static_cast<int>(gone.size()));
        len += static_cast<int>(come.size()) - static_cast<int>(gone.size());
    });
    if (len != length) {
        return true;
    }
    const std::u16string now = buffer_.slice(lo, length - keep);
    std::u16string saved = now;
    eachStep([&](int pos, const std::u16string& gone, const std::u16string& come) {
        saved.replace(static_cast<size_t>(pos - lo), gone.size(), come);
    });
    return saved != now;
}

void LargeTextView::insertText(const QString& text) {
    const TextRange sel = selection();
    edit(sel.start, sel.end, normalisedBreaks(text), EditKind::Insertion);
}

void LargeTextView::undo() {
    if (undoIndex_ == 0) {
        return;
    }
    const Step& step = undo_[static_cast<size_t>(--undoIndex_)];
    applyEdit(step.pos, step.pos + static_cast<int>(step.inserted.size()), step.removed);
    // As a plain text editor does: the caret at the end of what the undo put back.
    setCaret(step.pos + static_cast<int>(step.removed.size()), false);
}

void LargeTextView::redo() {
    if (undoIndex_ >= static_cast<int>(undo_.size())) {
        return;
    }
    const Step& step = undo_[static_cast<size_t>(undoIndex_++)];
    applyEdit(step.pos, step.pos + static_cast<int>(step.removed.size()), step.inserted);
    setCaret(step.pos + static_cast<int>(step.inserted.size()), false);
}

void LargeTextView::copy() const {
    const TextRange sel = selection();
    if (sel.end <= sel.start) {
        return;
    }
    QString text = toQString(buffer_.slice(sel.start, sel.end));
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}

void LargeTextView::cut() {
    const TextRange sel = selection();
    if (sel.end <= sel.start) {
        return;
    }
    copy();
    edit(sel.start, sel.end, {});
}

void LargeTextView::paste() {
    if (const QClipboard* clipboard = QGuiApplication::clipboard()) {
        const QString text = clipboard->text();
        if (!text.isEmpty()) {
            insertText(text);
        }
    }
}

std::optional<TextRange> LargeTextView::find(std::u16string_view term, int from, bool down) const {
    if (term.empty()) {
        return std::nullopt;
    }
    // The text lies in blocks; a match may also cross from one block into the next, so the
    // characters either side of each block's end are searched as a small part of their own.
    const QStringView needle(term.data(), static_cast<qsizetype>(term.size()));
    const int length = buffer_.length();
    const int m = static_cast<int>(term.size());
    std::u16string scratch;
    const auto blockView = [this, &scratch](int b) {
        const std::u16string_view v = buffer_.block(b, scratch);
        return QStringView(v.data(), static_cast<qsizetype>(v.size()));
    };
    // A match starting in [lo, hi] that runs past `end` (the end of a block), the first one
    // (down) or the last one (up).
    const auto acrossEnd = [&](int end, int lo, int hi, bool first) -> std::optional<TextRange> {
        lo = std::max(lo, end - m + 1);
        hi = std::min(hi, end - 1);
        if (lo > hi || end >= length) {
            return std::nullopt;
        }
        const QString seam = toQString(buffer_.slice(lo, hi + m));
        for (int k = 0; k <= hi - lo; ++k) {
            const int at = first ? k : hi - lo - k;
            if (at + m <= seam.size() &&
                QStringView(seam).mid(at, m).compare(needle, Qt::CaseInsensitive) == 0) {
                return TextRange{lo + at, lo + at + m};
            }
        }
        return std::nullopt;
    };
    if (down) {
        if (from > length) {
            return std::nullopt;
        }
        from = std::max(from, 0);
        for (int b = buffer_.blockOf(from); b < buffer_.blockCount(); ++b) {
            const int start = buffer_.blockStart(b);
            const QStringView view = blockView(b);
            const qsizetype at =
                view.indexOf(needle, std::max(from - start, 0), Qt::CaseInsensitive);
            if (at >= 0) {
                return TextRange{start + static_cast<int>(at), start + static_cast<int>(at) + m};
            }
            const int end = start + static_cast<int>(view.size());
            if (auto r = acrossEnd(end, from, length, true)) {
                return r;
            }
        }
        return std::nullopt;
    }
    const int lastStart = std::min(from, length) - m;
    if (lastStart < 0) {
        return std::nullopt;
    }
    for (int b = buffer_.blockOf(lastStart); b >= 0; --b) {
        const int start = buffer_.blockStart(b);
        const QStringView view = blockView(b);
        const int end = start + static_cast<int>(view.size());
        if (auto r = acrossEnd(end, 0, lastStart, false)) {
            return r;
        }
        const int lastInBlock = std::min(lastStart, end - m) - start;
        if (lastInBlock >= 0) {
            const qsizetype at = view.lastIndexOf(needle, lastInBlock, Qt::CaseInsensitive);
            if (at >= 0) {
                return TextRange{start + static_cast<int>(at), start + static_cast<int>(at) + m};
            }
        }
    }
    return std::nullopt;
}

}  // namespace tw::ui
