#pragma once
// What a printed PDF holds, as poppler's tools read it: the words with their boxes
// (pdftotext -bbox), the fonts (pdffonts) and the pixels (pdftoppm).

#include <cstdint>
#include <string>
#include <vector>

namespace marbete::test {

// A box in points from the page's top-left corner.
struct PdfWord {
    std::string text; // UTF-8
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

struct PdfPage {
    double width = 0, height = 0; // points
    std::vector<PdfWord> words;
};

std::vector<PdfPage> readPdfWords(const std::string& pdfPath);

// The fonts' PostScript names, without a subset's "ABCDEF+" tag.
std::vector<std::string> pdfFontNames(const std::string& pdfPath);

// The face fontconfig gives for a pattern such as "Arial:bold", as a PostScript name.
std::string fontconfigFace(const std::string& pattern);

// A grey rendering of part of the first page: `dpi` pixels per inch, the rectangle given in
// pixels from the page's top-left corner. 0 is black, 255 white.
struct GrayImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // The darkest pixel of a rectangle.
    std::uint8_t darkest(int x, int y, int w, int h) const;
};
GrayImage renderGray(const std::string& pdfPath, int dpi, int x, int y, int w, int h);

// Writes `bytes` to a fresh file in the test's temporary folder and gives its path.
std::string writeTempFile(const std::string& bytes, const std::string& suffix);

} // namespace marbete::test
