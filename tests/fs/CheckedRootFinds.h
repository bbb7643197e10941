#pragma once

#include "FsTestSupport.h"
#include "TestSession.h"
#include "results/model/TREEITEM.h"

#include <QMutexLocker>

namespace fstest {

// Files the finds of a scan's root folder, checked, in the test session's
// model, under the root a save starts from (parent 0).
template <typename Reader> void FileCheckedRootFinds(const ScanRun<Reader> &run)
{
    for (const RecordingSink::Entry *e : run.sink.Files()) {
        if (e->Record.ParentId != run.reader.RootId())
            continue;
        tagNTDIR r = e->Record;
        r.ParentId = 0; // the root the save starts from
        r.CheckState1 = CheckStates::Checked;
        QString name = e->Name;
        auto *item = new TREEITEM(&r, name);
        QMutexLocker lock(&testsession::Store().ModelMutex);
        testsession::Store().ItemHash.insert(r.Id, item);
        testsession::Store().ChildrenHash.insert(0, item);
    }
}

} // namespace fstest
