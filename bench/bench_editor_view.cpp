// The editor on large texts, offscreen, against QPlainTextEdit::setPlainText of the same text.
// One run measures one thing and prints "key value" lines:
//
//   bench_editor_view show RECORDS       EditorWidget::setText of RECORDS generated records
//                                         until painted, keys typed after it, the text taken
//                                         back out as bytes
//   bench_editor_view plain RECORDS      QPlainTextEdit::setPlainText of the same text until
//                                         painted
//   bench_editor_view line BYTES WHERE   one line of BYTES bytes (WHERE: title, body, whole)
//                                         among 1,000 records: shown, keys typed, memory
//
// Keys: ms (until painted), key_ms (median of the keys typed), text_ms (the text as bytes),
// rss_added_mb (resident memory the operation added), file_mb, peak_mb.

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/text_encoding.h"
#include "contact_generator.h"
#include "ui/editor/editor_widget.h"
#include "ui/shared/text_convert.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double rssMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

double peakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1e3;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Types `keys` characters into the widget with the focus, each painted, and prints the median.
void typeKeys(QWidget& window, int keys) {
    std::vector<double> times;
    for (int i = 0; i < keys; ++i) {
        const auto t0 = Clock::now();
        QWidget* target = QApplication::focusWidget();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        window.repaint();
        times.push_back(msSince(t0));
    }
    std::printf("key_ms %.3f\nkey_max_ms %.3f\n", median(times),
                *std::max_element(times.begin(), times.end()));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s show|plain RECORDS | line BYTES title|body|whole\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const size_t size = std::strtoull(argv[2], nullptr, 10);
    std::string text;
    if (mode == "line") {
        const std::string where = argc > 3 ? argv[3] : "whole";
        const tw::bench::LongLine at = where == "title"  ? tw::bench::LongLine::Title
                                       : where == "body" ? tw::bench::LongLine::Body
                                                         : tw::bench::LongLine::Whole;
        text = tw::bench::generateLongLineFile(at, size, 1000);
    } else {
        text = tw::bench::generateContacts(size);
    }
    // In memory as the program holds a loaded Windows-1252 file: UTF-8.
    text = tw::windows1252ToUtf8(text);
    std::printf("file_mb %.1f\n", static_cast<double>(text.size()) / 1e6);
    if (mode == "plain") {
        QPlainTextEdit edit;
        edit.resize(700, 500);
        edit.show();
        QApplication::processEvents();
        const double before = rssMb();
        const auto t0 = Clock::now();
        edit.setPlainText(tw::ui::fromText8(text));
        edit.repaint();
        std::printf("ms %.1f\nrss_added_mb %.1f\n", msSince(t0), rssMb() - before);
        edit.setFocus();
        typeKeys(edit, 20);
    } else {
        tw::ui::EditorWidget editor;
        editor.resize(700, 500);
        editor.show();
        QApplication::processEvents();
        editor.giveFocus();
        const double before = rssMb();
        const auto t0 = Clock::now();
        editor.setText(text);
        editor.setCaretToStart();
        editor.repaint();
        std::printf("ms %.1f\nrss_added_mb %.1f\n", msSince(t0), rssMb() - before);
        std::printf("large_view %d\n", editor.showsLargeView() ? 1 : 0);
        typeKeys(editor, 30);
        std::string out;
        const auto t1 = Clock::now();
        editor.textInto(out);
        std::printf("text_ms %.1f\ntext_bytes %zu\n", msSince(t1), out.size());
    }
    std::printf("peak_mb %.1f\n", peakMb());
    return 0;
}
