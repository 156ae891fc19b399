/*
 * Builds an empty-state page: a back button at the top left and, centred in the space below, a
 * block with an icon, two lines of text and a create button. The constructor makes the whole
 * widget tree and wires both buttons, and afterwards only the block's width changes, in
 * resizeEvent. Both clicks read the navigator from the container, one to go home and the other to
 * open the workout builder. The container is held by reference, so it must outlive the page.
 */
#include "features/workouts/active/no_workout_view.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/workouts/builder/workout_builder_route.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kNoWorkoutBlockWidth = 400;
} // namespace

NoWorkoutView::NoWorkoutView(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_back(new QPushButton(this))
    , m_create(new PrimaryButton(this))
{
    setObjectName(QStringLiteral("noWorkoutView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 24);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    m_back->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("arrow-back"), 20, AppColors::text, 2.0)));
    m_back->setIconSize(QSize(20, 20));
    m_back->setObjectName(QStringLiteral("noWorkoutBack"));
    m_back->setFixedSize(40, 40);
    m_back->setCursor(Qt::PointingHandCursor);
    // The radius of 20 is half the fixed 40 px side, which makes the button a circle. HexArgb
    // keeps the fill's 6 % alpha; the default form of name() would drop it and paint a solid
    // colour.
    m_back->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; color: %1; background: %2; border: none;"
                                         " border-radius: 20px; font-size: 20px; }")
                              .arg(AppColors::text.name(), AppColors::white(0.06).name(QColor::HexArgb)));
    header->addWidget(m_back);
    header->addStretch(1);
    column->addLayout(header);

    // The centred block, no wider than a phone's column.
    auto* block = m_block = new QWidget(this);
    block->setFixedWidth(kNoWorkoutBlockWidth);
    auto* inner = new QVBoxLayout(block);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(12);
    auto* square = new QLabel(block);
    square->setObjectName(QStringLiteral("noWorkoutIcon"));
    square->setFixedSize(80, 80);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(IconsaxIcon::pixmap(QStringLiteral("dumbbell"), 36, AppColors::primary, devicePixelRatioF()));
    square->setStyleSheet(QStringLiteral("background: %1; border-radius: 24px;")
                              .arg(AppColors::withOpacity(AppColors::primary, 0.12).name(QColor::HexArgb)));
    inner->addWidget(square, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Nessun Allenamento"), block);
    title->setObjectName(QStringLiteral("noWorkoutTitle"));
    title->setFont(AppTheme::font(20, 800));
    title->setAlignment(Qt::AlignCenter);
    StyledText::setTextColour(title, AppColors::text);
    inner->addWidget(title);
    auto* text = new QLabel(QStringLiteral("Il tuo trainer non ha ancora assegnato\nun allenamento per oggi."), block);
    text->setObjectName(QStringLiteral("noWorkoutText"));
    text->setAlignment(Qt::AlignCenter);
    StyledText::setTextColour(text, AppColors::textSecondary);
    inner->addWidget(text);
    inner->addSpacing(8);
    m_create->setObjectName(QStringLiteral("noWorkoutCreate"));
    // The initialiser list made the button a child of the page; here it moves under the block, so
    // that it follows the block's width instead of the page's.
    m_create->setParent(block);
    m_create->setLabel(QStringLiteral("Crea Allenamento"));
    m_create->setIconName(QStringLiteral("add-item"));
    m_create->setFullWidth(true);
    inner->addWidget(m_create);

    // Equal stretches above and below keep the block vertically centred in what the header leaves.
    column->addStretch(1);
    column->addWidget(block, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The home replaces this page; the builder's route refreshes the client's data on a save
    // and then closes itself.
    connect(m_back, &QPushButton::clicked, this, [this] {
        // Read at click time rather than stored; without a navigator the click does nothing.
        if (const auto nav = m_container.read(appNavigatorProvider))
            nav->go(QStringLiteral("/home"));
    });
    m_create->setAction([this] {
        if (const auto nav = m_container.read(appNavigatorProvider))
            openWorkoutBuilder(*nav);
    });
}

void NoWorkoutView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The 40 is the column's left and right margins of 20 each. A page 1000 px wide gives the full
    // 400, one of 360 gives 320, and one of 150 stops at the floor of 160.
    m_block->setFixedWidth(qMax(160, qMin(kNoWorkoutBlockWidth, width() - 40)));
}

void NoWorkoutView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background);
}
