#pragma once

#include "workspaces/front_desk/registration/registration_form.h"

#include <QObject>

#include <functional>

// The registration's values shared by its step views: each change goes through update, which
// keeps the values consistent and tells every view.
class RegistrationDraft : public QObject {
    Q_OBJECT
public:
    explicit RegistrationDraft(QObject* parent = nullptr) : QObject(parent) {}

    const RegistrationForm& form() const { return m_form; }
    // Applies change, then the rules that tie values together (a province of birth only for a
    // birth in Italy; a signature and its flag together), then emits changed.
    void update(const std::function<void(RegistrationForm&)>& change);

Q_SIGNALS:
    void changed();
    // A step asks the wizard to move on (the skips).
    void advanceRequested();

private:
    RegistrationForm m_form;
};
