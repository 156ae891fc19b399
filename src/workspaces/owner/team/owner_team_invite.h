#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class PrimaryButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;
class UrlOpener;

// The invitation dialogs are 460 wide, as high as their wrapped texts need at that width.
QSize ownerInviteDialogHint(const QWidget* dialog);

// "Nuovo Membro Team": a name, the role Staff or Trainer, and the two ways in (an account now,
// or an invitation code). The zone runs the requests; while one runs both buttons are off.
class OwnerInviteStaffDialog : public QWidget {
    Q_OBJECT
public:
    explicit OwnerInviteStaffDialog(QWidget* parent = nullptr);
    QSize sizeHint() const override { return ownerInviteDialogHint(this); }

    QLineEdit* nameField() const { return m_name; }
    QString role() const { return m_role; }
    void setRole(const QString& role);
    QPushButton* rolePill(const QString& role) const;
    PrimaryButton* createButton() const { return m_create; }
    QPushButton* codeButton() const { return m_code; }
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    // The pills' change of look (200 ms); a pill's level runs from 0 (not chosen) to 1 (chosen).
    QVariantAnimation* pillAnimation() const { return m_pillAnim; }
    qreal pillLevel(const QString& role) const;

Q_SIGNALS:
    void createAccountRequested(const QString& name, const QString& role);
    void generateCodeRequested(const QString& name, const QString& role);

private:
    void refreshPills();

    QLineEdit* m_name;
    QVariantAnimation* m_pillAnim;
    qreal m_staffLevel = 1.0;
    qreal m_trainerLevel = 0.0;
    qreal m_staffFrom = 1.0;
    qreal m_trainerFrom = 0.0;
    QPushButton* m_staff;
    QPushButton* m_trainer;
    PrimaryButton* m_create;
    QPushButton* m_code;
    QString m_role = QStringLiteral("staff");
    bool m_busy = false;
};

// The account just created: username and temporary password, shown once; only "Fatto" closes it.
class OwnerStaffCredentialsDialog : public QWidget {
    Q_OBJECT
public:
    OwnerStaffCredentialsDialog(const QString& name, const QString& temporaryPassword, const QString& role,
                                const QString& username, QWidget* parent = nullptr);
    QSize sizeHint() const override { return ownerInviteDialogHint(this); }

    QString title() const;
    QPushButton* copyAllButton() const { return m_copyAll; }
    QPushButton* doneButton() const { return m_done; }
    // The copy button of a line ("Username", "Password").
    QPushButton* copyButton(const QString& label) const;

Q_SIGNALS:
    void doneRequested();
    void copied(const QString& message);

private:
    QWidget* credentialField(const QString& label, const QString& value);

    QLabel* m_title;
    QPushButton* m_copyAll;
    QPushButton* m_done;
};

// The invitation code just generated: copy it or share it on WhatsApp.
class OwnerInviteCodeDialog : public QWidget {
    Q_OBJECT
public:
    OwnerInviteCodeDialog(const QString& code, const QString& name, const QString& role,
                          std::shared_ptr<UrlOpener> opener, QWidget* parent = nullptr);
    QSize sizeHint() const override { return ownerInviteDialogHint(this); }

    QString shareText() const { return m_share; }
    QLabel* nameLabel() const { return m_nameLabel; }
    QLabel* codeLabel() const { return m_codeLabel; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* whatsAppButton() const { return m_whatsApp; }
    QPushButton* doneButton() const { return m_done; }

Q_SIGNALS:
    void doneRequested();
    void copied(const QString& message);

private:
    QString m_share;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_codeLabel;
    QPushButton* m_copy;
    QPushButton* m_whatsApp;
    QPushButton* m_done;
};
