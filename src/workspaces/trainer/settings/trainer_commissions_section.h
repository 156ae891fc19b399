#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QPushButton;
class QVBoxLayout;

namespace commissions {
// "1 transazione", "0 transazioni".
QString countLine(qint64 count);
// The rate rounded half away from zero, then "%".
QString rateText(double rate);
} // namespace commissions

// What the trainer earned in a period and the commission he owes the gym on it.
class TrainerCommissionsSection : public QWidget {
    Q_OBJECT
public:
    explicit TrainerCommissionsSection(ProviderContainer& ref, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    QString period() const { return m_period; }
    // The period of the statement on screen.
    QString shownPeriod() const { return m_shownPeriod; }
    std::optional<QJsonObject> statement() const { return m_statement; }
    void choosePeriod(const QString& period);
    QList<QPushButton*> chips() const { return m_chips; }

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<> load();
    void rebuild();
    QWidget* row(const QColor& color, qint64 count, const QString& icon, const QString& label, double amount,
                 QWidget* parent);

    ProviderContainer& m_ref;
    bool m_loading = true;
    QString m_period = QStringLiteral("month");
    QString m_shownPeriod;
    std::optional<QJsonObject> m_statement;
    quint64 m_ticket = 0;
    QVBoxLayout* m_col = nullptr;
    QWidget* m_body = nullptr;
    QList<QPushButton*> m_chips;
};
