#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ArmedTimer;
class ProviderContainer;
class QLabel;
class QPushButton;
class QStackedWidget;

struct PinnedShowcaseActions {
    std::function<void(const QJsonObject& post)> onPostTap;   // required
    std::function<void()> onGymTap;                           // optional: empty removes the control
    std::function<void()> onBook;                             // optional
    std::function<void(const QString& trainerId)> onTrainerTap; // optional
};

namespace pinnedshowcase {

// How a post kind shows: badge label, colour, icon name and the meta text (a promotion's
// countdown, an event's date, a quest's reward).
struct PostStyle {
    QString label;
    QColor colour;
    QString icon;
    std::optional<QString> meta;
};
PostStyle styleFor(const QJsonObject& post, const QDateTime& nowUtc);

// "scaduta", "<1min", "45min", "3h 0min", "1g", "2g 5h" (whole units, truncated).
QString formatRemaining(qint64 seconds);
// An ISO-8601 time; one without a zone is UTC. Nothing for a missing or unreadable text.
std::optional<QDateTime> parseUtc(const QJsonValue& text);

enum class Category { all, promo, event, news, challenge };
Category categoryOf(const QJsonObject& post);
QString categoryLabel(Category category);
const QList<Category>& categories();

// The first non-blank line of the content ("Post" without one) and the lines after it joined by
// separator (nothing with fewer than two lines).
QString titleOf(const QJsonObject& post);
std::optional<QString> restOf(const QJsonObject& post, const QString& separator);

// "<n> trainer", or "<n> trainer · +<more>" when trainer_count exceeds the n shown.
QString trainerLine(int shown, qint64 trainerCount);
// "1 membro" / "<n> membri", "🔥 <n> check-in oggi", the city: the present ones joined by " · ".
QString figuresLine(const QJsonObject& gym);

} // namespace pinnedshowcase

// The gym's header (when a gym is given) over its pinned posts in a pager with category chips.
// Cards of promotions, events and quests show their time from the container's clock, again
// every 60 s while the showcase is shown. Nothing at all without a gym and posts.
class PinnedShowcase : public QWidget {
    Q_OBJECT
public:
    PinnedShowcase(ProviderContainer& ref, QList<QJsonObject> posts, std::optional<QJsonObject> gym,
                   PinnedShowcaseActions actions, QWidget* parent = nullptr);
    ~PinnedShowcase() override;

    pinnedshowcase::Category selectedCategory() const { return m_category; }
    void selectCategory(pinnedshowcase::Category category);
    // The posts of the selected category, in order.
    QList<QJsonObject> shownPosts() const;
    int currentPage() const { return m_page; }
    void showPage(int page);
    // Recomputes the cards' times (the 60 s tick).
    void refreshTimes();
    bool isTicking() const { return bool(m_tick); }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* buildHeader(const QJsonObject& gym);
    QWidget* buildPager();
    QWidget* buildCard(const QJsonObject& post);
    void renderPager();

    ProviderContainer& m_ref;
    QList<QJsonObject> m_posts;
    std::optional<QJsonObject> m_gym;
    PinnedShowcaseActions m_actions;
    pinnedshowcase::Category m_category = pinnedshowcase::Category::all;
    int m_page = 0;
    QList<QPushButton*> m_chips;
    QLabel* m_empty = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_counter = nullptr;
    QWidget* m_pagerBox = nullptr;
    QList<QPair<QJsonObject, QLabel*>> m_metaLabels;
    std::unique_ptr<ArmedTimer> m_tick;
};
