/*
 * Feeds small PDF fragments to setExactMediaBox and compares the whole string afterwards. A box
 * rounded to whole points is made exact within its own bytes: the right edge takes the exact
 * width, the top edge stays, the bottom edge moves to give the exact height, and spaces fill the
 * rest. For a height of 141.7323 under a top of 142 the bottom becomes 0.268; for 141.2 under 141
 * it becomes -0.200. Boxes that are exact, of another size, off the origin, too short or unclosed
 * must come back untouched.
 */
#include "printing/cups/pdf_media_box.h"

#include <gtest/gtest.h>

namespace marbete {
namespace {

struct MediaBoxCase {
    const char* name;
    std::string pdf;
    double width, height; // points
    // The complete text after the call, equal to pdf where the box must be left alone.
    std::string expected;
};

// Wraps a box in the few lines around it, so that a stray change outside the brackets fails the
// comparison as well.
std::string page(const std::string& box) {
    return "1 0 obj\n<< /Type /Page\n/MediaBox " + box + "\n>>\n";
}

void PrintTo(const MediaBoxCase& c, std::ostream* os) {
    *os << c.name;
}

class MediaBoxTest : public ::testing::TestWithParam<MediaBoxCase> {};

TEST_P(MediaBoxTest, RewritesOnlyWholePointRoundingAtTheSameLength) {
    const MediaBoxCase& c = GetParam();
    // Works on a copy, because the call edits the string in place and the original length is
    // needed below.
    std::string pdf = c.pdf;
    setExactMediaBox(pdf, c.width, c.height);
    EXPECT_EQ(pdf, c.expected);
    EXPECT_EQ(pdf.size(), c.pdf.size()) << "the file's offsets must stay valid";
}

// 100 x 50 mm is 283.4646 x 141.7323 points; A4 is 595.2756 x 841.8898.
INSTANTIATE_TEST_SUITE_P(
    Boxes, MediaBoxTest,
    ::testing::Values(MediaBoxCase{"LabelRoundedToWholePoints", page("[0 0 283.000000 142.000000]"),
                                   283.4646, 141.7323, page("[0 0.268 283.465 142.000  ]")},
                      MediaBoxCase{"A4RoundedToWholePoints", page("[0 0 595.000000 842.000000]"),
                                   595.2756, 841.8898, page("[0 0.110 595.276 842.000  ]")},
                      MediaBoxCase{"HeightRoundedDownMovesTheBottomBelowZero",
                                   page("[0 0 100.000000 141.000000]"), 100, 141.2,
                                   page("[0 -0.200 100.000 141.000 ]")},
                      MediaBoxCase{"AlreadyExact", page("[0 0 612.000000 792.000000]"), 612, 792,
                                   page("[0 0 612.000000 792.000000]")},
                      MediaBoxCase{"AnotherMedium", page("[0 0 595.000000 842.000000]"), 612, 792,
                                   page("[0 0 595.000000 842.000000]")},
                      MediaBoxCase{"BoxNotAtTheOrigin", page("[10 0 293.000000 142.000000]"),
                                   283.4646, 141.7323, page("[10 0 293.000000 142.000000]")},
                      MediaBoxCase{"NoRoomForTheExactNumbers", page("[0 0 283 142]"), 283.4646,
                                   141.7323, page("[0 0 283 142]")},
                      MediaBoxCase{"TwoPages", page("[0 0 283 142]") + page("[0 0 283 142]"),
                                   283.4646, 141.7323,
                                   page("[0 0 283 142]") + page("[0 0 283 142]")},
                      MediaBoxCase{"NoBox", "1 0 obj\n<< /Type /Page >>\n", 283.4646, 141.7323,
                                   "1 0 obj\n<< /Type /Page >>\n"},
                      MediaBoxCase{"UnclosedBox", "/MediaBox [0 0 283 142", 283.4646, 141.7323,
                                   "/MediaBox [0 0 283 142"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace marbete
