#pragma once

#include "platform/PlatformServices.h"

#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>
#include <vector>

class QApplication;
class QSettings;


// The start of the program, step by step: names for the settings system,
// the folders of the installation, the preference store, the translation,
// the agreement, and the start-up dialog.
class ProgramStart
{
public:
    // Folders and files of an installation. The program lies in <prefix>/bin
    // and what it ships in <prefix>/share/<application>/ (the build tree has
    // the same layout); that folder holds what other platforms keep in the
    // outer and inner resources of the application bundle.
    struct Paths
    {
        QString ProductPlist;
        QString FileUtil;
        QString OuterResources;
        QString HeaderFile;
        QString InnerResources;
        QString Translation;
    };

    // The whole start over the platform's backends (chosen by main, handed
    // out here); returns the exit code of the event loop, or 0 when the
    // agreement was not accepted.
    static int Run(QApplication &app, const PlatformServices &platform);

    static Paths DerivePaths(const QString &applicationDir);
    static void StorePaths(const Paths &paths);
    // The program's loader of the file types (MainWindow::SetHeaderFileLoader):
    // the shipped header file at GlobalApp::HeaderFilePath and the user's
    // own rows. Gives what to tell the user when the shipped table could not
    // be loaded; empty when it was, and while a worker runs (the lists are
    // then kept).
    static QString LoadFileTypes();

    // The preference store (organisation "vantrel") chosen by "ProductType".
    static QString PreferenceStoreName(int productType);

    // Translation files to load, in order, for the language flags
    // (German, French, Italian, Spanish, Chinese; the first set one counts).
    static QStringList TranslationFiles(const bool languageFlags[5]);
    static std::vector<std::unique_ptr<QTranslator>> InstallTranslators(const QString &folder,
                                                                        const bool languageFlags[5]);

    // Shows the agreement unless the store holds "LicenseAgreement" =
    // "Agree". True when it was accepted before or is accepted now (then the
    // answer is stored); false when the user declined or closed it.
    static bool AgreementAccepted(QSettings &preferences);
};
