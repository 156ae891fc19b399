#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class PromoPager;
class ProviderContainer;
class QWidget;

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

// A tapped pinned post: its banner link when it leads somewhere, else the promotion sheet.
// gym: the map of the gym showing it (its "owner_id"), when known.
void openPost(QWidget* context, ProviderContainer& ref, const std::optional<QJsonObject>& gym, const QJsonObject& post);

// "<n> trainer", or "<n> trainer · +<more>" when trainer_count exceeds the n shown.
QString trainerLine(int shown, qint64 trainerCount);
// "1 membro" / "<n> membri", "🔥 <n> check-in oggi", the city: the present ones joined by " · ".
QString figuresLine(const QJsonObject& gym);

} // namespace pinnedshowcase

// The gym's header (when a gym is given) over the pager of its pinned posts (when there is at
// least one). Nothing at all without a gym and posts.
class PinnedShowcase : public QWidget {
    Q_OBJECT
public:
    PinnedShowcase(ProviderContainer& ref, QList<QJsonObject> posts, std::optional<QJsonObject> gym,
                   PinnedShowcaseActions actions, QWidget* parent = nullptr);
    ~PinnedShowcase() override;

    // nullptr without posts.
    PromoPager* pager() const { return m_pager; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* buildHeader(const QJsonObject& gym);

    ProviderContainer& m_ref;
    QList<QJsonObject> m_posts;
    std::optional<QJsonObject> m_gym;
    PinnedShowcaseActions m_actions;
    PromoPager* m_pager = nullptr;
};
