// The gym identity, showers and commissions cards of the owner settings.
#include "workspaces/owner/settings/owner_settings_screen.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/image_picker.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "core/utils/number_parse.h"
#include "core/utils/ordered_json.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/gym_provider.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/net_image.h"
#include "kit/styled_text.h"
#include "workspaces/owner/owner_provider.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A labelled block: the label, then the row.
QWidget* settingsBlock(const QString& label, QWidget* row, QWidget* parent, const QString& name)
{
    // The row may come with no parent or with another one, as the logo row does, which is built
    // under the card. The box adopts it here, so deleting the block deletes label and row
    // together. The name becomes the object name by which the block can be found.
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(settingsui::fieldLabel(label, box));
    row->setParent(box);
    col->addWidget(row);
    return box;
}

// Both widgets are taken over by the new row, whatever parent they had. The button may be null,
// and then the value fills the line alone.
QWidget* settingsValueRow(QLabel* value, QPushButton* button, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    value->setParent(row);
    // Stretch 1 goes to the value and none to the button, so the text takes the spare width and
    // the button stays at the right edge.
    l->addWidget(value, 1);
    if (button) {
        button->setParent(row);
        l->addWidget(button);
    }
    return row;
}

// Builds the square pencil button of the value rows. The icon is painted here with the theme's
// text colour, so it needs no image file and follows that colour whenever the card is built again.
QPushButton* settingsEditBtn(std::function<void()> action, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QStringLiteral("settingsEdit"));
    b->setToolTip(QStringLiteral("Modifica"));
    // A pencil: the body on the diagonal, its tip at the bottom left.
    const qreal dpr = b->devicePixelRatioF();
    // The pixmap is allocated in device pixels but drawn in logical ones. At a ratio of 2 it holds
    // 32 x 32 pixels while the path below still uses 0 to 16. The ratio has to be set before the
    // painter opens, or the drawing would fill just a quarter of the area.
    QPixmap pencil(QSize(16, 16) * dpr);
    pencil.setDevicePixelRatio(dpr);
    pencil.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it ends before the pixmap is turned into an
        // icon; a pixmap should not be copied while a painter is still active on it.
        QPainter p(&pencil);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::text, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath body;
        body.moveTo(3, 13);
        body.lineTo(4, 9.5);
        body.lineTo(11, 2.5);
        body.lineTo(13.5, 5);
        body.lineTo(6.5, 12);
        body.closeSubpath();
        p.drawPath(body);
        // This stroke runs parallel to the pencil's upper end, moved 1.5 units down and left along
        // the body: (11, 2.5) to (13.5, 5) becomes (9.5, 4) to (12, 6.5).
        p.drawLine(QPointF(9.5, 4), QPointF(12, 6.5));
    }
    b->setIcon(QIcon(pencil));
    b->setFixedSize(34, 34);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 8px; color: %2; }")
                         .arg(AppColors::raised.name(), AppColors::text.name()));
    // The lambda holds its own copy of the action, and the button is also the connection's
    // context, so both go away with the button.
    QObject::connect(b, &QPushButton::clicked, b, [action] { action(); });
    return b;
}

// Opens a settings dialog on the window's overlay.
SettingsEditDialog* openSettingsDialog(QWidget* context, SettingsEditDialog* dialog)
{
    // The dialogs reach this point without a parent. When the window has no overlay nobody would
    // own the dialog, so it is deleted here and null is returned; a caller must not touch its own
    // pointer after this call without checking the result.
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        OverlayHost::reportMissing(context, "dialog");
        delete dialog;
        return nullptr;
    }
    SheetOptions o;
    o.centerOnDesktop = true;
    o.desktopMaxWidth = 440;
    host->openSheet(dialog, AppColors::surface, o);
    return dialog;
}

// Rates are shown as whole numbers, rounded to the nearest: 12.4 gives "12" and 12.5 gives "13".
QString settingsRateText(double rate)
{
    return QString::number(qRound64(rate));
}

// A typed rate: a decimal number, not negative; nothing otherwise.
std::optional<double> settingsRate(const QString& text)
{
    // Two cases end in nothing: text that does not parse, and a value below zero. Zero is a valid
    // rate, so callers have to test the optional itself and not its value.
    const std::optional<double> v = parseDecimal(text);
    if (!v || *v < 0)
        return std::nullopt;
    return v;
}

} // namespace

// Builds the card afresh from m_state and the gym providers; nothing in it updates itself, so a
// changed value shows after the card is built again. The card is created without a parent and the
// caller has to place it. The name, logo and welcome blocks are also remembered in members, which
// each build overwrites with the new widgets.
QWidget* OwnerSettingsScreen::buildGymInfoCard()
{
    QVBoxLayout* col = nullptr;
    QFrame* card = settingsui::card(nullptr, &col);
    card->setProperty("cardTitle", QStringLiteral("Info Palestra"));
    // The click handlers capture this guarded pointer instead of the bare screen. It turns null
    // when the screen is destroyed, so a late call does nothing.
    QPointer<OwnerSettingsScreen> self = this;

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(settingsui::sectionTitle(QStringLiteral("Palestra"), card), 1);
    QPushButton* add = settingsui::actionBtn(QStringLiteral("+ Aggiungi"), [self] {
        if (self)
            self->showCreateGymDialog();
    }, card);
    add->setObjectName(QStringLiteral("settingsAddGym"));
    titleRow->addWidget(add);
    col->addLayout(titleRow);

    const QList<GymInfo> gyms = m_container.get(ownerGymsProvider);
    // The chooser appears from two gyms upwards; with one gym or none there is nothing to switch
    // between.
    if (gyms.size() > 1) {
        col->addWidget(settingsui::fieldLabel(QStringLiteral("Seleziona Palestra"), card));
        const std::optional<QString> active = m_container.get(activeGymIdProvider);
        for (const GymInfo& gym : gyms) {
            // With no active id every row counts as inactive and offers "Seleziona".
            const bool isActive = active && *active == gym.id;
            // The row text is initial, name and state. An active gym called "Iron" reads "I   Iron
            // ✓", and a gym without a name gets "G" as its initial. The handler copies the whole
            // GymInfo, because the list it comes from is gone by the time of the click.
            auto* b = settingsui::actionBtn(
                (gym.name.isEmpty() ? QStringLiteral("G") : gym.name.left(1).toUpper()) + QStringLiteral("   ")
                    + gym.name + (isActive ? QStringLiteral("   ✓") : QStringLiteral("   Seleziona")),
                [self, gym] {
                    if (self)
                        fireAndForget(self->activateGym(gym), "[Settings]");
                },
                card);
            b->setObjectName(QStringLiteral("settingsGymRow"));
            b->setProperty("gymId", gym.id);
            col->addWidget(b);
        }
    }

    const OwnerSettingsState& s = m_state;
    QWidget* name = settingsBlock(QStringLiteral("Nome Palestra"),
                                  settingsValueRow(settingsui::valueBox(s.gymName.isEmpty() ? QStringLiteral("—") : s.gymName,
                                                                        s.gymName.isEmpty(), nullptr),
                                                   settingsEditBtn([self] { if (self) self->showGymNameModal(); }, nullptr),
                                                   nullptr),
                                  card, QStringLiteral("settingsNameBlock"));
    m_gymIdentityKey = name;
    col->addWidget(name);

    auto* addressBox = new QWidget(card);
    auto* addressCol = new QVBoxLayout(addressBox);
    addressCol->setContentsMargins(0, 0, 0, 0);
    addressCol->addWidget(settingsBlock(
        QStringLiteral("Indirizzo"),
        settingsValueRow(settingsui::valueBox(s.gymAddress.isEmpty() ? QStringLiteral("Non impostato") : s.gymAddress,
                                              s.gymAddress.isEmpty(), nullptr),
                         settingsEditBtn([self] { if (self) self->showAddressModal(); }, nullptr), nullptr),
        addressBox, QStringLiteral("settingsAddressBlock")));
    if (s.gymAddress.isEmpty()) {
        auto* hint = new QLabel(QStringLiteral("Aggiungi l'indirizzo per comparire nella ricerca"), addressBox);
        hint->setObjectName(QStringLiteral("settingsAddressHint"));
        hint->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(AppColors::warning.name()));
        addressCol->addWidget(hint);
    }
    col->addWidget(addressBox);

    auto* logoRow = new QWidget(card);
    auto* lrow = new QHBoxLayout(logoRow);
    lrow->setContentsMargins(0, 0, 0, 0);
    NetImageParams lp;
    // An empty address counts as no logo, so the image widget gets either a non-empty address or
    // nothing.
    lp.url = s.gymLogo && !s.gymLogo->isEmpty() ? s.gymLogo : std::nullopt;
    lp.width = 56;
    lp.height = 56;
    lp.cornerRadius = 12;
    lp.backgroundColor = AppColors::raised;
    auto* logo = new NetImage(lp, logoRow);
    logo->setFixedSize(56, 56);
    lrow->addWidget(logo);
    lrow->addWidget(StyledText::label(s.gymLogo ? QStringLiteral("Logo impostato")
                                                : QStringLiteral("Nessun logo"),
                                      13, 400, AppColors::grey500, logoRow,
                                      StyledText::Option::wrap),
                    1);
    // While an upload runs the button shows three dots and receives an empty function in place of
    // the upload call. The state is read once, at build time, which is why pickAndUploadGymLogo
    // refreshes the sheet each time it changes the flag.
    QPushButton* upload = settingsui::actionBtn(
        m_uploadingLogo ? QStringLiteral("...") : s.gymLogo ? QStringLiteral("Cambia") : QStringLiteral("Carica"),
        m_uploadingLogo ? std::function<void()>() : [self] {
            if (self)
                fireAndForget(self->pickAndUploadGymLogo(), "[Settings]");
        },
        logoRow);
    upload->setObjectName(QStringLiteral("settingsLogoButton"));
    lrow->addWidget(upload);
    m_logoKey = settingsBlock(QStringLiteral("Logo Palestra"), logoRow, card, QStringLiteral("settingsLogoBlock"));
    col->addWidget(m_logoKey);

    QLabel* welcome = settingsui::valueBox(
        s.welcomeMessageTemplate.isEmpty() ? QStringLiteral("Non impostato") : s.welcomeMessageTemplate,
        s.welcomeMessageTemplate.isEmpty(), nullptr);
    // Caps the box at two text lines plus 22 pixels for the space around them: with a line spacing
    // of 17 that is 56 pixels. A long template therefore cannot stretch the card.
    welcome->setMaximumHeight(welcome->fontMetrics().lineSpacing() * 2 + 22);
    QWidget* welcomeBlock = settingsBlock(
        QStringLiteral("Messaggio di Benvenuto"),
        settingsValueRow(welcome, settingsEditBtn([self] { if (self) self->showWelcomeMessageModal(); }, nullptr),
                         nullptr),
        card, QStringLiteral("settingsWelcomeBlock"));
    m_welcomeMessageKey = welcomeBlock;
    col->addWidget(welcomeBlock);

    auto* code = new QLabel(s.gymCode.isEmpty() ? QStringLiteral("------") : s.gymCode);
    code->setObjectName(QStringLiteral("settingsGymCode"));
    // The theme font supplies size and weight, then the family is swapped. The style hint lets Qt
    // pick another fixed-width font where no family of that name is installed.
    QFont mono = AppTheme::font(15, 900);
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    code->setFont(mono);
    StyledText::setTextColour(code, AppColors::primary);
    // The handler captures the code by value, so it copies the text this card displays. The
    // clipboard is filled before the screen is checked; just the confirmation needs the screen.
    const QString codeText = s.gymCode;
    QWidget* codeBlock = settingsBlock(QStringLiteral("Codice Palestra"),
                                       settingsValueRow(code, settingsui::actionBtn(QStringLiteral("Copia"), [self, codeText] {
                                           QGuiApplication::clipboard()->setText(codeText);
                                           if (self)
                                               self->snack(QStringLiteral("Codice copiato!"));
                                       }, nullptr), nullptr),
                                       card, QStringLiteral("settingsCodeBlock"));
    col->addWidget(codeBlock);
    col->addWidget(StyledText::label(QStringLiteral("Condividi con trainer e clienti"), 11, 400,
                                     AppColors::grey500, card, StyledText::Option::wrap));
    return card;
}

// The new name travels together with the owner's password through its own service call, so this
// dialog does not use saveGymText. The order of the fields matters: onSave reads the name at index
// 0 and the password at index 1.
void OwnerSettingsScreen::showGymNameModal()
{
    auto* d = new SettingsEditDialog(QStringLiteral("Modifica Nome Palestra"), {},
                                     {{m_state.gymName, QStringLiteral("Nuovo nome palestra")},
                                      {QString(), QStringLiteral("Conferma con password"), true}},
                                     QStringLiteral("Salva"));
    QPointer<OwnerSettingsScreen> self = this;
    d->onSave = [self](SettingsEditDialog* dialog, QStringList values) {
        // The dialog can be gone before the request ends, so it is watched separately from the
        // screen. Each is tested on its own after the await.
        QPointer<SettingsEditDialog> guard = dialog;
        // The coroutine takes what it needs as parameters and captures nothing. Parameters are
        // copied into the coroutine's frame and survive its suspension, whereas captures would
        // live in this local lambda object, which ends as soon as onSave returns.
        auto run = [](QPointer<OwnerSettingsScreen> self, QPointer<SettingsEditDialog> guard, QStringList values) -> QCoro::Task<> {
            if (!self)
                co_return;
            if (guard)
                guard->setBusy(true);
            auto owner = self->m_container.read(ownerServiceProvider);
            try {
                co_await owner->updateGymName(values.value(0), values.value(1));
            } catch (const std::exception& e) {
                const QString text = QStringLiteral("Errore: ") + userMessage(e, "[Settings]");
                // After a failure the dialog stays open and becomes usable again, so the name can
                // be corrected or the password retyped.
                if (guard)
                    guard->setBusy(false);
                if (self)
                    self->snack(text);
                co_return;
            }
            if (guard)
                guard->close();
            if (!self)
                co_return;
            // The local state changes after the service has accepted the name. The redraws have to
            // follow this assignment, since they read m_state.
            self->m_state.gymName = values.value(0);
            self->render();
            self->refreshActiveSheet();
        };
        fireAndForget(run(self, guard, values), "[Settings]");
    };
    openSettingsDialog(this, d);
}

// Opens with the stored address and saves the trimmed text, so an entry made of blanks is sent as
// an empty address. The key passed here also decides which member of m_state saveGymText updates.
void OwnerSettingsScreen::showAddressModal()
{
    auto* d = new SettingsEditDialog(QStringLiteral("Indirizzo Palestra"), {},
                                     {{m_state.gymAddress, QStringLiteral("Via Roma 1, Milano")}}, QStringLiteral("Salva"));
    QPointer<OwnerSettingsScreen> self = this;
    d->onSave = [self](SettingsEditDialog* dialog, QStringList values) {
        if (self)
            fireAndForget(self->saveGymText(dialog, QStringLiteral("gym_address"), values.value(0).trimmed(),
                                            QStringLiteral("Indirizzo salvato!")),
                          "[Settings]");
    };
    openSettingsDialog(this, d);
}

void OwnerSettingsScreen::showWelcomeMessageModal()
{
    // The two names in braces are plain text to this page: it neither replaces nor checks them and
    // sends the template as written, apart from trimming its ends.
    SettingsEditDialog::Field field{m_state.welcomeMessageTemplate, QStringLiteral("Ciao {client_name}, benvenuto in {gym_name}!")};
    field.multiline = true;
    auto* d = new SettingsEditDialog(
        QStringLiteral("Messaggio di Benvenuto"),
        QStringLiteral("Inviato ai nuovi clienti dopo l'iscrizione. Puoi usare {client_name} e {gym_name}."), {field},
        QStringLiteral("Salva"));
    QPointer<OwnerSettingsScreen> self = this;
    d->onSave = [self](SettingsEditDialog* dialog, QStringList values) {
        if (self)
            fireAndForget(self->saveGymText(dialog, QStringLiteral("welcome_message_template"),
                                            values.value(0).trimmed(), QStringLiteral("Messaggio salvato!")),
                          "[Settings]");
    };
    openSettingsDialog(this, d);
}

// Shared by the address and the welcome message. The key has two jobs: it names the one property
// sent, and it selects the member of m_state to update. Anything other than "gym_address" is
// written to the welcome message, so a third setting needs its own branch. The dialog must not be
// null, as it is used before the first guard test.
QCoro::Task<> OwnerSettingsScreen::saveGymText(SettingsEditDialog* dialog, QString key, QString text,
                                               QString confirmation)
{
    QPointer<OwnerSettingsScreen> self = this;
    QPointer<SettingsEditDialog> guard = dialog;
    dialog->setBusy(true);
    auto owner = m_container.read(ownerServiceProvider);
    // The body carries just the edited key, so no other setting is sent along. An empty text is
    // sent too; once it is accepted, the card shows "Non impostato" again.
    OJson body = OJson::object();
    body.set(key, text);
    try {
        co_await owner->updateGymSettings(body);
    } catch (const std::exception& e) {
        // The dialog stays open with what was typed.
        const QString msg = QStringLiteral("Errore: ") + userMessage(e, "[Settings]");
        if (guard)
            guard->setBusy(false);
        if (self)
            self->snack(msg);
        co_return;
    }
    // The dialog is closed before the screen is checked, so it does not stay behind in its busy
    // state when the screen has gone in the meantime.
    if (guard)
        guard->close();
    if (!self)
        co_return;
    (key == QLatin1String("gym_address") ? self->m_state.gymAddress : self->m_state.welcomeMessageTemplate) = text;
    // Has to come after the assignment above, so that whatever is redrawn finds the new text.
    self->refreshActiveSheet();
    self->successSnack(confirmation);
}

void OwnerSettingsScreen::showCreateGymDialog()
{
    auto* d = new SettingsEditDialog(QStringLiteral("Nuova Palestra"), {},
                                     {{QString(), QStringLiteral("Nome della nuova palestra")}}, QStringLiteral("Crea"));
    QPointer<OwnerSettingsScreen> self = this;
    d->onSave = [self](SettingsEditDialog* dialog, QStringList values) {
        // A name of blanks trims to nothing: the handler returns, the dialog stays open and no
        // request is made.
        const QString name = values.value(0).trimmed();
        if (name.isEmpty() || !self)
            return;
        // Unlike the other dialogs, this one closes before the request starts. The name has
        // already been copied, and a later failure is reported by a snack on the page.
        dialog->close();
        fireAndForget(self->createGym(name), "[Settings]");
    };
    openSettingsDialog(this, d);
}

// Creates the gym, adds it to the signed-in user's list and then makes it the active one. Each
// step needs the one before: activation needs the id from the answer, and the list should already
// contain the gym when its id becomes active.
QCoro::Task<> OwnerSettingsScreen::createGym(QString name)
{
    QPointer<OwnerSettingsScreen> self = this;
    auto owner = m_container.read(ownerServiceProvider);
    // A weak reference does not keep the session object alive while the request is pending. It is
    // locked again after the answer; if the session object has gone by then, the new gym is
    // neither listed nor activated here.
    const std::weak_ptr<AuthNotifier> weakAuth = m_container.read(authProvider);
    QJsonObject answer;
    try {
        answer = co_await owner->createGym(name);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[createGym] failed:" << e.what();
        if (self)
            self->snack(QStringLiteral("Errore: ") + userMessage(e, "[Settings]"));
        co_return;
    }
    const QJsonValue id = answer.value(QLatin1String("id"));
    // The id is accepted as text or as a number, because GymInfo keeps it as text: 42 becomes
    // "42". Any other type, or a missing id, gives an empty text and ends in the error branch
    // below.
    const QString idText = id.isString() ? id.toString() : id.isDouble() ? QString::number(id.toInteger()) : QString();
    if (idText.isEmpty()) {
        // Without its id the gym cannot be made active: nothing is stored.
        qDebug().noquote() << "[createGym] failed: the answer names no id";
        if (self)
            self->snack(QStringLiteral("Errore: la palestra creata non è stata riconosciuta. Ricarica e riprova."));
        co_return;
    }
    GymInfo gym;
    gym.id = idText;
    const QJsonValue answeredName = answer.value(QLatin1String("name"));
    // The name in the answer wins over the typed one, which serves as the fallback when the answer
    // has no text there.
    gym.name = answeredName.isString() ? answeredName.toString() : name;
    const QJsonValue logo = answer.value(QLatin1String("logo"));
    gym.logo = logo.isString() ? std::optional(logo.toString()) : std::nullopt;
    const std::shared_ptr<AuthNotifier> auth = weakAuth.lock();
    if (!auth)
        co_return;
    if (const std::optional<User>& user = auth->state().user) {
        // The list is copied, extended and handed over through updateUser instead of being changed
        // in place, so the change passes through the notifier. Without a signed-in user this step
        // is skipped.
        QList<GymInfo> gyms = user->gyms;
        gyms.append(gym);
        User::Changes changes;
        changes.gyms = gyms;
        auth->updateUser(user->copyWith(changes));
    }
    // The user's list has been updated even if the screen closed during the request; activation
    // runs on the screen and is skipped in that case.
    if (self)
        co_await self->activateGym(gym);
}

// Switches the whole app to another gym. It contains no await, so its steps run in one go. The
// order counts: the id is set first, then the cached bundles are dropped, then the app navigates,
// so that data read afterwards belongs to the new gym.
QCoro::Task<> OwnerSettingsScreen::activateGym(GymInfo gym)
{
    // The active id is held in two places, the provider and the API client. Both must change
    // together, or the interface and the requests could refer to different gyms.
    m_container.set(activeGymIdProvider, std::optional(gym.id));
    m_container.read(apiClientProvider)->setActiveGymId(gym.id);
    // These bundles hold data of the gym active until now. They are addressed by name as text, so
    // the compiler does not notice a renamed provider; a new bundle that depends on the gym has to
    // be added to this list.
    for (const char* name : {"ownerSettingsBundleProvider", "ownerDashboardBundleProvider", "ownerCrmBundleProvider",
                             "ownerFacilitiesBundleProvider"})
        m_container.invalidate(QString::fromLatin1(name));
    snack(QStringLiteral("Palestra attiva: ") + gym.name, 1000);
    m_container.read(appNavigatorProvider)->go(QStringLiteral("/loading"));
    co_return;
}

// Picks an image, makes sure the active gym is one of the user's, uploads and then updates the
// page. Nothing is sent when the picker is dismissed.
QCoro::Task<> OwnerSettingsScreen::pickAndUploadGymLogo()
{
    if (m_uploadingLogo)
        co_return;
    QPointer<OwnerSettingsScreen> self = this;
    const std::shared_ptr<ImagePicker> picker = m_container.read(imagePickerProvider);
    const std::optional<PickedMedia> picked = co_await pickImageCompat(*picker);
    if (!self || !picked)
        co_return;
    // Set after an image has been chosen, so a dismissed picker leaves the button as it was. From
    // here on, both the failure path and the success path must clear the flag, otherwise the guard
    // at the top would refuse every later upload.
    self->m_uploadingLogo = true;
    self->refreshActiveSheet();
    // The logo goes to a gym of the signed-in owner.
    auto api = self->m_container.read(apiClientProvider);
    // Collects the ids of the user's gyms to compare with the client's active id. With gyms 7 and
    // 9 and active id 4, the default gym is taken instead and written to both the client and the
    // provider. With no user the list is empty and the default is tried as well. Without a default
    // the active id stays as it is.
    QStringList ids;
    if (const std::optional<User>& user = self->m_container.read(authProvider)->state().user)
        for (const GymInfo& g : user->gyms)
            ids << g.id;
    if (!api->activeGymId() || !ids.contains(*api->activeGymId())) {
        if (const std::optional<QString> fallback = self->m_container.get(defaultGymIdProvider)) {
            api->setActiveGymId(fallback);
            self->m_container.set(activeGymIdProvider, fallback);
        }
    }
    auto owner = self->m_container.read(ownerServiceProvider);
    std::optional<QString> logo;
    try {
        logo = co_await owner->uploadGymLogo(picked->bytes, picked->name);
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Errore: ") + userMessage(e, "[Settings]");
        if (!self)
            co_return;
        // The flag is cleared before the sheet is refreshed, so that the rebuilt button offers the
        // upload again instead of the three dots.
        self->m_uploadingLogo = false;
        self->refreshActiveSheet();
        self->errorSnack(text);
        co_return;
    }
    if (!self)
        co_return;
    self->m_uploadingLogo = false;
    // An answer without a logo address leaves the previous logo in m_state.
    if (logo)
        self->m_state.gymLogo = logo;
    self->render();
    self->refreshActiveSheet();
    self->successSnack(QStringLiteral("Logo aggiornato!"));
    // The page already shows the new logo from m_state; dropping the bundle keeps its older copy
    // from being used at the next read.
    self->m_container.invalidate(ownerSettingsBundleProvider);
}

// Both fields start from m_state and share one button, so each save sends the timer and the limit
// together, including the one that was not edited.
QWidget* OwnerSettingsScreen::buildShowerCard()
{
    QVBoxLayout* col = nullptr;
    QFrame* card = settingsui::card(nullptr, &col);
    card->setProperty("cardTitle", QStringLiteral("Docce"));
    col->addWidget(settingsui::sectionTitle(QStringLiteral("Sistema Docce"), card));
    col->addWidget(settingsui::fieldLabel(QStringLiteral("Durata Timer (minuti)"), card));
    QLineEdit* timer = settingsui::input(QString::number(m_state.showerTimerMinutes), QStringLiteral("8"), true, card);
    timer->setObjectName(QStringLiteral("settingsShowerTimer"));
    col->addWidget(timer);
    col->addWidget(settingsui::fieldLabel(QStringLiteral("Limite Giornaliero per Membro"), card));
    QLineEdit* limit = settingsui::input(QString::number(m_state.showerDailyLimit), QStringLiteral("3"), true, card);
    limit->setObjectName(QStringLiteral("settingsShowerLimit"));
    col->addWidget(limit);
    QPointer<OwnerSettingsScreen> self = this;
    // The fields have guards of their own because they belong to the card, which can be replaced
    // while the screen lives on.
    QPointer<QLineEdit> t = timer;
    QPointer<QLineEdit> l = limit;
    col->addWidget(settingsui::filledBtn(QStringLiteral("Salva Docce"), [self, t, l] {
        if (self && t && l)
            fireAndForget(self->saveShowers(t->text(), l->text()), "[Settings]");
    }, card));
    return card;
}

// The texts are taken by value, so the coroutine does not depend on the input fields once it has
// started.
QCoro::Task<> OwnerSettingsScreen::saveShowers(QString timer, QString limit)
{
    QPointer<OwnerSettingsScreen> self = this;
    OJson body = OJson::object();
    // Where no whole number can be read, for example from an empty field, 8 minutes and a limit of
    // 3 are sent, the same numbers the card passes to its inputs.
    body.set(QStringLiteral("timer_minutes"), qint64(parseWhole(timer).value_or(8)));
    body.set(QStringLiteral("daily_limit"), qint64(parseWhole(limit).value_or(3)));
    auto owner = m_container.read(ownerServiceProvider);
    try {
        co_await owner->updateShowerSettings(body);
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Errore: ") + userMessage(e, "[Settings]");
        if (self)
            self->snack(text);
        co_return;
    }
    if (self)
        self->snack(QStringLiteral("Docce salvate"));
}

// Builds the default-rate row and one row per trainer from m_state. The default rate is not stored
// by typing it: it takes effect through "Applica a tutti", which writes it to each trainer.
QWidget* OwnerSettingsScreen::buildCommissionsCard()
{
    QVBoxLayout* col = nullptr;
    QFrame* card = settingsui::card(nullptr, &col);
    card->setProperty("cardTitle", QStringLiteral("Commissioni"));
    col->addWidget(settingsui::sectionTitle(QStringLiteral("Commissioni Trainer"), card));
    col->addWidget(StyledText::label(
        QStringLiteral(
            "Imposta la percentuale di commissione sulle entrate per ogni trainer del tuo team."),
        11, 400, AppColors::grey500, card, StyledText::Option::wrap));
    QPointer<OwnerSettingsScreen> self = this;
    auto* defRow = new QFrame(card);
    defRow->setObjectName(QStringLiteral("settingsDefaultRate"));
    QColor bg = AppColors::primary;
    bg.setAlphaF(0.07);
    QColor border = AppColors::primary;
    border.setAlphaF(0.15);
    // The rule names the frame's object name because QLabel is itself a QFrame: a plain QFrame
    // rule would draw the border round the labels inside as well. The colours are written with
    // their alpha, which the plain name() would leave out.
    defRow->setStyleSheet(QStringLiteral("QFrame#settingsDefaultRate { background: %1; border: 1px solid %2;"
                                         " border-radius: 10px; }")
                              .arg(bg.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    auto* drow = new QHBoxLayout(defRow);
    drow->addWidget(new QLabel(QStringLiteral("Tasso predefinito"), defRow), 1);
    QLineEdit* def = settingsui::input(settingsRateText(m_state.defaultCommissionRate), QString(), true, defRow);
    def->setObjectName(QStringLiteral("settingsDefaultRateField"));
    def->setFixedSize(72, 34);
    def->setAlignment(Qt::AlignCenter);
    drow->addWidget(def);
    drow->addWidget(new QLabel(QStringLiteral(" %"), defRow));
    QPointer<QLineEdit> defGuard = def;
    QPushButton* all = settingsui::actionBtn(QStringLiteral("Applica a tutti"), [self, defGuard] {
        if (self && defGuard)
            fireAndForget(self->applyToAll(defGuard), "[Settings]");
    }, defRow);
    all->setObjectName(QStringLiteral("settingsApplyAll"));
    drow->addWidget(all);
    col->addWidget(defRow);

    if (m_state.trainers.isEmpty()) {
        auto* none = StyledText::label(QStringLiteral("Nessun trainer"), 13, 400,
                                       AppColors::grey500, card, StyledText::Option::wrap);
        none->setAlignment(Qt::AlignCenter);
        col->addWidget(none);
    }
    for (const QJsonObject& trainer : m_state.trainers) {
        auto* row = new QWidget(card);
        row->setObjectName(QStringLiteral("settingsTrainerRow"));
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        // A missing username reads as empty text; the avatar then shows "?" and the name label
        // stays blank.
        const QString username = trainer.value(QLatin1String("username")).toString();
        auto* avatar = new QLabel(username.isEmpty() ? QStringLiteral("?") : username.left(1).toUpper(), row);
        // The radius in the style below is half of this size, 14 of 28, which makes the square a
        // circle.
        avatar->setFixedSize(28, 28);
        avatar->setAlignment(Qt::AlignCenter);
        QColor tint = AppColors::primary;
        tint.setAlphaF(0.15);
        avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px; color: %2;")
                                  .arg(tint.name(QColor::HexArgb), AppColors::primary.name()));
        r->addWidget(avatar);
        auto* name = new QLabel(username, row);
        name->setFont(AppTheme::font(13, 600));
        StyledText::setTextColour(name, AppColors::text);
        r->addWidget(name, 1);
        // A missing or non-numeric rate is shown as 0.
        QLineEdit* field = settingsui::input(
            settingsRateText(trainer.value(QLatin1String("commission_rate")).toDouble(0)), QString(), true, row);
        field->setObjectName(QStringLiteral("settingsTrainerRate"));
        field->setProperty("trainerId", trainer.value(QLatin1String("id")).toVariant());
        field->setFixedSize(60, 30);
        field->setAlignment(Qt::AlignCenter);
        QPointer<QLineEdit> fieldGuard = field;
        // A rate is saved with the Enter key; leaving the field sends nothing. The handler keeps
        // its own copy of the trainer record, so it still has the right id after m_state.trainers
        // has been replaced.
        connect(field, &QLineEdit::returnPressed, this, [self, trainer, fieldGuard] {
            if (self && fieldGuard)
                fireAndForget(self->saveTrainerRate(trainer, fieldGuard), "[Settings]");
        });
        r->addWidget(field);
        r->addWidget(new QLabel(QStringLiteral(" %"), row));
        col->addWidget(row);
    }
    return card;
}

// The field is read before the first await and not touched after it, so it has to be valid at the
// time of the call but may vanish during the request.
QCoro::Task<> OwnerSettingsScreen::saveTrainerRate(QJsonObject trainer, QLineEdit* field)
{
    QPointer<OwnerSettingsScreen> self = this;
    QPointer<QLineEdit> guard = field;
    const std::optional<double> rate = settingsRate(field->text());
    // Called for good and bad input alike, so a valid entry also takes back the mark left by an
    // earlier refusal.
    settingsui::markInvalid(field, !rate);
    if (!rate)
        co_return; // refused at the field: nothing is sent
    // The service takes the id as text while the record may hold a number or a string: 17 and "17"
    // both give "17".
    const QString id = trainer.value(QLatin1String("id")).isDouble()
                           ? QString::number(trainer.value(QLatin1String("id")).toInteger())
                           : trainer.value(QLatin1String("id")).toString();
    auto owner = m_container.read(ownerServiceProvider);
    try {
        co_await owner->setCommissionRate(id, *rate);
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Errore: ") + backendError(e);
        if (self)
            self->snack(text);
        co_return;
    }
    if (self)
        self->snack(QStringLiteral("Salvato"));
}

// Writes one rate to all trainers, one request after another. There is no rollback: when some
// requests fail, the others keep the new rate and the message names those that were not updated.
QCoro::Task<> OwnerSettingsScreen::applyToAll(QLineEdit* field)
{
    if (m_applyingAll)
        co_return; // one run at a time
    const std::optional<double> rate = settingsRate(field->text());
    settingsui::markInvalid(field, !rate);
    if (!rate)
        co_return;
    QPointer<OwnerSettingsScreen> self = this;
    // Set after the rate has been validated, so a refused entry cannot leave the flag on and block
    // the next run.
    m_applyingAll = true;
    // The loop suspends at each request, and a reload may replace m_state.trainers meanwhile.
    // Iterating over this copy keeps the loop valid and the set of trainers fixed.
    const QList<QJsonObject> trainers = m_state.trainers;
    auto owner = m_container.read(ownerServiceProvider);
    QStringList failed;
    for (const QJsonObject& t : trainers) {
        const QJsonValue idValue = t.value(QLatin1String("id"));
        const QString id = idValue.isDouble() ? QString::number(idValue.toInteger()) : idValue.toString();
        const QString username = t.value(QLatin1String("username")).toString();
        // The try block sits inside the loop, so one failure is noted by username, or "?" without
        // one, and the remaining trainers are still updated.
        try {
            co_await owner->setCommissionRate(id, *rate);
        } catch (const std::exception&) {
            failed << (username.isEmpty() ? QStringLiteral("?") : username);
        }
        // Closing the screen ends the run before the next request; trainers already handled keep
        // their new rate.
        if (!self)
            co_return;
    }
    self->m_applyingAll = false;
    if (failed.isEmpty())
        self->snack(QStringLiteral("Applicato a tutti"));
    else
        self->snack(QStringLiteral("Non aggiornati: ") + failed.join(QStringLiteral(", ")));
    // Runs after full and partial success alike, because m_state.trainers still holds the rates
    // from before the run.
    self->loadAll(true);
}
