#pragma once

#include <QString>

// One user's data on disk (settings, response cache, local documents, images) is the owner's
// alone: files 0600 in folders 0700, also those an older build left readable by everyone.
namespace privatefiles {

// Makes the folder and any missing parents, each made 0700; a folder that exists is left as
// it is. False when it cannot be made.
bool makeFolder(const QString& dir);

// For the application's own folders only (its data, cache, settings and image folders):
// makeFolder, and an existing folder is closed to everyone but the owner.
bool makeOwnFolder(const QString& dir);

// Closes an existing file to everyone but the owner; nothing when it is missing.
void restrictFile(const QString& path);

// Creates the file empty with mode 0600 when missing, else closes it as restrictFile does.
void createFile(const QString& path);

// Before SQLite opens a database: its folder (made as makeFolder does), the file itself (made
// 0600 first, so that the journal, WAL and shared-memory files SQLite makes beside it take the
// same mode) and any of those side files an earlier run left.
void prepareDatabase(const QString& path);

} // namespace privatefiles
