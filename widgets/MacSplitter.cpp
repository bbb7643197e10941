/*
 * Supplies a MacSplitterHandle whenever QSplitter asks for a new handle.
 */
#include "widgets/MacSplitter.h"

#include "widgets/MacSplitterHandle.h"

MacSplitter::MacSplitter(QWidget *parent)
    : QSplitter(parent)
{
}

QSplitterHandle *MacSplitter::createHandle()
{
    return new MacSplitterHandle(orientation(), this);
}
