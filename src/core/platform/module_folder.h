#pragma once

#include <QString>

// The folder the modules beside the program (the barcode reader, the keyring) are opened from:
// the program's own unless set, before a module is first used, by a program that lives
// elsewhere, such as a test program in its build folder.
void setModuleFolder(const QString& folder);
QString moduleFolder();
