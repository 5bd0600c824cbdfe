#pragma once
// A label printer that only records what it is asked to do, one line per operation, with the
// job-state refusals of the real printer object. Tests can make an operation fail as the real one
// would and run their own code in the middle of an operation (as the event loop does while a job
// is being spooled).

#include "core/error.h"
#include "printing/label_printer.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace marbete::testing {

class RecordingLabelPrinter : public LabelPrinter {
public:
    // Operation names as recorded, the first word of each line, and the keys of refuse().
    static constexpr const char* kNumCopies = "NumCopies";
    static constexpr const char* kBeginDoc = "BeginDoc";
    static constexpr const char* kFontName = "Font.Name";
    static constexpr const char* kFontColor = "Font.Color";
    static constexpr const char* kFontStyle = "Font.Style";
    static constexpr const char* kFontSize = "Font.Size";
    static constexpr const char* kTextOut = "TextOut";
    static constexpr const char* kEndDoc = "EndDoc";
    static constexpr const char* kAbort = "Abort";

    // Records into `log`, which other fakes may share so that one list shows the whole order.
    explicit RecordingLabelPrinter(std::vector<std::string>& log) : log_(log) {}

    // The named operation fails from now on with EPrinter(message), before it does anything.
    void refuse(const std::string& operation, std::string message) {
        refusals_[operation] = std::move(message);
    }
    // Runs after an operation is recorded and before its effect on the job's state: during
    // EndDoc, the job is still open.
    std::function<void(const std::string& operation)> during;

    // The printer's resolution as the printer reports it; not recorded as an operation.
    Resolution printerResolution{203, 203};

    bool printing() const { return printing_; }
    const FontStyles& style() const { return style_; }
    void setStyle(FontStyles style) { style_ = style; }

    void setNumCopies(int copies) override {
        refuseWhilePrinting(kNumCopies);
        record(kNumCopies, std::to_string(copies));
    }
    void beginDoc() override {
        refuseWhilePrinting(kBeginDoc);
        record(kBeginDoc, "");
        printing_ = true;
    }
    Resolution resolution() const override { return printerResolution; }
    void setFontName(const std::string& name) override { record(kFontName, name); }
    void setFontColor(std::uint32_t rgb) override {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(rgb));
        record(kFontColor, hex);
    }
    FontStyles fontStyleNow() const override { return style_; }
    void setFontStyle(FontStyles style) override {
        record(kFontStyle, describe(style));
        style_ = style;
    }
    void setFontSize(int points) override {
        refuseIfAsked(kFontSize);
        record(kFontSize, std::to_string(points));
    }
    void textOut(int x, int y, const std::string& text) override {
        requirePrinting();
        refuseIfAsked(kTextOut);
        record(kTextOut, std::to_string(x) + " " + std::to_string(y) + " '" + text + "'");
    }
    // A refused EndDoc closes the job, as the spooler refusing a finished document does.
    void endDoc() override {
        requirePrinting();
        if (refusals_.contains(kEndDoc)) {
            printing_ = false;
        }
        refuseIfAsked(kEndDoc);
        record(kEndDoc, "");
        printing_ = false;
    }
    void abort() override {
        requirePrinting();
        refuseIfAsked(kAbort);
        record(kAbort, "");
        printing_ = false;
    }

private:
    static std::string describe(const FontStyles& style) {
        std::string words;
        for (auto [on, word] :
             {std::pair{style.bold, "bold"}, std::pair{style.italic, "italic"},
              std::pair{style.underline, "underline"}, std::pair{style.strikeOut, "strikeout"}}) {
            if (on) {
                words += words.empty() ? word : std::string(" ") + word;
            }
        }
        return words.empty() ? "regular" : words;
    }

    void refuseIfAsked(const std::string& operation) {
        if (auto refusal = refusals_.find(operation); refusal != refusals_.end()) {
            throw EPrinter(refusal->second);
        }
    }
    void refuseWhilePrinting(const std::string& operation) {
        if (printing_) {
            throw EPrinter("Printing in progress");
        }
        refuseIfAsked(operation);
    }
    void requirePrinting() const {
        if (!printing_) {
            throw EPrinter("Printer is not currently printing");
        }
    }
    void record(const std::string& operation, const std::string& arguments) {
        log_.push_back(arguments.empty() ? operation : operation + " " + arguments);
        if (during) {
            during(operation);
        }
    }

    std::vector<std::string>& log_;
    std::map<std::string, std::string> refusals_;
    FontStyles style_;
    bool printing_ = false;
};

} // namespace marbete::testing
