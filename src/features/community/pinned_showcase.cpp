#include "features/community/pinned_showcase.h"

#include "core/theme/community_palette.h"
#include "core/theme/theme.h"
#include "features/community/community_glyphs.h"
#include "features/community/community_post.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

PinnedShowcase::PinnedShowcase(ProviderContainer&, QList<QJsonObject> posts, std::optional<QJsonObject> gym,
                               PinnedShowcaseActions actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pinnedShowcase"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 8, 16, 8);
    v->setSpacing(6);
    if (gym) {
        auto* name = new QPushButton(communitypost::text(*gym, QStringLiteral("name"), QStringLiteral("Palestra")), this);
        name->setObjectName(QStringLiteral("showcaseGym"));
        name->setFlat(true);
        name->setFont(AppTheme::font(15, 700));
        name->setEnabled(bool(actions.onGymTap));
        if (actions.onGymTap)
            connect(name, &QPushButton::clicked, this, actions.onGymTap);
        v->addWidget(name, 0, Qt::AlignLeft);
    }
    for (const QJsonObject& post : posts) {
        const QString title = communitypost::text(post, QStringLiteral("title"), communitypost::content(post));
        auto* row = new QPushButton(QFontMetrics(AppTheme::font(14)).elidedText(title.section(QLatin1Char('\n'), 0, 0),
                                                                             Qt::ElideRight, 520),
                                    this);
        row->setObjectName(QStringLiteral("showcasePost"));
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; color: white; background: %1; "
                                          "border-radius: 10px; padding: 8px 12px; border: none; }")
                               .arg(AppColors::white(0.04).name(QColor::HexArgb)));
        row->setCursor(Qt::PointingHandCursor);
        const auto onPostTap = actions.onPostTap;
        connect(row, &QPushButton::clicked, this, [onPostTap, post] {
            if (onPostTap)
                onPostTap(post);
        });
        v->addWidget(row);
    }
    if (actions.onBook) {
        auto* book = new QPushButton(QStringLiteral("Prenota"), this);
        book->setObjectName(QStringLiteral("showcaseBook"));
        connect(book, &QPushButton::clicked, this, actions.onBook);
        v->addWidget(book, 0, Qt::AlignLeft);
    }
}
