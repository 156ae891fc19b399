/*
 * Shows one member's record in a sheet and lets the desk act on it: check-in, username, password,
 * plan, photo and certificate. loadProfile fetches the record, and rebuild replaces the whole view
 * from the loading flag, the error text and the stored profile, so widgets are not updated in
 * place. An action marks itself in m_running, which makes rebuild show its button as busy or
 * disabled, then waits for the service and tests a QPointer to the sheet before it uses members
 * again. Check-in and username changes end by loading the profile anew, so the view follows what
 * the server recorded.
 */
#include "workspaces/front_desk/member/member_profile_sheet.h"
#include "core/platform/text_clipboard.h"
#include "core/utils/display_labels.h"
#include "kit/styled_text.h"
#include "workspaces/front_desk/member/member_sheet_parts.h"

#include "core/net/write_once.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "core/utils/server_time.h"
#include "features/payments/renewals/renewal_desk_ops.h"
#include "features/records/records_photo_source.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/glass_card.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image.h"
#include "kit/net_image_loader.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "workspaces/front_desk/member/plan_selector_sheet.h"
#include "workspaces/front_desk/member/remote_session_dialogs.h"
#include "workspaces/front_desk/staff_provider.h"
#include "workspaces/front_desk/staff_service.h"
#include "workspaces/front_desk/staff_service_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Gives the form #AARRGGBB, which keeps the alpha in a style sheet; black with an alpha of 128
// reads "#80000000". The default form of name() would drop the alpha and make faded colours solid.
QString memberSheetCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// Strings are returned as they are, even empty ones. The fallback stands in for an absent or null
// value, and also for an array or object. A caller that wants other words for an empty text has to
// test for it, as the last check-in does.
QString memberSheetText(const QJsonObject& o, const char* key, const QString& fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    // With 15 digits, 1234567 reads "1234567"; the default of 6 digits would give "1.23457e+06".
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return fallback;
}

namespace {

// A state read from text: absent or null gives fallback; a value of another type gives none,
// shown as unknown rather than as a real state.
std::optional<QString> memberSheetState(const QJsonObject& o, const char* key, const QString& fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isUndefined() || v.isNull())
        return fallback;
    return std::nullopt;
}

// Shown for a state that is present but of a type the sheet cannot read. Real absence has words of
// its own, such as "Nessuno" or "Mancante".
const QString kMemberSheetUnknown = QStringLiteral("Sconosciuto");

// Any other text takes the hint colour, including "missing", "pending" and the empty text that
// buildContent passes for an unreadable state. The pill gives "pending" amber by itself, while the
// icon keeps the hint colour.
QColor memberCertColor(const QString& status)
{
    if (status == QLatin1String("valid"))
        return AppColors::success;
    if (status == QLatin1String("expiring"))
        return AppColors::warning;
    if (status == QLatin1String("expired"))
        return AppColors::error;
    return AppColors::textHint;
}

QPushButton* memberGhostButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setMinimumHeight(40);
    b->setCursor(Qt::PointingHandCursor);
    QColor border = AppColors::text;
    border.setAlphaF(0.08);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                    " border-radius: 10px; font-weight: 600; padding: 6px 10px; }"
                                    "QPushButton:disabled { color: %3; }")
                         .arg(memberSheetCss(AppColors::textSecondary), memberSheetCss(border),
                              memberSheetCss(AppColors::textHint)));
    return b;
}

QWidget* memberInfoTile(const QString& label, const QString& value, QWidget* parent)
{
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(
        StyledText::pointLabel(label, 11, QFont::Normal, AppColors::textSecondary, body));
    col->addWidget(StyledText::pointLabel(value, 14, QFont::DemiBold, AppColors::text, body));
    auto* card = new GlassCard(body, GlassVariant::base, parent);
    card->setRadius(16);
    return card;
}

// Adds one line to rows. The label takes the free width, which pushes the value to the right edge,
// and owner becomes the parent of both labels.
void memberDetailRow(QVBoxLayout* rows, QWidget* owner, const QString& label, const QString& value,
                     const QColor& color = AppColors::text)
{
    auto* line = new QHBoxLayout;
    line->addWidget(
        StyledText::pointLabel(label, 12, QFont::Normal, AppColors::textSecondary, owner), 1);
    line->addWidget(StyledText::pointLabel(value, 12, QFont::DemiBold, color, owner));
    rows->addLayout(line);
}

// The username dialog: the trimmed text on "Salva", nothing on "Annulla".
QWidget* memberUsernameDialog()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("usernameDialog"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(24, 20, 24, 20);
    col->addWidget(StyledText::pointLabel(QStringLiteral("Cambia Username"), 16, QFont::Bold,
                                          AppColors::text, box));
    auto* field = new QLineEdit(box);
    field->setObjectName(QStringLiteral("usernameField"));
    field->setPlaceholderText(QStringLiteral("Nuovo username"));
    col->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Annulla"), box);
    auto* save = new QPushButton(QStringLiteral("Salva"), box);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] {
        if (AppSheet* s = AppSheet::of(box))
            s->close();
    });
    // An empty field closes the dialog with an empty text, which changeUsername treats like a
    // cancelled dialog.
    QObject::connect(save, &QPushButton::clicked, box, [box, field] {
        if (AppSheet* s = AppSheet::of(box))
            s->close(field->text().trimmed());
    });
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    col->addLayout(buttons);
    // The box is not inside a sheet yet, so the focus is asked for from the event loop, after the
    // caller has had the chance to show it. With field as the timer's context, the call is dropped
    // if the field is deleted first.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    return box;
}

// Shows the password with a copy button. The dialog shares ownership of the clipboard through the
// lambda, so copying does not depend on the profile sheet still being there.
QWidget* memberTempPasswordDialog(const QString& password, std::shared_ptr<TextClipboard> clipboard,
                                  QWidget* snackContext)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("tempPasswordDialog"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(24, 20, 24, 20);
    col->addWidget(StyledText::pointLabel(QStringLiteral("\u2714 Password Reimpostata"), 16,
                                          QFont::Bold, AppColors::success, box));
    col->addWidget(StyledText::pointLabel(QStringLiteral("Password temporanea:"), 13, QFont::Normal,
                                          AppColors::text, box));
    auto* row = new QHBoxLayout;
    QLabel* value = StyledText::pointLabel(password, 18, QFont::Bold, AppColors::success, box);
    value->setObjectName(QStringLiteral("tempPassword"));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = value->font();
    mono.setFamily(QStringLiteral("monospace"));
    // The hint lets Qt choose another fixed-width font where no family named "monospace" is
    // installed.
    mono.setStyleHint(QFont::Monospace);
    value->setFont(mono);
    row->addWidget(value, 1);
    auto* copy = new QPushButton(QStringLiteral("Copia"), box);
    // Held as a QPointer because the widget may be deleted while the dialog is open; the message
    // then appears over the dialog's own box.
    QPointer<QWidget> context = snackContext;
    QObject::connect(copy, &QPushButton::clicked, box, [clipboard, password, context, box] {
        clipboard->setText(password);
        showSnack(context ? context.data() : box, QStringLiteral("Copiato!"));
    });
    row->addWidget(copy);
    col->addLayout(row);
    QLabel* note = StyledText::pointLabel(
        QStringLiteral("Il cliente deve cambiare questa password al primo accesso."), 12,
        QFont::Normal, AppColors::warning, box);
    note->setWordWrap(true);
    col->addWidget(note);
    auto* ok = new QPushButton(QStringLiteral("OK"), box);
    QObject::connect(ok, &QPushButton::clicked, box, [box] {
        if (AppSheet* s = AppSheet::of(box))
            s->close();
    });
    col->addWidget(ok, 0, Qt::AlignRight);
    return box;
}

} // namespace

// Writes day, month and year with leading zeros and the time on a 24-hour clock. A text that
// cannot be parsed is shown as it came, so the desk still sees what the server sent.
QString MemberProfileSheet::formatDateTime(const QString& text)
{
    const std::optional<QDateTime> t = parseServerTime(text);
    if (!t)
        return text;
    return t->toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// Any key not listed reads "Mancante", "missing" among them. An unreadable state must not be
// passed here, since it would look like a missing certificate; buildContent shows
// kMemberSheetUnknown for it instead.
QString MemberProfileSheet::certificateLabel(const QString& status)
{
    if (status == QLatin1String("valid"))
        return QStringLiteral("Valido");
    if (status == QLatin1String("expiring"))
        return QStringLiteral("In scadenza");
    if (status == QLatin1String("expired"))
        return QStringLiteral("Scaduto");
    if (status == QLatin1String("pending"))
        return QStringLiteral("Da verificare");
    return QStringLiteral("Mancante");
}

// Ends when the sheet closes. The sheet keeps ref as a reference, so the container has to outlive
// it. context is also handed to the sheet, which shows its messages there.
QCoro::Task<> showStaffMemberProfileSheet(QWidget* context, QString memberId, ProviderContainer& ref)
{
    auto* sheet = new MemberProfileSheet(ref, std::move(memberId), context);
    SheetOptions options;
    options.isScrollControlled = true;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 520;
    co_await showAppBottomSheet(context, sheet, AppColors::surface, options);
}

MemberProfileSheet::MemberProfileSheet(ProviderContainer& ref, QString memberId,
                                       QWidget* parentContext, QWidget* parent)
    : DraggableSheetFrame(kOpenExtent, kMinExtent, kMaxExtent, parent)
    , m_ref(ref)
    , m_service(ref.read(staffServiceProvider))
    , m_memberId(std::move(memberId))
    , m_parentContext(parentContext)
{
    setObjectName(QStringLiteral("memberProfileSheet"));
    // The same rule as the overlay's: below 600 wide the sheet rises from the bottom.
    const OverlayHost* host = OverlayHost::of(parentContext);
    // Measures the parent of the overlay host if there is one, else the window of the context.
    // With neither, frame is null and the sheet counts as wide. At 599 pixels it is narrow, at 600
    // wide.
    const QWidget* frame = host && host->parentWidget() ? host->parentWidget()
                                                        : (parentContext ? parentContext->window() : nullptr);
    m_narrow = frame && frame->width() < 600;
    // Wide, it is a dialog: no grab bar.
    if (m_narrow)
        grabZone()->setObjectName(QStringLiteral("memberSheetGrip"));
    setDraggable(m_narrow);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("memberSheetScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("memberSheetBody"));
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(20, m_narrow ? 4 : 16, 20, 20);
    m_column->setSpacing(12);
    m_scroll->setWidget(m_body);
    // The sheet paints the surface: the scroll area and its content stay see-through.
    m_body->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    body()->addWidget(m_scroll, 1);
    // The first view stands before the load begins. loadProfile runs at once up to its first await
    // and calls rebuild itself when it ends, so the column and body that rebuild fills must exist
    // by now.
    rebuild();
    fireAndForget(loadProfile(), "[MemberSheet]");
}

// Throws away the current view and builds one for the present state. Loading wins over an error,
// and an error wins over the content. No pointer to a widget inside the view may be kept across
// this call.
void MemberProfileSheet::rebuild()
{
    if (m_view) {
        // The old view is deleted later, not at once, because rebuild can run inside the click of
        // one of its own buttons: a click on check-in calls checkIn, which calls setRunning, which
        // leads here. Hidden, the old view takes no room in the layout until it is gone.
        m_view->hide();
        m_view->deleteLater();
    }
    if (m_loading) {
        auto* box = new QWidget(m_body);
        box->setFixedHeight(200);
        auto* col = new QVBoxLayout(box);
        col->addWidget(new ProgressRing(32, 3, AppColors::primary, box), 0, Qt::AlignCenter);
        m_view = box;
    } else if (!m_error.isEmpty()) {
        auto* box = new QWidget(m_body);
        box->setMinimumHeight(200);
        auto* col = new QVBoxLayout(box);
        QLabel* text = StyledText::pointLabel(QStringLiteral("Errore: ") + m_error, 13,
                                              QFont::Normal, AppColors::error, box);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        col->addWidget(text);
        m_view = box;
    } else {
        m_view = buildContent();
    }
    m_column->addWidget(m_view);
    m_view->show();
    // Works out the layout at once, so that the size hint reported next already counts the new
    // view and not the old one.
    m_column->invalidate();
    m_column->activate();
    updateGeometry();
    // The sheet is sized from the content once the new view is laid out.
    QTimer::singleShot(0, this, [this] {
        m_column->invalidate();
        updateGeometry();
        if (AppSheet* s = AppSheet::of(this))
            s->relayout();
    });
}

// Builds the view from m_profile; without a profile an empty object stands in, and the fields show
// their fallbacks. Buttons read isRunning only while they are built, which is why setRunning has
// to rebuild. Values of an unexpected type are shown as unknown or "-" where taking them for a
// real state would mislead the desk.
QWidget* MemberProfileSheet::buildContent()
{
    const QJsonObject p = m_profile.value_or(QJsonObject());
    auto* view = new QWidget(m_body);
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    // Header: avatar, name, status pill, e-mail.
    const QString name = memberSheetText(p, "name");
    auto* header = new QHBoxLayout;
    header->addWidget(buildAvatar(p), 0, Qt::AlignTop);
    auto* who = new QVBoxLayout;
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(StyledText::pointLabel(name, 18, QFont::Bold, AppColors::text, view));
    // Three outcomes: "active" is green, an absent status or any other text such as "suspended"
    // reads "Inattivo" in red, and a status that is not text reads "Sconosciuto" in the hint
    // colour.
    const std::optional<QString> memberState = memberSheetState(p, "status", QStringLiteral("inactive"));
    // An empty optional equals no string, so an unreadable status is never taken for active.
    const bool active = memberState == QStringLiteral("active");
    const QColor pillColor = !memberState ? AppColors::textHint : active ? AppColors::success : AppColors::error;
    QColor pillBack = pillColor;
    pillBack.setAlphaF(0.14);
    const QString pillText = !memberState ? kMemberSheetUnknown
                             : active     ? QStringLiteral("Attivo")
                                          : QStringLiteral("Inattivo");
    QLabel* pill = StyledText::pointLabel(QStringLiteral("\u25CF ") + pillText, 11, QFont::DemiBold,
                                          pillColor, view);
    pill->setObjectName(QStringLiteral("memberStatusPill"));
    pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 2px 8px;")
                            .arg(memberSheetCss(pillColor), memberSheetCss(pillBack)));
    nameRow->addWidget(pill, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    who->addLayout(nameRow);
    const QString email = memberSheetText(p, "email");
    if (!email.isEmpty())
        who->addWidget(
            StyledText::pointLabel(email, 12, QFont::Normal, AppColors::textSecondary, view));
    who->addStretch(1);
    header->addLayout(who, 1);
    // The wide sheet cannot be dragged, so it gets a close button of its own.
    if (!m_narrow) {
        auto* close = new QPushButton(QStringLiteral("\u2715"), view);
        close->setObjectName(QStringLiteral("memberSheetClose"));
        close->setToolTip(QStringLiteral("Chiudi"));
        close->setFlat(true);
        close->setFixedSize(32, 32);
        close->setCursor(Qt::PointingHandCursor);
        close->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-size: 16px; }"
                                            "QPushButton:hover { color: %2; }")
                                 .arg(memberSheetCss(AppColors::textSecondary), memberSheetCss(AppColors::text)));
        connect(close, &QPushButton::clicked, this, [this] {
            if (AppSheet* s = AppSheet::of(this))
                s->close();
        });
        header->addWidget(close, 0, Qt::AlignTop);
    }
    col->addLayout(header);

    auto* tiles1 = new QHBoxLayout;
    tiles1->addWidget(
        memberInfoTile(QStringLiteral("Membro dal"),
                       shownDate(memberSheetText(p, "member_since", QStringLiteral("-"))), view),
        1);
    tiles1->addWidget(memberInfoTile(QStringLiteral("Trainer"), memberSheetText(p, "trainer_name", QStringLiteral("Non assegnato")), view), 1);
    col->addLayout(tiles1);
    auto* tiles2 = new QHBoxLayout;
    // An absent, null or empty value reads "Mai"; a text that is no valid time is shown as it is
    // by formatDateTime.
    const QString last = memberSheetText(p, "last_checkin");
    tiles2->addWidget(memberInfoTile(QStringLiteral("Ultimo Check-In"),
                                     last.isEmpty() ? QStringLiteral("Mai") : formatDateTime(last), view), 1);
    // A count of another type is not shown as 0 check-ins.
    const QJsonValue total = p.value(QLatin1String("total_checkins"));
    // The number 12 reads "12", an absent or null count reads "0", and a count sent as the text
    // "12" reads "-".
    const QString totalText = total.isDouble()                      ? QString::number(total.toInteger())
                              : total.isUndefined() || total.isNull() ? QStringLiteral("0")
                                                                      : QStringLiteral("-");
    tiles2->addWidget(memberInfoTile(QStringLiteral("Check-in totali"), totalText, view), 1);
    col->addLayout(tiles2);

    // Subscription.
    const QJsonValue subValue = p.value(QLatin1String("subscription"));
    // toObject gives an empty object for any other type, so the fields below can be read without a
    // test; subUnread remembers that something unreadable was there.
    const QJsonObject sub = subValue.toObject();
    auto* subBody = new QWidget;
    auto* subRows = new QVBoxLayout(subBody);
    subRows->setContentsMargins(0, 0, 0, 0);
    auto* subHead = new QHBoxLayout;
    subHead->addWidget(StyledText::pointLabel(QStringLiteral("Abbonamento"), 14, QFont::DemiBold,
                                              AppColors::text, subBody),
                       1);
    auto* manage = new QPushButton(QStringLiteral("Gestisci"), subBody);
    manage->setObjectName(QStringLiteral("managePlan"));
    manage->setFlat(true);
    manage->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(memberSheetCss(AppColors::primary)));
    // openPlanSelector makes the same test again, so a second call while the plans are loading
    // ends at once.
    manage->setEnabled(!isRunning(QStringLiteral("plans")));
    connect(manage, &QPushButton::clicked, this, [this] { fireAndForget(openPlanSelector(), "[MemberSheet]"); });
    subHead->addWidget(manage);
    subRows->addLayout(subHead);
    // A subscription of another type than a map is unknown, not "Nessuno".
    const bool subUnread = !subValue.isObject() && !subValue.isUndefined() && !subValue.isNull();
    // A null subscription shows "Nessuno" as plan and "-" as state. One sent as plain text shows
    // "Sconosciuto" for both. A map with a plan name and the status "active" shows that name and
    // the state's label in green.
    const QString planName = memberSheetText(sub, "plan");
    const std::optional<QString> subState =
        subUnread ? std::nullopt : memberSheetState(sub, "status", QStringLiteral("-"));
    // The backend's key decides the colour; the row shows its label ("-" when there is none).
    QString subStatus = kMemberSheetUnknown;
    if (subState)
        subStatus = *subState == QLatin1String("-") ? *subState : labels::status(*subState);
    memberDetailRow(subRows, subBody, QStringLiteral("Piano"),
                    subUnread ? kMemberSheetUnknown : planName.isEmpty() ? QStringLiteral("Nessuno") : planName);
    // The comparison is made on the optional itself, so an unknown state matches neither key and
    // keeps the plain text colour.
    memberDetailRow(subRows, subBody, QStringLiteral("Stato"), subStatus,
                    subState == QStringLiteral("active") || subState == QStringLiteral("trialing")
                        ? AppColors::success
                        : AppColors::text);
    memberDetailRow(subRows, subBody, QStringLiteral("Scadenza"),
                    shownDate(memberSheetText(sub, "expires", QStringLiteral("-"))));
    auto* subCard = new GlassCard(subBody, GlassVariant::base, view);
    subCard->setRadius(20);
    col->addWidget(subCard);

    // Medical certificate.
    const QJsonValue certValue = p.value(QLatin1String("medical_certificate"));
    const bool hasCert = certValue.isObject();
    const QJsonObject cert = certValue.toObject();
    const bool certValueUnread = !hasCert && !certValue.isUndefined() && !certValue.isNull();
    // A null certificate and a certificate map without a status both count as "missing", but only
    // the map gets the file and expiry rows below. A value of any other type has no state and
    // reads "Sconosciuto".
    const std::optional<QString> certState =
        certValueUnread ? std::nullopt
        : hasCert       ? memberSheetState(cert, "status", QStringLiteral("missing"))
                        : std::optional<QString>(QStringLiteral("missing"));
    // An unreadable state takes no colour of a real one.
    const QString certStatus = certState.value_or(QString());
    auto* certBody = new QWidget;
    auto* certRows = new QVBoxLayout(certBody);
    certRows->setContentsMargins(0, 0, 0, 0);
    auto* certHead = new QHBoxLayout;
    auto* certIcon =
        new IconsaxIcon(QStringLiteral("verified-user"), 20, memberCertColor(certStatus), certBody);
    certIcon->setObjectName(QStringLiteral("certificateIcon"));
    certHead->addWidget(certIcon);
    certHead->addWidget(StyledText::pointLabel(QStringLiteral("Certificato Medico"), 14,
                                               QFont::DemiBold, AppColors::text, certBody),
                        1);
    // memberCertColor has no colour of its own for "pending", so the pill sets it apart from a
    // missing certificate here.
    const QColor certPillColor = certStatus == QLatin1String("pending") ? AppColors::amber : memberCertColor(certStatus);
    QLabel* certPill =
        StyledText::pointLabel(certState ? certificateLabel(certStatus) : kMemberSheetUnknown, 11,
                               QFont::DemiBold, certPillColor, certBody);
    certPill->setObjectName(QStringLiteral("certificatePill"));
    certHead->addWidget(certPill);
    certRows->addLayout(certHead);
    if (hasCert) {
        memberDetailRow(certRows, certBody, QStringLiteral("File"), memberSheetText(cert, "filename", QStringLiteral("-")));
        // The expiry date takes the state's colour only for the three states that have one. For
        // the others it stays in the text colour, where memberCertColor would fade it to the hint
        // colour.
        const bool coloured = certStatus == QLatin1String("valid") || certStatus == QLatin1String("expiring") ||
                              certStatus == QLatin1String("expired");
        memberDetailRow(certRows, certBody, QStringLiteral("Scadenza"),
                        shownDate(memberSheetText(cert, "expiration_date", QStringLiteral("-"))),
                        coloured ? memberCertColor(certStatus) : AppColors::text);
    }
    QPushButton* upload = memberGhostButton(hasCert ? QStringLiteral("Aggiorna certificato")
                                                    : QStringLiteral("Carica certificato"), certBody);
    upload->setObjectName(QStringLiteral("uploadCertificate"));
    upload->setEnabled(!isRunning(QStringLiteral("certificate")));
    connect(upload, &QPushButton::clicked, this, [this] { fireAndForget(uploadMedicalCert(), "[MemberSheet]"); });
    certRows->addWidget(upload);
    auto* certCard = new GlassCard(certBody, GlassVariant::base, view);
    certCard->setRadius(20);
    col->addWidget(certCard);

    // Check-in: only the JSON value true counts as done.
    const bool done = p.value(QLatin1String("checked_in_today")) == QJsonValue(true);
    // Once today's check-in is recorded, the button gets an empty function, so a click on it
    // cannot start another one.
    auto* checkin = new PrimaryButton(
        done ? QStringLiteral("Già fatto") : QStringLiteral("Check In"),
        done ? std::function<void()>() : [this] { fireAndForget(checkIn(), "[MemberSheet]"); },
        view);
    checkin->setObjectName(QStringLiteral("checkInButton"));
    checkin->setIconName(done ? QStringLiteral("check-circle") : QStringLiteral("login"));
    checkin->setFullWidth(true);
    checkin->setLoading(isRunning(QStringLiteral("checkin")));
    col->addWidget(checkin);

    auto* actions = new QHBoxLayout;
    QPushButton* reset = memberGhostButton(QStringLiteral("Reimposta Password"), view);
    reset->setEnabled(!isRunning(QStringLiteral("password")));
    connect(reset, &QPushButton::clicked, this, [this] { fireAndForget(resetPassword(), "[MemberSheet]"); });
    actions->addWidget(reset, 1);
    QPushButton* rename = memberGhostButton(QStringLiteral("Cambia Username"), view);
    rename->setEnabled(!isRunning(QStringLiteral("username")));
    connect(rename, &QPushButton::clicked, this, [this] { fireAndForget(changeUsername(), "[MemberSheet]"); });
    actions->addWidget(rename, 1);
    col->addLayout(actions);
    return view;
}

// The names used as marks must match those that buildContent, buildAvatar and the actions test.
// The view is rebuilt only when the content is showing; during loading or after an error the mark
// is just kept, and the next build of the content reads it.
void MemberProfileSheet::setRunning(const QString& action, bool running)
{
    if (running)
        m_running.insert(action);
    else
        m_running.remove(action);
    if (!m_loading && m_error.isEmpty())
        rebuild();
}

// Messages appear over the widget that opened the sheet as long as it exists, otherwise over the
// sheet itself.
void MemberProfileSheet::snack(const QString& message)
{
    showSnack(m_parentContext ? m_parentContext.data() : this, message);
}

// Serves the first load and the reloads after an action. It does not set m_loading, so during a
// reload the present content stays on screen until the answer arrives.
QCoro::Task<> MemberProfileSheet::loadProfile()
{
    QPointer<MemberProfileSheet> self = this;
    // Service and id are copied into the coroutine, so the request does not lean on the sheet,
    // which can be closed while it runs.
    const std::shared_ptr<StaffService> service = m_service;
    const QString id = m_memberId;
    std::exception_ptr error;
    QJsonObject record;
    try {
        record = co_await service->getMember(id);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    m_loading = false;
    // A load error stays for the life of the sheet.
    if (error)
        m_error = deskErrorText(error);
    else if (m_error.isEmpty())
        m_profile = record;
    rebuild();
}

// Records a check-in under a key that stays the same until its outcome is known. The steps are:
// take the key, send, settle the key, then report and reload if the sheet is still open.
QCoro::Task<> MemberProfileSheet::checkIn()
{
    if (isRunning(QStringLiteral("checkin")))
        co_return;
    QPointer<MemberProfileSheet> self = this;
    const std::shared_ptr<StaffService> service = m_service;
    const QString id = m_memberId;
    // Taken before the wait, so the message names the member as shown at the click; without a
    // profile the name is empty.
    const QString name = m_profile ? memberSheetText(*m_profile, "name") : QString();
    ProviderContainer& ref = m_ref;
    setRunning(QStringLiteral("checkin"), true);
    // A retry after an unanswered check-in (here, at the desk or by QR) sends the same key.
    const std::shared_ptr<WriteIntents> intents = ref.read(staffWriteIntentsProvider);
    const QString intent = staffCheckInIntent(id);
    const QString key = intents->keyFor(intent);
    std::exception_ptr error;
    try {
        co_await service->checkIn(id, key);
    } catch (...) {
        error = std::current_exception();
    }
    // Settled before the test of self on purpose: the key belongs to the check-in and not to the
    // sheet, so it must be settled even if the sheet was closed during the request. intents is
    // held by the coroutine and does not need the sheet.
    intents->settleAfter(intent, error);
    if (!self)
        co_return;
    setRunning(QStringLiteral("checkin"), false);
    // Tested before the general error: with an unknown outcome the check-in may have been
    // recorded, so it must not be reported as failed.
    if (writeonce::isUnknownOutcome(error)) {
        // The reload shows "Già fatto" when it was recorded.
        snack(writeonce::unknownOutcomeText());
        ref.invalidate(staffCheckinsProvider);
        fireAndForget(loadProfile(), "[MemberSheet]");
        co_return;
    }
    if (error) {
        snack(QStringLiteral("Errore: ") + deskErrorText(error));
        co_return;
    }
    snack(name + QStringLiteral(" check-in effettuato"));
    ref.invalidate(staffCheckinsProvider);
    fireAndForget(loadProfile(), "[MemberSheet]");
}

// Asks for the new name first and marks the action as running only for the request, so a cancelled
// dialog leaves no mark to clear.
QCoro::Task<> MemberProfileSheet::changeUsername()
{
    if (isRunning(QStringLiteral("username")))
        co_return;
    QPointer<MemberProfileSheet> self = this;
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 420;
    const QVariant result = co_await showAppBottomSheet(this, memberUsernameDialog(), AppColors::surface, options);
    if (!self)
        co_return;
    // A cancelled dialog and an empty field both end up as an empty text here, and nothing is
    // sent.
    const QString username = result.toString().trimmed();
    if (username.isEmpty())
        co_return;
    const std::shared_ptr<StaffService> service = m_service;
    const QString id = m_memberId;
    ProviderContainer& ref = m_ref;
    setRunning(QStringLiteral("username"), true);
    std::exception_ptr error;
    try {
        co_await service->changeMemberUsername(id, username);
    } catch (...) {
        // Only stored here: the sheet has to be tested before the error can be shown, and that
        // test is the same for success and failure.
        error = std::current_exception();
    }
    if (!self)
        co_return;
    setRunning(QStringLiteral("username"), false);
    if (error) {
        snack(QStringLiteral("Errore: ") + deskErrorText(error));
        co_return;
    }
    snack(QStringLiteral("Username aggiornato"));
    ref.invalidate(staffMembersProvider);
    fireAndForget(loadProfile(), "[MemberSheet]");
}

// Asks for confirmation, has the server make a temporary password and shows it once in a dialog.
// The password is kept in no member of the sheet, and the profile is not loaded again afterwards.
QCoro::Task<> MemberProfileSheet::resetPassword()
{
    if (isRunning(QStringLiteral("password")))
        co_return;
    QPointer<MemberProfileSheet> self = this;
    ConfirmRequest ask;
    ask.title = QStringLiteral("Reimposta Password");
    ask.message = QStringLiteral("Generare una nuova password temporanea per questo utente?");
    const bool yes = co_await confirm(this, ask);
    if (!self || !yes)
        co_return;
    const std::shared_ptr<StaffService> service = m_service;
    const QString id = m_memberId;
    // Read while the sheet surely exists, then handed to the dialog, which needs it for its copy
    // button.
    const std::shared_ptr<TextClipboard> clipboard = m_ref.read(clipboardProvider);
    setRunning(QStringLiteral("password"), true);
    std::exception_ptr error;
    QJsonObject answer;
    try {
        answer = co_await service->resetMemberPassword(id);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    setRunning(QStringLiteral("password"), false);
    if (error) {
        snack(QStringLiteral("Errore: ") + deskErrorText(error));
        co_return;
    }
    // The temporary password is shown to the desk only, never logged.
    const QString password = memberSheetText(answer, "temporary_password");
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 420;
    QWidget* context = m_parentContext ? m_parentContext.data() : this;
    // Nothing touches the sheet after this wait, so self is not tested again.
    co_await showAppBottomSheet(this, memberTempPasswordDialog(password, clipboard, context),
                                AppColors::surface, options);
}

// Loads the plans and opens the selector, telling it whether the member already holds a
// subscription. An unreadable subscription stops the flow before anything is requested, while an
// absent or null one goes on as no subscription.
QCoro::Task<> MemberProfileSheet::openPlanSelector()
{
    if (isRunning(QStringLiteral("plans")))
        co_return;
    // Without a profile, QJsonValue() is null and passes the test below like a member without a
    // plan.
    const QJsonValue subscription = m_profile ? m_profile->value(QLatin1String("subscription")) : QJsonValue();
    // Unreadable, the member might hold a plan: assigning a first one could sell him a second.
    if (!subscription.isObject() && !subscription.isUndefined() && !subscription.isNull()) {
        snack(QStringLiteral("Abbonamento del cliente non leggibile: riapri la scheda e riprova."));
        co_return;
    }
    QPointer<MemberProfileSheet> self = this;
    const std::shared_ptr<StaffService> service = m_service;
    setRunning(QStringLiteral("plans"), true);
    std::exception_ptr error;
    QJsonArray plans;
    try {
        plans = co_await service->getSubscriptionPlans();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    setRunning(QStringLiteral("plans"), false);
    if (error) {
        snack(QStringLiteral("Errore: ") + deskErrorText(error));
        co_return;
    }
    // Read again instead of reusing the value from before the wait, because a reload may have
    // replaced m_profile in the meantime.
    const bool hasSubscription = m_profile && m_profile->value(QLatin1String("subscription")).isObject();
    QWidget* context = m_parentContext ? m_parentContext.data() : this;
    // The selector may call this after the profile sheet has closed. The QPointer turns the call
    // into nothing in that case.
    std::function<void()> reload = [self] {
        if (self)
            fireAndForget(self->loadProfile(), "[MemberSheet]");
    };
    // A local copy lives as long as this coroutine, even if the sheet closes while the selector is
    // open.
    const QString memberId = m_memberId;
    co_await PlanSelectorSheet::open(m_ref, context, plans, memberId, hasSubscription, reload);
}

// The width is at least 520, the same as the dialog's limit in showStaffMemberProfileSheet: a body
// that asks for 380 still gives 520. A narrow sheet takes its height from the draggable frame, a
// wide one from its content.
QSize MemberProfileSheet::sizeHint() const
{
    // Wrapped texts ask for little width: the sheet takes the dialog's whole width.
    const QSize body = m_body->sizeHint();
    const int width = std::max(body.width(), 520);
    if (m_narrow)
        return {width, DraggableSheetFrame::sizeHint().height()};
    // Because this height follows the body, a change of view reaches the dialog only through the
    // updateGeometry and relayout calls in rebuild.
    return {width, body.height()};
}
