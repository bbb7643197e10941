#pragma once

#include "WaitFor.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace testsupport {

// Shows a window as the program does, grabs it and hides it again. With
// PHOTO_SCREENSHOT_DIR set the picture is written there as <name>.png
// (docs/screenshots holds the ones in the repository).
inline void TakeScreenshot(QWidget &window, const QString &name)
{
    window.show();
    WaitFor([] { return false; }, 120);
    const QPixmap picture = window.grab();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), window.size());
    const QString dir = qEnvironmentVariable("PHOTO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    window.hide();
}

} // namespace testsupport
