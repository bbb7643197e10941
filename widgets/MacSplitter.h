#pragma once

#include <QSplitter>

// A splitter whose handle is drawn as thin grey lines (MacSplitterHandle).
class MacSplitter : public QSplitter
{
public:
    explicit MacSplitter(QWidget *parent = nullptr);

protected:
    QSplitterHandle *createHandle() override;
};
