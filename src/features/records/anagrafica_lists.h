#pragma once

#include <QStringList>

// The suggestions of the registration's personal-data fields.
namespace anagrafica {

// 139 country names in Italian, alphabetical.
const QStringList& countries();
// 133 nationalities in the feminine singular ("Italiana").
const QStringList& nationalities();
// The Italian provinces' two-letter codes, alphabetical.
const QStringList& provinceCodes();

} // namespace anagrafica
