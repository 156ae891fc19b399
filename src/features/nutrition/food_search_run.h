#pragma once

#include "features/nutrition/food_catalogue.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ArmedTimer;
class TimerSource;

// The search behind a food field: every change of the text starts the wait again; at its end
// texts under two letters clear the results, longer ones are searched. An answer that comes
// after a newer search began (or after the field was cleared) is dropped, never shown.
class FoodSearchRun : public QObject {
    Q_OBJECT
public:
    // Throws when the search fails.
    using Search = std::function<QCoro::Task<QList<OffFood>>(QString query)>;

    FoodSearchRun(std::shared_ptr<TimerSource> timers, std::chrono::milliseconds wait,
                  Search search, QString failureLog, QObject* parent = nullptr);
    ~FoodSearchRun() override;

    void setText(const QString& text);
    // Searches the text now, without the wait.
    void searchNow();
    bool isSearching() const { return m_searching; }
    // The newest answer's foods (kept when a search fails).
    const QList<OffFood>& foods() const { return m_foods; }
    // "Nessun risultato per …" or "Errore di connessione" after a search; none otherwise.
    std::optional<QString> message() const { return m_message; }
    // Answers taken and answers dropped as older than the newest search.
    int answersApplied() const { return m_applied; }
    int answersDropped() const { return m_dropped; }

Q_SIGNALS:
    void foodsChanged();
    // Searching started or ended, the foods or the message changed.
    void stateChanged();
    // A wait ended: searched is false when the text was too short to search.
    void finished(bool searched);

private:
    QCoro::Task<> run();

    std::shared_ptr<TimerSource> m_timers;
    std::chrono::milliseconds m_wait;
    Search m_search;
    QString m_failureLog;
    std::unique_ptr<ArmedTimer> m_debounce;
    QString m_text;
    QList<OffFood> m_foods;
    std::optional<QString> m_message;
    bool m_searching = false;
    quint64 m_generation = 0;
    int m_applied = 0;
    int m_dropped = 0;
};
