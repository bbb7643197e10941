/*
 * Folds repeated requests into one queued signal.
 */
#include "preview/QConvertImageThread.h"

#include <QMetaObject>

QConvertImageThread::QConvertImageThread(QObject *parent) : QObject(parent) {}

void QConvertImageThread::RequestConversion()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &QConvertImageThread::Deliver, Qt::QueuedConnection);
}

void QConvertImageThread::Deliver()
{
    // Cleared before the signal, so a slot that asks again gets a new pass.
    m_pending = false;
    emit ConvertImage();
}
