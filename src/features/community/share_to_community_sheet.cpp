#include "features/community/share_to_community_sheet.h"

#include "core/net/user_error_text.h"
#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct ShareScopeChoice {
    const char* key;
    const char* label;
};
constexpr ShareScopeChoice kShareScopes[] = {
    {"local", "La mia palestra"}, {"global", "Globale"}, {"both", "Entrambi"}};

QString shareScopeStyle()
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                          " border-radius: 12px; padding: 8px 14px; font-weight: 600; }"
                          "QPushButton:checked { color: %4; background: %5; border-color: %4; }")
        .arg(AppColors::textSecondary.name(QColor::HexArgb), AppColors::white(0.04).name(QColor::HexArgb),
             AppColors::white(0.08).name(QColor::HexArgb), AppColors::primary.name(QColor::HexArgb),
             AppColors::withOpacity(AppColors::primary, 0.12).name(QColor::HexArgb));
}

// Why a publish failed, after "Errore: ".
QString shareFailureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return userMessage(std::current_exception(), "[Community]");
    }
}

// Parameters by value: the sheet may close while the publish runs.
QCoro::Task<> shareSheetSend(QPointer<QWidget> guard, QPlainTextEdit* caption, QButtonGroup* scopes,
                             PrimaryButton* submit, ShareToCommunityPublish publish)
{
    QString scope = scopes->checkedButton() ? scopes->checkedButton()->property("scope").toString()
                                            : QStringLiteral("global");
    if (scope == QLatin1String("both"))
        scope = QStringLiteral("global");
    const QString text = caption->toPlainText().trimmed();
    submit->setLoading(true);
    std::exception_ptr failure;
    try {
        co_await publish(text, scope);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    submit->setLoading(false);
    if (failure) {
        showSnack(guard, QStringLiteral("Errore: ") + shareFailureText(failure), true);
        co_return;
    }
    if (AppSheet* sheet = AppSheet::of(guard))
        sheet->close(true);
}

} // namespace

QCoro::Task<bool> showShareToCommunitySheet(QWidget* context, QString defaultCaption, bool hasGym,
                                            ShareToCommunityPublish publish, QString title)
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("shareToCommunitySheet"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(14);
    column->addWidget(new SheetDragHandle(body), 0, Qt::AlignHCenter);
    auto* heading = new QLabel(title, body);
    heading->setObjectName(QStringLiteral("shareTitle"));
    heading->setFont(AppTheme::font(18, 800));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::text.name()));
    column->addWidget(heading);

    auto* caption = new QPlainTextEdit(defaultCaption, body);
    caption->setObjectName(QStringLiteral("shareCaption"));
    caption->setFixedHeight(96);
    caption->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: %2; border: none;"
                                          " border-radius: 14px; padding: 10px; }")
                               .arg(AppColors::text.name(), AppColors::raised.name()));
    column->addWidget(caption);

    // Without a gym the only place is the global feed.
    auto* scopes = new QButtonGroup(body);
    auto* scopeRow = new QHBoxLayout;
    scopeRow->setSpacing(8);
    for (const ShareScopeChoice& s : kShareScopes) {
        auto* b = new QPushButton(QString::fromUtf8(s.label), body);
        b->setObjectName(QStringLiteral("shareScope_") + QLatin1String(s.key));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(shareScopeStyle());
        b->setProperty("scope", QString::fromLatin1(s.key));
        b->setChecked(QLatin1String(s.key) == (hasGym ? "local" : "global"));
        b->setVisible(hasGym);
        scopes->addButton(b);
        scopeRow->addWidget(b);
    }
    scopeRow->addStretch();
    column->addLayout(scopeRow);

    auto* submit = new PrimaryButton(QStringLiteral("Pubblica"), {}, body);
    submit->setObjectName(QStringLiteral("sharePublish"));
    submit->setFullWidth(true);
    column->addWidget(submit);

    QPointer<QWidget> guard = body;
    submit->setAction([guard, caption, scopes, submit, publish] {
        fireAndForget(shareSheetSend(guard, caption, scopes, submit, publish), "[Share]");
    });

    SheetOptions options;
    options.isScrollControlled = true;
    const QVariant result = co_await showAppBottomSheet(context, body, AppColors::surface, options);
    co_return result.toBool();
}
