#pragma once

#include "core/platform/provider_decl.h"
#include "features/payments/fiscal/rt_printer_driver.h"

#include <QHash>
#include <QString>

#include <memory>

class FiscalPrintRegistry;

// The print registries of the gyms this PC prints for, one per gym for the life of the
// process, so the automatic printing and the ledger's manual print share a gym's ids in flight.
class FiscalPrintRegistries {
public:
    explicit FiscalPrintRegistries(QString folder);
    // Made (and its file read) on first use; none for an empty id.
    std::shared_ptr<FiscalPrintRegistry> forGym(const QString& gymId);
    QString folder() const { return m_folder; }

private:
    QString m_folder;
    QHash<QString, std::shared_ptr<FiscalPrintRegistry>> m_byGym;
};

// Under the application's data folder, "fiscal"; not reset at sign-out.
extern const Provider<FiscalPrintRegistries> fiscalPrintRegistriesProvider;

// What every fiscal print is given: the drivers' bounds and clock (tests point the port at a
// simulator).
extern const Provider<RtDriverOptions> rtDriverOptionsProvider;
