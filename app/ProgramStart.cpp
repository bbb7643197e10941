/*
 * Takes the program from its first settings to its exit code. Run stores the installation's paths
 * in GlobalApp and ShippedFiles, picks a preference store, installs translations and asks for the
 * agreement, and only then creates the device service and the start-up dialog. The order matters:
 * services and paths must be in place before the code that uses them, and several locals of Run
 * must last until the event loop has ended.
 */
#include "app/ProgramStart.h"

#include "widgets/AppServices.h"
#include "widgets/Look.h"
#include "app/MainWindow.h"
#include "app/QLicenseAgreement.h"
#include "app/QWaitClass.h"
#include "widgets/ShippedFiles.h"
#include "results/window/GlobalApp.h"
#include "device/SystemDeviceLoadService.h"
#include "scan/HeaderFile.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

namespace {

const char *const kLicenseKey = "LicenseAgreement";
const char *const kAgree = "Agree";

} // namespace

// A program in /opt/x/bin gets /opt/x/share/ followed by PHOTO_APP_NAME, which must be a string
// literal. When the prefix is the root, "/" plus "/share/" starts with two slashes, and cleanPath
// reduces them to one.
ProgramStart::Paths ProgramStart::DerivePaths(const QString &applicationDir)
{
    QDir prefix(applicationDir);
    prefix.cdUp(); // a step that cannot be taken leaves the folder where it is
    const QString share = QDir::cleanPath(prefix.absolutePath() + QStringLiteral("/share/")
                                          + QStringLiteral(PHOTO_APP_NAME));
    Paths paths;
    paths.ProductPlist = share + QStringLiteral("/DravineQuindlemarchPhotoforMac.plist");
    paths.FileUtil = share + QStringLiteral("/FileUtil");
    paths.OuterResources = share;
    paths.HeaderFile = share + QStringLiteral("/HeaderFile.cfg");
    paths.InnerResources = share;
    paths.Translation = share + QStringLiteral("/Translation");
    return paths;
}

void ProgramStart::StorePaths(const Paths &paths)
{
    GlobalApp &app = GlobalApp::Instance();
    ShippedFiles::SetProductPlistPath(paths.ProductPlist);
    ShippedFiles::SetOuterResourcesPath(paths.OuterResources);
    app.FileUtilPath = paths.FileUtil;
    app.HeaderFilePath = paths.HeaderFile;
}

QString ProgramStart::LoadFileTypes()
{
    GlobalApp &app = GlobalApp::Instance();
    HeaderFile::LoadFailure why = HeaderFile::LoadFailure::None;
    LoadHeaderFile(app.Store(), app.HeaderFilePath, &why);
    // A busy worker is not reported to the user, so it leaves before any text is built.
    if (why == HeaderFile::LoadFailure::WorkerBusy)
        return QString();
    return HeaderFile::LoadFailureText(why, app.HeaderFilePath);
}

// The result names the store that remembers the agreement, so changing a name makes users accept
// again. Type 80 gives KWUZLauncherPref, 160 gives KWUZTLauncherPref, and 180, which has no case,
// gives KWUZPreferences.
QString ProgramStart::PreferenceStoreName(int productType)
{
    switch (productType) {
    case 20:
    case 40:
    case 60:
    case 80:
    case 100:
    case 120:
        return QStringLiteral("KWUZLauncherPref");
    case 140:
    case 160:
    case 200:
        return QStringLiteral("KWUZTLauncherPref");
    default:
        return QStringLiteral("KWUZPreferences");
    }
}

QStringList ProgramStart::TranslationFiles(const bool languageFlags[5])
{
    static const char *const files[5][2] = {{"qt_de", "Vantrel_de"},
                                            {"qt_fr", "Vantrel_fr"},
                                            {"qt_it", "Vantrel_it"},
                                            {"qt_es", "Vantrel_es"},
                                            {"qt_zh_CN", "Vantrel_Chinese"}};
    // Flags {false, true, false, true, false} end the loop at index 1 with qt_fr and Vantrel_fr;
    // the Spanish flag is not reached.
    for (int i = 0; i < 5; ++i) {
        if (languageFlags[i])
            return {QString::fromLatin1(files[i][0]), QString::fromLatin1(files[i][1])};
    }
    return {QStringLiteral("Vantrel_English")};
}

std::vector<std::unique_ptr<QTranslator>> ProgramStart::InstallTranslators(const QString &folder,
                                                                           const bool languageFlags[5])
{
    // installTranslator takes no ownership, and a destroyed translator is removed from the
    // application, so the caller must keep this vector. Qt searches the translator installed last
    // first, so a Vantrel file goes before its qt file.
    std::vector<std::unique_ptr<QTranslator>> translators;
    for (const QString &file : TranslationFiles(languageFlags)) {
        auto translator = std::make_unique<QTranslator>();
        // A missing file leaves the texts in English.
        if (translator->load(file, folder))
            QCoreApplication::installTranslator(translator.get());
        translators.push_back(std::move(translator));
    }
    return translators;
}

bool ProgramStart::AgreementAccepted(QSettings &preferences)
{
    if (preferences.value(QLatin1String(kLicenseKey)).toString() == QLatin1String(kAgree))
        return true;
    QLicenseAgreement dialog(nullptr);
    dialog.setModal(true);
    dialog.exec();
    if (!dialog.AgreeButton->isChecked())
        return false;
    preferences.setValue(QLatin1String(kLicenseKey), QLatin1String(kAgree));
    // Writes the answer out now instead of leaving it to a later automatic write.
    preferences.sync();
    return true;
}

int ProgramStart::Run(QApplication &app, const PlatformServices &platform)
{
    QCoreApplication::setOrganizationDomain(QStringLiteral("com"));
    QCoreApplication::setOrganizationName(QStringLiteral("Dravine"));
    QCoreApplication::setApplicationName(QStringLiteral(PHOTO_APP_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral("8.0.0"));

    // Every window and reader gets its platform services from here on.
    AppServices::Install(platform);
    GlobalApp &global = GlobalApp::Instance();
    for (bool &flag : global.LanguageFlags)
        flag = false;
    // Work files go into one private folder of this process.
    QTemporaryDir workFolder(QDir::tempPath() + QStringLiteral("/photorecovery-XXXXXX"));
    // workFolder deletes its directory when it is destroyed, so it has to stay a local of Run. If
    // the directory could not be made, the path is empty.
    global.TempDir = workFolder.isValid() ? workFolder.path() : QString();
    global.Session().SetWorkFolder(global.TempDir);

    const Paths paths = DerivePaths(QCoreApplication::applicationDirPath());
    StorePaths(paths);

    Look::InstallApplicationLook(app);

    const QString store = PreferenceStoreName(ShippedFiles::ProductInteger(QStringLiteral("ProductType")));
    QSettings preferences(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vantrel"), store);

    // Held until Run returns, to keep the texts translated during the event loop. ProductTitle
    // goes through tr(), so it is called after this.
    const auto translators = InstallTranslators(paths.Translation, global.LanguageFlags);
    // What the desktop shows for a window without a title of its own (the
    // message boxes) is the product's name, not the program's file name.
    QGuiApplication::setApplicationDisplayName(QWaitClass::ProductTitle());

    if (!AgreementAccepted(preferences))
        return 0;

    // The machine's own disks, volumes and disk watch.
    SystemDeviceLoadService devices(platform.Disks);
    // The dialog's constructor connects to this service, so it is registered first.
    AppServices::SetDevices(&devices);
    // The file types: the shipped header file and the user's own rows.
    MainWindow::SetHeaderFileLoader(&ProgramStart::LoadFileTypes);

    auto *startup = new QWaitClass(nullptr);
    startup->raise();
    startup->show();
    const int code = QApplication::exec();
    // The destructor may call StopWatch through AppServices, so the dialog must go before the
    // service is unregistered.
    delete startup;
    AppServices::SetDevices(nullptr);
    return code;
}
