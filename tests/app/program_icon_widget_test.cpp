#include "app/program_icon.h"
#include "core/error.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marbete;

namespace {

TEST(MainIcon, IsThirtyTwoPixelsInSixteenColoursAroundATransparentEdge) {
    const QImage icon = mainIcon();
    ASSERT_EQ(icon.size(), QSize(32, 32));
    ASSERT_EQ(icon.format(), QImage::Format_Indexed8);

    QSet<QRgb> opaque;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb pixel = icon.pixel(x, y);
            if (qAlpha(pixel) == 255) {
                opaque.insert(pixel);
            } else {
                EXPECT_EQ(qAlpha(pixel), 0) << "half-transparent pixel at " << x << "," << y;
            }
        }
    }
    EXPECT_GE(opaque.size(), 4) << "the drawing is missing";
    for (QRgb colour : opaque) {
        EXPECT_TRUE(sixteenColourPalette().contains(colour)) << std::hex << colour;
    }
    EXPECT_EQ(qAlpha(icon.pixel(31, 31)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(20, 15)), 255);
}

TEST(ProgramIcon, OffersTheMainIconAtItsOwnSize) {
    const QIcon icon = programIcon();
    ASSERT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_EQ(icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
              mainIcon().convertToFormat(QImage::Format_ARGB32));
}

TEST(ExportProgramIcon, WritesThemeFoldersOfEachSize) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    for (int size : {16, 32, 256}) {
        exportProgramIcon(directory.path(), size);
        const QImage written(
            QStringLiteral("%1/%2x%2/apps/marbete.png").arg(directory.path()).arg(size));
        ASSERT_FALSE(written.isNull()) << size;
        EXPECT_EQ(written.size(), QSize(size, size));
        if (size == 32) {
            EXPECT_EQ(written.convertToFormat(QImage::Format_ARGB32),
                      mainIcon().convertToFormat(QImage::Format_ARGB32));
        }
    }
}

TEST(ExportProgramIcon, FailuresNameTheirCause) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    EXPECT_THROW(exportProgramIcon(directory.path(), 0), EConvertError);

    // A file where the size's folder should go.
    QFile blocker(directory.path() + "/48x48");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        exportProgramIcon(directory.path(), 48);
        FAIL() << "the icon was written under a file";
    } catch (const EOSError& e) {
        EXPECT_NE(e.message().find("48x48/apps/marbete.png"), std::string::npos) << e.message();
    }
}

} // namespace
