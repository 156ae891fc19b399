#pragma once

#include "core/platform/provider_decl.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class FiscalAutoPrintService;
struct AuthState;
struct FiscalAutoPrintEvent;

// One automatic fiscal printing service while an owner or a staff member is signed in, for
// the gym they work on, whatever page shows. It is stopped at sign-out and before the one of
// another user (or of the owner's other gym) starts; failed prints show as error snackbars.
class FiscalPrintingHost : public QObject {
    Q_OBJECT
public:
    explicit FiscalPrintingHost(ProviderContainer& container);
    ~FiscalPrintingHost() override;

    struct Scope {
        QString userId;
        QString gymId;
        bool operator==(const Scope&) const = default;
    };
    // Whom a session prints for: owners on their active gym (else their first), staff on
    // their gym; none for the other roles, without a gym and when not signed in.
    static std::optional<Scope> scopeFor(const AuthState& state,
                                         const std::optional<QString>& activeGymId);

    FiscalAutoPrintService* service() const { return m_service.get(); }
    std::optional<Scope> scope() const { return m_scope; }

private:
    void follow();
    void retire();
    void report(quint64 generation, const FiscalAutoPrintEvent& event);

    QPointer<ProviderContainer> m_container;
    std::optional<Scope> m_scope;
    std::unique_ptr<FiscalAutoPrintService> m_service;
    quint64 m_generation = 0;   // bumped at every stop: a stopped service's events only log
};

extern const Provider<FiscalPrintingHost> fiscalPrintingHostProvider;
