/*
 * Keeps named wipe callbacks and awaits them one by one, each ending before the next starts.
 */
#include "core/store/disk_caches.h"

#include <QDebug>

void DiskCaches::registerWiper(QString name, Wiper wiper)
{
    m_wipers.append({std::move(name), std::move(wiper)});
}

QCoro::Task<> DiskCaches::clearAll()
{
    // Iterates over a copy, since registerWiper() may change m_wipers while a wipe is suspended; a
    // wiper added then runs only in a later clearAll().
    const auto wipers = m_wipers;
    for (const auto& [name, wipe] : wipers) {
        try {
            co_await wipe();
        } catch (const std::exception& e) {
            qDebug().noquote() << "[AUTH] wiping" << name << "failed:" << e.what();
        }
    }
}

QStringList DiskCaches::names() const
{
    QStringList out;
    for (const auto& w : m_wipers)
        out << w.first;
    return out;
}
