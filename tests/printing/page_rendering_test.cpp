// What the printer object puts on the page, read back from its PDF with poppler's tools:
// positions in printer dots from the printable area, letter sizes at the printer's vertical
// resolution, the white cell under each text, the face, and the code page 1252 text.
#include "printing/printer.h"

#include "support/fake_print_spooler.h"
#include "support/pdf_inspection.h"

#include <gtest/gtest.h>

#include <functional>

namespace marbete {
namespace {

using test::FakePrintSpooler;

// Arial's (and Liberation Sans') ascent plus descent, in ems: the height of a text cell.
constexpr double kCellHeightInEms = 0.905273 + 0.211914;

struct Item {
    int x, y;
    std::string text;
};

// One job drawn through the printer object in bold at `size` points; the PDF's path.
std::string printedPdf(const DeviceSettings& settings, int size, const std::vector<Item>& items) {
    FakePrintSpooler system;
    system.settings["label"] = settings;
    Printer printer(system);
    printer.setNumCopies(1);
    printer.beginDoc();
    printer.setFontName("Arial");
    printer.setFontColor(0x000000);
    printer.setFontStyle(FontStyles{true});
    printer.setFontSize(size);
    for (const Item& item : items) {
        printer.textOut(item.x, item.y, item.text);
    }
    printer.endDoc();
    return test::writeTempFile(system.submissions.at(0).pdf, ".pdf");
}

DeviceSettings anisotropic() {
    DeviceSettings s = test::letterAt600();
    s.dotsPerInchY = 300;
    return s;
}

DeviceSettings a6WithoutMargins() {
    DeviceSettings s;
    s.dotsPerInchX = s.dotsPerInchY = 300;
    s.mediaWidth = 10500;
    s.mediaHeight = 14800;
    return s;
}

// --- Positions -----------------------------------------------------------------------------------

struct PositionCase {
    const char* name;
    DeviceSettings settings;
    int x, y;
    double left, top;     // where the text's cell lands, in points from the page's corner
    double width, height; // the page, in points: the printer's medium
};

void PrintTo(const PositionCase& c, std::ostream* os) {
    *os << c.name;
}

class PositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PositionTest, DotsCountFromThePrintableAreaOnTheMedium) {
    const PositionCase& c = GetParam();
    const auto pages = test::readPdfWords(printedPdf(c.settings, 11, {{c.x, c.y, "HOLA"}}));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width, c.width, 0.01);
    EXPECT_NEAR(pages[0].height, c.height, 0.01);
    ASSERT_EQ(pages[0].words.size(), 1u);
    // Half a dot of the coarser direction.
    const double tolerance = 36.0 / std::min(c.settings.dotsPerInchX, c.settings.dotsPerInchY);
    EXPECT_NEAR(pages[0].words[0].xMin, c.left, tolerance);
    EXPECT_NEAR(pages[0].words[0].yMin, c.top, tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Printers, PositionTest,
    ::testing::Values(
        // 6.35 mm and 12.7 mm margins are 18 and 36 points; 50 and 60 dots at 600 dpi 6 and 7.2.
        PositionCase{"LetterAt600", test::letterAt600(), 50, 60, 24.0, 43.2, 612, 792},
        PositionCase{"LetterAt600Origin", test::letterAt600(), 0, 0, 18.0, 36.0, 612, 792},
        // 2 mm margins are 5.6693 points; 50 and 60 dots at 203 dpi are 17.7340 and 21.2808.
        PositionCase{"LabelAt203", test::labelAt203(), 50, 60, 23.4033, 26.9502, 283.4646,
                     141.7323},
        PositionCase{"A6At300WithoutMargins", a6WithoutMargins(), 150, 300, 36.0, 72.0, 297.6378,
                     419.5276},
        // Across in 600ths of an inch, down in 300ths.
        PositionCase{"WiderAcrossThanDown", anisotropic(), 50, 60, 24.0, 50.4, 612, 792}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Letter size ---------------------------------------------------------------------------------

struct SizeCase {
    int points;
    DeviceSettings settings;
    int emDots;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.points << " points at " << c.settings.dotsPerInchY << " dpi";
}

class SizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeTest, PointsBecomeDotsAtTheVerticalResolution) {
    const SizeCase& c = GetParam();
    CanvasFont font;
    font.setSize(c.points);
    EXPECT_EQ(font.emHeightDots(c.settings.dotsPerInchY), c.emDots);

    const auto pages = test::readPdfWords(printedPdf(c.settings, c.points, {{50, 60, "H"}}));
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].words.size(), 1u);
    const double emPoints = c.emDots * 72.0 / c.settings.dotsPerInchY;
    EXPECT_NEAR(pages[0].words[0].yMax - pages[0].words[0].yMin, kCellHeightInEms * emPoints,
                0.02 * emPoints);
}

DeviceSettings atDpi(int dpi) {
    DeviceSettings s = test::letterAt600();
    s.dotsPerInchX = s.dotsPerInchY = dpi;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeTest,
    ::testing::Values(SizeCase{11, atDpi(300), 46}, SizeCase{66, atDpi(300), 275},
                      SizeCase{44, atDpi(300), 183}, SizeCase{11, atDpi(203), 31},
                      SizeCase{66, atDpi(203), 186}, SizeCase{44, atDpi(203), 124},
                      SizeCase{11, atDpi(600), 92}, SizeCase{11, anisotropic(), 46},
                      SizeCase{1, atDpi(36), 1} /* half a dot rounds up */,
                      SizeCase{3, atDpi(60), 3}),
    [](const auto& info) {
        return std::to_string(info.param.points) + "PointsAt" +
               std::to_string(info.param.settings.dotsPerInchX) + "x" +
               std::to_string(info.param.settings.dotsPerInchY);
    });

// --- What covers what ----------------------------------------------------------------------------

struct CoverCase {
    const char* name;
    std::vector<Item> items;
    // A rectangle in dots from the printable area's corner, and whether it is to be blank.
    int x, y, width, height;
    bool blank;
};

void PrintTo(const CoverCase& c, std::ostream* os) {
    *os << c.name;
}

class CoverTest : public ::testing::TestWithParam<CoverCase> {};

// At 600 dpi an 11-point line is 92 dots high, so lines 35 dots apart overlap; the cell of each
// line is white and hides the lower part of the line above. The page is rendered at 600 dpi, one
// pixel per dot, the printable area starting 150 pixels across and 300 down.
TEST_P(CoverTest, LaterCellsCoverEarlierLettersAndNothingShowsOutsideThePrintableArea) {
    const CoverCase& c = GetParam();
    const std::string pdf = printedPdf(test::letterAt600(), 11, c.items);
    const test::GrayImage image =
        test::renderGray(pdf, 600, 150 + c.x, 300 + c.y, c.width, c.height);
    const int darkest = image.darkest(0, 0, image.width, image.height);
    if (c.blank) {
        EXPECT_GE(darkest, 250);
    } else {
        EXPECT_LT(darkest, 100);
    }
}

// "H" is 92 dots of em: its cap stands about 17 to 83 dots below its cell's top.
const std::vector<Item> kTwoLines{{50, 60, "HHHH"}, {50, 95, "HHHH"}};

INSTANTIATE_TEST_SUITE_P(
    Cells, CoverTest,
    ::testing::Values(
        CoverCase{"UpperLineShowsAboveTheLowerCell", kTwoLines, 52, 80, 100, 13, false},
        CoverCase{"LowerCellHidesTheUpperLine", kTwoLines, 52, 97, 100, 12, true},
        CoverCase{
            "EmptyTextCoversNothing", {{50, 60, "HHHH"}, {50, 95, ""}}, 52, 97, 100, 12, false},
        // The printable area is 4800 dots across.
        CoverCase{"InsideThePrintableArea", {{4750, 60, "HHHHHHHH"}}, 4752, 80, 46, 60, false},
        CoverCase{
            "NothingPastThePrintableArea", {{4750, 60, "HHHHHHHH"}}, 4802, 60, 100, 100, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Face and text -------------------------------------------------------------------------------

TEST(Face, ArialIsWhatFontconfigGivesForIt) {
    const std::string pdf = printedPdf(test::letterAt600(), 11, {{50, 60, "HOLA"}});
    EXPECT_EQ(test::pdfFontNames(pdf),
              std::vector<std::string>{test::fontconfigFace("Arial:bold")});
}

TEST(Face, BoldStaysFromOneJobToTheNext) {
    FakePrintSpooler system;
    Printer printer(system);
    for (bool addBold : {false, true, false}) {
        printer.setNumCopies(1);
        printer.beginDoc();
        printer.setFontName("Arial");
        printer.setFontSize(11);
        if (addBold) {
            FontStyles style = printer.fontStyleNow();
            style.bold = true;
            printer.setFontStyle(style);
        }
        printer.textOut(50, 60, "HOLA");
        printer.endDoc();
    }
    ASSERT_EQ(system.submissions.size(), 3u);
    const std::string regular = test::fontconfigFace("Arial");
    const std::string bold = test::fontconfigFace("Arial:bold");
    ASSERT_NE(regular, bold);
    auto faceOf = [&](int job) {
        return test::pdfFontNames(test::writeTempFile(system.submissions[job].pdf, ".pdf"));
    };
    EXPECT_EQ(faceOf(0), std::vector<std::string>{regular});
    EXPECT_EQ(faceOf(1), std::vector<std::string>{bold});
    EXPECT_EQ(faceOf(2), std::vector<std::string>{bold}) << "bold is never taken away";
}

TEST(Text, CodePage1252ReachesThePageAsTyped) {
    const std::string pdf =
        printedPdf(test::letterAt600(), 11, {{50, 60, "CAMI\xD3N \xD1U\xD1O \x80 5 & <6>"}});
    const auto pages = test::readPdfWords(pdf);
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::string> words;
    for (const auto& word : pages[0].words) {
        words.push_back(word.text);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"CAMIÓN", "ÑUÑO", "€", "5", "&", "<6>"}));
}

TEST(Text, AnEmptyPageIsStillOnePage) {
    const auto pages = test::readPdfWords(printedPdf(test::letterAt600(), 11, {{50, 60, ""}}));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].words.empty());
}

} // namespace
} // namespace marbete
