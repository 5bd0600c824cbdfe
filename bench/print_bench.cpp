// Time from a print command to the job accepted by the scheduler, beside `lp` handing the same
// one-page PDF to the same queue, reported as a ratio. The benchmark runs its own private CUPS
// scheduler (scripts/test-printer) in the build tree; the queue is stopped, so jobs are accepted
// and kept but not filtered, and the filters take no processor time from what is measured.
#include "label/print_commands.h"
#include "printing/cups/page_canvas.h"
#include "printing/printer.h"

#include <benchmark/benchmark.h>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

const std::string kScript = MARBETE_SOURCE_DIR "/scripts/test-printer";
const std::string kFolder = MARBETE_BENCH_DIR "/cups-bench";

class Fields : public marbete::LabelFields {
public:
    std::string quantityText() const override { return quantity; }
    void setQuantityText(const std::string& text) override { quantity = text; }
    std::string lineText(int) const override { return {}; }
    std::string quantity = "1";
};

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool startScheduler() {
    if (run(kScript + " start " + kFolder + " >/dev/null") != 0) {
        return false;
    }
    ::setenv("CUPS_SERVER", (kFolder + "/cups.sock").c_str(), 1);
    ::setenv("CUPS_SERVERROOT", (kFolder + "/etc").c_str(), 1);
    ::setenv("HOME", (kFolder + "/home").c_str(), 1);
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
    return run("cupsdisable label") == 0;
}

void stopScheduler() {
    run("cancel -a label >/dev/null 2>&1");
    run(kScript + " stop " + kFolder);
}

// The same page the fragile-label command draws, as a file for lp.
std::string writeFragilePdf() {
    marbete::DeviceSettings letter;
    letter.dotsPerInchX = letter.dotsPerInchY = 600;
    letter.mediaWidth = 21590;
    letter.mediaHeight = 27940;
    marbete::CanvasFont font;
    font.setStyle(marbete::FontStyles{true});
    font.setSize(66);
    auto page = marbete::PageCanvas::open(letter);
    page->drawText(50, 60, "FRAGIL", font);
    const std::string path = kFolder + "/fragil.pdf";
    std::ofstream(path, std::ios::binary) << page->finish();
    return path;
}

void BM_PrintCommand(benchmark::State& state) {
    const marbete::LabelPrinterAccess printer = []() -> marbete::LabelPrinter& {
        return marbete::processPrinter();
    };
    const std::string copies = "2";
    Fields fields;
    for (auto _ : state) {
        fields.quantity = copies;
        marbete::printFragile(fields, printer);
    }
}

// lp itself, without a shell in between.
int runLp(const std::string& pdf) {
    std::vector<std::string> words{"lp", "-d", "label", "-n", "2", "-s", pdf};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "lp", nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_LpOnePagePdf(benchmark::State& state) {
    const std::string pdf = writeFragilePdf();
    for (auto _ : state) {
        if (runLp(pdf) != 0) {
            state.SkipWithError("lp failed");
            break;
        }
    }
}

BENCHMARK(BM_PrintCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_LpOnePagePdf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Keeps each benchmark's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                perIteration[run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perIteration;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!startScheduler()) {
        std::fprintf(stderr, "print_bench: the private scheduler did not start\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    stopScheduler();

    const auto command = reporter.perIteration.find("BM_PrintCommand");
    const auto lp = reporter.perIteration.find("BM_LpOnePagePdf");
    if (command != reporter.perIteration.end() && lp != reporter.perIteration.end()) {
        std::printf("print command / lp: %.2f (%.2f ms against %.2f ms; target at most 1.5)\n",
                    command->second / lp->second, command->second * 1e3, lp->second * 1e3);
    }
    return 0;
}
