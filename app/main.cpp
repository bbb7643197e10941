#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationDomain(QStringLiteral("com"));
    QCoreApplication::setOrganizationName(QStringLiteral("Dravine"));
    QCoreApplication::setApplicationName(QStringLiteral(PHOTO_APP_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral("8.0.0"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Photo Recovery"));
    window.resize(800, 560);
    window.show();
    return app.exec();
}
