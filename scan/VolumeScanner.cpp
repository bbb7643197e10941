#include "scan/VolumeScanner.h"

VolumeScanner::VolumeScanner(ScanSession &session, QObject *parent)
    : WorkerThread(parent), m_session(session)
{
    qRegisterMetaType<tagNTDIR>();
}

VolumeScanner::~VolumeScanner() = default;
