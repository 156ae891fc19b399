/*
 * Holds the moderation and follow logic of the profile pages apart from their widgets. menuEntries
 * turns the profile's flags into action values, and the value picked is meant to go back into
 * sendAction, so both must use the same strings. Reporting is separate: chooseReportReason shows
 * reportReasons as a sheet and returns a key without sending anything. sendFollow swallows a
 * failure into false, while sendAction lets it through, and detailOr can then turn it into text.
 */
#include "features/profiles/profile_safety.h"

#include "core/net/api_client.h"
#include "core/theme/theme.h"
#include "features/community/client_community_ops.h"
#include "kit/app_overlay.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace profilesafety {

QList<MenuEntry> menuEntries(const QJsonObject& profile)
{
    const bool blocked = profile.value(QStringLiteral("is_blocked_by_me")).toBool();
    const bool muted = profile.value(QStringLiteral("is_muted_by_me")).toBool();
    const bool restricted = profile.value(QStringLiteral("is_restricted_by_me")).toBool();
    QList<MenuEntry> out;
    // The undo is tested before the block, so it survives one: a profile both muted and blocked
    // yields unmute, unblock, divider, report, with no restrict entry.
    if (muted)
        out << MenuEntry{QStringLiteral("unmute"), QStringLiteral("Riattiva audio")};
    else if (!blocked)
        out << MenuEntry{QStringLiteral("mute"), QStringLiteral("Silenzia")};
    if (restricted)
        out << MenuEntry{QStringLiteral("unrestrict"), QStringLiteral("Rimuovi limite")};
    else if (!blocked)
        out << MenuEntry{QStringLiteral("restrict"), QStringLiteral("Limita")};
    if (blocked)
        out << MenuEntry{QStringLiteral("unblock"), QStringLiteral("Sblocca"), true};
    else
        out << MenuEntry{QStringLiteral("block"), QStringLiteral("Blocca"), true};
    out << MenuEntry{};
    out << MenuEntry{QStringLiteral("report"), QStringLiteral("Segnala"), true};
    return out;
}

const QList<ReportReason>& reportReasons()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The sheet shows the rows in this order.
    static const QList<ReportReason> reasons{
        {QStringLiteral("spam"), QStringLiteral("Spam")},
        {QStringLiteral("harassment"), QStringLiteral("Molestia o bullismo")},
        {QStringLiteral("hate_speech"), QStringLiteral("Discorso d'odio o discriminazione")},
        {QStringLiteral("nudity"), QStringLiteral("Nudità o contenuto sessuale")},
        {QStringLiteral("violence"), QStringLiteral("Violenza o minacce")},
        {QStringLiteral("impersonation"), QStringLiteral("Impersonificazione")},
        {QStringLiteral("other"), QStringLiteral("Altro")},
    };
    return reasons;
}

// The id is taken by value so that it lives in the coroutine frame across the await; ops is a
// reference and must outlive the request.
QCoro::Task<bool> sendFollow(ClientCommunityOps& ops, QString personId, bool follow)
{
    try {
        if (follow)
            co_await ops.followUser(personId);
        else
            co_await ops.unfollowUser(personId);
    } catch (const std::exception&) {
        co_return false;
    }
    co_return true;
}

// An action outside these six, "report" included, sends nothing and completes normally.
QCoro::Task<> sendAction(ClientCommunityOps& ops, QString action, QString userId)
{
    if (action == QLatin1String("mute"))
        co_await ops.muteUser(userId);
    else if (action == QLatin1String("unmute"))
        co_await ops.unmuteUser(userId);
    else if (action == QLatin1String("restrict"))
        co_await ops.restrictUser(userId);
    else if (action == QLatin1String("unrestrict"))
        co_await ops.unrestrictUser(userId);
    else if (action == QLatin1String("block"))
        co_await ops.blockUser(userId);
    else if (action == QLatin1String("unblock"))
        co_await ops.unblockUser(userId);
}

QCoro::Task<std::optional<QString>> chooseReportReason(QWidget* context, QString username)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reportReasonSheet"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 12, 20, 24);
    col->setSpacing(4);
    col->addWidget(new SheetDragHandle(content), 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Segnala @") + username, content);
    title->setObjectName(QStringLiteral("reportTitle"));
    title->setFont(AppTheme::font(17, 800));
    title->setStyleSheet(QStringLiteral("color: %1; padding: 8px 0;").arg(AppColors::text.name()));
    col->addWidget(title);
    // Each row's handler copies this pointer, which becomes null when the content is destroyed, so
    // a handler never holds a dangling widget.
    QPointer<QWidget> guard = content;
    for (const ReportReason& r : reportReasons()) {
        auto* row = new QPushButton(r.label, content);
        row->setObjectName(QStringLiteral("reportReason_") + r.key);
        row->setCursor(Qt::PointingHandCursor);
        row->setFont(AppTheme::font(15));
        row->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; padding: 12px 4px; "
                                          "background: transparent; border: none; }"
                                          "QPushButton:hover { background: %2; }")
                               .arg(AppColors::text.name(), AppColors::raised.name()));
        const QString key = r.key;
        QObject::connect(row, &QPushButton::clicked, content, [guard, key] {
            if (AppSheet* sheet = AppSheet::of(guard))
                sheet->close(key);
        });
        col->addWidget(row);
    }
    // A row closes the sheet with its key, which arrives here as the result. An invalid or empty
    // value means no reason was picked.
    const QVariant chosen = co_await showAppBottomSheet(context, content, AppColors::surface);
    if (!chosen.isValid() || chosen.toString().isEmpty())
        co_return std::nullopt;
    co_return chosen.toString();
}

QString detailOr(const std::exception& error, const QString& fallback)
{
    // The cast gives null for other exception types, so those use the fallback, as does an
    // ApiError whose detail is empty.
    if (const auto* api = dynamic_cast<const ApiError*>(&error)) {
        const QString detail = api->detail();
        if (!detail.isEmpty())
            return detail;
    }
    return fallback;
}

} // namespace profilesafety
