/*
 * Checks that the application icon carries each listed square size, and that at 256 pixels the
 * sampled points have the expected colours and transparency.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "ui/AppIcon.h"

namespace {

TEST(AppIcon, CarriesEveryRenderedSize) {
    const QList<QSize> sizes = ui::AppIcon().availableSizes();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    }
}

// The picture at its largest size, read at points well inside each shape.
TEST(AppIcon, ShowsTheScreenWithARequestAndAReplyArrow) {
    // The largest size is used so that each sampling point falls well inside its shape.
    const QImage image = ui::AppIcon().pixmap(256, 256).toImage();
    ASSERT_EQ(image.size(), QSize(256, 256));
    const QColor screen(0x1F, 0x5F, 0xA8), request(0xFF, 0xD2, 0x4A), reply(0x7F, 0xE0, 0x9A);
    struct Point {
        const char* where;
        double x, y;
        QColor colour;
    };
    const Point points[] = {
        {"screen between the arrows", 0.50, 0.50, screen},
        {"request shaft", 0.40, 0.36, request},
        {"request head, pointing right", 0.72, 0.36, request},
        {"reply shaft", 0.60, 0.64, reply},
        {"reply head, pointing left", 0.28, 0.64, reply},
        {"screen beside the request tail", 0.12, 0.36, screen},
        {"outside the rounded corner", 0.06, 0.06, Qt::transparent},
    };
    for (const Point& p : points) {
        // Fractions scale by 256 and truncate. For example, (0.40, 0.36) gives pixel (102, 92),
        // since 102.4 and 92.16 round down.
        const QColor seen = image.pixelColor(int(p.x * 256), int(p.y * 256));
        EXPECT_EQ(seen.alpha(), p.colour.alpha()) << p.where;
        // For the fully transparent point only alpha is compared; the colour channels of an
        // invisible pixel are not checked.
        if (p.colour.alpha() == 0) continue;
        EXPECT_EQ(seen.rgb(), p.colour.rgb()) << p.where << ": " << seen.name().toStdString();
    }
}

}  // namespace
