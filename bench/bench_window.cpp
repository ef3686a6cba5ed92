// The window paths, measured in the real main window on Qt's offscreen platform, plus the Qt
// yardsticks they are compared with. One run measures one thing and prints "key value" lines:
//
//   bench_window start DIR        start-up to the first painted window, memory after start
//   bench_window op NAME DIR      start, the op's preparation, then the op until painted
//   bench_window ops              the op names, one a line, with what each does
//   bench_window bare             a bare Qt window with the same controls and no data
//   bench_window plaintext FILE   QPlainTextEdit::setPlainText of FILE's text until painted
//   bench_window buffertable FILE the yardstick of start-up: a bare window whose QTableView
//                                 shows FILE's records over one buffer of its bytes
//
// DIR holds crm.txt (and receives the settings, the search history and backup/). Keys printed:
// start_ms, op_ms, rss_mb (resident after the run), peak_mb (high-water), close_begin_ns (the
// monotonic clock as a close begins: the caller takes the process's end), check (what the op
// left, so a run that did not do its work is seen). TARNWICK_BENCH_T0 holds the caller's
// monotonic clock in nanoseconds at the spawn; start_ms counts from it (else from main).

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

#include "common/cp1252.h"
#include "common/local_time.h"
#include "common/ports.h"
#include "common/runtime_error.h"
#include "ui/app/program.h"
#include "ui/editor/editor_widget.h"
#include "ui/shared/text_convert.h"
#include "ui/window/contact_list_view.h"
#include "ui/window/layout.h"
#include "ui/window/main_window.h"
#include "ui/window/search_box_widget.h"
#include "ui/window/status_line.h"
#include "ui/window/toolbar.h"

namespace tw::bench {

namespace {

using ui::MainWindow;

std::int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double msSince(std::int64_t startNs) {
    return static_cast<double>(monotonicNs() - startNs) / 1e6;
}

void print(const char* key, double value) {
    std::printf("%s %.3f\n", key, value);
}

void printNs(const char* key, std::int64_t ns) {
    std::printf("%s %lld\n", key, static_cast<long long>(ns));
}

void printMemory() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    print("rss_mb", static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
                        (1024.0 * 1024.0));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    print("peak_mb", static_cast<double>(usage.ru_maxrss) / 1024.0);
}

// Counts the paint events of one window's widgets.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QWidget& window) : window_(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w == &window_ || window_.isAncestorOf(w)) {
                ++paints;
            }
        }
        return false;
    }

private:
    QWidget& window_;
};

// Runs the event loop until `window` has been painted at least once since `watch` began and a
// pass of the loop paints nothing more (every update the change asked for is on screen).
void untilPainted(PaintWatch& watch) {
    const std::int64_t giveUp = monotonicNs() + 900LL * 1000000000;
    while (watch.paints == 0 && monotonicNs() < giveUp) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    for (;;) {
        const int before = watch.paints;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (watch.paints == before) {
            break;
        }
    }
}

// Runs the event loop until `window` shows everything pending.
void untilIdle(QWidget& window) {
    PaintWatch watch(window);
    window.update();
    untilPainted(watch);
}

// Times `op` until the window shows its result.
double timeUntilPainted(QWidget& window, const std::function<void()>& op) {
    PaintWatch watch(window);
    const std::int64_t t0 = monotonicNs();
    op();
    untilPainted(watch);
    return msSince(t0);
}

// Sounds nothing.
class SilentTones final : public TonePort {
public:
    void tone(int, int) override {}
};

// Answers every question Yes and every notice Ok at once, as a user who agrees would.
class AgreeingBoxes final : public MessageBoxPort, public ErrorReportPort {
public:
    BoxAnswer show(std::string_view text, std::string_view, BoxButtons buttons, BoxIcon) override {
        std::fprintf(stderr, "box: %.*s\n", static_cast<int>(std::min<size_t>(text.size(), 80)),
                     text.data());
        return buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    }
    bool showReport(std::string_view text) override {
        std::fprintf(stderr, "error report: %.*s\n", static_cast<int>(text.size()), text.data());
        return true;
    }
};

// The real main window over DIR, started and painted.
struct Session {
    explicit Session(const std::filesystem::path& dir)
        : window(ui::WindowServices{dir, dir / "tarnwick", tones, boxes, boxes, clock,
                                    [](int code) { std::_Exit(code); }}) {}

    // Starts the window as the program does and waits for its first paint; the time counts from
    // `t0` (monotonic ns).
    double start(std::int64_t t0) {
        PaintWatch watch(window);
        window.start();
        untilPainted(watch);
        return static_cast<double>(monotonicNs() - t0) / 1e6;
    }

    void click(const char* caption) {
        auto* button = window.toolbar().findChild<QToolButton*>(QString::fromLatin1(caption));
        if (button == nullptr) {
            std::fprintf(stderr, "no button %s\n", caption);
            std::exit(2);
        }
        button->click();
    }

    void key(QWidget& target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
             const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(&target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QCoreApplication::sendEvent(&target, &release);
    }

    void focus(QWidget& w) {
        w.setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }

    // Runs the event loop until the window shows what is pending.
    void settle() { untilIdle(window); }

    SilentTones tones;
    AgreeingBoxes boxes;
    SystemClock clock;
    MainWindow window;
};

// One measured window operation: what it needs first, the timed action, and what it left.
struct WindowOp {
    const char* name;
    const char* about;
    std::function<void(Session&)> prepare;
    std::function<void(Session&)> run;
    std::function<std::string(Session&)> check;
};

std::string listCheck(Session& s) {
    return "rows=" + std::to_string(s.window.contactList().rowCount()) +
           " header=" + s.window.contactList().headerText();
}

std::string editorCheck(Session& s) {
    return "editor_chars=" + std::to_string(s.window.editor().textLength());
}

void noPreparation(Session&) {}

void showAll(Session& s) {
    s.click("Show All");
}

// The term the search paths use: a surname and a company name, in about one record in ten.
constexpr char kSearchTerm[] = "quell";

// Every window operation, by name. New paths are added here and then named in the script.
const std::vector<WindowOp>& windowOps() {
    static const std::vector<WindowOp> ops = {
        {"showall", "Show All (Ctrl+E) until painted", noPreparation, showAll, editorCheck},
        {"saveall", "Save All (Yes) after Show All, until the list is refilled and painted",
         [](Session& s) {
             showAll(s);
             s.settle();
         },
         [](Session& s) { s.click("Save All"); }, listCheck},
        {"search", "Enter in the search box with the term quell",
         [](Session& s) {
             s.window.searchBox().lineEdit()->setText(QString::fromLatin1(kSearchTerm));
             s.focus(*s.window.searchBox().lineEdit());
         },
         [](Session& s) { s.key(*s.window.searchBox().lineEdit(), Qt::Key_Return); }, listCheck},
        {"all", "All after a search: the whole list refilled",
         [](Session& s) {
             s.window.searchBox().lineEdit()->setText(QString::fromLatin1(kSearchTerm));
             s.focus(*s.window.searchBox().lineEdit());
             s.key(*s.window.searchBox().lineEdit(), Qt::Key_Return);
             s.settle();
         },
         [](Session& s) { s.click("All"); }, listCheck},
        {"save", "Save (the current record, then the whole file)", noPreparation,
         [](Session& s) { s.click("Save"); },
         [](Session& s) { return s.window.statusLine().text().toStdString(); }},
        {"delete", "Delete the current record (list focused)",
         [](Session& s) { s.focus(s.window.contactList()); }, [](Session& s) { s.click("Delete"); },
         listCheck},
        {"new", "New: a record appended, selected and shown", noPreparation,
         [](Session& s) { s.click("New"); }, listCheck},
        {"listdown", "Down in the list: the next record selected and shown",
         [](Session& s) { s.focus(s.window.contactList()); },
         [](Session& s) { s.key(s.window.contactList(), Qt::Key_Down); },
         [](Session& s) { return "row=" + std::to_string(s.window.contactList().selectedRow()); }},
        {"key", "a letter typed in the middle of the text after Show All",
         [](Session& s) {
             showAll(s);
             s.settle();
             ui::EditorWidget& e = s.window.editor();
             const int middle = e.textLength() / 2;
             e.select({middle, middle});
             s.focus(e);
             s.settle();
         },
         [](Session& s) {
             // The keys go to the view that shows the text (the large view for a whole file).
             ui::EditorWidget& e = s.window.editor();
             s.key(e.focusProxy() ? *e.focusProxy() : e, Qt::Key_X, Qt::NoModifier,
                   QStringLiteral("x"));
         },
         editorCheck},
        {"close", "close box to the process's end (time taken by the caller)", noPreparation,
         nullptr, nullptr},
        {"close-after-showall", "close after a Show All", showAll, nullptr, nullptr},
    };
    return ops;
}

const WindowOp* findOp(std::string_view name) {
    for (const WindowOp& op : windowOps()) {
        if (name == op.name) {
            return &op;
        }
    }
    return nullptr;
}

int runStart(const std::filesystem::path& dir, std::int64_t t0) {
    Session s(dir);
    print("start_ms", s.start(t0));
    printMemory();
    std::fflush(stdout);
    std::_Exit(0);
}

int runOp(const WindowOp& op, const std::filesystem::path& dir, std::int64_t t0) {
    Session s(dir);
    print("start_ms", s.start(t0));
    op.prepare(s);
    s.settle();
    if (!op.run) {
        // A close: the window closes and the process ends as the program's do.
        printNs("close_begin_ns", monotonicNs());
        std::fflush(stdout);
        s.window.close();
        QCoreApplication::processEvents();
        // When the files were written: the rest of the close is the process's end.
        printNs("close_written_ns", monotonicNs());
        std::fflush(stdout);
        ui::endAfterClose(0);
        return 0;
    }
    print("op_ms", timeUntilPainted(s.window, [&] { op.run(s); }));
    printMemory();
    std::printf("check %s\n", op.check(s).c_str());
    std::fflush(stdout);
    std::_Exit(0);
}

// The bare window: the same kinds of controls at the same places, no data, no start-up work.
struct BareWindow {
    BareWindow() : toolbar(new ui::Toolbar([](int) {}, &window)) {
        window.resize(800, 800);
        search = new QLineEdit(&window);
        history = new QListWidget(&window);
        list = new QTreeView(&window);
        model.setHorizontalHeaderLabels(
            {QStringLiteral("All Contacts"), QStringLiteral("Position")});
        list->setModel(&model);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        editor = new QPlainTextEdit(&window);
        editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        status = new QLabel(QStringLiteral("Welcome"), &window);

        toolbar->setGeometry(0, 0, 800, toolbar->sizeHint().height());
        const int t = toolbar->sizeHint().height();
        const ui::LayoutRects r = ui::layoutRects(800, 800, t, 400, 200);
        search->setGeometry(r.searchBox.x(), r.searchBox.y(), 400, 22);
        history->setGeometry(r.searchBox.x(), r.searchBox.y() + 22, 400, 178);
        list->setGeometry(r.contactList);
        editor->setGeometry(r.editor);
        status->setGeometry(0, 800 - 20, 800, 20);
    }

    QWidget window;
    ui::Toolbar* toolbar;
    QLineEdit* search;
    QListWidget* history;
    QTreeView* list;
    QStandardItemModel model{0, 2};
    QPlainTextEdit* editor;
    QLabel* status;
};

int runBare(std::int64_t t0) {
    BareWindow bare;
    PaintWatch watch(bare.window);
    bare.window.show();
    untilPainted(watch);
    print("start_ms", msSince(t0));
    printMemory();
    std::fflush(stdout);
    std::_Exit(0);
}

int runPlainText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    BareWindow bare;
    PaintWatch watch(bare.window);
    bare.window.show();
    untilPainted(watch);
    // The text as the editor shows it (8-bit to UTF-16, one line break per CR LF), untimed.
    const QString text = ui::fromCrLf(ui::fromText8(bytes));
    print("op_ms", timeUntilPainted(bare.window, [&] { bare.editor->setPlainText(text); }));
    printMemory();
    std::printf("check editor_chars=%d\n", bare.editor->document()->characterCount());
    // Then a letter typed in the middle, as the window's "key" op types it.
    QTextCursor c = bare.editor->textCursor();
    c.setPosition(bare.editor->document()->characterCount() / 2);
    bare.editor->setTextCursor(c);
    bare.editor->centerCursor();
    bare.editor->setFocus();
    untilIdle(bare.window);
    print("key_ms", timeUntilPainted(bare.window, [&] {
              QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
              QCoreApplication::sendEvent(bare.editor, &press);
              QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
              QCoreApplication::sendEvent(bare.editor, &release);
          }));
    std::fflush(stdout);
    std::_Exit(0);
}

// The records of a contact file over one buffer of its bytes: the file read whole, the
// delimiters found with memchr, a title decoded (Windows-1252) only when its row is drawn. The
// least a contact list over the same file can do, and so the yardstick of the start.
class BufferTableModel final : public QAbstractTableModel {
public:
    explicit BufferTableModel(const std::filesystem::path& file) {
        if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
            std::fseek(f, 0, SEEK_END);
            const long size = std::ftell(f);
            std::fseek(f, 0, SEEK_SET);
            bytes_.resize(static_cast<std::size_t>(std::max(0L, size)));
            if (std::fread(bytes_.data(), 1, bytes_.size(), f) != bytes_.size()) {
                bytes_.clear();
            }
            std::fclose(f);
        }
        const char* p = bytes_.data();
        const char* const end = p + bytes_.size();
        starts_.push_back(0);
        while (p < end) {
            const void* plus = std::memchr(p, '+', static_cast<std::size_t>(end - p));
            if (plus == nullptr) {
                break;
            }
            p = static_cast<const char*>(plus);
            if (end - p >= 4 && std::memcmp(p, "++++", 4) == 0) {
                starts_.push_back(static_cast<std::size_t>(p + 4 - bytes_.data()));
                p += 4;
            } else {
                ++p;
            }
        }
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(starts_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 2;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) {
            return {};
        }
        if (index.column() == 1) {
            return index.row() + 1;
        }
        std::size_t at = starts_[static_cast<std::size_t>(index.row())];
        while (at < bytes_.size() &&
               (bytes_[at] == '\r' || bytes_[at] == '\n' || bytes_[at] == ' ')) {
            ++at;
        }
        QString title;
        for (; at < bytes_.size() && bytes_[at] != '\r' && bytes_[at] != '\n'; ++at) {
            title += QChar(windows1252Char(static_cast<unsigned char>(bytes_[at])));
        }
        return title;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
            return {};
        }
        return section == 0 ? QStringLiteral("All Contacts") : QStringLiteral("Position");
    }

private:
    std::string bytes_;
    std::vector<std::size_t> starts_;
};

int runBufferTable(const std::filesystem::path& file, std::int64_t t0) {
    BareWindow bare;
    BufferTableModel model(file);
    auto* table = new QTableView(&bare.window);
    table->setModel(&model);
    table->setGeometry(bare.list->geometry());
    table->setColumnWidth(0, 400);
    table->setColumnWidth(1, 150);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    bare.list->hide();
    PaintWatch watch(bare.window);
    bare.window.show();
    untilPainted(watch);
    print("start_ms", msSince(t0));
    printMemory();
    std::printf("check rows=%d\n", model.rowCount());
    std::fflush(stdout);
    std::_Exit(0);
}

int usage() {
    std::fprintf(stderr,
                 "usage: bench_window start DIR | op NAME DIR | ops | bare | plaintext FILE | "
                 "buffertable FILE\n");
    return 2;
}

}  // namespace

int benchMain(int argc, char* argv[], std::int64_t t0) {
    if (argc < 2) {
        return usage();
    }
    const std::string mode = argv[1];
    if (mode == "ops") {
        for (const WindowOp& op : windowOps()) {
            std::printf("%s\t%s\n", op.name, op.about);
        }
        return 0;
    }
    if (const char* env = std::getenv("TARNWICK_BENCH_T0")) {
        t0 = std::strtoll(env, nullptr, 10);
    }
    QApplication app(argc, argv);
    if (mode == "start" && argc == 3) {
        return runStart(argv[2], t0);
    }
    if (mode == "op" && argc == 4) {
        const WindowOp* op = findOp(argv[2]);
        if (op == nullptr) {
            std::fprintf(stderr, "unknown op %s\n", argv[2]);
            return 2;
        }
        return runOp(*op, argv[3], t0);
    }
    if (mode == "bare") {
        return runBare(t0);
    }
    if (mode == "plaintext" && argc == 3) {
        return runPlainText(argv[2]);
    }
    if (mode == "buffertable" && argc == 3) {
        return runBufferTable(argv[2], t0);
    }
    return usage();
}

}  // namespace tw::bench

int main(int argc, char* argv[]) {
    const std::int64_t t0 = tw::bench::monotonicNs();
    return tw::bench::benchMain(argc, argv, t0);
}
