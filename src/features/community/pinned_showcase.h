#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class ProviderContainer;

struct PinnedShowcaseActions {
    std::function<void(const QJsonObject& post)> onPostTap;     // required
    std::function<void()> onGymTap;                             // optional: empty removes the control
    std::function<void()> onBook;                               // optional
    std::function<void(const QString& trainerId)> onTrainerTap; // optional
};

// The gym's pinned posts on top of its feed: the gym's name, a row per pinned post and the
// booking button.
class PinnedShowcase : public QWidget {
    Q_OBJECT
public:
    PinnedShowcase(ProviderContainer& ref, QList<QJsonObject> posts, std::optional<QJsonObject> gym,
                   PinnedShowcaseActions actions, QWidget* parent = nullptr);
};
