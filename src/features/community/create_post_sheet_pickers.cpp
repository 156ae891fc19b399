/*
 * Fills the composer's draft from pickers: pictures, an attached workout, split or diet, and the
 * dates and times of events, promos and quests. Each path waits for an answer where it needs one,
 * writes it into m_draft and calls refresh(); a change to the pictures also goes through
 * rebuildStrip(), which makes the thumbnails anew from the draft. The sheet can be destroyed while
 * a picker is open, so the coroutines that wait hold a QPointer to it and stop before touching a
 * member once it is null.
 */
#include "features/community/create_post_sheet.h"

#include "core/platform/clock.h"
#include "core/platform/image_picker.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/community/banners/banner_composer_sheet.h"
#include "features/community/community_post.h"
#include "features/community/community_provider.h"
#include "features/community/create_post_sheet_parts.h"
#include "features/session/providers/auth_notifier.h"
#include "kit/app_overlay.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>

// The composer's pictures and what it picks: photos, an attached workout or diet, dates and
// times.

void CreatePostSheet::rebuildStrip()
{
    // takeAt() hands over the layout item, so it is deleted here. Its widget goes through
    // deleteLater() because a tile's own close button leads here by way of removePicture(), and
    // the button must outlive its clicked signal.
    while (QLayoutItem* item = m_stripLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    for (int i = 0; i < m_draft.pictures.size(); ++i) {
        auto* tile = new composerparts::PictureThumb(m_draft.pictures[i].bytes, m_strip);
        // The index is captured by value and is right only until the list changes, which is why
        // adding or removing a picture rebuilds the whole strip.
        connect(tile->closeButton(), &QPushButton::clicked, this, [this, i] { removePicture(i); });
        m_stripLayout->addWidget(tile);
    }
    auto* add = composerparts::addTile(m_strip);
    connect(add, &QPushButton::clicked, this, [this] { fireAndForget(pickImage(), "[Community]"); });
    m_stripLayout->addWidget(add);
    m_stripLayout->addStretch(1);
    // With no pictures the entire strip is hidden, its add tile included.
    m_strip->setVisible(!m_draft.pictures.isEmpty());
}

QList<QPushButton*> CreatePostSheet::thumbnailCloseButtons() const
{
    QList<QPushButton*> buttons;
    // The add tile fails the cast and the closing stretch has no widget, so only thumbnails count,
    // in the order of the draft's pictures.
    for (int i = 0; i < m_stripLayout->count(); ++i)
        if (auto* tile = qobject_cast<composerparts::PictureThumb*>(m_stripLayout->itemAt(i)->widget()))
            buttons << tile->closeButton();
    return buttons;
}

void CreatePostSheet::removePicture(int index)
{
    if (index < 0 || index >= m_draft.pictures.size())
        return;
    m_draft.pictures.removeAt(index);
    rebuildStrip();
    refresh();
}

QCoro::Task<> CreatePostSheet::pickImage()
{
    if (m_picking)
        co_return;
    // Keeps a second tap from opening another picker. It is cleared straight after the wait,
    // before the returns that leave the sheet open.
    m_picking = true;
    QPointer<CreatePostSheet> self = this;
    const std::shared_ptr<ImagePicker> picker = m_ref.read(imagePickerProvider);
    const QList<PickedMedia> picked = co_await pickMultiImageCompat(*picker);
    if (!self)
        co_return;
    m_picking = false;
    QStringList refused;
    for (const PickedMedia& m : picked) {
        // Refused here, before any upload, so one huge file never stalls the post.
        if (m.bytes.size() > PostComposerDraft::kMaxPictureBytes) {
            refused << m.name;
            continue;
        }
        m_draft.pictures.append({m.bytes, m.name});
    }
    if (!refused.isEmpty())
        communitySnack(this, refused.join(QStringLiteral(", ")) +
                                 (refused.size() == 1 ? QStringLiteral(" supera i 15 MB: non è stata aggiunta")
                                                      : QStringLiteral(" superano i 15 MB: non sono state aggiunte")));
    // Equal counts mean nothing was added: either the pick came back empty (0 and 0) or every
    // picture in it was refused.
    if (picked.size() == refused.size())
        co_return;
    rebuildStrip();
    refresh();
}

QCoro::Task<> CreatePostSheet::pickAttachedSource(QString kind, QString label)
{
    QPointer<CreatePostSheet> self = this;
    // The diet has no list to choose from: the attachment carries the signed-in user's id. When
    // nobody is signed in the draft stays as it was.
    if (kind == QLatin1String("diet")) {
        if (const User* user = signedInUser()) {
            m_draft.attached = ComposerAttachment{kind, user->id, QStringLiteral("I miei macros")};
            refresh();
        }
        co_return;
    }
    ProviderContainer& ref = m_ref;
    const std::shared_ptr<ComposerSources> sources = ref.read(composerSourcesProvider);
    QList<QJsonObject> items;
    try {
        if (sources->clientWorkouts) {
            const QJsonObject answer = co_await sources->clientWorkouts(ref);
            for (const QJsonValue& v : answer.value(kind == QLatin1String("workout") ? "workouts" : "splits").toArray())
                if (v.isObject())
                    items << v.toObject();
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Community] Workouts for the composer failed:" << e.what();
        // A failed load still opens the picker, with an empty list.
        items.clear();
    }
    if (!self)
        co_return;
    const std::optional<QJsonObject> chosen = co_await composerparts::pickSource(this, kind, label, items);
    if (!self || !chosen)
        co_return;
    const QString id = communityfeed::textOf(chosen->value(QStringLiteral("id")));
    if (id.isEmpty())
        co_return;
    // Workouts are named under "title" and splits under "name"; a blank one takes the label passed
    // in.
    QString title = chosen->value(kind == QLatin1String("workout") ? "title" : "name").toString().trimmed();
    if (title.isEmpty())
        title = label;
    m_draft.attached = ComposerAttachment{kind, id, title};
    refresh();
}

// The references point into m_draft, so they live as long as the sheet and are written only after
// the check on self. A time already chosen is dropped when the new day puts it in the past: 09:00
// picked for tomorrow is cleared if the day becomes today at 15:00.
QCoro::Task<> CreatePostSheet::pickScheduleDay(std::optional<QDate>& day, std::optional<QTime>& time,
                                               QDate initial)
{
    QPointer<CreatePostSheet> self = this;
    const QDate today = nowLocal().date();
    const auto pickers = m_ref.read(bannerSchedulePickersProvider);
    const std::optional<QDate> picked = co_await pickers->pickDate(this, day.value_or(initial), today, today.addDays(365));
    if (!self || !picked)
        co_return;
    day = picked;
    if (time && QDateTime(*picked, *time) < nowLocal())
        time.reset();
    refresh();
}

// A time in the past is refused only when a day is set. Without a day it is accepted, and
// pickScheduleDay() checks the pair once the day is known.
QCoro::Task<> CreatePostSheet::pickScheduleTime(std::optional<QDate>& day, std::optional<QTime>& time,
                                                QTime initial, QString pastText)
{
    QPointer<CreatePostSheet> self = this;
    const auto pickers = m_ref.read(bannerSchedulePickersProvider);
    const std::optional<QTime> picked = co_await pickers->pickTime(this, time.value_or(initial));
    if (!self || !picked)
        co_return;
    if (day && QDateTime(*day, *picked) < nowLocal()) {
        showSnack(this, pastText);
        co_return;
    }
    time = picked;
    refresh();
}

QCoro::Task<> CreatePostSheet::pickDate()
{
    return pickScheduleDay(m_draft.eventDate, m_draft.eventTime, nowLocal().date());
}

QCoro::Task<> CreatePostSheet::pickTime()
{
    return pickScheduleTime(m_draft.eventDate, m_draft.eventTime, nowLocal().time(),
                            QStringLiteral("Non puoi creare un evento nel passato"));
}

QCoro::Task<> CreatePostSheet::pickPromoExpiryDate()
{
    return pickScheduleDay(m_draft.promoDate, m_draft.promoTime, nowLocal().date().addDays(7));
}

QCoro::Task<> CreatePostSheet::pickPromoExpiryTime()
{
    return pickScheduleTime(m_draft.promoDate, m_draft.promoTime, QTime(23, 59),
                            QStringLiteral("La scadenza deve essere nel futuro"));
}

// A deadline is a day without a time. The earliest choice is tomorrow, so it needs no check
// against the current hour; the picker opens on the saved day, or two weeks ahead.
QCoro::Task<> CreatePostSheet::pickQuestDeadline()
{
    QPointer<CreatePostSheet> self = this;
    const QDate today = nowLocal().date();
    const auto pickers = m_ref.read(bannerSchedulePickersProvider);
    const std::optional<QDate> picked = co_await pickers->pickDate(
        this, m_draft.questDeadline.value_or(today.addDays(14)), today.addDays(1), today.addDays(365));
    if (!self || !picked)
        co_return;
    m_draft.questDeadline = picked;
    refresh();
}
