#pragma once

#include "features/profiles/consent_scopes.h"
#include "kit/draggable_sheet_frame.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class PrimaryButton;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;

// What the client chose: the scope keys in the order he switched them on, and the version of
// the notice he confirmed.
struct ConsentChoice {
    QStringList scopes;
    QString textVersion;
};

// "Cosa vuoi condividere?": the notice, one switch per scope (the role's suggestions marked),
// "Accetta tutti" / "Deseleziona tutti" and the confirm button counting the chosen keys. It
// opens at 85 % of the window and is dragged between 50 % and 95 %. Confirming closes its
// sheet with the keys; it records nothing.
class ConsentSheet : public DraggableSheetFrame {
    Q_OBJECT
public:
    ConsentSheet(QString professionalName, QString role, const ConsentNoticeContacts& contacts = {},
                 QWidget* parent = nullptr);

    QStringList selected() const { return m_selected; }
    bool infoExpanded() const { return m_infoExpanded; }
    QString headerLine() const;
    QAbstractButton* infoToggle() const;
    QLabel* infoText() const { return m_infoText; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    PrimaryButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QCheckBox* switchFor(const QString& key) const { return m_switches.value(key); }
    QWidget* rowFor(const QString& key) const { return m_rows.value(key); }
    // Whether the row of key carries the "consigliato" badge.
    bool isSuggested(const QString& key) const;

    // The row of key tapped: off when on, else on at the end of the selection.
    void toggle(const QString& key);
    void setScope(const QString& key, bool on);
    void selectAllOrNone();
    void setInfoExpanded(bool expanded);

Q_SIGNALS:
    void confirmed(const QStringList& scopes);
    void cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildInfoLayer(const ConsentNoticeContacts& contacts);
    QWidget* buildScopeTile(const ConsentScope& scope);
    void refresh();

    QString m_name;
    QString m_role;
    QStringList m_suggested;
    QStringList m_selected;
    bool m_infoExpanded = true;
    QLabel* m_header = nullptr;
    QPushButton* m_infoHeader = nullptr;
    QLabel* m_infoText = nullptr;
    QPushButton* m_selectAll = nullptr;
    PrimaryButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
    QHash<QString, QCheckBox*> m_switches;
    QHash<QString, QWidget*> m_rows;
    QHash<QString, QLabel*> m_labels;
    QHash<QString, QWidget*> m_badges;
};

// Opens the consent sheet for a professional (name as shown, role "trainer", "nutritionist",
// "both"...) and ends with the choice, or nothing when the sheet was closed without confirming.
QCoro::Task<std::optional<ConsentChoice>> showConsentDialog(QWidget* context, QString professionalName,
                                                            QString role,
                                                            ConsentNoticeContacts contacts = {});
