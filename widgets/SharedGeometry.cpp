/*
 * Stores and restores a main window's placement through QSettings. Save and ShowWith have to name
 * the same organisation, application, group and keys, or one will not find what the other wrote.
 */
#include "widgets/SharedGeometry.h"

#include <QMainWindow>
#include <QSettings>

void SharedGeometry::Save(const QMainWindow &window)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vantrel"),
                       QStringLiteral("VantrelPelorixPhotoRecoveryGeometrySettings"));
    settings.beginGroup(QStringLiteral("mainwindow"));
    settings.setValue(QStringLiteral("geometry"), window.saveGeometry());
    // The 0 is a state version: restoreState refuses a state saved under another number, so it has
    // to match the one in ShowWith.
    settings.setValue(QStringLiteral("savestate"), window.saveState(0));
    settings.setValue(QStringLiteral("maximized"), window.isMaximized());
    // The position and size of a maximised window are not its normal ones, so the values recorded
    // earlier are left in place.
    if (!window.isMaximized()) {
        settings.setValue(QStringLiteral("pos"), window.pos());
        settings.setValue(QStringLiteral("size"), window.size());
    }
    settings.endGroup();
}

void SharedGeometry::ShowWith(QMainWindow &target, const QMainWindow &defaults)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vantrel"),
                       QStringLiteral("VantrelPelorixPhotoRecoveryGeometrySettings"));
    settings.beginGroup(QStringLiteral("mainwindow"));
    // Read every default before the target changes: target and defaults
    // may be the same window.
    const QByteArray geometry = settings.value(QStringLiteral("geometry"), defaults.saveGeometry()).toByteArray();
    const QByteArray state = settings.value(QStringLiteral("savestate"), defaults.saveState(0)).toByteArray();
    const QPoint pos = settings.value(QStringLiteral("pos"), defaults.pos()).toPoint();
    const QSize size = settings.value(QStringLiteral("size"), defaults.size()).toSize();
    const bool maximized = settings.value(QStringLiteral("maximized"), defaults.isMaximized()).toBool();
    target.restoreGeometry(geometry);
    target.restoreState(state, 0);
    // Applied after restoreGeometry, so the separately recorded position and size have the last
    // word; the window is shown only once everything is set.
    target.move(pos);
    target.resize(size);
    if (maximized)
        target.showMaximized();
    else
        target.show();
    settings.endGroup();
}
