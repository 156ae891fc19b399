#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The commission rows the sheet loads, held apart from the bundle's. Each load carries a
// generation: only the answer of the newest load (the chip on screen) fills the rows.
class OwnerCommissionLoads : public QObject {
    Q_OBJECT
public:
    explicit OwnerCommissionLoads(ProviderContainer& container, QObject* parent = nullptr);

    QString period() const { return m_period; }
    // The rows of the last load that filled them; none before the first.
    const std::optional<QList<QVariantMap>>& loaded() const { return m_rows; }
    // How many answers (good, failed or dropped) have come back.
    int answers() const { return m_answers; }

    // Makes period current and loads it; true when its answer filled the rows.
    QCoro::Task<bool> load(QString period);
    // The same, not awaited (a chip's tap).
    void start(const QString& period);

Q_SIGNALS:
    void periodChanged(const QString& period);
    void rowsChanged();
    // A load of the period on screen failed.
    void failed(const QString& text);

private:
    QCoro::Task<> loadQuietly(QString period);

    ProviderContainer& m_container;
    QString m_period = QStringLiteral("month");
    std::optional<QList<QVariantMap>> m_rows;
    quint64 m_generation = 0;
    int m_answers = 0;
};

// "Commissioni Trainer": period chips, one card per professional with his rate field, and
// "Totale dovuto". Shows the loaded rows, else the bundle's.
class OwnerCommissionsSheet : public QWidget {
    Q_OBJECT
public:
    OwnerCommissionsSheet(ProviderContainer& container, OwnerCommissionLoads* loads,
                          QList<QVariantMap> bundleRows, QWidget* parent = nullptr);

    QList<QPushButton*> periodChips() const { return m_chips; }
    // The chip drawn as current ("Questo mese", ...).
    QString currentChipText() const;
    QList<QVariantMap> rows() const;
    // The cards' names and rate fields, in order.
    QStringList cardNames() const;
    QList<QLineEdit*> rateFields() const;
    // A card's label text by object name ("commissionAppt", ...), "" when none.
    QString cardText(int card, const QString& objectName) const;
    QLabel* totalLabel() const { return m_total; }
    bool isShowingEmpty() const;
    QPushButton* closeButton() const { return m_close; }
    // Rate requests finished (good or failed).
    int rateAnswers() const { return m_rateAnswers; }

    // Sends the typed rate of the card's professional (the Enter key).
    void submitRate(int card);
    QSize sizeHint() const override;

Q_SIGNALS:
    void closeRequested();
    void message(const QString& text, int durationMs);

private:
    void rebuild();
    QWidget* commissionItem(const QVariantMap& row, QWidget* parent);
    QCoro::Task<> sendRate(QString trainerId, double rate);

    ProviderContainer& m_container;
    QPointer<OwnerCommissionLoads> m_loads;
    QList<QVariantMap> m_bundleRows;
    QList<QPushButton*> m_chips;
    class QScrollArea* m_scroll = nullptr;
    QWidget* m_cards;
    QVBoxLayout* m_cardsLayout;
    QLabel* m_empty;
    QWidget* m_footer;
    QLabel* m_total;
    QPushButton* m_close;
    QList<QWidget*> m_items;
    int m_rateAnswers = 0;
};
