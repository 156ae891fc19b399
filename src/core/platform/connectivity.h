#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// The connectivity status stream. The real one follows NetworkManager where it runs and
// otherwise reports online; a connection error still counts as offline wherever a request
// fails.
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

// Follows NetworkManager on the given bus (the system bus by default): its state and its primary
// connection's type, read without blocking and kept by its property changes. Until an answer,
// and wherever NetworkManager does not run, it reports online ("other").
class SystemConnectivity : public Connectivity {
    Q_OBJECT
public:
    explicit SystemConnectivity(QObject* parent = nullptr);
    explicit SystemConnectivity(const QDBusConnection& bus, QObject* parent = nullptr);
    QStringList kinds() const override;

private Q_SLOTS:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList& invalidated);

private:
    void fetch();
    void apply(const QVariantMap& properties);
    void forget();
    void report(const QStringList& before);

    QDBusConnection m_bus;
    bool m_known = false;
    uint m_state = 0;
    QString m_primaryType;
    quint64 m_fetches = 0;   // answers to an older read are dropped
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
