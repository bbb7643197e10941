#pragma once

// The shared sample files: small real files of many formats with their media
// data cut out, kept outside the repository (they are not ours to ship). The
// folder is PHOTO_SAMPLES_DIR, chosen when the build is configured
// (../shared/samples beside the project, as CI has it); the environment
// variable of the same name, when set, takes its place for one run.

#include <QByteArray>
#include <QString>

// The folder of the stripped samples ("<samples>/stripped"); empty when it is
// not there.
QString samplesDir();

// The whole of one stripped sample; empty when it is not there.
QByteArray sampleBytes(const QString &name);
