// "Configurazione SMTP": the presets, the server's data and the save.
#include "workspaces/owner/settings/owner_settings_screen.h"

#include "core/config/app_settings.h"
#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/settings_palette.h"
#include "core/theme/theme.h"
#include "features/community/banners/banner_flow_layout.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/settings/owner_settings_payments.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A plainer button than the card's sign-in, without the mark at the left. Its clicks are connected
// by the caller, because in the dialog a sign-in also has to close the sheet.
QPushButton* smtpDialogSignIn(bool google, QWidget* parent)
{
    auto* b = new QPushButton(google ? QStringLiteral("Accedi con Google") : QStringLiteral("Accedi con Microsoft"), parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 10px; color: %2;"
                                    " font-weight: 700; padding: 8px 12px; }")
                         .arg(google ? QColor(Qt::white).name() : SettingsPalette::microsoftButton.name(),
                              google ? AppColors::googleLabel.name() : AppColors::onPrimary.name()));
    return b;
}

} // namespace

// Builds the form from m_state and hands it to the overlay host. A chip click fills in the server
// fields and repaints, and the save posts the fields and then reloads the settings. The form never
// writes to m_state, so cancelling needs no undo. Without a host nothing is built, only reported.
void OwnerSettingsScreen::showSmtpModal()
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host) {
        OverlayHost::reportMissing(this, "the SMTP dialog");
        return;
    }
    const QList<ownerpayments::SmtpPreset> presets = ownerpayments::smtpPresets(*m_container.read(appSettingsProvider));
    // The chosen name is shared by the chip handlers and the painter, which live on after this
    // method returns. A local variable would be gone by the first click. The stored host decides
    // which chip is selected at the start.
    auto selected = std::make_shared<QString>(ownerpayments::presetForHost(presets, m_state.smtpHost));

    // Created without a parent. The host receives it at the end, once the form is complete.
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("smtpDialog"));
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(20, 18, 20, 18);
    outer->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Configurazione SMTP"), dialog);
    title->setFont(AppTheme::font(17, 700));
    StyledText::setTextColour(title, AppColors::text);
    outer->addWidget(title);
    // Only the form scrolls. The title and the buttons are in the outer layout, so "Salva" stays
    // in reach on a low window.
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    col->addWidget(settingsui::fieldLabel(QStringLiteral("Seleziona il tuo provider email:"), body));
    // The providers wrap onto a second line rather than run past the dialog's edge.
    auto* chipsBox = new QWidget(body);
    auto* chips = new BannerFlowLayout(chipsBox, 6, 6);
    QList<QPushButton*> chipButtons;
    for (const ownerpayments::SmtpPreset& p : presets) {
        // The chip's text doubles as its key: the painter and the click handler compare it with
        // the preset's name. Changing the shown text alone would break the selection.
        auto* chip = new QPushButton(p.name, chipsBox);
        chip->setObjectName(QStringLiteral("smtpPreset_") + p.name);
        chip->setCursor(Qt::PointingHandCursor);
        chips->addWidget(chip);
        chipButtons << chip;
    }
    col->addWidget(chipsBox);
    auto* hint = new QLabel(body);
    hint->setObjectName(QStringLiteral("smtpPresetHint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 8px 10px;"
                                       " font-size: 12px; }")
                            .arg(AppColors::withOpacity(AppColors::primary, 0.10).name(QColor::HexArgb),
                                 AppColors::text.name()));
    col->addWidget(hint);
    QPushButton* google = smtpDialogSignIn(true, body);
    QPushButton* microsoft = smtpDialogSignIn(false, body);
    auto* orManual = StyledText::label(QStringLiteral("— oppure manuale —"), 11, 400,
                                       AppColors::grey500, body, StyledText::Option::wrap);
    orManual->setAlignment(Qt::AlignHCenter);
    col->addWidget(google);
    col->addWidget(microsoft);
    col->addWidget(orManual);

    // Each call appends to the column, so the order of the calls below is the order of the fields
    // on screen.
    auto field = [body, col](const QString& name, const QString& text, const QString& hintText, bool numeric) {
        QLineEdit* e = settingsui::input(text, hintText, numeric, body);
        e->setObjectName(name);
        col->addWidget(e);
        return e;
    };
    QLineEdit* server = field(QStringLiteral("smtpServer"), m_state.smtpHost, QStringLiteral("Server SMTP"), false);
    QLineEdit* port = field(QStringLiteral("smtpPort"), QString::number(m_state.smtpPort), QStringLiteral("Porta"), true);
    QLineEdit* user = field(QStringLiteral("smtpUser"), m_state.smtpUser, QStringLiteral("Email / Username"), false);
    // The stored password is never filled in. The placeholder tells whether one exists, and an
    // empty field on saving means that it is kept.
    QLineEdit* password = field(QStringLiteral("smtpPassword"), QString(),
                                m_state.smtpPasswordSet ? QStringLiteral("Password (lascia vuoto per non cambiare)")
                                                        : QStringLiteral("Password / App Password"),
                                false);
    password->setEchoMode(QLineEdit::Password);
    QLineEdit* fromEmail = field(QStringLiteral("smtpFromEmail"), m_state.smtpFromEmail,
                                 QStringLiteral("Email Mittente (opzionale)"), false);
    QLineEdit* fromName = field(QStringLiteral("smtpFromName"), m_state.smtpFromName,
                                QStringLiteral("Nome Mittente (es. La Mia Palestra)"), false);

    // Derives the look of the chips, the hint and the visibility of the fields from the selected
    // name alone, so it can run any number of times. The form's texts are not touched here.
    auto paint = [selected, presets, chipButtons, hint, google, microsoft, orManual, server, port] {
        for (QPushButton* chip : chipButtons) {
            const bool on = chip->text() == *selected;
            chip->setProperty("selected", on);
            chip->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 14px;"
                                                    " color: %2; font-weight: 600; padding: 5px 10px; }")
                                         .arg(AppColors::withOpacity(AppColors::primary, 0.15).name(QColor::HexArgb),
                                              AppColors::primary.name())
                                   : QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 14px;"
                                                    " color: %3; padding: 5px 10px; }")
                                         .arg(AppColors::white(0.04).name(QColor::HexArgb),
                                              AppColors::white(0.08).name(QColor::HexArgb), AppColors::grey500.name()));
        }
        for (const ownerpayments::SmtpPreset& p : presets)
            if (p.name == *selected)
                hint->setText(p.hint);
        // These are exact comparisons with preset names, so a preset renamed in the list has to be
        // renamed here as well. Otherwise its sign-in button, or the server and port fields, would
        // stay hidden.
        const bool custom = *selected == QLatin1String("Personalizzato");
        google->setVisible(*selected == QLatin1String("Gmail"));
        microsoft->setVisible(*selected == QLatin1String("Outlook"));
        // isHidden() is used because the first run happens before the dialog is on screen, when
        // isVisible() is false for every child. With "Gmail" selected, google is not hidden, so
        // the separator is shown.
        orManual->setVisible(!google->isHidden() || !microsoft->isHidden());
        // Hiding does not clear the fields: server and port still hold the preset's values, and
        // the save reads them from there.
        server->setVisible(custom);
        port->setVisible(custom);
    };
    for (QPushButton* chip : chipButtons) {
        const QString name = chip->text();
        connect(chip, &QPushButton::clicked, dialog, [selected, presets, name, server, port, paint] {
            *selected = name;
            // "Personalizzato" is skipped so that it leaves the current host and port in place.
            // Going from "Gmail" to it shows Gmail's server as the text to edit.
            for (const ownerpayments::SmtpPreset& p : presets)
                if (p.name == name && name != QLatin1String("Personalizzato")) {
                    server->setText(p.host);
                    port->setText(QString::number(p.port));
                }
            paint();
        });
    }
    // The first run gives the chips their style and hides what does not belong to the initial
    // choice. It leaves the host and port from m_state alone, as only a click writes a preset's
    // values.
    paint();

    QPointer<OwnerSettingsScreen> self = this;
    QPointer<QWidget> guard = dialog;
    // Finds the sheet from the dialog at the time of the call, since it does not exist yet when
    // this is written. If the dialog is already gone, nothing happens.
    auto closeDialog = [guard] {
        if (guard)
            if (AppSheet* s = AppSheet::of(guard))
                s->close();
    };
    // The dialog closes before the sign-in starts, so whatever was typed is dropped and the later
    // snackbar does not compete with an open form.
    auto signIn = [self, closeDialog](const QString& key) {
        return [self, closeDialog, key] {
            closeDialog();
            if (self)
                fireAndForget(self->startOAuth(key), "[Settings]");
        };
    };
    connect(google, &QPushButton::clicked, dialog, signIn(QStringLiteral("google")));
    connect(microsoft, &QPushButton::clicked, dialog, signIn(QStringLiteral("microsoft")));

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(settingsui::actionBtn(QStringLiteral("Annulla"), closeDialog, dialog));
    // Created without an action, because its handler needs the button itself in order to disable
    // it. It is connected below.
    QPushButton* save = settingsui::filledBtn(QStringLiteral("Salva"), {}, dialog);
    save->setObjectName(QStringLiteral("smtpSave"));
    actions->addWidget(save);
    outer->addLayout(actions);

    std::shared_ptr<OwnerService> ownerService = m_container.read(ownerServiceProvider);
    connect(save, &QPushButton::clicked, dialog, [self, guard, closeDialog, ownerService, server, port, user, password,
                                                  fromEmail, fromName, save] {
        OJson body = OJson::object();
        body.set(QStringLiteral("smtp_host"), server->text().trimmed());
        // The port field is free text, and smtpPortFrom turns it into the value that is sent.
        body.set(QStringLiteral("smtp_port"), ownerpayments::smtpPortFrom(port->text()));
        body.set(QStringLiteral("smtp_user"), user->text().trimmed());
        body.set(QStringLiteral("smtp_from_email"), fromEmail->text().trimmed());
        body.set(QStringLiteral("smtp_from_name"), fromName->text().trimmed());
        // An empty password is left out of the request instead of being sent as an empty string,
        // which matches the placeholder's promise not to change it. It is not trimmed like the
        // other fields, since a space may be part of a password.
        if (!password->text().isEmpty())
            body.set(QStringLiteral("smtp_password"), password->text());
        // Blocks a second save while the first is on its way.
        save->setEnabled(false);
        // The coroutine captures nothing and takes everything as parameters. Parameters are copied
        // into its frame, while captures would live in this lambda object, which is destroyed when
        // the click handler returns, with the request still pending.
        auto send = [](QPointer<OwnerSettingsScreen> screen, QPointer<QWidget> dlg, std::function<void()> done,
                       std::shared_ptr<OwnerService> owner, OJson fields, QPointer<QPushButton> button) -> QCoro::Task<> {
            // The failure is kept in a variable so that both outcomes pass through the same line
            // that enables the button again.
            std::optional<QString> failure;
            try {
                co_await owner->updateSmtpSettings(fields);
            } catch (const std::exception& e) {
                failure = userMessage(e, "[Settings]");
            }
            if (button)
                button->setEnabled(true);
            if (failure) {
                // What was typed stays in the open dialog.
                if (dlg && screen)
                    screen->snack(QStringLiteral("Errore: ") + *failure);
                co_return;
            }
            // Closing comes before the screen check because it depends only on the dialog. The
            // reload then fills m_state from the backend, so the card shows what was stored and
            // not what was typed.
            done();
            if (screen) {
                fireAndForget(screen->loadSmtpSettings(), "[Settings]");
                screen->snack(QStringLiteral("SMTP salvato!"));
            }
        };
        // The dialog, the button and the screen go in as guarded pointers, as each can be
        // destroyed before the answer. The service goes in as a shared pointer and stays alive for
        // the request.
        fireAndForget(send(self, guard, closeDialog, ownerService, body, QPointer<QPushButton>(save)), "[Settings]");
    });

    SheetOptions options;
    options.centerOnDesktop = true;
    options.isScrollControlled = true;
    // Opened last, after the first paint and all the connections, so the form appears in its final
    // state.
    host->openSheet(dialog, AppColors::surface, options);
}
