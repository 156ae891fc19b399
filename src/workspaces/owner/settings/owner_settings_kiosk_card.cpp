// The turnstile kiosk card of the owner settings.
#include "workspaces/owner/settings/owner_settings_screen.h"

#include "core/config/api_config.h"
#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/settings_palette.h"
#include "core/theme/theme.h"
#include "core/utils/number_parse.h"
#include "core/utils/ordered_json.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/styled_text.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/settings/owner_settings_kiosk.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* kioskStep(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(AppTheme::font(13, 700));
    StyledText::setTextColour(l, AppColors::primary);
    l->setWordWrap(true);
    return l;
}

// A command box: the command as selectable monospace text.
QLabel* kioskCommandBox(const QString& command, const QString& name, QWidget* parent)
{
    auto* l = new QLabel(command, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = AppTheme::font(12, 500);
    mono.setFamily(QStringLiteral("monospace"));
    // The style hint lets Qt choose another fixed-width font where no family is called
    // "monospace".
    mono.setStyleHint(QFont::Monospace);
    l->setFont(mono);
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 8px; color: %3;"
                                    " padding: 10px; }")
                         .arg(SettingsPalette::commandBox.name(), AppColors::white(0.10).name(QColor::HexArgb),
                              SettingsPalette::command.name()));
    return l;
}

// The button is also the context object of the connection, so the stored action is released with
// it. The wrapping lambda drops the checked flag that clicked() carries.
QPushButton* kioskCopyBtn(const QString& label, std::function<void()> action, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; border-radius: 8px;"
                                    " color: %1; padding: 6px 12px; font-size: 12px; }")
                         .arg(SettingsPalette::command.name()));
    QObject::connect(b, &QPushButton::clicked, b, [action] { action(); });
    return b;
}

} // namespace

// Builds a new guide at each call, so the command follows the current settings and key. It is only
// useful once m_state.deviceApiKey is set, because the key is the last part of the script's URL;
// the card shows its guide under the same condition.
QString OwnerSettingsScreen::kioskInstallCommand() const
{
    return KioskGuide::fromSettings(*m_container.read(appSettingsProvider), ApiConfig::baseUrl(), m_state.deviceApiKey)
        .installCommand();
}

// The flag lives in the screen, not in the card, so it outlasts the widgets: buildTurnstileCard()
// reads it to choose the arrow and to decide how much to build.
void OwnerSettingsScreen::setKioskGuideExpanded(bool expanded)
{
    m_kioskGuideExpanded = expanded;
    refreshActiveSheet();
}

// Builds the card in up to three stages, returning early after each. Collapsed, it is only the
// header; expanded, it adds the key and the gate duration; with a key present, it adds the
// installation guide. Everything is read from m_state at build time, so a later change shows only
// after a rebuild.
QWidget* OwnerSettingsScreen::buildTurnstileCard()
{
    QVBoxLayout* col = nullptr;
    QFrame* card = settingsui::card(nullptr, &col);
    card->setProperty("cardTitle", QStringLiteral("Tornello"));
    // The callbacks below capture this guarded pointer and test it, because a click or a finished
    // task may come after the screen is gone.
    QPointer<OwnerSettingsScreen> self = this;

    auto* header = new QPushButton(card);
    header->setObjectName(QStringLiteral("kioskHeader"));
    header->setFlat(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; }"));
    auto* hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(0, 0, 0, 0);
    auto* htexts = new QVBoxLayout;
    htexts->addWidget(settingsui::sectionTitle(QStringLiteral("Tornello / Kiosk"), header));
    htexts->addWidget(
        StyledText::label(QStringLiteral("Configura il Raspberry Pi all'ingresso per la scansione "
                                         "QR e l'apertura del tornello."),
                          11, 400, AppColors::grey500, header, StyledText::Option::wrap));
    hrow->addLayout(htexts, 1);
    auto* arrow = new QLabel(m_kioskGuideExpanded ? QStringLiteral("▴") : QStringLiteral("▾"), header);
    arrow->setObjectName(QStringLiteral("kioskArrow"));
    arrow->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(AppColors::grey500.name()));
    hrow->addWidget(arrow);
    // A QPushButton takes its size hint from its own text and icon, not from a layout placed
    // inside it, so the height for the two labels is set by hand.
    header->setMinimumHeight(56);
    connect(header, &QPushButton::clicked, this, [self] {
        // The toggle waits for the next turn of the event loop, so the sheet is refreshed after
        // the header's click signal has finished, not from inside it. The pointer is tested again
        // there, since the screen may go in between.
        if (self)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->setKioskGuideExpanded(!self->m_kioskGuideExpanded);
            });
    });
    col->addWidget(header);
    if (!m_kioskGuideExpanded)
        return card;

    // A copy taken at build time: the copy button and the guide below both use the key that the
    // card displays, even if m_state changes later.
    const QString key = m_state.deviceApiKey;
    col->addWidget(settingsui::fieldLabel(QStringLiteral("Chiave API Dispositivo"), card));
    auto* keyRow = new QHBoxLayout;
    QLabel* keyBox = settingsui::valueBox(key.isEmpty() ? QStringLiteral("Non ancora generata") : key, key.isEmpty(), card);
    keyBox->setObjectName(QStringLiteral("kioskKey"));
    keyBox->setWordWrap(false);
    keyRow->addWidget(keyBox, 1);
    keyRow->addWidget(settingsui::actionBtn(QStringLiteral("Copia"), [self, key] {
        // With no key the box holds only the "Non ancora generata" text, which must not end up on
        // the clipboard.
        if (!self || key.isEmpty())
            return;
        QGuiApplication::clipboard()->setText(key);
        self->snack(QStringLiteral("Chiave copiata!"));
    }, card, QStringLiteral("document-copy")));
    col->addLayout(keyRow);

    col->addWidget(settingsui::fieldLabel(QStringLiteral("Durata Apertura Cancello (secondi)"), card));
    QLineEdit* duration = settingsui::input(QString::number(m_state.gateDuration), QStringLiteral("5"), true, card);
    duration->setObjectName(QStringLiteral("kioskGateDuration"));
    col->addWidget(duration);
    auto* buttons = new QHBoxLayout;
    QPushButton* generate = settingsui::filledBtn(QStringLiteral("Genera Chiave"), [self] {
        if (self)
            fireAndForget(self->generateDeviceKey(), "[Settings]");
    }, card);
    generate->setObjectName(QStringLiteral("kioskGenerate"));
    // Guards the field separately from the screen, since a rebuild can delete the card and its
    // field while the screen lives on.
    QPointer<QLineEdit> durationGuard = duration;
    QPushButton* save = settingsui::actionBtn(QStringLiteral("Salva"), [self, durationGuard] {
        if (self && durationGuard)
            fireAndForget(self->saveGateDuration(durationGuard), "[Settings]");
    }, card);
    save->setObjectName(QStringLiteral("kioskSave"));
    buttons->addWidget(generate, 1);
    buttons->addWidget(save, 1);
    col->addLayout(buttons);
    col->addWidget(StyledText::label(
        QStringLiteral("Rigenerare la chiave disconnetterà tutti i dispositivi configurati."), 11,
        400, AppColors::grey500, card, StyledText::Option::wrap));
    // Every install command contains the key, so the guide waits until one exists.
    if (key.isEmpty())
        return card;

    // One guide serves all the texts below, so the hints, commands and troubleshooting answers
    // name the same host and login.
    const KioskGuide guide = KioskGuide::fromSettings(*m_container.read(appSettingsProvider), ApiConfig::baseUrl(), key);
    auto* guideBox = new QWidget(card);
    guideBox->setObjectName(QStringLiteral("kioskGuide"));
    auto* g = new QVBoxLayout(guideBox);
    g->setContentsMargins(0, 8, 0, 0);
    g->setSpacing(8);
    // Makes the click handler of a copy button. Both strings are captured by value because the
    // handler outlives this method. The copy needs no screen, so only the confirmation depends on
    // self.
    auto copyAction = [self](QString text, QString confirmation) {
        return [self, text, confirmation] {
            QGuiApplication::clipboard()->setText(text);
            if (self)
                self->snack(confirmation);
        };
    };
    g->addWidget(settingsui::fieldLabel(QStringLiteral("Setup Raspberry Pi — Per l'elettricista"), guideBox));
    g->addWidget(StyledText::label(guide.prerequisites(), 12, 400, AppColors::grey500, guideBox,
                                   StyledText::Option::wrap));
    g->addWidget(kioskStep(QStringLiteral("1. Hardware (sul tornello)"), guideBox));
    // The lines hold bullets, which Latin-1 lacks, hence fromUtf8() in the loop.
    for (const char* line : {"• Collega il Raspberry Pi alla corrente + rete (Wi-Fi/Ethernet)",
                             "• Collega il lettore QR USB e il modulo relay USB al Pi",
                             "• Collega il relay al contatto pulito del tornello (NO + COM, in parallelo al lettore NFC "
                             "esistente)"})
        g->addWidget(StyledText::label(QString::fromUtf8(line), 12, 400, AppColors::grey500,
                                       guideBox, StyledText::Option::wrap));
    g->addWidget(kioskStep(QStringLiteral("2. Installazione (dal laptop, comando singolo)"), guideBox));
    g->addWidget(StyledText::label(guide.installHint(), 12, 400, AppColors::grey500, guideBox,
                                   StyledText::Option::wrap));
    g->addWidget(StyledText::label(guide.fingerprintHint(), 12, 400, AppColors::grey500, guideBox,
                                   StyledText::Option::wrap));
    // The same string goes to the box and to the copy button, so what is read is what is pasted.
    const QString install = guide.installCommand();
    g->addWidget(kioskCommandBox(install, QStringLiteral("kioskInstallCommand"), guideBox));
    g->addWidget(kioskCopyBtn(QStringLiteral("Copia comando installazione"),
                              copyAction(install, QStringLiteral("Comando installazione copiato!")), guideBox));
    auto* note =
        StyledText::label(QStringLiteral("Mac/Linux: stesso comando, uguale per tutti i sistemi."),
                          11, 400, AppColors::grey500, guideBox, StyledText::Option::wrap);
    // Appended, so a style the label already has is kept.
    note->setStyleSheet(note->styleSheet() + QStringLiteral(" font-style: italic;"));
    g->addWidget(note);
    g->addWidget(kioskStep(QStringLiteral("3. Verifica installazione"), guideBox));
    // "Due volte" matches verifyCommand(), which asks systemctl about two units, relay and
    // scanner, and gets one state for each. A third unit there would need this text changed.
    g->addWidget(StyledText::label(
        QStringLiteral("Deve stampare \"active\" due volte. Se uno è \"inactive\" → "
                       "installazione fallita, vedi sezione manuale."),
        12, 400, AppColors::grey500, guideBox, StyledText::Option::wrap));
    const QString verify = guide.verifyCommand();
    g->addWidget(kioskCommandBox(verify, QStringLiteral("kioskVerifyCommand"), guideBox));
    g->addWidget(kioskCopyBtn(QStringLiteral("Copia comando verifica"),
                              copyAction(verify, QStringLiteral("Comando verifica copiato!")), guideBox));
    g->addWidget(kioskStep(QStringLiteral("4. Test relay (tornello deve scattare 1 volta)"), guideBox));
    const QString test = guide.testCommand();
    g->addWidget(kioskCommandBox(test, QStringLiteral("kioskTestCommand"), guideBox));
    g->addWidget(kioskCopyBtn(QStringLiteral("Copia comando test"), copyAction(test, QStringLiteral("Comando test copiato!")),
                              guideBox));

    auto* trouble = new QToolButton(guideBox);
    trouble->setObjectName(QStringLiteral("kioskTroubleToggle"));
    trouble->setText(QStringLiteral("Risoluzione problemi (se il comando singolo non funziona)"));
    trouble->setCheckable(true);
    trouble->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; text-align: left; }")
                               .arg(AppColors::text.name()));
    g->addWidget(trouble);
    auto* problems = new QWidget(guideBox);
    problems->setObjectName(QStringLiteral("kioskProblems"));
    auto* p = new QVBoxLayout(problems);
    for (const auto& entry : guide.problems()) {
        auto* q = new QLabel(entry.first, problems);
        q->setWordWrap(true);
        q->setFont(AppTheme::font(12, 700));
        StyledText::setTextColour(q, AppColors::text);
        auto* a = new QLabel(entry.second, problems);
        a->setWordWrap(true);
        a->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::white(0.70).name(QColor::HexArgb)));
        p->addWidget(q);
        p->addWidget(a);
    }
    // Hidden at first to match the unchecked toggle; from then on toggled(bool) drives
    // setVisible() directly. The open state isn't stored in the screen, so a rebuilt card starts
    // with the answers closed.
    problems->hide();
    connect(trouble, &QToolButton::toggled, problems, &QWidget::setVisible);
    g->addWidget(problems);
    col->addWidget(guideBox);
    return card;
}

// Asks the server for a new device key, stores it and refreshes the sheet. The screen can be
// destroyed during either co_await, so self is tested after each one before any member is used.
QCoro::Task<> OwnerSettingsScreen::generateDeviceKey()
{
    QPointer<OwnerSettingsScreen> self = this;
    // Only a replacement needs consent: the first key has no configured devices to cut off.
    if (!m_state.deviceApiKey.isEmpty()) {
        ConfirmRequest ask;
        ask.title = QStringLiteral("Rigenerare la chiave?");
        ask.message = QStringLiteral("I dispositivi configurati con la chiave attuale verranno disconnessi finché non li "
                                     "reinstalli con la nuova.");
        ask.confirmText = QStringLiteral("Rigenera");
        ask.destructive = true;
        const bool ok = co_await confirm(this, ask);
        if (!ok || !self)
            co_return;
    }
    auto owner = m_container.read(ownerServiceProvider);
    QJsonObject answer;
    try {
        answer = co_await owner->generateDeviceKey();
    } catch (const std::exception& e) {
        // The message is built before the test of self, so the error passes through userMessage()
        // even when no screen is left to show it.
        const QString text = QStringLiteral("Errore: ") + userMessage(e, "[Settings]");
        if (self)
            self->snack(text);
        co_return;
    }
    if (!self)
        co_return;
    // A missing, non-string or empty value leaves the stored key as it was.
    const QJsonValue key = answer.value(QLatin1String("device_api_key"));
    if (key.isString() && !key.toString().isEmpty())
        self->m_state.deviceApiKey = key.toString();
    // The card took its key by value, so it has to be rebuilt for the box, the copy button and the
    // install command to carry the new one.
    self->refreshActiveSheet();
    self->snack(QStringLiteral("Chiave generata"));
}

// Validates the field, sends the value and updates the state once the server has accepted it. The
// field is a raw pointer and is read only before the co_await, because the card that owns it may
// be rebuilt during the request.
QCoro::Task<> OwnerSettingsScreen::saveGateDuration(QLineEdit* field)
{
    QPointer<OwnerSettingsScreen> self = this;
    const std::optional<qint64> seconds = parseWhole(field->text());
    // The empty optional is tested first, so the value is read only when parsing worked. Both ends
    // are included: 1 and 3600 pass, 0 and 3601 don't.
    const bool valid = seconds && *seconds >= 1 && *seconds <= 3600;
    // Called on valid input too, which passes false and so lifts a mark left by an earlier
    // attempt.
    settingsui::markInvalid(field, !valid);
    if (!valid) {
        snack(QStringLiteral("Inserisci un numero intero di secondi (da 1 a 3600)."));
        co_return;
    }
    OJson body = OJson::object();
    // Only this setting is in the body; setPaymentMethod() uses the same call with other fields.
    body.set(QStringLiteral("gate_duration"), *seconds);
    auto owner = m_container.read(ownerServiceProvider);
    try {
        co_await owner->updateGymSettings(body);
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Errore: ") + backendError(e);
        if (self)
            self->snack(text);
        co_return;
    }
    if (!self)
        co_return;
    // The range check above keeps the value at 3600 or less, so the narrowing to int loses
    // nothing.
    self->m_state.gateDuration = int(*seconds);
    self->render();
    self->snack(QStringLiteral("Salvato"));
}
