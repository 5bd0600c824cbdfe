// The print spooler's Windows side under Wine, whose spooler hands its jobs to the private CUPS
// scheduler that run_windows_print_test.sh starts, with its default queue "label" made the tests'
// 203-dpi label printer (tests/printing/label-printer-203dpi.ppd): the default printer, its
// settings, a refused job with the system's reason, a job given up on, and a label of the
// template layout in three copies. What reached the scheduler is checked by the script from the
// Linux side: this program writes the lines it drew to printed_label.txt in its working folder.

#include "label/label_layouts.h"
#include "printing/system_print_spooler.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace marbete {
namespace {

constexpr int kLabelCopies = 3;

// The label printer's settings as its driver gives them: 203 dpi, a 100 x 50 mm label with 2 mm
// margins. The driver counts the medium and the margins in whole dots, so each may differ from
// the printer's description by up to one dot.
DeviceSettings labelAt203() {
    DeviceSettings s;
    s.dotsPerInchX = s.dotsPerInchY = 203;
    s.mediaWidth = 10000;
    s.mediaHeight = 5000;
    s.marginLeft = s.marginTop = s.marginRight = s.marginBottom = 200;
    return s;
}
constexpr int kOneDot = 2540 / 203 + 1; // in 1/100 mm

// The template's eight lines in code page 1252, accented letters and the euro sign among them.
const std::vector<std::string> kLabelLines{"IMPORTADO POR:",
                                           "DISTRIBUIDORA ALZOR, S.A. DE C.V.",
                                           "AV. JU\xC1REZ No. 5819, COL. EL MIRADOR",
                                           "CAMI\xD3N \xD1U\xD1O \x80 5",
                                           "RFC: ALZ9503016K7 C.P. 51627",
                                           "HECHO EN CHINA",
                                           "PEDIMENTO No. 3427",
                                           "CONTENIDO: 1 PIEZA"};

std::string utf8(const std::string& cp1252) {
    const int wideLength =
        MultiByteToWideChar(1252, 0, cp1252.data(), int(cp1252.size()), nullptr, 0);
    std::wstring wide(std::size_t(wideLength), L'\0');
    MultiByteToWideChar(1252, 0, cp1252.data(), int(cp1252.size()), wide.data(), wideLength);
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, out.data(), length, nullptr, nullptr);
    return out;
}

TEST(PrintingWindowsSpooler, TheDefaultPrinterIsTheLabelQueue) {
    const auto spooler = systemPrintSpooler();
    const DefaultPrinterAnswer answer = spooler->defaultPrinter();
    ASSERT_FALSE(answer.failure.has_value()) << answer.failure->text;
    EXPECT_EQ(answer.name, "label");
    const PrinterListAnswer list = spooler->printers();
    ASSERT_FALSE(list.failure.has_value()) << list.failure->text;
    EXPECT_NE(std::find(list.names.begin(), list.names.end(), "label"), list.names.end());
}

TEST(PrintingWindowsSpooler, TheLabelPrintersSettingsAreItsDriversOwn) {
    const std::optional<DeviceSettings> settings =
        systemPrintSpooler()->defaultDeviceSettings("label");
    ASSERT_TRUE(settings.has_value());
    const DeviceSettings expected = labelAt203();
    EXPECT_EQ(settings->dotsPerInchX, expected.dotsPerInchX);
    EXPECT_EQ(settings->dotsPerInchY, expected.dotsPerInchY);
    EXPECT_NEAR(settings->mediaWidth, expected.mediaWidth, kOneDot);
    EXPECT_NEAR(settings->mediaHeight, expected.mediaHeight, kOneDot);
    EXPECT_NEAR(settings->marginLeft, expected.marginLeft, kOneDot);
    EXPECT_NEAR(settings->marginTop, expected.marginTop, kOneDot);
    EXPECT_NEAR(settings->marginRight, expected.marginRight, kOneDot);
    EXPECT_NEAR(settings->marginBottom, expected.marginBottom, kOneDot);
}

TEST(PrintingWindowsSpooler, AnUnknownPrinterHasNoSettingsAndItsJobIsRefusedWithTheReason) {
    const auto spooler = systemPrintSpooler();
    EXPECT_FALSE(spooler->defaultDeviceSettings("ghost").has_value());
    auto job = spooler->openJob("ghost", labelAt203());
    ASSERT_NE(job, nullptr);
    job->drawText(50, 60, "NADIE", CanvasFont());
    job->endPage();
    GiveUpSignal waited;
    const JobAnswer answer = job->submit(waited);
    EXPECT_FALSE(answer.accepted);
    ASSERT_TRUE(answer.failure.has_value());
    EXPECT_EQ(answer.failure->code, ERROR_INVALID_PRINTER_NAME);
    EXPECT_FALSE(answer.failure->text.empty());
    EXPECT_EQ(answer.failure->text.find_first_of("\r\n"), std::string::npos);
}

TEST(PrintingWindowsSpooler, NoJobFromSettingsThatGiveNoPage) {
    DeviceSettings settings = labelAt203();
    settings.dotsPerInchY = 0;
    EXPECT_EQ(systemPrintSpooler()->openJob("label", settings), nullptr);
}

// The script finds no job of it in the scheduler.
TEST(PrintingWindowsSpooler, AJobGivenUpOnBeforeItIsSentIsNotSent) {
    auto job = systemPrintSpooler()->openJob("label", labelAt203());
    ASSERT_NE(job, nullptr);
    job->drawText(50, 60, "CANCELADO", CanvasFont());
    job->endPage();
    GiveUpSignal givenUp;
    givenUp.giveUp();
    const JobAnswer answer = job->submit(givenUp);
    EXPECT_FALSE(answer.accepted);
    EXPECT_FALSE(answer.failure.has_value());
}

// The template layout as the print command draws it, in the printer's own dots; the script
// compares the queue's PDF with the lines written to printed_label.txt.
TEST(PrintingWindowsSpooler, ALabelIsOneJobInItsCopies) {
    const auto spooler = systemPrintSpooler();
    std::optional<DeviceSettings> settings = spooler->defaultDeviceSettings("label");
    ASSERT_TRUE(settings.has_value());
    settings->copies = kLabelCopies;
    auto job = spooler->openJob("label", *settings);
    ASSERT_NE(job, nullptr);

    const LabelLayout& layout = templateLayout();
    CanvasFont font;
    font.setName(kLabelFontName);
    font.setColor(kLabelFontColor);
    font.setStyle(FontStyles{.bold = true});
    font.setSize(layout.fontSize);
    std::ofstream record("printed_label.txt");
    record << "dpi " << settings->dotsPerInchX << " " << settings->dotsPerInchY << "\n"
           << "margins " << settings->marginLeft << " " << settings->marginTop << "\n"
           << "points " << layout.fontSize << "\n"
           << "copies " << kLabelCopies << "\n";
    for (const LayoutItem& item : layout.items) {
        const std::string& text = kLabelLines.at(std::size_t(item.labelLine - 1));
        const int x = toPrinterDots(item.x, settings->dotsPerInchX);
        const int y = toPrinterDots(item.y, settings->dotsPerInchY);
        job->drawText(x, y, text, font);
        record << "line " << x << " " << y << " " << utf8(text) << "\n";
    }
    job->endPage();
    GiveUpSignal waited;
    const JobAnswer answer = job->submit(waited);
    ASSERT_TRUE(answer.accepted) << (answer.failure ? answer.failure->text : answer.message);
    EXPECT_GT(answer.jobId, 0);
}

} // namespace
} // namespace marbete
