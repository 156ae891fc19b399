/*
 * Lets a user write a community post and sends it. The controls write into one draft, m_draft, and
 * refresh() paints the widgets from it; refreshPublish() is the smaller pass that a keystroke
 * needs. The draft's rules are taken from the signed-in user at construction and decide which
 * controls get built, so several widget pointers can stay null. submit() turns the draft into a
 * request, sends it, and then either closes the sheet or shows why it failed. It is written to
 * finish its work even if the sheet is destroyed meanwhile. showCreatePostSheet() is the entry
 * point that wires the sheet to a feed and presents it.
 */
#include "features/community/create_post_sheet.h"

#include "core/config/api_config.h"
#include "core/platform/clock.h"
#include "core/platform/image_picker.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/banner_palette.h"
#include "core/theme/community_palette.h"
#include "core/theme/theme.h"
#include "features/community/banners/banner_composer_sheet.h"
#include "features/community/banners/banner_editor_panel.h"
#include "features/community/banners/banner_flow_layout.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_feed_notifier.h"
#include "features/community/community_glyphs.h"
#include "features/community/community_ops_provider.h"
#include "features/community/community_post.h"
#include "features/community/community_provider.h"
#include "features/community/create_post_sheet_parts.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/widgets/email_verification.h"
#include "kit/app_overlay.h"
#include "kit/net_avatar.h"
#include "kit/progress_ring.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

// Holds a default-constructed set of hooks. A hook may be unset, which is why
// showCreatePostSheet() tests profilePicture before calling it.
const Provider<ComposerSources> composerSourcesProvider{
    QStringLiteral("composerSourcesProvider"), [](ProviderContainer&) { return std::make_shared<ComposerSources>(); }};

namespace {

// The same width is written out as desktopMaxWidth in showCreatePostSheet(), so change the two
// together.
constexpr int kComposerWidth = 600;
// refresh() finds out which tag a chip stands for by reading the chip's text, so these strings
// serve as both label and key.
const QStringList kComposerTags{QStringLiteral("Allenamento"), QStringLiteral("Motivazione"), QStringLiteral("Forza"),
                                QStringLiteral("Progressi"), QStringLiteral("Nutrizione")};

QFrame* composerDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.08).name(QColor::HexArgb)));
    return line;
}

// Gives the presentation a coroutine of its own that can be started without waiting for it. The
// options are taken by value, so they live in the coroutine's frame after the caller's local copy
// has gone.
QCoro::Task<> openComposerSheet(QWidget* context, QWidget* sheet, SheetOptions options)
{
    co_await showAppBottomSheet(context, sheet, AppColors::background, options);
}

} // namespace

CreatePostSheet::CreatePostSheet(ProviderContainer& ref, OnCreated onCreated, std::optional<QString> avatarUrl,
                                 const QString& initialScope, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_onCreated(std::move(onCreated))
    , m_avatarUrl(std::move(avatarUrl))
{
    setObjectName(QStringLiteral("createPostSheet"));
    // The rules come first: the scope below and the build methods called later all read them.
    m_draft.rules = ComposerRules::of(signedInUser());
    // Without a gym the requested scope is replaced. A sheet opened for "local" by a user with no
    // gym starts on "global", the one scope chip that is enabled for them.
    m_draft.scope = m_draft.rules.hasGym ? initialScope : QStringLiteral("global");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppColors::background);
    setPalette(pal);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(buildHeader());
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("createPostScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollBar:vertical { width: 6px;"
                                         " background: transparent; } QScrollBar::handle:vertical { background: %1;"
                                         " border-radius: 3px; }")
                              .arg(AppColors::white(0.15).name(QColor::HexArgb)));
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* bv = new QVBoxLayout(body);
    bv->setContentsMargins(16, 8, 16, 16);
    bv->setSpacing(12);
    bv->addWidget(buildErrorBox());
    bv->addWidget(buildCard());
    m_status = communityLabel(QString(), AppTheme::font(12), CommunityColors::grey500, body);
    m_status->setObjectName(QStringLiteral("composerStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    bv->addWidget(m_status);
    bv->addStretch(1);
    scroll->setWidget(body);
    v->addWidget(scroll, 1);

    // Connected after the whole body is built, because onTextChanged() writes to the counter, the
    // status label and the publish button, which come from different build steps.
    connect(m_text, &MentionAutocompleteField::textChanged, this, &CreatePostSheet::onTextChanged);
    // A first pass by hand, since no text has changed yet: it fills the counter, the status line
    // and the publish button for the empty draft.
    onTextChanged();
    // The user can type at once.
    QPointer<CreatePostSheet> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_text->editor()->setFocus();
    });
}

CreatePostSheet::~CreatePostSheet() = default;

QSize CreatePostSheet::sizeHint() const { return {kComposerWidth, 4000}; }

// Time is read from the clock provider, not from the system, so the draft's date checks follow
// whatever clock the container supplies. It is converted to local time before it reaches the
// draft.
QDateTime CreatePostSheet::nowLocal() const { return m_ref.read(clockProvider)->nowUtc().toLocalTime(); }

// Points into the auth notifier's state, or is null when nobody is signed in. Use it at once and
// do not store it, because the state can change under it.
const User* CreatePostSheet::signedInUser() const
{
    const auto auth = m_ref.read(authProvider);
    return auth && auth->state().user ? &*auth->state().user : nullptr;
}

// Serves both the button's enabled state and the check at the start of submit(), so the two cannot
// disagree. While a post is on its way the answer is no, whatever the draft holds.
bool CreatePostSheet::canPost() const { return !m_submitting && m_draft.canPost(nowLocal()); }

QWidget* CreatePostSheet::buildHeader()
{
    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(12, 10, 12, 10);
    m_cancel = composerparts::flatButton(QStringLiteral("Annulla"), CommunityColors::grey400, header);
    m_cancel->setObjectName(QStringLiteral("composerCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &CreatePostSheet::closeSheet);
    h->addWidget(m_cancel);
    h->addStretch(1);
    h->addWidget(communityLabel(QStringLiteral("Nuovo Post"), AppTheme::font(17, 700), AppColors::text, header));
    h->addStretch(1);
    m_publish = new QPushButton(QStringLiteral("Pubblica"), header);
    m_publish->setObjectName(QStringLiteral("composerPublish"));
    m_publish->setCursor(Qt::PointingHandCursor);
    m_publish->setFixedHeight(34);
    m_publish->setMinimumWidth(96);
    m_publish->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 17px; padding: 0 16px;"
                       " font-weight: 700; } QPushButton:disabled { color: %2; background: %3; }")
            .arg(AppColors::primary.name(), AppColors::white(0.4).name(QColor::HexArgb),
                 AppColors::white(0.08).name(QColor::HexArgb)));
    // The ring is a child of the button and belongs to no layout; refreshPublish() centres it and
    // decides when it shows.
    m_publishRing = new ProgressRing(16, 2, QColor(Qt::white), m_publish);
    m_publishRing->hide();
    connect(m_publish, &QPushButton::clicked, this, [this] { fireAndForget(submit(), "[Community]"); });
    h->addWidget(m_publish);
    return header;
}

QWidget* CreatePostSheet::buildErrorBox()
{
    m_errorBox = new QWidget(this);
    m_errorBox->setObjectName(QStringLiteral("composerErrorBox"));
    m_errorBox->setAttribute(Qt::WA_StyledBackground);
    // The rule is tied to the object name, so the border and background apply to the box and are
    // not inherited by the labels and the button inside it.
    m_errorBox->setStyleSheet(QStringLiteral("#composerErrorBox { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                  .arg(AppColors::withOpacity(CommunityColors::red, 0.12).name(QColor::HexArgb),
                                       AppColors::withOpacity(CommunityColors::red, 0.4).name(QColor::HexArgb)));
    auto* h = new QHBoxLayout(m_errorBox);
    h->setContentsMargins(12, 10, 8, 10);
    h->addWidget(communityLabel(QStringLiteral("⚠"), AppTheme::font(15), CommunityColors::red, m_errorBox));
    m_errorText = communityLabel(QString(), AppTheme::font(13), CommunityColors::red, m_errorBox);
    m_errorText->setObjectName(QStringLiteral("composerErrorText"));
    m_errorText->setWordWrap(true);
    h->addWidget(m_errorText, 1);
    m_errorClose = composerparts::flatButton(QStringLiteral("✕"), CommunityColors::red, m_errorBox);
    m_errorClose->setObjectName(QStringLiteral("composerErrorClose"));
    connect(m_errorClose, &QPushButton::clicked, this, [this] { setError(std::nullopt); });
    h->addWidget(m_errorClose);
    m_errorBox->hide();
    return m_errorBox;
}

QWidget* CreatePostSheet::buildCard()
{
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("composerCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#composerCard { background: %1; border-radius: 16px; }")
                            .arg(CommunityColors::card.name()));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(14, 14, 14, 10);
    v->setSpacing(12);
    if (m_draft.rules.canPostAsGym) {
        auto* chips = new QHBoxLayout;
        chips->setSpacing(8);
        // refresh() turns a chip's position in m_categoryChips back into a category with a cast,
        // so this order has to match the numeric order of the enum, starting at zero. Adding or
        // moving a category means checking both places.
        for (PostCategory c : {PostCategory::news, PostCategory::promo, PostCategory::event, PostCategory::quest}) {
            const PostCategoryInfo info = postCategoryInfo(c);
            QPushButton* chip = composerparts::chip(info.chip, card);
            chip->setObjectName(QStringLiteral("composerCategory"));
            connect(chip, &QPushButton::clicked, this, [this, c] { selectCategory(c); });
            m_categoryChips << chip;
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        v->addLayout(chips);
    }
    // buildAuthorRow() and the sections below it fill members that refresh() later uses without a
    // null check, so they are built for every user, unlike the category chips above.
    v->addWidget(buildAuthorRow(card));
    m_text = new MentionAutocompleteField(m_ref, 4, card);
    m_text->setObjectName(QStringLiteral("composerText"));
    m_text->setPlaceholderText(QStringLiteral("Cosa succede?"));
    m_text->editor()->setFrameShape(QFrame::NoFrame);
    m_text->editor()->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: none;"
                                                   " font-size: 15px; }")
                                        .arg(AppColors::text.name()));
    v->addWidget(m_text);
    m_strip = new QWidget(card);
    m_strip->setObjectName(QStringLiteral("composerPictures"));
    m_stripLayout = new QHBoxLayout(m_strip);
    m_stripLayout->setContentsMargins(0, 0, 0, 0);
    m_stripLayout->setSpacing(8);
    m_strip->hide();
    v->addWidget(m_strip);
    v->addWidget(buildModeSections(card));
    // An empty place in the card. refresh() puts the banner editor here the first time the draft
    // can be styled as a banner.
    m_bannerSlot = new QVBoxLayout;
    v->addLayout(m_bannerSlot);
    v->addWidget(composerDivider(card));
    v->addWidget(buildTags(card));
    v->addWidget(composerDivider(card));
    v->addWidget(buildAttach(card));
    v->addWidget(composerDivider(card));
    v->addWidget(buildToolbar(card));
    return card;
}

QWidget* CreatePostSheet::buildAuthorRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    NetAvatarParams avatar;
    avatar.url = m_avatarUrl;
    avatar.radius = 18;
    avatar.size = NetImageSize::avatarSm;
    avatar.backgroundColor = AppColors::raised;
    QLabel* person = communityLabel(QStringLiteral("👤"), AppTheme::font(16), CommunityColors::grey500, nullptr);
    person->setAlignment(Qt::AlignCenter);
    avatar.fallback = person;
    h->addWidget(new NetAvatar(avatar, row), 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(6);
    const User* user = signedInUser();
    col->addWidget(communityLabel(user ? user->username : QString(), AppTheme::font(14, 700), AppColors::text, row));
    auto* scopes = new QHBoxLayout;
    scopes->setSpacing(6);
    const bool hasGym = m_draft.rules.hasGym;
    // Each row holds the stored value, the label and whether the user may choose it. The two
    // scopes that involve a gym depend on hasGym, while "global" is open to everyone.
    for (const auto& [value, label, enabled] :
         {std::tuple{QStringLiteral("local"), QStringLiteral("Palestra"), hasGym},
          std::tuple{QStringLiteral("global"), QStringLiteral("Globale"), true},
          std::tuple{QStringLiteral("both"), QStringLiteral("Entrambi"), hasGym}}) {
        QPushButton* chip = composerparts::scopeChip(label, enabled, row);
        chip->setObjectName(QStringLiteral("composerScope_") + value);
        // Plain copies for the lambda: the table is a temporary that ends with the loop, and
        // structured bindings cannot be captured before C++20.
        const QString scope = value;
        const bool on = enabled;
        // A scope that is off has its click connected too, so that setScope() can explain why it
        // cannot be chosen.
        connect(chip, &QPushButton::clicked, this, [this, scope, on] { setScope(scope, on); });
        m_scopeChips.insert(value, chip);
        // Kept beside the chip because refresh() repaints the scope chips and needs to know again
        // which ones are off.
        m_scopeEnabled.insert(value, enabled);
        scopes->addWidget(chip);
    }
    scopes->addStretch(1);
    col->addLayout(scopes);
    h->addLayout(col, 1);
    return row;
}

// Builds the promo, event and quest fields for every user, whatever the rules say. refresh()
// decides which box shows, and shows at most one of them, so the fields of a hidden box keep what
// was typed.
QWidget* CreatePostSheet::buildModeSections(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);

    m_promoBox = new QWidget(box);
    auto* pv = new QVBoxLayout(m_promoBox);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->addWidget(communityLabel(QStringLiteral("La promo scompare automaticamente alla scadenza"), AppTheme::font(12),
                                 CommunityColors::grey500, m_promoBox));
    auto* ph = new QHBoxLayout;
    m_promoDateChip = composerparts::eventChip(QStringLiteral("timer"), m_promoBox);
    m_promoDateChip->setObjectName(QStringLiteral("composerPromoDate"));
    // The pickers are coroutines, so the click starts one and returns at once. The same pattern
    // serves the other date, time and attachment controls.
    connect(m_promoDateChip, &QPushButton::clicked, this, [this] { fireAndForget(pickPromoExpiryDate(), "[Community]"); });
    m_promoTimeChip = composerparts::eventChip(QStringLiteral("clock"), m_promoBox);
    m_promoTimeChip->setObjectName(QStringLiteral("composerPromoTime"));
    connect(m_promoTimeChip, &QPushButton::clicked, this, [this] { fireAndForget(pickPromoExpiryTime(), "[Community]"); });
    ph->addWidget(m_promoDateChip, 1);
    ph->addWidget(m_promoTimeChip, 1);
    pv->addLayout(ph);
    v->addWidget(m_promoBox);

    m_eventBox = new QWidget(box);
    auto* ev = new QVBoxLayout(m_eventBox);
    ev->setContentsMargins(0, 0, 0, 0);
    ev->setSpacing(8);
    m_eventTitle = composerparts::eventField(QStringLiteral("Titolo evento *"), m_eventBox);
    m_eventTitle->setObjectName(QStringLiteral("composerEventTitle"));
    // The title feeds two parts of the draft at once, and the same line edit is handed to the
    // banner editor by refresh() in event mode.
    connect(m_eventTitle, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_draft.eventTitle = t;
        // The banner's headline follows the event's title.
        m_draft.banner.headline = t;
        refresh();
    });
    ev->addWidget(m_eventTitle);
    auto* eh = new QHBoxLayout;
    m_eventDateChip = composerparts::eventChip(QStringLiteral("calendar"), m_eventBox);
    m_eventDateChip->setObjectName(QStringLiteral("composerEventDate"));
    connect(m_eventDateChip, &QPushButton::clicked, this, [this] { fireAndForget(pickDate(), "[Community]"); });
    m_eventTimeChip = composerparts::eventChip(QStringLiteral("clock"), m_eventBox);
    m_eventTimeChip->setObjectName(QStringLiteral("composerEventTime"));
    connect(m_eventTimeChip, &QPushButton::clicked, this, [this] { fireAndForget(pickTime(), "[Community]"); });
    eh->addWidget(m_eventDateChip, 1);
    eh->addWidget(m_eventTimeChip, 1);
    ev->addLayout(eh);
    auto* lh = new QHBoxLayout;
    m_eventPlace = composerparts::eventField(QStringLiteral("Luogo"), m_eventBox);
    m_eventPlace->setObjectName(QStringLiteral("composerEventPlace"));
    // Stored without a repaint: refresh() does not read the place itself.
    connect(m_eventPlace, &QLineEdit::textChanged, this, [this](const QString& t) { m_draft.eventPlace = t; });
    m_capacity = composerparts::eventField(QStringLiteral("Max"), m_eventBox);
    m_capacity->setObjectName(QStringLiteral("composerEventCapacity"));
    // The hint steers an on-screen keyboard but validates nothing, so other characters can still
    // arrive by typing or pasting. The text is stored as it stands, and refresh() asks the draft's
    // capacityProblem() for a message to show under the field.
    m_capacity->setInputMethodHints(Qt::ImhDigitsOnly);
    m_capacity->setFixedWidth(90);
    connect(m_capacity, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_draft.eventCapacity = t;
        refresh();
    });
    lh->addWidget(m_eventPlace, 1);
    lh->addWidget(m_capacity);
    ev->addLayout(lh);
    m_capacityHint = communityLabel(QString(), AppTheme::font(12), CommunityColors::red, m_eventBox);
    m_capacityHint->setObjectName(QStringLiteral("composerCapacityHint"));
    m_capacityHint->hide();
    ev->addWidget(m_capacityHint);
    v->addWidget(m_eventBox);

    m_questBox = new QWidget(box);
    auto* qh = new QHBoxLayout(m_questBox);
    qh->setContentsMargins(0, 0, 0, 0);
    m_xp = composerparts::eventField(QStringLiteral("Ricompensa XP *"), m_questBox);
    m_xp->setObjectName(QStringLiteral("composerXp"));
    // Here too the hint is no filter, and the reward reaches the draft as raw text.
    m_xp->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(m_xp, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_draft.xpReward = t;
        refresh();
    });
    m_questChip = composerparts::eventChip(QStringLiteral("trophy"), m_questBox);
    m_questChip->setObjectName(QStringLiteral("composerQuestDeadline"));
    connect(m_questChip, &QPushButton::clicked, this, [this] { fireAndForget(pickQuestDeadline(), "[Community]"); });
    qh->addWidget(m_xp, 1);
    qh->addWidget(m_questChip, 1);
    v->addWidget(m_questBox);
    return box;
}

QWidget* CreatePostSheet::buildTags(QWidget* parent)
{
    auto* row = new QWidget(parent);
    // A wrapping row: the chips never widen the sheet.
    auto* h = new BannerFlowLayout(row, 6, 6);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(communityLabel(QStringLiteral("#"), AppTheme::font(15, 700), CommunityColors::grey500, row));
    for (const QString& tag : kComposerTags) {
        QPushButton* chip = composerparts::chip(QStringLiteral("#") + tag, row);
        chip->setObjectName(QStringLiteral("composerTag"));
        // One click handler serves both directions: remove() reports whether the tag was present,
        // and when it was not, the tag is inserted. The first click on "Forza" adds it, the second
        // takes it out.
        connect(chip, &QPushButton::clicked, this, [this, tag] {
            // Tags stay in the sheet: no request carries them.
            if (!m_draft.tags.remove(tag))
                m_draft.tags.insert(tag);
            refresh();
        });
        m_tagChips << chip;
        h->addWidget(chip);
    }
    return row;
}

// The row of cards and the pill are two faces of m_draft.attached. refresh() shows the cards while
// it is empty and the pill once it is set, so a post has at most one attachment.
QWidget* CreatePostSheet::buildAttach(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(communityLabel(QStringLiteral("ALLEGA CONTENUTO"), AppTheme::font(11, 700), CommunityColors::grey500, box));
    m_attachRow = new QWidget(box);
    auto* h = new QHBoxLayout(m_attachRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    for (const QString& kind : {QStringLiteral("workout"), QStringLiteral("diet"), QStringLiteral("split")}) {
        // The label is worked out once and captured together with the kind, so the picker receives
        // the same words that the card shows.
        const QString label = attachmentLabel(kind);
        QPushButton* card = composerparts::attachCard(kind, label, m_attachRow);
        card->setObjectName(QStringLiteral("composerAttach_") + kind);
        connect(card, &QPushButton::clicked, this,
                [this, kind, label] { fireAndForget(pickAttachedSource(kind, label), "[Community]"); });
        m_attachCards.insert(kind, card);
        h->addWidget(card, 1);
    }
    v->addWidget(m_attachRow);
    m_attachedPill = new QWidget(box);
    m_attachedPill->setObjectName(QStringLiteral("composerAttached"));
    m_attachedPill->setAttribute(Qt::WA_StyledBackground);
    auto* ph = new QHBoxLayout(m_attachedPill);
    ph->setContentsMargins(12, 8, 6, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_attachedKind = communityLabel(QString(), AppTheme::font(11, 600), CommunityColors::grey400, m_attachedPill);
    m_attachedTitle = communityLabel(QString(), AppTheme::font(14, 700), AppColors::text, m_attachedPill);
    m_attachedTitle->setObjectName(QStringLiteral("composerAttachedTitle"));
    texts->addWidget(m_attachedKind);
    texts->addWidget(m_attachedTitle);
    ph->addLayout(texts, 1);
    m_attachedClose = composerparts::flatButton(QStringLiteral("✕"), CommunityColors::grey400, m_attachedPill);
    m_attachedClose->setObjectName(QStringLiteral("composerAttachedClose"));
    // Emptying the attachment is enough to undo it, as refresh() then swaps the pill for the three
    // cards again.
    connect(m_attachedClose, &QPushButton::clicked, this, [this] {
        m_draft.attached.reset();
        refresh();
    });
    ph->addWidget(m_attachedClose);
    m_attachedPill->hide();
    v->addWidget(m_attachedPill);
    return box;
}

QWidget* CreatePostSheet::buildToolbar(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    m_pictureButton = composerparts::toolButton(QStringLiteral("camera"), AppColors::primary, bar);
    m_pictureButton->setObjectName(QStringLiteral("composerPicture"));
    connect(m_pictureButton, &QPushButton::clicked, this, [this] { fireAndForget(pickImage(), "[Community]"); });
    h->addWidget(m_pictureButton);
    m_poll = composerparts::toolButton(QStringLiteral("chart"), CommunityColors::grey400, bar);
    m_poll->setObjectName(QStringLiteral("composerPoll"));
    connect(m_poll, &QPushButton::clicked, this, [this] { communitySnack(this, QStringLiteral("Sondaggi in arrivo")); });
    h->addWidget(m_poll);
    m_emoji = composerparts::toolButton(QStringLiteral("ai-ac"), CommunityColors::grey400, bar);
    m_emoji->setObjectName(QStringLiteral("composerEmoji"));
    connect(m_emoji, &QPushButton::clicked, this, [this] { communitySnack(this, QStringLiteral("Emoji in arrivo")); });
    h->addWidget(m_emoji);
    const ComposerRules& r = m_draft.rules;
    // Users who can post as the gym get the category chips in buildCard() instead of these
    // toggles, so the two ways of choosing a mode never appear together. For them m_eventToggle
    // and m_promoToggle stay null.
    if (!r.canPostAsGym && r.canCreateEvent) {
        m_eventToggle = composerparts::toolButton(QStringLiteral("calendar"), CommunityColors::grey400, bar);
        m_eventToggle->setObjectName(QStringLiteral("composerEventToggle"));
        connect(m_eventToggle, &QPushButton::clicked, this, [this] {
            m_draft.eventMode = !m_draft.eventMode;
            // Event and promo exclude each other: switching one on clears the other. Switching one
            // off leaves the other as it was, so both can be off.
            if (m_draft.eventMode)
                m_draft.promoMode = false;
            refresh();
        });
        h->addWidget(m_eventToggle);
    }
    if (!r.canPostAsGym && r.canCreatePromo) {
        m_promoToggle = composerparts::toolButton(QStringLiteral("tag"), CommunityColors::grey400, bar);
        m_promoToggle->setObjectName(QStringLiteral("composerPromoToggle"));
        connect(m_promoToggle, &QPushButton::clicked, this, [this] {
            m_draft.promoMode = !m_draft.promoMode;
            if (m_draft.promoMode)
                m_draft.eventMode = false;
            refresh();
        });
        h->addWidget(m_promoToggle);
    }
    // The opposite condition to the toggles above: m_gymPill exists just for users who may post in
    // the gym's name, and refresh() checks the pointer before painting it.
    if (r.canPostAsGym) {
        m_gymPill = composerparts::chip(QStringLiteral("Palestra"), bar);
        m_gymPill->setObjectName(QStringLiteral("composerAsGym"));
        connect(m_gymPill, &QPushButton::clicked, this, [this] {
            m_draft.postAsGym = !m_draft.postAsGym;
            refresh();
        });
        h->addWidget(m_gymPill);
    }
    h->addStretch(1);
    m_counter = communityLabel(QString(), AppTheme::font(12), CommunityColors::grey500, bar);
    m_counter->setObjectName(QStringLiteral("composerCounter"));
    h->addWidget(m_counter);
    return bar;
}

void CreatePostSheet::onTextChanged()
{
    m_draft.text = m_text->text();
    // Past 500 the counter only reports: nothing is cut or blocked.
    m_counter->setText(composerCounterText(graphemeCount(m_draft.text)));
    // A message about the last attempt is out of date once the user edits the text, so it
    // disappears with the first change.
    if (m_error)
        setError(std::nullopt);
    // Only what the text decides: the rest of the sheet is left alone on a keystroke.
    refreshPublish();
}

void CreatePostSheet::selectCategory(PostCategory category)
{
    // The draft works out what the category means for its modes. The sheet just repaints
    // afterwards, so no mode rules have to be repeated here.
    m_draft.selectCategory(category);
    refresh();
}

void CreatePostSheet::setScope(const QString& scope, bool enabled)
{
    // A refused tap leaves the draft untouched. A user without a gym who taps "Entrambi" gets the
    // notice and stays on "global".
    if (!enabled) {
        communitySnack(this, QStringLiteral("Iscriviti a una palestra per pubblicare qui"));
        return;
    }
    m_draft.scope = scope;
    refresh();
}

// The one place that changes m_error, its text and the box's visibility, so the three stay in
// step. Passing nullopt clears the text and hides the box.
void CreatePostSheet::setError(std::optional<QString> text)
{
    m_error = std::move(text);
    m_errorText->setText(m_error.value_or(QString()));
    m_errorBox->setVisible(m_error.has_value());
}

// Repaints the sheet from the draft. It does not change the draft's fields itself, so a handler
// changes the draft first and then calls it, and calling it again with nothing changed is harmless
// to the draft.
void CreatePostSheet::refresh()
{
    const PostComposerDraft& d = m_draft;
    const PostCategory category = d.category();
    for (int i = 0; i < m_categoryChips.size(); ++i) {
        // The chip's index stands for the category's enum value, which holds as long as
        // buildCard() adds the chips in enum order. For users without category chips the list is
        // empty and the loop does nothing.
        const PostCategory c = static_cast<PostCategory>(i);
        composerparts::tint(m_categoryChips[i], c == category, postCategoryInfo(c).accent);
    }
    for (auto it = m_scopeChips.constBegin(); it != m_scopeChips.constEnd(); ++it)
        composerparts::paintScopeChip(it.value(), d.scope == it.key(), m_scopeEnabled.value(it.key()));
    // Promo wins over event, and event wins over quest. With eventMode and questMode both set,
    // just the event box shows; if promoMode is set as well, just the promo box does.
    m_promoBox->setVisible(d.promoMode);
    m_eventBox->setVisible(d.eventMode && !d.promoMode);
    m_questBox->setVisible(d.questMode && !d.promoMode && !d.eventMode);
    // Each chip shows the chosen value or, while nothing is chosen, a prompt. The tints below
    // follow the same has_value() test, so text and colour agree.
    m_promoDateChip->setText(d.promoDate ? QStringLiteral("Scade il ") + composerDateText(*d.promoDate)
                                         : QStringLiteral("Scadenza *"));
    m_promoTimeChip->setText(d.promoTime ? composerTimeText(*d.promoTime) : QStringLiteral("Ora (opz.)"));
    m_eventDateChip->setText(d.eventDate ? composerDateText(*d.eventDate) : QStringLiteral("Data *"));
    m_eventTimeChip->setText(d.eventTime ? composerTimeText(*d.eventTime) : QStringLiteral("Ora"));
    m_questChip->setText(d.questDeadline ? QStringLiteral("Scade ") + composerDateText(*d.questDeadline)
                                         : QStringLiteral("Scadenza *"));
    composerparts::tint(m_promoDateChip, d.promoDate.has_value(), AppColors::primary);
    composerparts::tint(m_promoTimeChip, d.promoTime.has_value(), AppColors::primary);
    composerparts::tint(m_eventDateChip, d.eventDate.has_value(), AppColors::primary);
    composerparts::tint(m_eventTimeChip, d.eventTime.has_value(), AppColors::primary);
    composerparts::tint(m_questChip, d.questDeadline.has_value(), AppColors::primary);
    // One optional drives both the message and its visibility: no problem means an empty, hidden
    // hint.
    const std::optional<QString> capacity = d.capacityProblem();
    m_capacityHint->setText(capacity.value_or(QString()));
    m_capacityHint->setVisible(capacity.has_value());

    if (d.canStyleAsBanner()) {
        const PostCategoryInfo info = postCategoryInfo(category);
        // In event mode the banner's headline is typed in the event title field, so that field is
        // handed to the editor. In the other modes it gets no outside field.
        QLineEdit* headline = d.eventMode ? m_eventTitle : nullptr;
        // Both lists offer no target and the gym's profile; the middle choice differs, the event's
        // RSVP for an event and the offers otherwise.
        QList<BannerCtaTarget> targets = d.eventMode
            ? QList<BannerCtaTarget>{BannerCtaTarget::none, BannerCtaTarget::eventRsvp, BannerCtaTarget::gymProfile}
            : QList<BannerCtaTarget>{BannerCtaTarget::none, BannerCtaTarget::offers, BannerCtaTarget::gymProfile};
        // The editor is created the first time it is needed and then reused. Later passes update
        // the category, targets and headline field on the same panel, and it is hidden, not
        // destroyed, when the draft stops qualifying.
        if (!m_banner) {
            BannerEditorOptions options;
            QPointer<CreatePostSheet> self = this;
            // A change inside the panel comes back through refresh(), which updates this same
            // panel in turn. The guarded pointer covers a callback that arrives after the sheet
            // has gone.
            options.onChanged = [self] {
                if (self)
                    self->refresh();
            };
            options.categoryLabel = info.bannerLabel;
            options.categoryAccent = info.accent;
            options.headlineController = headline;
            options.ctaTargets = targets;
            m_banner = new BannerEditorPanel(m_ref, m_draft.banner, options, this);
            m_banner->setObjectName(QStringLiteral("composerBanner"));
            m_bannerSlot->addWidget(m_banner);
        } else {
            m_banner->setCategory(info.bannerLabel, info.accent);
            // Compared first because refresh() runs after many kinds of edit, among them the
            // panel's own; the targets are set again just when the mode really changed them.
            if (m_banner->ctaTargets() != targets)
                m_banner->setCtaTargets(targets);
            m_banner->setHeadlineController(headline);
        }
        m_banner->show();
    } else if (m_banner) {
        m_banner->hide();
    }

    // The chip reads "#Forza" and the draft stores "Forza", so mid(1) drops the hash before the
    // lookup. A chip text without that one-character prefix would never match.
    for (QPushButton* chip : m_tagChips)
        composerparts::tint(chip, d.tags.contains(chip->text().mid(1)), AppColors::primary);
    m_attachRow->setVisible(!d.attached);
    m_attachedPill->setVisible(d.attached.has_value());
    if (d.attached) {
        const QString label = attachmentLabel(d.attached->kind);
        m_attachedKind->setText(label);
        // An attachment without a title is named after its kind, the label followed by "
        // allegato", so the pill is never blank.
        m_attachedTitle->setText(d.attached->title.isEmpty() ? label + QStringLiteral(" allegato") : d.attached->title);
        m_attachedPill->setStyleSheet(composerparts::attachedStyle(d.attached->kind));
    }
    // These three controls depend on the user's rules and may not have been built, hence the null
    // checks.
    if (m_eventToggle)
        composerparts::paintToggle(m_eventToggle, d.eventMode, AppColors::primary);
    if (m_promoToggle)
        composerparts::paintToggle(m_promoToggle, d.promoMode, BannerPalette::promo);
    if (m_gymPill)
        composerparts::tint(m_gymPill, d.postAsGym, AppColors::primary);
    // The full repaint ends with the small one, so callers of refresh() need not update the
    // publish button themselves.
    refreshPublish();
}

// Covers what can change on a keystroke or when a post starts or ends: the status line and the
// publish button. The caption is emptied while sending to make room for the ring.
void CreatePostSheet::refreshPublish()
{
    m_status->setText(m_draft.statusLabel());
    m_publish->setEnabled(canPost());
    m_publish->setText(m_submitting ? QString() : QStringLiteral("Pubblica"));
    m_publishRing->setVisible(m_submitting);
    // Centred by hand from the current sizes. In a button 96 by 34, a ring of 16 goes to x 40 and
    // y 9.
    m_publishRing->move((m_publish->width() - m_publishRing->width()) / 2,
                        (m_publish->height() - m_publishRing->height()) / 2);
}

QCoro::Task<> CreatePostSheet::submit()
{
    // Asked again here, because the clock may have moved past a chosen date since the button was
    // last enabled.
    if (!canPost())
        co_return;
    // Set before the first co_await, so a second click during the request finds canPost() false
    // and cannot send the post twice.
    m_submitting = true;
    refresh();
    QPointer<CreatePostSheet> self = this;
    // What the rest needs once the sheet may be gone: closing it does not cancel the post.
    ProviderContainer& ref = m_ref;
    // The callback is copied and the request built before waiting. The member would die with the
    // sheet, and edits made while the post is under way do not reach what is sent.
    const OnCreated onCreated = m_onCreated;
    const PostRequest request = buildPostRequest(m_draft);
    // The chosen scope decides which feeds load again (an event is sent as "local" even so).
    const QString scope = m_draft.scope == QLatin1String("both") ? QStringLiteral("global") : m_draft.scope;
    // The exception is carried out of the handler because it is needed twice: rethrown below to
    // find the message, and passed to isEmailNotVerifiedError() to choose the reaction.
    std::exception_ptr failure;
    try {
        // The shared pointer is held in the coroutine's frame, which keeps the ops object alive
        // until the answer arrives even if the container lets go of it.
        const std::shared_ptr<ClientCommunityOps> ops = ref.read(clientCommunityOpsProvider);
        const QJsonObject created =
            co_await ops->createCommunityPost(request.content, request.postType, request.postedAsGym, request.options);
        // From here on the success path uses locals instead of members, so it also runs when the
        // sheet was closed during the request. The container itself must still exist.
        if (onCreated)
            onCreated(created);
        ref.invalidate(communityFeedProvider(scope));
        if (scope == QLatin1String("global"))
            ref.invalidate(communityFeedProvider(QStringLiteral("local")));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // m_submitting is left set on success, so the button stays blocked while the sheet is on
        // its way out.
        if (self)
            self->closeSheet();
        co_return;
    }
    // The general message stands unless the server's answer is an object with a "detail" that is
    // present and not null. Network failures without a response, and errors of other standard
    // types, therefore show the general text.
    QString message = QStringLiteral("Errore nella pubblicazione");
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& e) {
        qDebug().noquote() << "[Community] Post failed: " + QString::fromUtf8(e.what());
        const std::optional<ApiResponse>& r = e.response();
        if (r && r->data.isObject() && r->data.toObject().contains(QLatin1String("detail")) &&
            !r->data.toObject().value(QLatin1String("detail")).isNull())
            message = e.detail();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Community] Post failed: " + QString::fromUtf8(e.what());
    }
    // With the sheet gone there is nowhere to show the failure, and nothing below may touch a
    // member. The log line above has been written by then.
    if (!self)
        co_return;
    m_submitting = false;
    // An unverified address gets its own sheet with the way forward instead of the error box. The
    // repaint comes first, so the button works again when the user returns and the draft is still
    // there to send.
    if (isEmailNotVerifiedError(failure)) {
        refresh();
        fireAndForget(showEmailVerificationRequiredSheet(ref, this), "[Community]");
        co_return;
    }
    // Reached for the remaining failures. The draft is kept, so the user can correct it or simply
    // press the button again.
    setError(message);
    refresh();
}

// Inside an AppSheet the host does the closing. A sheet shown without one deletes itself, and does
// so later, because this can run from a click on its own cancel button.
void CreatePostSheet::closeSheet()
{
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close();
    else
        deleteLater();
}

CreatePostSheet* showCreatePostSheet(ProviderContainer& ref, QWidget* context, const QString& initialScope)
{
    std::optional<QString> avatar;
    const std::shared_ptr<ComposerSources> sources = ref.read(composerSourcesProvider);
    // A missing or empty path leaves the avatar unset. A path that begins with "http" is used as
    // it is, and any other is joined to the API's base URL, so "uploads/a.png" becomes the base
    // URL, a slash and that path.
    if (sources->profilePicture)
        if (const std::optional<QString> path = sources->profilePicture(ref); path && !path->isEmpty())
            avatar = path->startsWith(QLatin1String("http")) ? *path : ApiConfig::baseUrl() + QLatin1Char('/') + *path;
    // The callback keeps this pointer for as long as the sheet or a pending post holds it, so the
    // container has to outlive both.
    ProviderContainer* container = &ref;
    auto* sheet = new CreatePostSheet(
        ref,
        [container, initialScope](const QJsonObject& post) {
            // The new post goes to the feed the sheet was opened for, not to the scope chosen in
            // the sheet. submit() decides separately, from the chosen scope, which feeds to
            // reload.
            container->notifier(communityFeedProvider(initialScope))->prependPost(post);
        },
        avatar, initialScope);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 600;
    options.isScrollControlled = true;
    options.barrier = AppAnim::dialogBarrier;
    // Started without waiting, so the caller gets the sheet while it is still open. The pointer
    // returned below does not stay valid after the sheet is destroyed; hold it in a QPointer, as
    // CommunityScreen does.
    fireAndForget(openComposerSheet(context, sheet, options), "[Community]");
    return sheet;
}
