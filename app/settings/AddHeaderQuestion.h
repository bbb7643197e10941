#pragma once

class QWidget;

// The question asked before a type is added whose extension is already
// listed: true when the user chose "Add New Header Anyway".
bool AskAddDuplicateExtension(QWidget *parent);
