/*
 * Builds the wizard's header and its stacked faces, then starts the requests that fill them. The
 * constructor takes its services from the container, creates the type step, spinner, empty face
 * and form in one QStackedWidget, refreshes, and only then starts loading. User choices come back
 * through the type cards, which call chooseType, and through the empty face's button, which either
 * clears the type or leaves for the community page. Labels that depend on state are created empty
 * here and kept in members so that they can be filled later.
 */
#include "workspaces/client/booking_wizard.h"

#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "core/utils/money_format.h"
#include "features/chat/chat_ops_provider.h"
#include "features/community/banners/banner_flow_layout.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/client/booking_pro_list.h"
#include "workspaces/client/booking_style.h"
#include "workspaces/client/client_account_ops_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {



// Describes one card of the type step. The strings are literals, so the pointers stay valid for
// the whole run.
struct BookingTypeCard {
    // The value handed to chooseType and compared with the session type; it is also part of the
    // card's object name.
    const char* type;
    const char* title;
    const char* subtitle;
    const char* icon;
};

// The cards appear in this order. The type strings must match those that bookingListsProfessional
// and bookingTypeAccent compare with.
constexpr BookingTypeCard kBookingTypes[] = {
    {"training", "Personal Training", "Sessione 1-on-1 con un trainer", "dumbbell"},
    {"nutrition", "Consulenza Nutrizionale", "Sessione con un nutrizionista", "utensils"},
    {"course", "Corso di Gruppo", "Yoga, Pilates, Crossfit e altro", "people"},
};

// Any type without a colour of its own, training included, takes the primary one.
QColor bookingTypeAccent(const QString& type)
{
    if (type == QLatin1String("nutrition"))
        return AppColors::success;
    if (type == QLatin1String("course"))
        return AppColors::info;
    return AppColors::primary;
}

} // namespace

// The container is kept by reference and must outlive the wizard. Trimming the offer id makes one
// of blanks alone count as no offer.
BookingWizard::BookingWizard(ProviderContainer& container, QString offerId, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_ops(container.read(clientMessagingOpsProvider))
    , m_account(container.read(clientAccountOpsProvider))
    , m_offerId(std::move(offerId).trimmed())
{
    setObjectName(QStringLiteral("bookingWizard"));
    // A QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the background to the wizard itself instead of passing it on to the
    // child widgets.
    setStyleSheet(QStringLiteral("#bookingWizard { background: %1; }").arg(AppColors::background.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);
    buildHeader(column);
    m_faces = new QStackedWidget(this);
    m_typeStep = buildTypeStep();
    m_faces->addWidget(m_typeStep);
    m_spinnerFace = new QWidget(this);
    auto* spinCol = new QVBoxLayout(m_spinnerFace);
    auto* ring = new ProgressRing(m_spinnerFace);
    ring->setObjectName(QStringLiteral("bookingSpinner"));
    spinCol->addWidget(ring, 0, Qt::AlignCenter);
    m_faces->addWidget(m_spinnerFace);
    m_emptyFace = buildEmptyFace();
    m_faces->addWidget(m_emptyFace);
    m_form = buildForm();
    m_faces->addWidget(m_form);
    column->addWidget(m_faces, 1);

    // An offer settles the type as training before the first refresh and the first load, so the
    // user has no type to choose.
    if (!m_offerId.isEmpty())
        m_sessionType = QStringLiteral("training");
    refresh();
    // A QCoro task runs at once up to its first suspension, so the wizard is checked again before
    // its members are read for the second load.
    QPointer<BookingWizard> self = this;
    fireAndForget(loadPaymentMode(), "[Booking]");
    // With an offer, one task handles the offer and then the trainers; without one, the trainers
    // load directly. Neither path waits for the payment mode.
    if (self)
        fireAndForget(m_offerId.isEmpty() ? loadTrainers() : loadOfferThenTrainers(), "[Booking]");
}

BookingWizard::~BookingWizard()
{
    m_closed = true;
}

// Adds the title row and, under it, the offer banner to the given column. Both sit outside the
// stack, so changing faces does not replace them.
void BookingWizard::buildHeader(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_back = new QPushButton(this);
    m_back->setObjectName(QStringLiteral("bookingBack"));
    // A push button takes its size from its own text and icon, not from a layout inside it, so the
    // size is set by hand.
    m_back->setFixedSize(40, 40);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 10px; }")
                              .arg(AppColors::raised.name()));
    auto* backLine = new QHBoxLayout(m_back);
    backLine->setContentsMargins(0, 0, 0, 0);
    auto* arrow = new IconsaxIcon(QStringLiteral("arrow-back"), 20, AppColors::text, m_back);
    // Mouse events pass through the icon to the button beneath, so the middle of the button works
    // like its edge.
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    backLine->addWidget(arrow, 0, Qt::AlignCenter);
    connect(m_back, &QPushButton::clicked, this, &BookingWizard::back);
    row->addWidget(m_back);
    m_title = StyledText::label(QString(), 18, 700, AppColors::text, this);
    m_title->setObjectName(QStringLiteral("bookingTitle"));
    row->addWidget(m_title, 1);
    column->addLayout(row);

    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("bookingOfferBanner"));
    m_banner->setAttribute(Qt::WA_StyledBackground, true);
    // The amber shades are written with their alpha, so the 12 percent fill lets the wizard's
    // background show through.
    m_banner->setStyleSheet(QStringLiteral("#bookingOfferBanner { background: %1; border: 1px solid %2;"
                                           " border-radius: 12px; }")
                                .arg(AppColors::withOpacity(AppColors::amber, 0.12).name(QColor::HexArgb),
                                     AppColors::withOpacity(AppColors::amber, 0.4).name(QColor::HexArgb)));
    auto* b = new QHBoxLayout(m_banner);
    b->setContentsMargins(12, 8, 12, 8);
    b->addWidget(StyledText::label(QStringLiteral("🏷"), 16, 400, AppColors::amber, m_banner));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(StyledText::label(QStringLiteral("Offerta applicata"), 11, 500,
                                       AppColors::amber, m_banner));
    // The title and the chip stay empty until the offer's texts are known.
    m_bannerTitle = StyledText::label(QString(), 14, 700, AppColors::text, m_banner);
    m_bannerTitle->setObjectName(QStringLiteral("bookingOfferTitle"));
    texts->addWidget(m_bannerTitle);
    b->addLayout(texts, 1);
    m_bannerChip = StyledText::label(QString(), 12, 800, AppColors::background, m_banner);
    m_bannerChip->setObjectName(QStringLiteral("bookingOfferChip"));
    m_bannerChip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 4px 8px;")
                                    .arg(AppColors::background.name(), AppColors::amber.name()));
    b->addWidget(m_bannerChip);
    column->addWidget(m_banner);
}

// Returns the face with one card per entry of kBookingTypes. The face is parented at once, and the
// caller puts it into the stack.
QWidget* BookingWizard::buildTypeStep()
{
    auto* face = new QWidget(this);
    auto* col = new QVBoxLayout(face);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(12);
    auto* prompt = StyledText::label(QStringLiteral("Che tipo di appuntamento vuoi prenotare?"), 15,
                                     600, AppColors::white(0.85), face);
    prompt->setWordWrap(true);
    col->addWidget(prompt);
    for (const BookingTypeCard& t : kBookingTypes) {
        const QString type = QLatin1String(t.type);
        const QColor accent = bookingTypeAccent(type);
        auto* card = new QPushButton(face);
        card->setObjectName(QStringLiteral("bookingType_") + type);
        card->setCursor(Qt::PointingHandCursor);
        // The height needs setting because the button ignores its inner layout when sizing itself.
        // The 44 px icon square and two 10 px margins take 64 px, which fits in 76.
        card->setMinimumHeight(76);
        card->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 16px; }"
                                           "QPushButton:hover { border-color: %3; }")
                                .arg(AppColors::surface.name(), AppColors::white(0.08).name(QColor::HexArgb),
                                     accent.name()));
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(14, 10, 14, 10);
        line->setSpacing(12);
        auto* square = new QWidget(card);
        square->setObjectName(QStringLiteral("bookingTypeIcon"));
        square->setFixedSize(44, 44);
        square->setAttribute(Qt::WA_StyledBackground, true);
        // The squares share one object name, but each carries its own sheet, so the accents do not
        // mix.
        square->setStyleSheet(QStringLiteral("#bookingTypeIcon { background: %1; border-radius: 12px; }")
                                  .arg(AppColors::withOpacity(accent, 0.15).name(QColor::HexArgb)));
        auto* sq = new QVBoxLayout(square);
        sq->setContentsMargins(0, 0, 0, 0);
        sq->addWidget(new IconsaxIcon(QLatin1String(t.icon), 22, accent, square), 0, Qt::AlignCenter);
        // The attribute covers child widgets too, so the icon inside needs none of its own.
        square->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(square);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = StyledText::label(QString::fromUtf8(t.title), 15, 700, AppColors::text, card);
        auto* sub = StyledText::label(QString::fromUtf8(t.subtitle), 12, 400,
                                      AppColors::textSecondary, card);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(title);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        auto* chevron =
            StyledText::label(QStringLiteral("›"), 22, 400, AppColors::textSecondary, card);
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(chevron);
        // The type is captured by value because the loop's variable is gone when the click comes.
        connect(card, &QPushButton::clicked, this, [this, type] { chooseType(type); });
        // Kept for typeCard, which returns null for a type without a card.
        m_typeCards.insert(type, card);
        col->addWidget(card);
    }
    // Takes up the spare height so that the cards stay together at the top.
    col->addStretch();
    return face;
}

// Returns the face for a list with nobody in it. Stretches above and below centre its content
// vertically.
QWidget* BookingWizard::buildEmptyFace()
{
    auto* face = new QWidget(this);
    auto* col = new QVBoxLayout(face);
    col->setSpacing(10);
    col->addStretch();
    col->addWidget(new IconsaxIcon(QStringLiteral("profile"), 48, AppColors::textHint, face), 0, Qt::AlignHCenter);
    // Empty for now and held in a member, as the wording can differ by session type; the hint and
    // the button are kept the same way.
    m_emptyText = StyledText::label(QString(), 15, 600, AppColors::text, face);
    m_emptyText->setObjectName(QStringLiteral("bookingEmptyText"));
    col->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    m_emptyHint = StyledText::label(QStringLiteral("Trovane uno nella community"), 13, 400,
                                    AppColors::textSecondary, face);
    col->addWidget(m_emptyHint, 0, Qt::AlignHCenter);
    m_emptyAction = new QPushButton(face);
    m_emptyAction->setObjectName(QStringLiteral("bookingEmptyAction"));
    m_emptyAction->setCursor(Qt::PointingHandCursor);
    m_emptyAction->setStyleSheet(bookingChipStyle(true));
    // One button serves two cases, and the session type is read at the click, not when the face is
    // built.
    connect(m_emptyAction, &QPushButton::clicked, this, [this] {
        if (m_sessionType == QLatin1String("course")) {
            // For a course the wizard stays open: the type is cleared, and the refresh shows the
            // state without one.
            m_sessionType.reset();
            refresh();
            return;
        }
        // Read before closing, so that the wizard's members are not needed once it has asked to
        // close. The shared pointer keeps the navigator alive through the call to go.
        const std::shared_ptr<AppNavigator> navigator = m_container.read(appNavigatorProvider);
        requestClose();
        navigator->go(QStringLiteral("/community"));
    });
    col->addWidget(m_emptyAction, 0, Qt::AlignHCenter);
    col->addStretch();
    return face;
}
