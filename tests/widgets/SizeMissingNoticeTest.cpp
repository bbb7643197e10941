#include "device/DeviceLoadService.h"
#include "widgets/AppServices.h"

#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

QList<QMessageBox *> SizeMissingBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("SizeMissingBox") && w->isVisible())
            boxes.append(qobject_cast<QMessageBox *>(w));
    return boxes;
}

} // namespace

// The device service only reports media without a size; the windows' side
// tells the user, one box per medium, without blocking the list's update.
TEST(SizeMissingNotice, TheInstalledDeviceServiceShowsOneBoxPerMedium)
{
    DeviceLoadService service;
    AppServices::SetDevices(&service);
    emit service.SizeMissing({QStringLiteral("Reader Media"), QStringLiteral("Card Media")});
    const QList<QMessageBox *> boxes = SizeMissingBoxes();
    ASSERT_EQ(boxes.size(), 2);
    for (QMessageBox *box : boxes) {
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle().toStdString(), "Size Missing");
        EXPECT_EQ(box->text().toStdString(), "kIOMediaSizeKey property missing");
        box->close();
    }
    AppServices::SetDevices(nullptr);
    emit service.SizeMissing({QStringLiteral("Reader Media")});
    EXPECT_TRUE(SizeMissingBoxes().isEmpty()) << "a service no longer installed shows nothing";
}
