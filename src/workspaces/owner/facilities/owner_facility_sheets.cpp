/*
 * Provides the edit sheets for activity types and facilities on top of a shared frame with title,
 * input column and save and cancel buttons. A sheet given an existing object fills its inputs from
 * it and remembers its id; without one it starts a new entry. Its save turns the input texts into
 * a JSON body and hands the frame a request that updates or creates. The frame runs that request,
 * reports an error, or closes the sheet and then tells the caller.
 */
#include "workspaces/owner/facilities/owner_facility_sheets.h"

#include "core/net/user_error_text.h"
#include "core/theme/facilities_palette.h"
#include "core/theme/theme.h"
#include "core/utils/ordered_json.h"
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/secondary_button.h"
#include "kit/styled_text.h"
#include "workspaces/owner/facilities/owner_facilities_rules.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/products/owner_products_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>


namespace {

// A number as text ("90", "12.5"), a text as it is, anything else "".
QString sheetNumberText(const QJsonValue& v)
{
    return v.isDouble() || v.isString() ? facilities::idText(v) : QString();
}

// Starts with a space because it is appended to an input's own style sheet; %1 takes the error
// colour.
const char* kRefusedCss = " QLineEdit { border: 1px solid %1; }";

} // namespace

FacilitySheetFrame::FacilitySheetFrame(const QString& title, std::shared_ptr<OwnerService> owner,
                                       std::function<void()> onSaved, QWidget* parent)
    : QWidget(parent)
    , m_owner(std::move(owner))
    , m_title(title)
    , m_onSaved(std::move(onSaved))
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 24);
    col->setSpacing(14);
    auto* head = new QHBoxLayout;
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("facilitySheetTitle"));
    titleLabel->setFont(AppTheme::font(18, 700));
    StyledText::setTextColour(titleLabel, AppColors::text);
    head->addWidget(titleLabel, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("facilitySheetClose"));
    close->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("close"), 20, AppColors::grey500, devicePixelRatioF())));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &FacilitySheetFrame::closeSheet);
    head->addWidget(close);
    col->addLayout(head);
    // Created here so that subclass constructors, which run after this one, can already add their
    // inputs to it.
    m_body = new QVBoxLayout;
    m_body->setSpacing(12);
    col->addLayout(m_body);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // The button work may find the sheet gone, so it checks this guarded pointer. By the time of a
    // click the subclass is fully built, and its own save is the one that runs.
    QPointer<FacilitySheetFrame> self = this;
    m_save = new BusyButton(QStringLiteral("Salva"),
                            [self]() -> QCoro::Task<> {
                                if (self)
                                    co_await self->save();
                            },
                            this);
    m_save->setObjectName(QStringLiteral("facilitySheetSave"));
    // Salva and Annulla share the row equally.
    m_save->setFullWidth(true);
    auto* cancel = new SecondaryButton(QStringLiteral("Annulla"), [self] {
        if (self)
            self->closeSheet();
    }, this);
    cancel->setObjectName(QStringLiteral("facilitySheetCancel"));
    buttons->addWidget(m_save, 1);
    buttons->addWidget(cancel, 1);
    col->addLayout(buttons);
}

void FacilitySheetFrame::closeSheet()
{
    // Outside a sheet there is nothing to close and the call has no effect.
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close();
}

QLineEdit* FacilitySheetFrame::addInput(const QString& label, const QString& hint, const QString& name,
                                        bool numeric, QVBoxLayout* into)
{
    // Stacks label and input as one block, placed in the given layout or, without one, at the end
    // of the body. The returned input is owned by the widget tree; callers keep the pointer only
    // to fill and read it.
    auto* box = new QVBoxLayout;
    box->setSpacing(6);
    box->addWidget(ownerModalLabel(label, this));
    QLineEdit* edit = ownerModalInput(hint, this, numeric);
    edit->setObjectName(name);
    box->addWidget(edit);
    (into ? into : m_body)->addLayout(box);
    return edit;
}

QCoro::Task<bool> FacilitySheetFrame::send(std::function<QCoro::Task<>(OwnerService&)> request)
{
    QPointer<FacilitySheetFrame> self = this;
    // Held locally because the request works on a reference to the service, which has to outlive
    // the wait even if the sheet does not.
    const std::shared_ptr<OwnerService> owner = m_owner;
    // The sheet may close while the request runs: its host reports what follows.
    QPointer<QWidget> host = OverlayHost::of(this);
    std::exception_ptr error;
    try {
        // The request is a by-value parameter, so its closure, and the id and body captured in it,
        // live in this coroutine until the call has finished.
        co_await request(*owner);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // The guarded host pointer is null if the window went away during the request; the error
        // then has nowhere to be shown. On failure the sheet stays open with its inputs.
        if (OverlayHost* overlay = qobject_cast<OverlayHost*>(host.data()))
            overlay->showSnack(QStringLiteral("Errore: ") + userMessage(error, "[Facilities]"), false, 4000);
        co_return false;
    }
    // The callback is copied out before closing, since closing may destroy the sheet and its
    // member with it. It runs after the close. If the sheet was already destroyed, the callback is
    // not run, but the result is still true because the request succeeded.
    std::function<void()> onSaved;
    if (self) {
        onSaved = self->m_onSaved;
        self->closeSheet();
    }
    if (onSaved)
        onSaved();
    co_return true;
}

ActivityTypeSheet::ActivityTypeSheet(std::optional<QJsonObject> type, std::shared_ptr<OwnerService> owner,
                                     std::function<void()> onSaved, QWidget* parent)
    : FacilitySheetFrame(type ? QStringLiteral("Modifica Tipo") : QStringLiteral("Nuovo Tipo di Attività"),
                         std::move(owner), std::move(onSaved), parent)
{
    setObjectName(QStringLiteral("activityTypeSheet"));
    // Whether m_id is set, not what it contains, later decides between update and create.
    if (type)
        m_id = facilities::idText(type->value(QLatin1String("id")));
    // For a new type this is an empty object, and each lookup below gives an empty text, so the
    // inputs show their hints.
    const QJsonObject t = type.value_or(QJsonObject());
    m_name = addInput(QStringLiteral("Nome"), QStringLiteral("es. Tennis, Padel, Calcio"),
                      QStringLiteral("activityTypeName"), false);
    m_name->setText(t.value(QLatin1String("name")).toString());
    m_emoji = addInput(QStringLiteral("Emoji (opzionale)"), QStringLiteral("🎾"), QStringLiteral("activityTypeEmoji"),
                       false);
    m_emoji->setText(t.value(QLatin1String("emoji")).toString());
    m_description = addInput(QStringLiteral("Descrizione (opzionale)"), QStringLiteral("Breve descrizione"),
                             QStringLiteral("activityTypeDescription"), false);
    m_description->setText(t.value(QLatin1String("description")).toString());
}

QCoro::Task<> ActivityTypeSheet::save()
{
    // Optional inputs left blank are sent as empty strings, not left out, so clearing the emoji of
    // an existing type reaches the service as a change.
    const OJson body = OJson::object({{QStringLiteral("name"), m_name->text()},
                                      {QStringLiteral("emoji"), m_emoji->text()},
                                      {QStringLiteral("description"), m_description->text()}});
    const std::optional<QString> id = m_id;
    // Captures copies, not the sheet: the request may still be running when the sheet and its
    // inputs are gone.
    const auto request = [id, body](OwnerService& s) -> QCoro::Task<> {
        if (id)
            co_await s.updateActivityType(*id, body);
        else
            co_await s.createActivityType(body);
    };
    // The returned flag is not needed here, as send has already reported the error or closed the
    // sheet.
    co_await send(request);
}

FacilitySheet::FacilitySheet(std::optional<QJsonObject> facility, QString activityTypeId,
                             std::shared_ptr<OwnerService> owner, std::function<void()> onSaved, QWidget* parent)
    : FacilitySheetFrame(facility ? QStringLiteral("Modifica Struttura") : QStringLiteral("Nuova Struttura"),
                         std::move(owner), std::move(onSaved), parent)
    , m_typeId(std::move(activityTypeId))
{
    setObjectName(QStringLiteral("facilitySheet"));
    if (facility)
        m_id = facilities::idText(facility->value(QLatin1String("id")));
    const QJsonObject f = facility.value_or(QJsonObject());
    m_name = addInput(QStringLiteral("Nome"), QStringLiteral("es. Campo 1, Sala A"), QStringLiteral("facilityName"),
                      false);
    m_name->setText(f.value(QLatin1String("name")).toString());
    // Slot length and price share one row in two columns of equal stretch.
    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    pair->addLayout(left, 1);
    pair->addLayout(right, 1);
    body()->addLayout(pair);
    m_slot = addInput(QStringLiteral("Durata Slot (min)"), QStringLiteral("60"), QStringLiteral("facilitySlot"), true,
                      left);
    // Unlike the other inputs this one is filled for a new facility too: slotMinutes also gives a
    // number for the empty object.
    m_slot->setText(QString::number(facilities::slotMinutes(f)));
    m_price = addInput(QStringLiteral("Prezzo per Slot"), QStringLiteral("0 = gratuito"),
                       QStringLiteral("facilityPrice"), true, right);
    m_price->setText(sheetNumberText(f.value(QLatin1String("price_per_slot"))));
    m_capacity = addInput(QStringLiteral("Max Partecipanti (opzionale)"),
                          QStringLiteral("Lascia vuoto per prenotazione singola"), QStringLiteral("facilityCapacity"),
                          true);
    // A null or missing limit becomes an empty text, so the hint about single bookings shows
    // instead of a value.
    m_capacity->setText(sheetNumberText(f.value(QLatin1String("max_participants"))));
    m_refusal = new QLabel(this);
    m_refusal->setObjectName(QStringLiteral("facilityRefusal"));
    m_refusal->setWordWrap(true);
    m_refusal->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::error.name()));
    m_refusal->hide();
    body()->addWidget(m_refusal);
    for (QLineEdit* e : {m_slot, m_price, m_capacity}) {
        // The untouched style is stored before any refusal, so marking can always rebuild from it
        // and red borders do not pile up.
        e->setProperty("baseCss", e->styleSheet());
        // Typing in any of these three inputs clears the whole refusal. The setText calls above do
        // not trigger it.
        connect(e, &QLineEdit::textEdited, this, [this] { markRefused({}, {}); });
    }
}

QString FacilitySheet::refusal() const
{
    // isHidden looks at the label's own flag; isVisible would also be false while the sheet itself
    // is not on screen, and the message would seem to be missing.
    return m_refusal->isHidden() ? QString() : m_refusal->text();
}

void FacilitySheet::markRefused(const QString& field, const QString& message)
{
    const QHash<QString, QLineEdit*> fields{{QStringLiteral("slot"), m_slot},
                                            {QStringLiteral("price"), m_price},
                                            {QStringLiteral("capacity"), m_capacity}};
    // Every input is restyled on each call, which moves the border from an earlier field to the
    // new one. With "price", slot and capacity return to their base style and price gets the
    // border. With an empty field none matches and all are reset.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        QString css = it.value()->property("baseCss").toString();
        if (it.key() == field)
            css += QString::fromLatin1(kRefusedCss).arg(AppColors::error.name());
        it.value()->setStyleSheet(css);
    }
    m_refusal->setText(message);
    m_refusal->setVisible(!message.isEmpty());
    // An empty or unknown key finds no input, so clearing a refusal leaves the focus where it is.
    if (QLineEdit* refused = fields.value(field))
        refused->setFocus();
}

QCoro::Task<> FacilitySheet::save()
{
    const facilities::FacilityBody built = facilities::facilityBody(
        {m_name->text(), m_slot->text(), m_price->text(), m_capacity->text()}, m_typeId);
    // No body means a value was refused: the message is shown in the sheet and no request is sent.
    if (!built.body) {
        markRefused(built.refusedField, built.message);
        co_return;
    }
    // Editing the name does not clear a refusal, so one left from an earlier try is removed before
    // sending.
    markRefused({}, {});
    const OJson body = *built.body;
    const std::optional<QString> id = m_id;
    // As in the activity type sheet, the closure owns its id and body and does not depend on this
    // sheet.
    const auto request = [id, body](OwnerService& s) -> QCoro::Task<> {
        if (id)
            co_await s.updateFacility(*id, body);
        else
            co_await s.createFacility(body);
    };
    co_await send(request);
}
