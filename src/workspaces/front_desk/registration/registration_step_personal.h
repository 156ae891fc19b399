/*
 * Declares the first form of the registration and the photo circle it contains. The circle only
 * shows a picture and reports taps; the form reads and writes the draft and waits for the dialogs
 * in its coroutines.
 */
#pragma once

#include "workspaces/front_desk/registration/registration_step_hooks.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;
class RegistrationDraft;
class RegistrationTextField;

// The photo circle of the first step: the photo, or a person glyph, with the camera badge.
class RegistrationPhotoCircle : public QWidget {
    Q_OBJECT
public:
    explicit RegistrationPhotoCircle(QWidget* parent = nullptr);
    void setPhoto(const QImage& photo);
    bool hasPhoto() const { return !m_photo.isNull(); }
    QSize sizeHint() const override { return {96, 96}; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage m_photo;
};

// The step "Informazioni": photo, names, phone, e-mail, birth date, username.
class RegistrationPersonalStep : public QWidget {
    Q_OBJECT
public:
    RegistrationPersonalStep(RegistrationDraft* draft, RegistrationStepHooks hooks, QWidget* parent = nullptr);

    RegistrationPhotoCircle* photo() const { return m_photo; }
    QLabel* photoHint() const { return m_photoHint; }
    // Gives nullptr when no field has that name.
    RegistrationTextField* field(const QString& objectName) const;

    QCoro::Task<> pickProfilePhoto();
    QCoro::Task<> startRemotePhotoSnap();
    QCoro::Task<> pickBirthDate();

private:
    void sync();
    QCoro::Task<> storePhotoBytes(QByteArray encoded);

    RegistrationDraft* m_draft;
    RegistrationStepHooks m_hooks;
    RegistrationPhotoCircle* m_photo;
    QLabel* m_photoHint;
    // Data URL last handed to the circle, compared in sync to avoid decoding it again.
    QString m_photoShown;
    QList<RegistrationTextField*> m_fields;
    // Set while pickProfilePhoto runs; further taps return at once.
    bool m_busy = false;
};
