#pragma once

#include <QObject>
#include <QStringList>

// The connectivity status stream. The real one follows QNetworkInformation where Qt has a
// backend for it and otherwise reports online; a connection error still counts as offline
// wherever a request fails.
class Connectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The kinds of connection now ("wifi", "ethernet", "mobile", "other"; empty when none).
    virtual QStringList kinds() const { return {QStringLiteral("other")}; }
    bool isOnline() const { return !kinds().isEmpty(); }

Q_SIGNALS:
    void changed(const QStringList& kinds);
};

// Follows QNetworkInformation.
class SystemConnectivity : public Connectivity {
    Q_OBJECT
public:
    explicit SystemConnectivity(QObject* parent = nullptr);
    QStringList kinds() const override;
};

// Reports what the test sets.
class FakeConnectivity : public Connectivity {
    Q_OBJECT
public:
    using Connectivity::Connectivity;
    QStringList kinds() const override { return m_kinds; }
    void set(const QStringList& kinds)
    {
        m_kinds = kinds;
        Q_EMIT changed(m_kinds);
    }

private:
    QStringList m_kinds{QStringLiteral("wifi")};
};
