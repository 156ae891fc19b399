#pragma once

#include <QJsonObject>
#include <QList>
#include <QListWidget>
#include <QString>

// The professionals of the booking wizard, one painted row each: initial, name, the
// "Nutrizionista" badge and the rate from the list; the chosen one tinted with a check.
class BookingProList : public QListWidget {
    Q_OBJECT
public:
    enum Roles { idRole = Qt::UserRole + 1, rateRole, nutritionistRole };

    explicit BookingProList(QWidget* parent = nullptr);

    void setProfessionals(const QList<QJsonObject>& professionals);
    void setSelectedId(const QString& id);
    QString selectedId() const { return m_selectedId; }
    // Row texts as painted: name, rate line and badge.
    QString nameAt(int row) const;
    QString rateAt(int row) const;
    bool badgeAt(int row) const;
    QRect rowRect(int row) const;

Q_SIGNALS:
    void professionalTapped(const QJsonObject& professional);

private:
    QList<QJsonObject> m_pros;
    QString m_selectedId;
};

// The name a professional shows: name, else username, else "".
QString bookingProfessionalName(const QJsonObject& professional);
QString bookingProfessionalId(const QJsonObject& professional);
