// What the operator waits for in the real program (the build's marbete), on a customer file of
// 1 000 000 customers against one of 7, each figure the median of several runs and the two
// compared as a ratio measured in the same run:
//   StartToLabelWindow/<n>  from starting the program to the label window on the screen
//   SearchDialogShown/<n>   from the click on "Buscar Cliente" to the search dialog on the screen
//   NoMatchKeystroke/<n>    from a key typed into the search field, by code, that makes a search
//                           matching nothing (every record looked at) to the field showing it
//   NoMatchKeystrokeIndexed/<n>  the same on the same customers with a FoxPro .cdx beside them
//                           (tags CLIENTE and NOMBRE), typed once the dialog has waited long
//                           enough for the index to be checked whole against the records
//
//   build/bench/window_bench [--program=PATH] [Google Benchmark's options]
// It starts itself on a private X display with a window manager (scripts/xvfb-run-test), never on
// the desktop it was started from. --program measures another build of marbete (the one built
// beside this benchmark by default), to compare two builds. The two files are written once
// into the benchmark's build folder by customer_tables.py (python3-dbf writes the 7 customers,
// the large file is them with customers appended behind) and kept for later runs.
//
// "On the screen" is when the window's pixels are drawn: the X server's DAMAGE extension reports
// the first drawing into the program's window, which is the moment the operator sees it. The
// window being mapped comes before that (the program paints after the server says the window is
// exposed), and a window manager's frame can appear around a window that is still empty, so
// neither measures the wait; a timestamp the program wrote itself would leave out the time its
// drawing waits in its own queue of requests to the server (a program busy after painting sends
// it only when it next waits), and the program reads no environment variable that could ask it
// for one. The runs of the two files take turns, so that a machine busy for a while weighs on
// both sides of a ratio. The wait runs from this process's monotonic clock, read when the
// program is started or the input is sent (XTEST, as a mouse or a keyboard gives it), to the
// server's own time of the drawing, which its report carries (the same clock, in whole
// milliseconds): on a busy machine the report can reach this process a few milliseconds late,
// later still when the program measured keeps a processor busy right after it has painted. A
// keystroke's figure waits for a drawing wider than the text cursor: the cursor's blinking draws
// too, but only its own few pixels.
#include "cdx_writer.h"

#include <benchmark/benchmark.h>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

const std::string kLabelWindowTitle = "Impresi\xc3\xb3n de etiquetas de 5 X 10 cm.  sin c\xc3\xb3"
                                      "digo de barras.";
const std::string kDialogTitle = "Buscar cliente";
// "Buscar Cliente" in the label window's client area (the process tests click it there too).
constexpr int kSearchButtonX = 404;
constexpr int kSearchButtonY = 260;
constexpr std::uint32_t kNine = 0x39, kLetterX = 0x78, kBackSpace = 0xff08; // keysyms
// Wider than the text cursor's blink, narrower than the search field.
constexpr int kTextDrawnWidth = 20;
constexpr auto kPatience = std::chrono::seconds(60);

std::filesystem::path tableFolder(int records) {
    return std::filesystem::path(MARBETE_BENCH_DIR) / ("customers-" + std::to_string(records));
}

// The same customers with a FoxPro .cdx beside them, tags CLIENTE and NOMBRE, as the FoxPro
// programs keep CLIENTES.dbf.
std::filesystem::path indexedTableFolder(int records) {
    return std::filesystem::path(MARBETE_BENCH_DIR) /
           ("customers-" + std::to_string(records) + "-indexed");
}

// The program's windows as the X server sees them: each top-level window created since this
// connection began is watched for its mapping and for drawing into it.
class Screen {
public:
    struct Window {
        bool mapped = false;
        std::optional<std::string> title; // asked once, at its first drawing
        std::uint32_t pid = 0;
    };
    struct Drawing {
        xcb_window_t window;
        xcb_rectangle_t area;
        Clock::time_point at;      // when its report arrived here
        Clock::time_point drawnAt; // when the server drew it, by its clock (whole milliseconds)
    };

    Screen() {
        int screenNumber = 0;
        connection_ = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection_)) {
            throw std::runtime_error("no X display");
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber; ++i) {
            xcb_screen_next(&it);
        }
        root_ = it.data->root;
        const xcb_query_extension_reply_t* damage =
            xcb_get_extension_data(connection_, &xcb_damage_id);
        const xcb_query_extension_reply_t* test = xcb_get_extension_data(connection_, &xcb_test_id);
        if (!damage || !damage->present || !test || !test->present) {
            throw std::runtime_error("the X server lacks DAMAGE or XTEST");
        }
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(connection_,
                                            xcb_damage_query_version(connection_, 1, 1), nullptr));
        const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
        netWmName_ = atom("_NET_WM_NAME");
        netWmPid_ = atom("_NET_WM_PID");
        utf8_ = atom("UTF8_STRING");
        xcb_flush(connection_);
    }
    ~Screen() { xcb_disconnect(connection_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Events until `done` holds or the patience runs out (then false).
    template <class Done> bool waitUntil(Done done, Clock::duration patience = kPatience) {
        const auto end = Clock::now() + patience;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                take(event, Clock::now());
                free(event);
            }
            if (done()) {
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(connection_)) {
                return false;
            }
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), 50)));
        }
    }

    // Events until nothing has been drawn for `quiet`.
    void settle(Clock::duration quiet = std::chrono::milliseconds(250)) {
        waitUntil([&] { return Clock::now() - lastDrawing_ >= quiet; }, std::chrono::seconds(5));
    }

    // The first drawing at or after `since` into a window of `pid` titled `title`, at least
    // `width` pixels wide.
    std::optional<Drawing> firstDrawing(std::uint32_t pid, const std::string& title,
                                        Clock::time_point since, int width = 1) {
        std::optional<Drawing> found;
        waitUntil([&] {
            for (const Drawing& drawing : drawings_) {
                const auto window = windows_.find(drawing.window);
                if (drawing.at >= since && window != windows_.end() && window->second.pid == pid &&
                    window->second.title == title && drawing.area.width >= width) {
                    found = drawing;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    std::optional<xcb_window_t> windowOf(std::uint32_t pid, const std::string& title) const {
        for (const auto& [id, window] : windows_) {
            if (window.pid == pid && window.title == title && window.mapped) {
                return id;
            }
        }
        return std::nullopt;
    }

    void forgetDrawings() { drawings_.clear(); }

    // A left click at `x`,`y` of `window`'s client area, as the mouse gives it.
    void click(xcb_window_t window, int x, int y) {
        auto* at = xcb_translate_coordinates_reply(
            connection_,
            xcb_translate_coordinates(connection_, window, root_, static_cast<std::int16_t>(x),
                                      static_cast<std::int16_t>(y)),
            nullptr);
        if (!at) {
            throw std::runtime_error("the window is gone");
        }
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, at->dst_x,
                            at->dst_y, 0);
        free(at);
        xcb_flush(connection_);
    }
    void pressButton() {
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root_, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root_, 0, 0, 0);
        xcb_flush(connection_);
    }
    void typeKey(std::uint32_t keysym) {
        const xcb_keycode_t code = keycodeOf(keysym);
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, root_, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, root_, 0, 0, 0);
        xcb_flush(connection_);
    }

private:
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        return value;
    }

    std::optional<std::string> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, name, type, 0, 1024), nullptr);
        if (!reply || reply->type == XCB_ATOM_NONE) {
            free(reply);
            return std::nullopt;
        }
        std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                          static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        free(reply);
        return value;
    }

    void learnName(xcb_window_t id, Window& window) {
        if (window.title) {
            return;
        }
        window.title = property(id, netWmName_, utf8_).value_or("");
        if (const auto pid = property(id, netWmPid_, XCB_ATOM_CARDINAL); pid && pid->size() == 4) {
            std::memcpy(&window.pid, pid->data(), 4);
        }
    }

    void take(xcb_generic_event_t* event, Clock::time_point at) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (created->parent == root_ && !created->override_redirect) {
                watch(created->window);
            }
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (auto it = windows_.find(mapped->window); it != windows_.end()) {
                it->second.mapped = true;
                learnName(mapped->window, it->second);
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            windows_.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
        } else if (type == damageEvent_) {
            const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (auto it = windows_.find(damage->drawable); it != windows_.end()) {
                learnName(damage->drawable, it->second);
                drawings_.push_back(
                    {damage->drawable, damage->area, at, serverTime(damage->timestamp, at)});
                lastDrawing_ = at;
            }
        }
    }

    // The server's clock is the same monotonic clock, in milliseconds and 32 bits: the time is
    // told as so many whole milliseconds before the report arrived.
    static Clock::time_point serverTime(xcb_timestamp_t stamp, Clock::time_point arrived) {
        const auto here =
            std::chrono::duration_cast<std::chrono::milliseconds>(arrived.time_since_epoch());
        const auto before =
            static_cast<std::uint32_t>(static_cast<std::uint32_t>(here.count()) - stamp);
        return Clock::time_point(here - std::chrono::milliseconds(before));
    }

    // A window cannot be drawn into before it is mapped, which its program does only after
    // creating it and setting its properties: watching from its creation misses no drawing.
    void watch(xcb_window_t window) {
        const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &events);
        xcb_damage_create(connection_, xcb_generate_id(connection_), window,
                          XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(connection_);
        windows_[window] = {};
    }

    xcb_keycode_t keycodeOf(std::uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* map = xcb_get_keyboard_mapping_reply(
            connection_,
            xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                     static_cast<std::uint8_t>(count)),
            nullptr);
        xcb_keycode_t found = 0;
        if (map) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int k = 0; k < count && found == 0; ++k) {
                if (syms[k * map->keysyms_per_keycode] == keysym) {
                    found = static_cast<xcb_keycode_t>(setup->min_keycode + k);
                }
            }
        }
        free(map);
        if (found == 0) {
            throw std::runtime_error("no key gives keysym " + std::to_string(keysym));
        }
        return found;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint8_t damageEvent_ = 0;
    xcb_atom_t netWmName_ = 0, netWmPid_ = 0, utf8_ = 0;
    std::map<xcb_window_t, Window> windows_;
    std::vector<Drawing> drawings_;
    Clock::time_point lastDrawing_{};
};

Screen& screen() {
    static Screen theScreen;
    return theScreen;
}

std::string& programPath() {
    static std::string path = MARBETE_PROGRAM;
    return path;
}

// The program started in a table's folder; stopped when this goes.
class Program {
public:
    explicit Program(int records) : Program(tableFolder(records)) {}
    // The program started in `folder`, where it finds CLIENTES.dbf.
    explicit Program(const std::filesystem::path& folder) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::string program = programPath();
        char* argv[] = {program.data(), nullptr};
        screen().forgetDrawings();
        startedAt = Clock::now();
        const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            throw std::runtime_error("cannot start " + program);
        }
    }
    ~Program() {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    std::uint32_t id() const { return static_cast<std::uint32_t>(pid); }

    pid_t pid = 0;
    Clock::time_point startedAt;
};

double since(Clock::time_point from, Clock::time_point to) {
    return std::max(0.0, std::chrono::duration<double>(to - from).count());
}

// The label window on the screen, at rest.
xcb_window_t labelWindowShown(benchmark::State& state, const Program& program) {
    const auto drawn = screen().firstDrawing(program.id(), kLabelWindowTitle, program.startedAt);
    if (!drawn) {
        state.SkipWithError("the label window did not appear");
        return 0;
    }
    screen().settle();
    return drawn->window;
}

std::optional<Clock::duration> openSearchDialog(benchmark::State& state, xcb_window_t window,
                                                const Program& program) {
    screen().click(window, kSearchButtonX, kSearchButtonY);
    screen().settle(); // the button's hover look, drawn before the click
    const auto clicked = Clock::now();
    screen().pressButton();
    const auto drawn = screen().firstDrawing(program.id(), kDialogTitle, clicked);
    if (!drawn) {
        state.SkipWithError("the search dialog did not appear");
        return std::nullopt;
    }
    return std::max(Clock::duration::zero(), drawn->drawnAt - clicked);
}

void startToLabelWindow(benchmark::State& state, int records) {
    for (auto _ : state) {
        Program program(records);
        const auto drawn =
            screen().firstDrawing(program.id(), kLabelWindowTitle, program.startedAt);
        if (!drawn) {
            state.SkipWithError("the label window did not appear");
            break;
        }
        state.SetIterationTime(since(program.startedAt, drawn->drawnAt));
        screen().settle();
    }
}

void searchDialogShown(benchmark::State& state, int records) {
    for (auto _ : state) {
        Program program(records);
        const xcb_window_t window = labelWindowShown(state, program);
        if (window == 0) {
            break;
        }
        const auto waited = openSearchDialog(state, window, program);
        if (!waited) {
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*waited).count());
        screen().settle();
    }
}

// The program runs through the repetition's keystrokes: "X" is typed first (a code search waits
// for a digit), then each iteration types "9", which searches "X9", a code no customer has, and
// BackSpace takes it back.
void noMatchKeystrokeIn(benchmark::State& state, const std::filesystem::path& folder,
                        std::chrono::milliseconds waitBeforeTyping) {
    Program program(folder);
    const xcb_window_t window = labelWindowShown(state, program);
    if (window == 0 || !openSearchDialog(state, window, program)) {
        return;
    }
    screen().settle();
    std::this_thread::sleep_for(waitBeforeTyping);
    screen().typeKey(kLetterX);
    screen().settle();
    for (auto _ : state) {
        const auto typed = Clock::now();
        screen().typeKey(kNine);
        const auto drawn =
            screen().firstDrawing(program.id(), kDialogTitle, typed, kTextDrawnWidth);
        if (!drawn) {
            state.SkipWithError("the search field did not show the key");
            break;
        }
        state.SetIterationTime(since(typed, drawn->drawnAt));
        screen().typeKey(kBackSpace);
        screen().settle();
    }
}

void noMatchKeystroke(benchmark::State& state, int records) {
    noMatchKeystrokeIn(state, tableFolder(records), std::chrono::milliseconds(0));
}

// The same with the index, checked whole against the records while the dialog waited (the
// operator's first seconds with it): the index answers, no record is read.
void noMatchKeystrokeIndexed(benchmark::State& state, int records) {
    noMatchKeystrokeIn(state, indexedTableFolder(records), std::chrono::seconds(3));
}

constexpr int kSmall = 7;
constexpr int kLarge = 1000000;

struct Figure {
    const char* name;
    void (*run)(benchmark::State&, int);
    int repetitions;
    int iterations;
    const char* goal;
    double ratioGoal; // 0: the goal is on the large file's time
    double largeGoalMs;
};

const Figure kFigures[] = {
    {"StartToLabelWindow", startToLabelWindow, 15, 1, "<= 1.2x", 1.2, 0},
    {"SearchDialogShown", searchDialogShown, 15, 1, "<= 1.2x", 1.2, 0},
    {"NoMatchKeystroke", noMatchKeystroke, 3, 5, "<= 30 ms on 1M", 0, 30},
    {"NoMatchKeystrokeIndexed", noMatchKeystrokeIndexed, 3, 5, "<= 5 ms on 1M", 0, 5},
};

// Keeps each benchmark's median for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medianMs[run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medianMs;
};

// CLIENTES.cdx for the customers of `records`, beside a link to their file, written by the
// tests' .cdx writer from the file's CLIENTE and NOMBRE fields; kept for later runs.
void makeIndexedTable(int records) {
    namespace fs = std::filesystem;
    const fs::path source = tableFolder(records) / "CLIENTES.dbf";
    const fs::path folder = indexedTableFolder(records);
    const fs::path table = folder / "CLIENTES.dbf";
    std::error_code error;
    if (fs::exists(folder / "CLIENTES.cdx", error) && fs::equivalent(table, source, error)) {
        return;
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::create_hard_link(source, table);
    std::ifstream in(source, std::ios::binary);
    char header[12];
    in.read(header, sizeof header);
    const auto byte = [&](int i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(header[i]));
    };
    const std::uint32_t count = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
    const std::uint32_t headerLength = byte(8) | byte(9) << 8;
    const std::uint32_t recordLength = byte(10) | byte(11) << 8;
    // customer_tables.py's fields: CLIENTE C(10) then NOMBRE C(60), after the deletion flag.
    marbete::dbase::testing::CdxTagToBuild code;
    code.name = code.keyExpression = "CLIENTE";
    code.keyLength = 10;
    marbete::dbase::testing::CdxTagToBuild name;
    name.name = name.keyExpression = "NOMBRE";
    name.keyLength = 60;
    in.seekg(headerLength);
    std::string record(recordLength, '\0');
    for (std::uint32_t i = 1; i <= count && in.read(record.data(), recordLength); ++i) {
        code.entries.emplace_back(record.substr(1, 10), i);
        name.entries.emplace_back(record.substr(11, 60), i);
    }
    std::sort(code.entries.begin(), code.entries.end());
    std::sort(name.entries.begin(), name.entries.end());
    std::ofstream(folder / "CLIENTES.cdx", std::ios::binary)
        << marbete::dbase::testing::buildCdx({code, name});
}

void makeTables() {
    const std::string command =
        "/usr/bin/python3 " MARBETE_SOURCE_DIR "/bench/customer_tables.py " MARBETE_BENCH_DIR;
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("customer_tables.py could not write the customer files");
    }
    makeIndexedTable(kLarge);
    makeIndexedTable(kSmall);
}

// The benchmark runs on a private X display with a window manager, never on the desktop it was
// started from: another desktop's effects and windows would be measured too.
void runOnPrivateDisplay(int argc, char** argv) {
    std::vector<std::string> words{MARBETE_SOURCE_DIR "/scripts/xvfb-run-test",
                                   "--deadline",
                                   "3600",
                                   "--",
                                   "/proc/self/exe",
                                   "--on-private-display"};
    words[4] = std::filesystem::read_symlink("/proc/self/exe").string();
    for (int i = 1; i < argc; ++i) {
        words.emplace_back(argv[i]);
    }
    std::vector<char*> args;
    for (std::string& word : words) {
        args.push_back(word.data());
    }
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    std::perror("window_bench: cannot start scripts/xvfb-run-test");
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--on-private-display") != 0) {
        runOnPrivateDisplay(argc, argv);
    }
    argv[1] = argv[0];
    ++argv;
    --argc;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--program=", 10) == 0) {
            programPath() = argv[i] + 10;
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            break;
        }
    }
    // The repetitions of the two files take turns, so that a machine busier for a while weighs on
    // both alike and the ratio stays honest.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    args.push_back(nullptr);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    try {
        makeTables();
        screen();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "window_bench: %s\n", failure.what());
        return 1;
    }
    for (const Figure& figure : kFigures) {
        for (int records : {kLarge, kSmall}) {
            benchmark::RegisterBenchmark(figure.name, figure.run, records)
                ->Arg(records)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(figure.iterations)
                ->Repetitions(figure.repetitions)
                ->DisplayAggregatesOnly(true);
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-24s %10s %10s %8s   %s\n", "median", "1M", "7", "1M / 7", "goal");
    for (const Figure& figure : kFigures) {
        const auto large =
            reporter.medianMs.find(std::string(figure.name) + "/" + std::to_string(kLarge));
        const auto small =
            reporter.medianMs.find(std::string(figure.name) + "/" + std::to_string(kSmall));
        if (large == reporter.medianMs.end() || small == reporter.medianMs.end()) {
            continue;
        }
        const double ratio = large->second / small->second;
        const bool met =
            figure.ratioGoal > 0 ? ratio <= figure.ratioGoal : large->second <= figure.largeGoalMs;
        std::printf("%-24s %7.1f ms %7.1f ms %7.2fx   %s%s\n", figure.name, large->second,
                    small->second, ratio, figure.goal, met ? "" : "  (missed)");
    }
    return 0;
}
