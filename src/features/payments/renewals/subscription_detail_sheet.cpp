/*
 * Shows one member's subscription in a bottom sheet and starts the follow-up actions: editing the
 * phone, renewing, opening a chat, writing on WhatsApp. The member's JSON is held through a shared
 * pointer, and rebuild() redraws the whole content from it and from m_phone. The phone dialog
 * stacks on top of the open sheet and hands its result back, after which the sheet redraws itself.
 * The other three actions close the sheet first, so they copy what they need out of the object
 * before closing and then work from those locals and a guarded pointer to the opening widget.
 */
#include "features/payments/renewals/subscription_detail_sheet.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/renewal_palette.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/chat_page.h"
#include "features/chat/client_messaging_ops.h"
#include "features/payments/checkout/checkout_widgets.h"
#include "features/payments/renewals/renewal_desk_ops.h"
#include "features/payments/renewals/renewal_format.h"
#include "features/payments/renewals/renewal_sheet.h"
#include "features/payments/renewals/renewal_widgets.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The staff documents list's shared read; invalidated by name, the feature cannot see the
// front desk's declaration.
const QString kMemberBucketsProviderName = QStringLiteral("staffSubscriptionBucketsProvider");

// Reads a field as text whether the JSON holds a string or a number, so an id sent as 42 and one
// sent as "42" compare equal. Numbers lose their fraction: 7.9 gives "7". A missing key, null,
// boolean, array or object gives an empty string, which callers treat as absent.
QString memberText(const QJsonObject& m, const char* key)
{
    const QJsonValue v = m.value(QLatin1String(key));
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return v.isString() ? v.toString() : QString();
}

// A phone made only of blanks counts as no phone, so the sheet offers to add one instead of
// showing an empty value.
std::optional<QString> memberPhoneOf(const QJsonObject& m)
{
    const QString p = memberText(m, "phone").trimmed();
    return p.isEmpty() ? std::nullopt : std::optional<QString>(p);
}

// Only a JSON number is formatted; null, a missing value or a string such as "12" gives the dash.
QString memberDuration(const QJsonValue& months)
{
    if (!months.isDouble())
        return QStringLiteral("-");
    return renewalfmt::durationLabel(months);
}

// When no overlay host is found for the context, the message is dropped silently. The error flag
// chooses the red snack over the ordinary one.
void memberSnack(QWidget* context, const QString& text, bool error)
{
    if (OverlayHost* host = OverlayHost::of(context)) {
        if (error)
            host->showSnack(text, RenewalPalette::refuseRed, 4000);
        else
            host->showSnack(text, false, 4000);
    }
}

// The accessible name carries the same "label: value" text as the visible label, so both must
// change together. The object name passed in identifies the row when looking it up among its
// siblings.
QWidget* memberInfoRow(const QString& glyph, const QString& label, const QString& value,
                       QWidget* parent, const char* name)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QLatin1String(name));
    row->setAccessibleName(label + QStringLiteral(": ") + value);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 3, 0, 3);
    h->setSpacing(8);
    h->addWidget(StyledText::label(glyph, 14, 500, AppColors::textSecondary, row,
                                   StyledText::Option::plain));
    QLabel* text = StyledText::label(label + QStringLiteral(": ") + value, 14, 500, AppColors::text,
                                     row, StyledText::Option::plain);
    text->setObjectName(QStringLiteral("infoText"));
    // The tiny minimum width and the Ignored policy stop a long value, such as an email address,
    // from forcing the sheet wider; the stretch below gives the text whatever width is left beside
    // the glyph.
    text->setMinimumWidth(1);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(text, 1);
    return row;
}

} // namespace

// ---- statics

QString SubscriptionDetailSheet::bucketLabel(const QString& bucket)
{
    if (bucket == QLatin1String("annual"))
        return QStringLiteral("Annuali");
    if (bucket == QLatin1String("semester"))
        return QStringLiteral("Semestrali");
    if (bucket == QLatin1String("trimester"))
        return QStringLiteral("Trimestrali");
    if (bucket == QLatin1String("expiring"))
        return QStringLiteral("In Scadenza");
    if (bucket == QLatin1String("expired"))
        return QStringLiteral("Scaduti");
    // An unknown or missing bucket still gets a neutral title, so statusLine() has text to start
    // from in every case.
    return QStringLiteral("Abbonamento");
}

// "expiring" has no branch of its own: it shares the final return with unknown buckets, so a new
// bucket shows in the expiring colour until it is added here.
QColor SubscriptionDetailSheet::bucketColor(const QString& bucket)
{
    if (bucket == QLatin1String("annual"))
        return RenewalPalette::annual;
    if (bucket == QLatin1String("semester"))
        return RenewalPalette::semester;
    if (bucket == QLatin1String("trimester"))
        return RenewalPalette::trimester;
    if (bucket == QLatin1String("expired"))
        return RenewalPalette::expired;
    return RenewalPalette::expiring;
}

// Builds the bucket's label followed by the time left or elapsed. An expired member is counted
// from days_since_cancellation and days_remaining is not looked at; the other buckets use
// days_remaining. For example, bucket "annual" with 12 days gives "Annuali · 12 giorni rimasti".
QString SubscriptionDetailSheet::statusLine(const QJsonObject& m)
{
    const QString bucket = m.value(QLatin1String("bucket")).toString();
    QString line = bucketLabel(bucket);
    if (bucket == QLatin1String("expired")) {
        // A missing or non-numeric count falls back to 0 and reads "scaduto da 0g".
        const int days = int(m.value(QLatin1String("days_since_cancellation")).toDouble(0));
        return line + QStringLiteral(" · scaduto da ") + QString::number(days) + u'g';
    }
    const QJsonValue remaining = m.value(QLatin1String("days_remaining"));
    // Without a numeric count the line is the label alone, rather than a made-up "scade oggi".
    if (!remaining.isDouble())
        return line;
    // The integer part: 2.5 days are 2.
    const int n = int(remaining.toDouble());
    // A negative count means the period has already ended although the bucket is not "expired"; -3
    // reads "scaduto da 3g". Truncation goes toward zero, so -0.5 becomes 0 and falls to "scade
    // oggi" below. Widening before the negation keeps the smallest int from overflowing.
    if (n < 0)
        return line + QStringLiteral(" · scaduto da ") + QString::number(-qint64(n)) + u'g';
    if (n == 0)
        return line + QStringLiteral(" · scade oggi");
    if (n == 1)
        return line + QStringLiteral(" · 1 giorno rimasto");
    return line + QStringLiteral(" · ") + QString::number(n) + QStringLiteral(" giorni rimasti");
}

// Takes the first two characters of the whole name, not one per word: "Mario Rossi" gives "MA". A
// shorter name gives what it has, and an empty one gives an empty avatar.
QString SubscriptionDetailSheet::initials(const QString& name)
{
    return name.left(2).toUpper();
}

// ---- sheet

QCoro::Task<> showSubscriptionDetailSheet(QWidget* context, ProviderContainer& ref,
                                          std::shared_ptr<QJsonObject> member,
                                          std::function<void()> onRenewed)
{
    // The context is used twice: to open this sheet now, and stored inside it as the opener for
    // whatever follows once the sheet has closed.
    auto* sheet = new SubscriptionDetailSheet(ref, context, std::move(member), std::move(onRenewed));
    SheetOptions options;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, sheet, AppColors::surface, options);
}

// A null member is replaced by an empty object, so the rest of the class can dereference m_member
// without checking. m_phone is computed from *m_member in the initialiser list, so m_member has to
// stay declared before m_phone in the class. The JSON object is shared with the caller, not
// copied.
SubscriptionDetailSheet::SubscriptionDetailSheet(ProviderContainer& ref, QWidget* context,
                                                 std::shared_ptr<QJsonObject> member,
                                                 std::function<void()> onRenewed, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_context(context)
    , m_ops(ref.read(renewalDeskOpsProvider))
    , m_member(member ? std::move(member) : std::make_shared<QJsonObject>())
    , m_onRenewed(std::move(onRenewed))
    , m_phone(memberPhoneOf(*m_member))
{
    setObjectName(QStringLiteral("subscriptionDetailSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 20);
    setMinimumWidth(440);
    rebuild();
}

// Throws away the current content and builds it again from m_member and m_phone; called once by
// the constructor and again after the phone is saved. Everything lives under one content widget,
// so replacing that widget also removes its rows, buttons and their connections.
void SubscriptionDetailSheet::rebuild()
{
    if (m_content) {
        // Hiding takes the old content out of the layout at once, while deleteLater() postpones
        // the destruction to the event loop, so a widget still delivering a signal is not deleted
        // under its own feet.
        m_content->hide();
        m_content->deleteLater();
    }
    const QJsonObject& m = *m_member;
    const QString bucket = m.value(QLatin1String("bucket")).toString();
    const QColor accent = bucketColor(bucket);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new SheetDragHandle(content), 0, Qt::AlignHCenter);

    const QString name = memberText(m, "name");
    QLabel* avatar =
        StyledText::label(initials(name), 20, 800, accent, content, StyledText::Option::plain);
    avatar->setObjectName(QStringLiteral("memberInitials"));
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(56, 56);
    avatar->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 16px;")
                              .arg(accent.name(QColor::HexArgb), renewalui::tint(accent, 0.15)));
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    QLabel* title =
        StyledText::label(name, 22, 800, AppColors::text, content, StyledText::Option::plain);
    title->setObjectName(QStringLiteral("memberName"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel* status =
        StyledText::label(statusLine(m), 13, 700, accent, content, StyledText::Option::plain);
    status->setObjectName(QStringLiteral("memberStatus"));
    status->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 12px; padding: 4px 12px;")
                              .arg(accent.name(QColor::HexArgb), renewalui::tint(accent, 0.15)));
    column->addWidget(status, 0, Qt::AlignHCenter);

    QWidget* box = renewalui::box(content);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(14, 10, 14, 10);
    rows->setSpacing(2);
    const QString plan = memberText(m, "plan_name");
    rows->addWidget(memberInfoRow(QStringLiteral("▣"), QStringLiteral("Piano"),
                                  plan.isEmpty() ? QStringLiteral("Nessun piano") : plan, box, "rowPlan"));
    rows->addWidget(memberInfoRow(QStringLiteral("◷"), QStringLiteral("Durata"),
                                  memberDuration(m.value(QLatin1String("plan_duration_months"))), box,
                                  "rowDuration"));
    rows->addWidget(memberInfoRow(QStringLiteral("▷"), QStringLiteral("Inizio"),
                                  renewalfmt::localDate(m.value(QLatin1String("start_date"))), box,
                                  "rowStart"));
    // The same date is labelled as an expiry for an expired member and as the next renewal for the
    // others.
    rows->addWidget(memberInfoRow(QStringLiteral("↻"),
                                  bucket == QLatin1String("expired") ? QStringLiteral("Scadenza")
                                                                     : QStringLiteral("Prossimo rinnovo"),
                                  renewalfmt::localDate(m.value(QLatin1String("current_period_end"))),
                                  box, "rowEnd"));
    // The cancellation row exists only when canceled_at holds a value; the rows above show a
    // placeholder or a formatted value instead of disappearing.
    if (!memberText(m, "canceled_at").isEmpty())
        rows->addWidget(memberInfoRow(QStringLiteral("✕"), QStringLiteral("Cancellato il"),
                                      renewalfmt::localDate(m.value(QLatin1String("canceled_at"))), box,
                                      "rowCanceled"));
    const QString stripe = memberText(m, "subscription_status");
    rows->addWidget(memberInfoRow(QStringLiteral("$"), QStringLiteral("Stato Stripe"),
                                  stripe.isEmpty() ? QStringLiteral("-") : stripe, box, "rowStripe"));

    // The phone row is built by hand because it needs an italic placeholder and an edit button,
    // which memberInfoRow() does not provide.
    auto* phoneRow = new QWidget(box);
    phoneRow->setObjectName(QStringLiteral("rowPhone"));
    auto* ph = new QHBoxLayout(phoneRow);
    ph->setContentsMargins(0, 3, 0, 3);
    ph->setSpacing(8);
    ph->addWidget(StyledText::label(QStringLiteral("☏"), 14, 500, AppColors::textSecondary,
                                    phoneRow, StyledText::Option::plain));
    QLabel* phoneText = new QLabel(phoneRow);
    phoneText->setObjectName(QStringLiteral("phoneText"));
    phoneText->setTextFormat(Qt::RichText);
    phoneText->setFont(AppTheme::font(14, 500));
    // This label is rich text, so the number is escaped before it goes into the markup. The colour
    // and the number are passed in a single arg() call, which substitutes both in one pass, so a
    // "%1" inside the number would stay as typed.
    phoneText->setText(
        QStringLiteral("<span style=\"color:%1\">Telefono: </span>").arg(AppColors::text.name()) +
        (m_phone ? QStringLiteral("<span style=\"color:%1\">%2</span>")
                       .arg(AppColors::text.name(), m_phone->toHtmlEscaped())
                 : QStringLiteral("<i style=\"color:%1\">Non inserito</i>").arg(AppColors::grey500.name())));
    phoneText->setAccessibleName(QStringLiteral("Telefono: ") + m_phone.value_or(QStringLiteral("Non inserito")));
    ph->addWidget(phoneText, 1);
    // The button's wording follows m_phone, which is why a saved or cleared number needs a
    // rebuild() and not just a new label text.
    auto* chip = new QPushButton(m_phone ? QStringLiteral("✎ Modifica") : QStringLiteral("+ Aggiungi"), phoneRow);
    chip->setObjectName(QStringLiteral("phoneChip"));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(AppTheme::font(12, 700));
    chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                                       " border-radius: 10px; padding: 4px 10px; }")
                            .arg(AppColors::primary.name(QColor::HexArgb),
                                 renewalui::tint(AppColors::primary, 0.15)));
    connect(chip, &QPushButton::clicked, this, [this] { fireAndForget(editPhoneDialog(), "[Member]"); });
    ph->addWidget(chip);
    rows->addWidget(phoneRow);
    const QString email = memberText(m, "email");
    if (!email.isEmpty())
        rows->addWidget(memberInfoRow(QStringLiteral("@"), QStringLiteral("Email"), email, box, "rowEmail"));
    column->addWidget(box);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    QPushButton* renew = renewalui::filledButton(QStringLiteral("↻  Rinnova"), accent, AppColors::onPrimary, content);
    renew->setObjectName(QStringLiteral("memberRenew"));
    connect(renew, &QPushButton::clicked, this, [this] { fireAndForget(openRenewal(), "[Member]"); });
    QPushButton* chat = renewalui::filledButton(QStringLiteral("Apri Chat"), AppColors::primary,
                                                AppColors::onPrimary, content);
    chat->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("conversation-box"), 18, AppColors::onPrimary)));
    chat->setIconSize(QSize(18, 18));
    chat->setObjectName(QStringLiteral("memberChat"));
    connect(chat, &QPushButton::clicked, this, [this] { fireAndForget(openChat(), "[Member]"); });
    buttons->addWidget(renew, 1);
    buttons->addWidget(chat, 1);
    column->addLayout(buttons);
    // The WhatsApp message invites a lapsed member back, so the button appears only for the
    // expired bucket, and only when there is a number to write to.
    if (bucket == QLatin1String("expired") && m_phone) {
        QPushButton* wa = renewalui::outlineButton(QStringLiteral("WhatsApp"), RenewalPalette::whatsapp, content);
        wa->setObjectName(QStringLiteral("memberWhatsApp"));
        connect(wa, &QPushButton::clicked, this, [this] { fireAndForget(openWhatsApp(), "[Member]"); });
        column->addWidget(wa);
    }
    m_content = content;
    // The cast relies on the constructor having installed a QVBoxLayout on this widget before its
    // first rebuild().
    static_cast<QVBoxLayout*>(layout())->addWidget(content);
    updateGeometry();
    // The content's height may have changed, so an enclosing sheet is asked to lay itself out
    // again. The null check covers a call made while the widget is not inside a sheet, as can
    // happen from the constructor.
    if (AppSheet* s = AppSheet::of(this))
        s->relayout();
}

void SubscriptionDetailSheet::closeSheet()
{
    if (AppSheet* s = AppSheet::of(this))
        s->close();
}

// Opens the phone dialog over this sheet and applies its result. The dialog does the saving
// itself; here only the local state is brought in line, then the cached member lists are
// invalidated.
QCoro::Task<> SubscriptionDetailSheet::editPhoneDialog()
{
    const QString id = memberText(*m_member, "id");
    // Without an id there is no member to save the number for, so the dialog does not open.
    if (id.isEmpty())
        co_return;
    QPointer<SubscriptionDetailSheet> self = this;
    ProviderContainer& ref = m_ref;
    auto* dialog = new MemberPhoneDialog(m_ops, id, m_phone.value_or(QString()));
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 420;
    const QVariant saved = co_await showAppBottomSheet(this, dialog, AppColors::surface, options);
    // The sheet may have been destroyed while the dialog was open, so self is tested before any
    // member is touched. Only a string result means a save took place; a cancelled or dismissed
    // dialog leaves the phone as it was.
    if (!self || saved.typeId() != QMetaType::QString)
        co_return;
    const QString text = saved.toString();
    // An empty string is a valid result and means the number was removed: m_phone becomes empty
    // and the JSON field becomes null. The insert writes into the shared object, so the caller
    // holding the same pointer sees the new phone too.
    m_phone = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    m_member->insert(QStringLiteral("phone"), m_phone ? QJsonValue(*m_phone) : QJsonValue());
    rebuild();
    ref.invalidate(kMemberBucketsProviderName);
}

// Replaces this sheet with the renewal sheet. All members are copied to locals before
// closeSheet(), because the object may be gone once the next sheet is awaited; nothing after that
// call may use a member of this class.
QCoro::Task<> SubscriptionDetailSheet::openRenewal()
{
    const QJsonObject m = *m_member;
    QPointer<QWidget> context = m_context;
    ProviderContainer& ref = m_ref;
    const std::function<void()> onRenewed = m_onRenewed;
    closeSheet();
    const QString id = memberText(m, "id");
    if (id.isEmpty() || !context)
        co_return;
    // The display name falls back from name to username to a generic wording, so the renewal sheet
    // is never given an empty one.
    QString name = memberText(m, "name");
    if (name.isEmpty())
        name = memberText(m, "username");
    if (name.isEmpty())
        name = QStringLiteral("il cliente");
    const QString planText = memberText(m, "plan_id");
    // A member without a plan passes nullopt rather than an empty plan id.
    const std::optional<QString> planId =
        planText.isEmpty() ? std::nullopt : std::optional<QString>(planText);
    QWidget* opener = context.data();
    co_await showRenewalSheet(opener, ref, id, name, planId, onRenewed);
}

// Closes the sheet, looks for an existing conversation with the member and opens it, or opens a
// new one. As in openRenewal(), only locals are used after the close, and the messaging object is
// read from the container beforehand.
QCoro::Task<> SubscriptionDetailSheet::openChat()
{
    const QJsonObject m = *m_member;
    QPointer<QWidget> context = m_context;
    ProviderContainer& ref = m_ref;
    const std::shared_ptr<ClientMessagingOps> chatOps = ref.read(clientMessagingOpsProvider);
    closeSheet();
    const QString id = memberText(m, "id");
    // Here the username comes first and the name is the fallback, the reverse of openRenewal().
    QString name = memberText(m, "username");
    if (name.isEmpty())
        name = memberText(m, "name");
    QJsonObject conversation;
    std::exception_ptr error;
    try {
        const QJsonArray conversations = co_await chatOps->getConversations();
        for (const QJsonValue& c : conversations) {
            const QJsonObject conv = c.toObject();
            // Both ids pass through memberText(), so a numeric id on one side still matches a
            // string id on the other. The first match wins.
            if (memberText(conv, "other_user_id") == id) {
                conversation = conv;
                break;
            }
        }
    } catch (...) {
        // The exception is kept and reported after the block, so the check that the opener still
        // exists comes first for success and failure alike.
        error = std::current_exception();
    }
    if (!context)
        co_return;
    if (error) {
        memberSnack(context, QStringLiteral("Errore apertura chat: ") + kindMessage(error, "[Renewals]"), false);
        co_return;
    }
    // No conversation matched, so one is put together with an empty id and the member's own id,
    // name and picture for the chat sheet to show.
    if (conversation.isEmpty())
        conversation = QJsonObject{{QStringLiteral("id"), QString()},
                                   {QStringLiteral("other_user_id"), id},
                                   {QStringLiteral("other_user_name"), name},
                                   {QStringLiteral("other_user_profile_picture"),
                                    m.value(QLatin1String("profile_picture"))}};
    QWidget* opener = context.data();
    co_await showChatSheet(opener, ref, conversation);
}

// Asks the desk service for a WhatsApp link and hands it to the system opener. The link is opened
// even if the opening widget has gone in the meantime; that widget is needed only to show an
// error.
QCoro::Task<> SubscriptionDetailSheet::openWhatsApp()
{
    const QJsonObject m = *m_member;
    QPointer<QWidget> context = m_context;
    const std::shared_ptr<RenewalDeskOps> ops = m_ops;
    const std::shared_ptr<UrlOpener> opener = m_ref.read(urlOpenerProvider);
    const QString phone = m_phone.value_or(QString());
    closeSheet();
    const QString message = QStringLiteral("Ciao ") + memberText(m, "name") +
                            QStringLiteral("! Ci manchi in palestra. Torna a trovarci!");
    QString failure;
    try {
        const QJsonObject answer = co_await ops->generateWhatsappLink(phone, message);
        // Strict parsing turns a malformed link into an invalid URL with no scheme, which the
        // check below refuses; the same happens when the answer has no whatsapp_link.
        const QUrl link(answer.value(QLatin1String("whatsapp_link")).toString().trimmed(),
                        QUrl::StrictMode);
        // Only a web link or the WhatsApp scheme leaves the application from here.
        const QString scheme = link.scheme().toLower();
        const bool allowed = (scheme == QLatin1String("https") || scheme == QLatin1String("whatsapp")) &&
                             UrlOpener::isAllowed(link);
        // The order matters: open() is reached only when the link is allowed. A refusal by either
        // step gives the same message.
        if (!allowed || !opener->open(link))
            failure = UrlOpener::refusedText();
    } catch (...) {
        failure = kindMessage(std::current_exception(), "[Renewals]");
    }
    if (!failure.isEmpty() && context)
        memberSnack(context, QStringLiteral("Errore: ") + failure, false);
}

// ---- phone dialog

MemberPhoneDialog::MemberPhoneDialog(std::shared_ptr<RenewalDeskOps> ops, QString memberId,
                                     QString current, QWidget* parent)
    : QWidget(parent)
    , m_ops(std::move(ops))
    , m_memberId(std::move(memberId))
{
    setObjectName(QStringLiteral("memberPhoneDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    column->addWidget(StyledText::label(QStringLiteral("Telefono cliente"), 18, 700,
                                        AppColors::text, this, StyledText::Option::plain));
    m_field = new QLineEdit(current, this);
    m_field->setObjectName(QStringLiteral("phoneField"));
    m_field->setPlaceholderText(QStringLiteral("+39 333 1234567"));
    m_field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_field->setMinimumHeight(42);
    column->addWidget(m_field);
    m_error = StyledText::label(QString(), 13, 500, RenewalPalette::refuseRed, this,
                                StyledText::Option::plain);
    m_error->setObjectName(QStringLiteral("phoneError"));
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = checkoutui::textButton(QStringLiteral("Annulla"), AppColors::textSecondary, false, this);
    m_cancel->setObjectName(QStringLiteral("phoneCancel"));
    m_save = checkoutui::textButton(QStringLiteral("Salva"), AppColors::primary, true, this);
    m_save->setObjectName(QStringLiteral("phoneSave"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (AppSheet* s = AppSheet::of(this))
            s->close();
    });
    connect(m_save, &QPushButton::clicked, this, [this] { fireAndForget(save(), "[Member]"); });
    m_field->setFocus();
    // The constructor runs before the dialog is placed in its sheet, so the focus is requested a
    // second time through the event queue, once the current call chain has finished.
    QMetaObject::invokeMethod(m_field, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

// isVisibleTo() asks whether the label would show if the dialog did, so the text is reported even
// while the dialog itself is not on screen. A hidden label counts as no error, whatever text it
// still holds.
QString MemberPhoneDialog::errorText() const
{
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

// Saves the number and closes the dialog with it as the result, or stays open with an error so the
// operator can try again. An empty field is sent as it is, which is how a number gets removed.
QCoro::Task<> MemberPhoneDialog::save()
{
    // Blocks a second request while one is running; on failure the flag is cleared again together
    // with the disabled controls.
    if (m_saving)
        co_return;
    QPointer<MemberPhoneDialog> self = this;
    // The service, id and number are copied before the await, so the request does not depend on
    // the dialog staying alive.
    const std::shared_ptr<RenewalDeskOps> ops = m_ops;
    const QString id = m_memberId;
    const QString phone = m_field->text().trimmed();
    m_saving = true;
    m_field->setEnabled(false);
    m_cancel->setEnabled(false);
    m_save->setEnabled(false);
    m_save->setText(QStringLiteral("…"));
    m_error->hide();
    QString failure;
    try {
        co_await ops->updateMemberPhone(id, phone);
    } catch (const ApiError& e) {
        // The server's own explanation is shown when the error body is an object with a non-empty
        // string under "detail". No response, another body type or a "detail" that is a list gives
        // the generic text.
        const QJsonValue detail = e.response() && e.response()->data.isObject()
                                      ? e.response()->data.toObject().value(QLatin1String("detail"))
                                      : QJsonValue();
        failure = detail.isString() && !detail.toString().isEmpty() ? detail.toString()
                                                                    : QStringLiteral("Salvataggio non riuscito");
    } catch (...) {
        failure = QStringLiteral("Salvataggio non riuscito");
    }
    // The dialog may have been destroyed during the request; from here on its members are used, so
    // this check must stay ahead of them.
    if (!self)
        co_return;
    // An empty failure stands for success, so each catch branch above has to leave a non-empty
    // text.
    if (failure.isEmpty()) {
        // The trimmed number travels back through close() to editPhoneDialog(), which recognises a
        // save by its string type.
        if (AppSheet* s = AppSheet::of(this))
            s->close(phone);
        co_return;
    }
    m_saving = false;
    m_field->setEnabled(true);
    m_cancel->setEnabled(true);
    m_save->setEnabled(true);
    m_save->setText(QStringLiteral("Salva"));
    m_error->setText(failure);
    m_error->show();
}
