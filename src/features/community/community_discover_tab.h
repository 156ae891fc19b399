#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ArmedTimer;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class TimerSource;

// "999 follower", "1.5k follower".
QString discoverFollowerText(qint64 count);
// The gym card's member line: "12 membri", then "  ·  Anna è qui" or "  ·  3 amici qui".
QString discoverMemberLine(const QJsonObject& gym);

// The middle tab of the community: the discovery page (the challenge, people to follow, sample
// public workouts: placeholders that answer with a coming-soon message) while the search holds
// fewer than two characters, else the users and gyms found for it, 400 ms after the last key.
class CommunityDiscoverTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 400;

    CommunityDiscoverTab(ProviderContainer& ref, std::function<void(const QString& kind, const QString& id)> openProfile,
                         QWidget* parent = nullptr);
    ~CommunityDiscoverTab() override;

    QLineEdit* searchField() const { return m_search; }
    // "discovery", "searching", "results" or "none".
    QString view() const;
    // "all", "gyms", "users".
    void setResultFilter(const QString& filter);
    void setPeopleFilter(const QString& filter);
    const QList<QJsonObject>& users() const { return m_users; }
    const QList<QJsonObject>& gyms() const { return m_gyms; }
    const QList<QJsonObject>& suggested() const { return m_suggested; }
    // The texts of the result rows and people cards shown now (for tests and the accessible name).
    QStringList shownRows() const;
    QStringList shownPeople() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* buildDiscovery();
    QWidget* buildResults();
    void onSearchChanged(const QString& text);
    QCoro::Task<> loadSuggested();
    QCoro::Task<> search(QString text);
    void showPeople();
    void showResults();
    void placeholderSnack(const QString& message);

    ProviderContainer& m_ref;
    std::function<void(const QString&, const QString&)> m_openProfile;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<ArmedTimer> m_debounce;
    QLineEdit* m_search;
    QStackedLayout* m_stack;
    QWidget* m_discovery;
    QWidget* m_resultsPage;
    QWidget* m_shimmer;
    QWidget* m_noResults;
    QWidget* m_resultRows;
    QVBoxLayout* m_resultLayout;
    QVBoxLayout* m_discoveryColumn = nullptr;
    QWidget* m_people;
    QVBoxLayout* m_peopleLayout;
    QList<QPushButton*> m_resultChips;
    QList<QPushButton*> m_peopleChips;
    QList<QJsonObject> m_users;
    QList<QJsonObject> m_gyms;
    QList<QJsonObject> m_suggested;
    bool m_searching = false;
    bool m_loadingSuggestions = true;
    bool m_suggestionsFailed = false;
    QString m_resultFilter = QStringLiteral("all");
    QString m_peopleFilter = QStringLiteral("trainer");
    quint64 m_searchGeneration = 0;
};
