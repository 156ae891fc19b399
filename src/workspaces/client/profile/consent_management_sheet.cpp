/*
 * Shows the consents a client has given to professionals and lets him change their scopes, revoke
 * them or complete pending ones. m_grants is the local copy of the backend's list, and redraw()
 * rebuilds the whole body from it together with m_loading, m_error and m_busy. Scope flips go
 * through toggleScope() into a queue per grant, which sendScopes() empties one request at a time,
 * writing accepted scopes back to m_grants. Revoking and completing do not edit the copy but read
 * the list again with loadConsents(). Each coroutine checks that the sheet still exists after a
 * wait before it uses members.
 */
#include "workspaces/client/profile/consent_management_sheet.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/client_settings_palette.h"
#include "core/theme/theme.h"
#include "core/utils/server_time.h"
#include "features/profiles/consent_dialog.h"
#include "features/profiles/consent_scopes.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/client/client_account_ops.h"
#include "workspaces/client/client_account_ops_provider.h"

#include "workspaces/client/profile/settings_rows.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace consentmanagement {

// Day and month have no leading zero. A time of 23:30 on 7 March, two hours behind UTC, is 01:30
// on the 8th in UTC and gives "8/3" and the year. A value that is no string or cannot be parsed
// gives an empty text.
QString grantDate(const QJsonValue& grantedAt)
{
    if (!grantedAt.isString())
        return {};
    const QString text = grantedAt.toString();
    // The fields of the value as parsed: with a zone its UTC day, without one the day written.
    const std::optional<QDateTime> at = parseServerTime(text);
    if (!at)
        return {};
    const QDate day = at->toUTC().date();
    return QStringLiteral("%1/%2/%3").arg(day.day()).arg(day.month()).arg(day.year());
}

} // namespace consentmanagement

namespace {

// A field that is absent, null or not a string reads as empty, so callers test for one case only.
QString grantText(const QJsonObject& g, const char* key)
{
    const QJsonValue v = g.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// A missing or malformed "scopes" field counts as no scopes, and entries that are not strings are
// skipped.
QStringList grantScopes(const QJsonObject& g)
{
    QStringList out;
    for (const QJsonValue& v : g.value(QLatin1String("scopes")).toArray())
        if (v.isString())
            out << v.toString();
    return out;
}

// Id 7 with key "x" gives "7:x". The number holds no colon, so the first one always ends it and
// two different pairs cannot share a key.
QString busyKey(qint64 id, const QString& key)
{
    return QString::number(id) + QLatin1Char(':') + key;
}

QWidget* consentCard(QWidget* parent, const QColor& border)
{
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("consentCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    // The id selector limits the rule to the card itself; without a selector each child would get
    // the border too. HexArgb keeps the alpha of the colours, without which the faint white
    // background would be solid.
    card->setStyleSheet(QStringLiteral("#consentCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(AppColors::white(0.03).name(QColor::HexArgb), border.name(QColor::HexArgb)));
    return card;
}

// Without an overlay host around context the message is dropped silently.
void consentSnack(QWidget* context, const QString& text)
{
    if (OverlayHost* host = OverlayHost::of(context))
        host->showSnack(text, false, 4000);
}

} // namespace

// The service is read once and handed over, so the sheet itself does not hold on to the container.
QCoro::Task<> showConsentManagement(QWidget* context, ProviderContainer& ref)
{
    SheetOptions options;
    options.isScrollControlled = true;
    options.centerOnDesktop = true;
    co_await showAppBottomSheet(context, new ConsentManagementSheet(ref.read(clientAccountOpsProvider)),
                                AppColors::surface, options);
}

ConsentManagementSheet::ConsentManagementSheet(std::shared_ptr<ClientAccountOps> service, QWidget* parent)
    : QWidget(parent)
    , m_service(std::move(service))
{
    setObjectName(QStringLiteral("consentManagementSheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 24);
    col->setSpacing(12);
    col->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    auto* head = new QHBoxLayout;
    auto* shield = new IconsaxIcon(QStringLiteral("shield"), 20, AppColors::primary, this);
    shield->setObjectName(QStringLiteral("consentHeaderIcon"));
    head->addWidget(shield);
    head->addWidget(StyledText::label(QStringLiteral("Gestione Consensi"), 19, 800, AppColors::text,
                                      this,
                                      StyledText::Option::paletteColour | StyledText::Option::wrap),
                    1);
    auto* close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("consentClose"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }").arg(AppColors::grey500.name()));
    // The enclosing sheet is looked up at the click: while the constructor runs, this widget has
    // not yet been handed to showAppBottomSheet().
    connect(close, &QPushButton::clicked, this, [this] {
        if (AppSheet* s = AppSheet::of(this))
            s->close();
    });
    head->addWidget(close);
    col->addLayout(head);
    // The changing part has its own widget, so redraw() can empty m_body without touching the
    // heading and the close button.
    auto* body = new QWidget(this);
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(10);
    col->addWidget(body);
    // Drawn once before the request, so the body is not blank while the list is on its way.
    redraw();
    fireAndForget(loadConsents(), "[Consents]");
}

// Returns a copy, which callers can keep across a wait even if m_grants is replaced meanwhile.
// Before the list is loaded, or for an unknown id, there is no value. An id that is not a number
// reads as 0.
std::optional<QJsonObject> ConsentManagementSheet::grant(qint64 id) const
{
    if (m_grants)
        for (const QJsonValue& v : *m_grants)
            if (v.toObject().value(QLatin1String("id")).toInteger() == id)
                return v.toObject();
    return std::nullopt;
}

// An empty list means either an unknown grant or one without scopes; use grant() to tell them
// apart.
QStringList ConsentManagementSheet::scopesOf(qint64 id) const
{
    const std::optional<QJsonObject> g = grant(id);
    return g ? grantScopes(*g) : QStringList();
}

bool ConsentManagementSheet::isBusy(qint64 id, const QString& key) const
{
    return m_busy.contains(busyKey(id, key));
}

// Changes the local copy only: nothing is sent and nothing redrawn, both of which are left to
// sendScopes().
void ConsentManagementSheet::setScopes(qint64 id, const QStringList& scopes)
{
    if (!m_grants)
        return;
    for (qsizetype i = 0; i < m_grants->size(); ++i) {
        // Reading from a QJsonArray gives a copy, so the changed object has to be put back with
        // replace().
        QJsonObject g = m_grants->at(i).toObject();
        if (g.value(QLatin1String("id")).toInteger() == id) {
            g.insert(QStringLiteral("scopes"), QJsonArray::fromStringList(scopes));
            m_grants->replace(i, g);
        }
    }
}

// Gives the titles in the order drawn. The pointers are valid because redraw() clears the list
// whenever it discards the labels.
QStringList ConsentManagementSheet::sectionTitles() const
{
    QStringList out;
    for (QWidget* w : m_sectionHeaders)
        if (auto* l = qobject_cast<QLabel*>(w))
            out << l->text();
    return out;
}

// Used for the first read and for the reloads after a revocation or a completed consent. A reload
// does not set m_loading, so the old tiles stay visible until the answer comes.
QCoro::Task<> ConsentManagementSheet::loadConsents()
{
    QPointer<ConsentManagementSheet> self = this;
    const std::shared_ptr<ClientAccountOps> service = m_service;
    // Having a value marks success, so an empty list from the backend is not mistaken for a
    // failure.
    std::optional<QJsonArray> grants;
    QString failure;
    try {
        grants = co_await service->getConsents();
    } catch (const std::exception& e) {
        failure = userMessage(e, "[Consents]");
    }
    if (!self)
        co_return;
    if (grants)
        m_grants = grants;
    else
        m_error = failure;
    m_loading = false;
    redraw();
    Q_EMIT consentsLoaded();
}

// A scope is busy from the click until its request is answered, and a second flip of it is ignored
// meanwhile. Flips of other scopes in the same grant are accepted and wait in the queue.
void ConsentManagementSheet::toggleScope(qint64 id, const QString& key, bool on)
{
    const QString busy = busyKey(id, key);
    if (m_busy.contains(busy))
        return;
    // Marked before redraw(), which then puts a ring where the checkbox was.
    m_busy.insert(busy);
    // Queued before sendScopes() starts, because that runs at once up to its first wait and would
    // end straight away on an empty queue.
    m_queued[id].append({key, on});
    redraw();
    // One request at a time per grant: a flip made while one runs waits for its answer.
    if (!m_sending.contains(id))
        fireAndForget(sendScopes(id), "[Consents]");
}

// The backend is sent the full list of scopes, not the single flip. With a and b granted, turning
// a off and c on sends [b] first; once accepted, m_grants holds [b], and the second round builds
// [b, c] from it. Two requests at once would both start from [a, b] and one flip would be lost.
QCoro::Task<> ConsentManagementSheet::sendScopes(qint64 id)
{
    QPointer<ConsentManagementSheet> self = this;
    const std::shared_ptr<ClientAccountOps> service = m_service;
    m_sending.insert(id);
    // Read afresh each round, as clicks during the wait may have added flips.
    while (!m_queued.value(id).isEmpty()) {
        const std::pair<QString, bool> flip = m_queued[id].takeFirst();
        const QString key = flip.first;
        const bool on = flip.second;
        const std::optional<QJsonObject> g = grant(id);
        // A reload can have removed the grant while the flip waited; the flip is dropped and its
        // busy mark cleared.
        if (!g) {
            m_busy.remove(busyKey(id, key));
            continue;
        }
        // Built from the scopes the last answer left, so an earlier flip is never undone.
        QStringList scopes = grantScopes(*g);
        // Removed first in both cases, so turning on a scope that is already held does not list it
        // twice.
        scopes.removeAll(key);
        if (on)
            scopes.append(key);
        // Only a flip to off can lead here. Nothing is sent and m_grants is unchanged, so the
        // redraw shows the box checked again while the question is open. The revocation runs on
        // its own, and the loop goes on with the next flip.
        if (scopes.isEmpty()) {
            // The last scope off: the whole grant is offered for revocation instead.
            m_busy.remove(busyKey(id, key));
            redraw();
            fireAndForget(revokeConsent(id), "[Consents]");
            continue;
        }
        // Scopes are granted by professional, whereas a revocation goes by the grant's id.
        const QString professional = grantText(*g, "professional_id");
        bool ok = true;
        try {
            co_await service->grantConsent(professional, scopes);
        } catch (const std::exception& e) {
            qDebug() << "[Consents] Scope change failed:" << e.what();
            ok = false;
        }
        if (!self)
            co_return;
        // On failure m_grants stays as it was, so the redraw below returns the checkbox to its
        // former state without an explicit undo.
        if (ok)
            setScopes(id, scopes);
        else
            consentSnack(this, QStringLiteral("Errore. Riprova."));
        m_busy.remove(busyKey(id, key));
        redraw();
    }
    // There is no wait between the last look at the queue and this line, so no click can slip in
    // between and be left without a sender.
    m_sending.remove(id);
    m_queued.remove(id);
    Q_EMIT grantSettled(id);
}

// Reached from the "Revoca" button and from sendScopes() when the last scope is turned off. The
// client is asked first; a refusal or a failed request leaves the grant as it is and reports
// false. An id that is not in the list ends it without a question or a signal.
QCoro::Task<> ConsentManagementSheet::revokeConsent(qint64 id)
{
    QPointer<ConsentManagementSheet> self = this;
    const std::optional<QJsonObject> g = grant(id);
    if (!g)
        co_return;
    const QString name = grantText(*g, "professional_name");
    ConfirmRequest ask;
    ask.title = QStringLiteral("Revoca consenso");
    ask.message = QStringLiteral("Vuoi revocare l'accesso ai tuoi dati per ") +
                  (name.isEmpty() ? QStringLiteral("Sconosciuto") : name) +
                  QStringLiteral("?\n\nIl professionista non potrà più visualizzare i dati "
                                 "condivisi. Questo non annulla "
                                 "eventuali abbonamenti attivi.");
    ask.confirmText = QStringLiteral("Revoca");
    ask.destructive = true;
    const bool yes = co_await confirm(this, ask);
    // Both a "no" and a vanished sheet end here, but the signal can only be sent while the sheet
    // exists.
    if (!yes || !self) {
        if (self)
            Q_EMIT revokeEnded(false);
        co_return;
    }
    const std::shared_ptr<ClientAccountOps> service = m_service;
    QString failure;
    try {
        co_await service->revokeConsent(id);
    } catch (const std::exception& e) {
        failure = QStringLiteral("Errore: ") + userMessage(e, "[Consents]");
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        consentSnack(this, failure);
        Q_EMIT revokeEnded(false);
        co_return;
    }
    // The list is read again rather than edited, so the tile's new section and reason come from
    // the backend. This is not awaited: revokeEnded(true) does not promise that the new list is on
    // screen; consentsLoaded() tells that.
    fireAndForget(loadConsents(), "[Consents]");
    consentSnack(this, QStringLiteral("Consenso revocato"));
    Q_EMIT revokeEnded(true);
}

// Asks for the scopes in the consent dialog, sends them and reloads the list. Cancelling or
// choosing no scope sends nothing, and the grant stays pending.
QCoro::Task<> ConsentManagementSheet::completePendingConsent(qint64 id)
{
    QPointer<ConsentManagementSheet> self = this;
    const std::optional<QJsonObject> g = grant(id);
    if (!g)
        co_return;
    const QString name = grantText(*g, "professional_name");
    const QString role = grantText(*g, "professional_role");
    const QString shownName = name.isEmpty() ? QStringLiteral("Professionista") : name;
    const QString shownRole = role.isEmpty() ? QStringLiteral("trainer") : role;
    const std::optional<ConsentChoice> choice = co_await showConsentDialog(this, shownName, shownRole);
    if (!self)
        co_return;
    if (!choice || choice->scopes.isEmpty()) {
        Q_EMIT completeEnded(false);
        co_return;
    }
    const std::shared_ptr<ClientAccountOps> service = m_service;
    // Taken from the copy made before the dialog, so a reload in the meantime cannot take it away.
    const QString professional = grantText(*g, "professional_id");
    bool ok = true;
    try {
        // Passes the dialog's text version along with the scopes, which a later flip in
        // sendScopes() does not.
        co_await service->grantConsent(professional, choice->scopes, choice->textVersion);
    } catch (const std::exception& e) {
        qDebug() << "[Consents] Grant failed:" << e.what();
        ok = false;
    }
    if (!self)
        co_return;
    if (!ok) {
        consentSnack(this, QStringLiteral("Errore. Riprova."));
        Q_EMIT completeEnded(false);
        co_return;
    }
    consentSnack(this, QStringLiteral("Consenso registrato."));
    // Awaited, unlike after a revocation, so completeEnded(true) comes after the reload has ended.
    // The sheet may close during this wait too, hence one more check.
    co_await loadConsents();
    if (self)
        Q_EMIT completeEnded(true);
}

// The tile of a grant that still needs the client's confirmation: it offers no checkboxes or
// revocation, only the button that starts completePendingConsent().
QWidget* ConsentManagementSheet::pendingTile(const QJsonObject& g, QWidget* parent)
{
    auto* card = consentCard(parent, AppColors::warning);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(8);
    const QString name = grantText(g, "professional_name");
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* hourglass = new IconsaxIcon(QStringLiteral("hourglass"), 18, AppColors::warning, card);
    hourglass->setObjectName(QStringLiteral("pendingIcon"));
    titleRow->addWidget(hourglass, 0, Qt::AlignTop);
    auto* title = StyledText::label(
        (name.isEmpty() ? QStringLiteral("Sconosciuto") : name) +
            QStringLiteral(" (") + consentRoleLabel(grantText(g, "professional_role")) +
            QStringLiteral(") attende la tua autorizzazione"),
        14, 600, AppColors::warning, card,
        StyledText::Option::paletteColour | StyledText::Option::wrap);
    title->setObjectName(QStringLiteral("pendingTitle"));
    titleRow->addWidget(title, 1);
    col->addLayout(titleRow);
    col->addWidget(StyledText::label(
        QString::fromUtf8(
            "Finché non confermi quali dati condividere, il professionista non può accedere "
            "a peso, allenamento, foto, dieta o certificato medico."),
        12, 400, AppColors::grey500, card,
        StyledText::Option::paletteColour | StyledText::Option::wrap));
    auto* complete = new QPushButton(QStringLiteral("Completa il consenso"), card);
    complete->setObjectName(QStringLiteral("consentComplete"));
    complete->setIcon(IconsaxIcon::buttonIcon(QStringLiteral("shield"), 18, Qt::white, 8,
                                              complete->devicePixelRatioF()));
    complete->setIconSize(QSize(26, 18));
    complete->setCursor(Qt::PointingHandCursor);
    complete->setMinimumHeight(40);
    complete->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 12px; font-weight: 600; }")
                                .arg(AppColors::primary.name()));
    const qint64 id = g.value(QLatin1String("id")).toInteger();
    // Only the id is captured; the grant is looked up again at the click, so the handler works on
    // the current list and not on the object drawn.
    connect(complete, &QPushButton::clicked, this, [this, id] { fireAndForget(completePendingConsent(id), "[Consents]"); });
    col->addWidget(complete);
    return card;
}

// One tile for two states: an active grant gets the revoke button and a line for each known scope,
// another one a read-only list of its scopes and the reason, if there is one.
QWidget* ConsentManagementSheet::grantTile(const QJsonObject& g, bool active, QWidget* parent)
{
    const QColor tint = active ? ClientSettingsPalette::trainer : ClientSettingsPalette::danger;
    auto* card = consentCard(parent, AppColors::white(0.06));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(8);
    const qint64 id = g.value(QLatin1String("id")).toInteger();
    const QJsonValue nameValue = g.value(QLatin1String("professional_name"));
    const QString name = nameValue.isString() ? nameValue.toString() : QStringLiteral("Sconosciuto");
    auto* row = new QHBoxLayout;
    // "anna" shows "A"; a name that is present but empty shows "?". A missing name has already
    // become "Sconosciuto" and shows "S".
    auto* initial =
        StyledText::label(name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(), 16, 800,
                          tint, card, StyledText::Option::paletteColour | StyledText::Option::wrap);
    initial->setObjectName(QStringLiteral("grantInitial"));
    initial->setFixedSize(36, 36);
    initial->setAlignment(Qt::AlignCenter);
    // Appended to the label's own style sheet, since setting a new one alone would replace what is
    // there.
    initial->setStyleSheet(initial->styleSheet() + QStringLiteral(" QLabel { background: %1; border-radius: 8px; }")
                                                       .arg(AppColors::withOpacity(tint, 0.15).name(QColor::HexArgb)));
    row->addWidget(initial);
    auto* texts = new QVBoxLayout;
    auto* nameLabel =
        StyledText::label(name, 14, 700, AppColors::text, card,
                          StyledText::Option::paletteColour | StyledText::Option::wrap);
    nameLabel->setObjectName(QStringLiteral("grantName"));
    texts->addWidget(nameLabel);
    auto* meta = StyledText::label(
        consentRoleLabel(grantText(g, "professional_role")) + QStringLiteral("  ·  ") +
            consentmanagement::grantDate(g.value(QLatin1String("granted_at"))),
        12, 400, AppColors::grey500, card,
        StyledText::Option::paletteColour | StyledText::Option::wrap);
    meta->setObjectName(QStringLiteral("grantMeta"));
    texts->addWidget(meta);
    row->addLayout(texts, 1);
    if (active) {
        auto* revoke = new QPushButton(QStringLiteral("Revoca"), card);
        revoke->setObjectName(QStringLiteral("grantRevoke"));
        revoke->setFlat(true);
        revoke->setCursor(Qt::PointingHandCursor);
        revoke->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-weight: 600; }")
                                  .arg(ClientSettingsPalette::danger.name()));
        connect(revoke, &QPushButton::clicked, this, [this, id] { fireAndForget(revokeConsent(id), "[Consents]"); });
        row->addWidget(revoke);
    }
    col->addLayout(row);
    const QStringList granted = grantScopes(g);
    if (active) {
        // Goes through the known scopes and not the granted ones, so those not given appear as
        // unchecked boxes. A granted key that is not among them gets no line, yet sendScopes()
        // keeps it, because it takes out only the key that was flipped.
        for (const ConsentScope& scope : consentScopes()) {
            const bool on = granted.contains(scope.key);
            auto* line = new QHBoxLayout;
            line->setSpacing(12);
            auto* icon = new IconsaxIcon(scope.icon, 20,
                                         on ? AppColors::primary : AppColors::textHint, card);
            icon->setObjectName(QStringLiteral("scopeIcon_") + scope.key);
            line->addWidget(icon, 0, Qt::AlignVCenter);
            auto* texts2 = new QVBoxLayout;
            texts2->setSpacing(0);
            texts2->addWidget(StyledText::label(
                scope.label, 13, 600, on ? AppColors::text : AppColors::grey500, card,
                StyledText::Option::paletteColour | StyledText::Option::wrap));
            texts2->addWidget(
                StyledText::label(scope.description, 11, 400, AppColors::grey600, card,
                                  StyledText::Option::paletteColour | StyledText::Option::wrap));
            line->addLayout(texts2, 1);
            // While a flip is pending, the colours still show the scope as m_grants has it, that
            // is before the change; the ring stands for the open request.
            if (isBusy(id, scope.key)) {
                line->addWidget(new ProgressRing(16, 2, AppColors::primary, card));
            } else {
                auto* box = new QCheckBox(card);
                box->setObjectName(QStringLiteral("scope_") + scope.key);
                box->setChecked(on);
                const QString key = scope.key;
                // clicked() comes from the user's action and not from setChecked(), so drawing the
                // state cannot start a request. The key is copied because the slot runs long after
                // the loop.
                connect(box, &QCheckBox::clicked, this, [this, id, key](bool value) { toggleScope(id, key, value); });
                line->addWidget(box);
            }
            col->addLayout(line);
        }
    } else {
        QStringList labels;
        // Shows what the grant covered, in its own order and by label instead of key.
        for (const QString& key : granted)
            labels << consentScopeLabel(key);
        auto* chips =
            StyledText::label(labels.join(QStringLiteral("  ·  ")), 11, 500, AppColors::grey500,
                              card, StyledText::Option::paletteColour | StyledText::Option::wrap);
        chips->setObjectName(QStringLiteral("revokedScopes"));
        col->addWidget(chips);
        const QString reason = grantText(g, "revoked_reason");
        if (!reason.isEmpty()) {
            auto* why = StyledText::label(
                QStringLiteral("Motivo: ") + reason, 12, 400, AppColors::grey500, card,
                StyledText::Option::paletteColour | StyledText::Option::wrap);
            QFont f = why->font();
            f.setItalic(true);
            why->setFont(f);
            col->addWidget(why);
        }
    }
    return card;
}

// Shows exactly one of four states, tested in this order: loading, error, no grants, the sections.
// An error therefore hides grants that are still held in m_grants.
void ConsentManagementSheet::redraw()
{
    // takeAt() hands over the layout item but not its widget, so the two are released separately.
    // The widget goes by deleteLater(), because a click on a checkbox inside it can be what led
    // here. The loop ends when takeAt() returns null.
    while (QLayoutItem* item = m_body->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These labels have just been discarded; keeping the pointers would let sectionTitles() read
    // deleted widgets.
    m_sectionHeaders.clear();
    QWidget* parent = m_body->parentWidget();
    if (m_loading) {
        m_body->addWidget(new ProgressRing(24, 2.5, AppColors::primary, parent), 0, Qt::AlignHCenter);
        return;
    }
    if (!m_error.isEmpty()) {
        auto* error =
            StyledText::label(QStringLiteral("Errore: ") + m_error, 13, 500, AppColors::error,
                              parent, StyledText::Option::paletteColour | StyledText::Option::wrap);
        error->setObjectName(QStringLiteral("consentError"));
        error->setAlignment(Qt::AlignHCenter);
        m_body->addWidget(error);
        return;
    }
    if (!m_grants || m_grants->isEmpty()) {
        auto* empty = new IconsaxIcon(QStringLiteral("shield"), 40, AppColors::textHint, parent);
        empty->setObjectName(QStringLiteral("consentEmptyIcon"));
        m_body->addWidget(empty, 0, Qt::AlignHCenter);
        auto* none =
            StyledText::label(QStringLiteral("Nessun consenso attivo"), 15, 700, AppColors::text,
                              parent, StyledText::Option::paletteColour | StyledText::Option::wrap);
        none->setAlignment(Qt::AlignHCenter);
        none->setObjectName(QStringLiteral("consentEmpty"));
        m_body->addWidget(none);
        auto* hint = StyledText::label(
            QStringLiteral(
                "I consensi verranno creati quando selezioni un trainer o nutrizionista"),
            12, 400, AppColors::grey500, parent,
            StyledText::Option::paletteColour | StyledText::Option::wrap);
        hint->setAlignment(Qt::AlignHCenter);
        m_body->addWidget(hint);
        return;
    }
    // The heading is made at the first match, so a status without grants gets none. With active,
    // pending, active in m_grants, "Da confermare" gets one tile and "Attivi" two, in the order of
    // the list, and "Revocati" does not appear.
    const auto section = [&](const QString& status, const QString& title) {
        bool headed = false;
        for (const QJsonValue& v : *m_grants) {
            const QJsonObject g = v.toObject();
            if (grantText(g, "status") != status)
                continue;
            if (!headed) {
                auto* header =
                    StyledText::label(title, 12, 700, AppColors::grey500, parent,
                                      StyledText::Option::paletteColour | StyledText::Option::wrap);
                m_body->addWidget(header);
                m_sectionHeaders << header;
                headed = true;
            }
            m_body->addWidget(status == QLatin1String("pending") ? pendingTile(g, parent)
                                                                 : grantTile(g, status == QLatin1String("active"), parent));
        }
    };
    // Pending grants come first, as they wait for the client to act.
    section(QStringLiteral("pending"), QStringLiteral("Da confermare"));
    section(QStringLiteral("active"), QStringLiteral("Attivi"));
    section(QStringLiteral("revoked"), QStringLiteral("Revocati"));
}
