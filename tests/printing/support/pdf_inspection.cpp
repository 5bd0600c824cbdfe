/*
 * Turns the output of poppler's and fontconfig's command-line tools into values a test can
 * compare. Text answers are parsed from standard output, while a rendering passes through a file
 * in a shared temporary folder. The tools run through runToolOrFail, which records a failure and
 * still returns, so parsing goes on with whatever was printed.
 */
#include "support/pdf_inspection.h"

#include "support/tool_run.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace marbete::test {
namespace {

std::string unescapeHtml(std::string text) {
    // The ampersand comes last so that text is unescaped only once: "&amp;lt;" ends as "&lt;",
    // where handling the ampersand first would turn it into "<".
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""},
        {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities) {
        for (std::size_t at = text.find(entity); at != std::string::npos;
             at = text.find(entity, at + 1)) {
            text.replace(at, std::char_traits<char>::length(entity), plain);
        }
    }
    return text;
}

} // namespace

std::vector<PdfPage> readPdfWords(const std::string& pdfPath) {
    const std::string html = runToolOrFail("pdftotext", {"-bbox", pdfPath, "-"});
    static const std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
    static const std::regex word(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">(.*)</word>)re");
    std::vector<PdfPage> pages;
    std::istringstream lines(html);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        // A page line opens a new entry that takes the word lines after it; a word before the
        // first page is dropped.
        if (std::regex_search(line, m, page)) {
            pages.push_back(PdfPage{std::stod(m[1]), std::stod(m[2]), {}});
        } else if (std::regex_search(line, m, word) && !pages.empty()) {
            pages.back().words.push_back(PdfWord{unescapeHtml(m[5]), std::stod(m[1]),
                                                 std::stod(m[2]), std::stod(m[3]),
                                                 std::stod(m[4])});
        }
    }
    return pages;
}

std::vector<std::string> pdfFontNames(const std::string& pdfPath) {
    const std::string table = runToolOrFail("pdffonts", {pdfPath});
    std::vector<std::string> names;
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line); // heading
    std::getline(lines, line); // rule
    while (std::getline(lines, line)) {
        std::string name = line.substr(0, line.find(' '));
        // A subset tag is six characters and a plus: "ABCDEF+Arial" becomes "Arial", while a plus
        // at another position leaves the name whole.
        if (const std::size_t plus = name.find('+'); plus == 6) {
            name.erase(0, plus + 1);
        }
        names.push_back(name);
    }
    return names;
}

std::string fontconfigFace(const std::string& pattern) {
    return runToolOrFail("fc-match", {"-f", "%{postscriptname}", pattern});
}

std::uint8_t GrayImage::darkest(int x, int y, int w, int h) const {
    // The rectangle is clipped to the image; one wholly outside it leaves this starting value, the
    // same answer as white.
    std::uint8_t least = 255;
    for (int row = std::max(0, y); row < std::min(height, y + h); ++row) {
        for (int column = std::max(0, x); column < std::min(width, x + w); ++column) {
            least = std::min(least, at(column, row));
        }
    }
    return least;
}

GrayImage renderGray(const std::string& pdfPath, int dpi, int x, int y, int w, int h) {
    // Reserves a unique base name: pdftoppm appends ".pgm" to it, and -singlefile keeps a page
    // number out of the result.
    const std::string base = writeTempFile("", "");
    runToolOrFail("pdftoppm",
                  {"-gray", "-singlefile", "-f", "1", "-l", "1", "-r", std::to_string(dpi), "-x",
                   std::to_string(x), "-y", std::to_string(y), "-W", std::to_string(w), "-H",
                   std::to_string(h), pdfPath, base});
    std::ifstream in(base + ".pgm", std::ios::binary);
    GrayImage image;
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    // Exactly one whitespace byte ends the header; skipping more could swallow pixels whose values
    // equal a space or newline.
    in.get();
    EXPECT_EQ(magic, "P5");
    EXPECT_EQ(maxValue, 255);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    in.read(reinterpret_cast<char*>(image.pixels.data()),
            static_cast<std::streamsize>(image.pixels.size()));
    return image;
}

std::string writeTempFile(const std::string& bytes, const std::string& suffix) {
    static QTemporaryDir folder; // removed when the test process ends
    static std::atomic<int> counter{0};
    const auto path = std::filesystem::path(folder.path().toStdString()) /
                      ("file" + std::to_string(counter++) + suffix);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a tool opens the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

} // namespace marbete::test
