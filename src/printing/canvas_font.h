#pragma once
// The printer canvas's font. It belongs to the printer object and keeps its state from one job to
// the next, so a style added once (bold) stays for the rest of the run.

#include <cstdint>
#include <string>

namespace marbete {

struct FontStyles {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    friend bool operator==(const FontStyles&, const FontStyles&) = default;
};

class CanvasFont {
public:
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); } // code page 1252
    std::uint32_t color() const { return color_; }
    void setColor(std::uint32_t rgb) { color_ = rgb & 0xFFFFFFu; } // 0xRRGGBB
    FontStyles style() const { return style_; }
    void setStyle(FontStyles style) { style_ = style; }
    int size() const { return size_; } // points
    void setSize(int points) { size_ = points; }

    // The character height (em, without internal leading) in dots of a device with `dotsPerInch`
    // vertically: the size in points scaled to the device, to the nearest dot.
    int emHeightDots(int dotsPerInch) const;

private:
    std::string name_ = "Arial";
    std::uint32_t color_ = 0x000000;
    FontStyles style_;
    int size_ = 8;
};

} // namespace marbete
