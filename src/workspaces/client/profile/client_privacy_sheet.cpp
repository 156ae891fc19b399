/*
 * Lets a client choose who may write to him, export his data, erase his account and read the legal
 * pages. The constructor builds the fixed parts once; redrawOptions() rebuilds the mode rows from
 * m_mode, m_loading and m_sending. A choice changes m_mode at once and then goes to sendModes(),
 * the loop that sends it, while m_stored keeps the last mode the backend gave or accepted, for
 * going back. The coroutines hold a QPointer to the sheet, since it can be closed while they wait,
 * and test it before touching members again.
 */
#include "workspaces/client/profile/client_privacy_sheet.h"

#include "core/config/app_settings.h"
#include "core/net/user_error_text.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/client_settings_palette.h"
#include "core/theme/theme.h"
#include "features/session/account_deletion_dialog.h"
#include "kit/app_overlay.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/client/client_account_ops.h"
#include "workspaces/client/client_account_ops_provider.h"
#include "workspaces/client/profile/settings_rows.h"

#include <QDate>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace privacysheet {

QByteArray exportBytes(const QJsonObject& data)
{
    // Qt writes an empty object as two lines, so it is answered here to give exactly "{}".
    if (data.isEmpty())
        return QByteArrayLiteral("{}");
    // Qt indents by four blanks a level; the file is indented by two. Texts hold their line
    // breaks escaped, so only the leading blanks of each line are indentation.
    const QList<QByteArray> lines = QJsonDocument(data).toJson(QJsonDocument::Indented).split('\n');
    QByteArray out;
    for (const QByteArray& line : lines) {
        qsizetype blanks = 0;
        // A line with 8 leading blanks is written with 4. Counting bytes is enough, as no part of
        // a multi-byte UTF-8 character equals a blank.
        while (blanks < line.size() && line[blanks] == ' ')
            ++blanks;
        if (!out.isEmpty())
            out += '\n';
        out += QByteArray(blanks / 2, ' ') + line.mid(blanks);
    }
    // Qt ends the text with a line break, so split() yields an empty last piece and the loop adds
    // a break for it; trimmed() takes that off.
    return out.trimmed();
}

QString exportFileName(const QDate& day)
{
    return QStringLiteral("corvanta-export-") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".json");
}

} // namespace privacysheet

namespace {

// The pointers are to string literals, which live as long as the program, so rows can be copied
// freely. Title and explanation hold accented letters and must be read as UTF-8; mode and icon are
// plain ASCII.
struct PrivacyModeRow {
    const char* mode;
    const char* title;
    const char* explanation;
    const char* icon; // of the icon set
    QColor tint;
};

// The list order is the order on screen. The mode strings are compared with the backend's answer
// and sent back to it unchanged, so they are not display text.
QList<PrivacyModeRow> privacyModeRows()
{
    return {{"public", "Pubblico", "Chiunque nella tua palestra può scriverti", "globe",
             ClientSettingsPalette::trainer},
            {"private", "Privato", "Richiede approvazione prima che altri possano scriverti",
             "lock", ClientSettingsPalette::leaderboard},
            {"staff_only", "Solo Staff", "Solo trainer e staff della palestra possono scriverti",
             "shield", ClientSettingsPalette::danger}};
}

} // namespace

// The sheet keeps ref as a reference, so the container must outlive it.
QCoro::Task<> showClientPrivacySheet(QWidget* context, ProviderContainer& ref)
{
    SheetOptions options;
    options.isScrollControlled = true;
    options.centerOnDesktop = true;
    co_await showAppBottomSheet(context, new ClientPrivacySheet(ref), AppColors::surface, options);
}

ClientPrivacySheet::ClientPrivacySheet(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("clientPrivacySheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 24);
    col->setSpacing(12);
    col->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    col->addWidget(StyledText::label(QStringLiteral("Impostazioni Privacy"), 20, 800,
                                     AppColors::text, this,
                                     StyledText::Option::paletteColour | StyledText::Option::wrap));
    col->addWidget(StyledText::label(QStringLiteral("Scegli chi può contattarti"), 13, 400,
                                     AppColors::grey500, this,
                                     StyledText::Option::paletteColour | StyledText::Option::wrap));
    m_spinner = new ProgressRing(24, 2.5, AppColors::primary, this);
    col->addWidget(m_spinner, 0, Qt::AlignHCenter);
    // The rows get a widget of their own, so redrawOptions() can append them and they still land
    // between the heading and the actions.
    auto* options = new QWidget(this);
    m_options = new QVBoxLayout(options);
    m_options->setContentsMargins(0, 0, 0, 0);
    m_options->setSpacing(12);
    col->addWidget(options);
    m_savingSpinner = new ProgressRing(16, 2, AppColors::primary, this);
    m_savingSpinner->setObjectName(QStringLiteral("privacySaving"));
    m_savingSpinner->hide();
    col->addWidget(m_savingSpinner, 0, Qt::AlignHCenter);

    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.08).name(QColor::HexArgb)));
    col->addWidget(line);
    // Captures the constructor's locals by reference, so it must not be kept beyond it. Actions
    // are stored by title: two with the same title would leave only the later one in the map.
    const auto addAction = [&](const QString& icon, const QColor& tint, const QString& title,
                               const QString& text, std::function<void()> run) {
        auto* a = new GdprAction(icon, tint, title, text, std::move(run), this);
        m_actions.insert(title, a);
        col->addWidget(a);
    };
    col->addWidget(settingsSectionHeader(QStringLiteral("I tuoi dati"), this));
    addAction(QStringLiteral("download"), ClientSettingsPalette::progress,
              QStringLiteral("Esporta i miei dati"),
              QStringLiteral("Scarica tutti i tuoi dati in formato JSON"),
              [this] { fireAndForget(exportData(), "[Privacy]"); });
    addAction(QStringLiteral("delete"), ClientSettingsPalette::danger,
              QStringLiteral("Elimina account"),
              QStringLiteral("Rimuove i tuoi dati personali. Irreversibile."),
              [this] { fireAndForget(confirmEraseAccount(), "[Privacy]"); });
    col->addWidget(settingsSectionHeader(QStringLiteral("Documenti legali"), this));
    addAction(QStringLiteral("shield"), ClientSettingsPalette::progress,
              QStringLiteral("Privacy Policy"), QStringLiteral("Come trattiamo i tuoi dati"),
              [this] { openLegalPage(QStringLiteral("privacy")); });
    addAction(QStringLiteral("document"), ClientSettingsPalette::progress,
              QStringLiteral("Termini di Servizio"),
              QStringLiteral("Le regole di utilizzo della piattaforma"),
              [this] { openLegalPage(QStringLiteral("terms")); });
    addAction(QStringLiteral("cookie"), ClientSettingsPalette::progress,
              QStringLiteral("Cookie Policy"), QStringLiteral("Cosa carichiamo nel tuo browser"),
              [this] { openLegalPage(QStringLiteral("cookies")); });
    // m_loading is still true here, so this shows the ring and no rows until loadPrivacy() has its
    // answer.
    redrawOptions();
    fireAndForget(loadPrivacy(), "[Privacy]");
}

// A row gets its selected state when it is built, so a change of mode replaces all rows instead of
// updating them.
void ClientPrivacySheet::redrawOptions()
{
    m_spinner->setVisible(m_loading);
    m_savingSpinner->setVisible(m_sending);
    // A click on a row leads here through setMode(), so the row must survive until its handler
    // returns: hence deleteLater(), with hide() to keep it from showing beside its successor.
    for (QWidget* w : m_optionRows) {
        w->hide();
        w->deleteLater();
    }
    m_optionRows.clear();
    if (m_loading)
        return;
    for (const PrivacyModeRow& row : privacyModeRows()) {
        const QString mode = QString::fromLatin1(row.mode);
        // The callback copies mode, as the loop's variable is gone by the time of a click.
        auto* option = new PrivacyOption(
            QString::fromLatin1(row.icon), row.tint, QString::fromUtf8(row.title),
            QString::fromUtf8(row.explanation), mode == m_mode, [this, mode] { setMode(mode); },
            m_options->parentWidget());
        m_options->addWidget(option);
        m_optionRows.insert(mode, option);
    }
}

QCoro::Task<> ClientPrivacySheet::loadPrivacy()
{
    // The shared pointer keeps the service alive for the whole request, even if the sheet goes
    // first.
    QPointer<ClientPrivacySheet> self = this;
    const std::shared_ptr<ClientAccountOps> ops = m_ref.read(clientAccountOpsProvider);
    std::optional<QString> mode;
    try {
        mode = co_await ops->getPrivacyMode();
    } catch (const std::exception& e) {
        qDebug() << "[Privacy] Mode not read:" << e.what();
    }
    if (!self)
        co_return;
    // Shown and stored mode are set together; after a failed read both keep the value they had.
    if (mode) {
        m_mode = *mode;
        m_stored = *mode;
    }
    m_loading = false;
    redrawOptions();
    Q_EMIT modeLoaded();
}

// With "private" being sent, a tap on "staff_only" and then on "public" leaves only "public" in
// m_pending; "staff_only" is not sent.
void ClientPrivacySheet::setMode(const QString& mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    // One request at a time: a choice made while one runs goes after it, the latest only.
    if (m_sending)
        m_pending = mode;
    else
        fireAndForget(sendModes(mode), "[Privacy]");
    // sendModes() has already run up to its first wait, so m_sending is set and the saving ring
    // appears with the new selection.
    redrawOptions();
}

// Takes mode by value: the caller's string may belong to a row that is deleted during the wait.
QCoro::Task<> ClientPrivacySheet::sendModes(QString mode)
{
    QPointer<ClientPrivacySheet> self = this;
    const std::shared_ptr<ClientAccountOps> ops = m_ref.read(clientAccountOpsProvider);
    m_sending = true;
    QString failure;
    while (true) {
        // Only the last request decides the closing message: a refused "private" followed by an
        // accepted "staff_only" ends as a success.
        failure.clear();
        try {
            co_await ops->setPrivacyMode(mode);
        } catch (const std::exception& e) {
            failure = QStringLiteral("Errore: ") + userMessage(e, "[Privacy]");
        }
        if (!self)
            co_return;
        // Recorded for each accepted mode. If "private" is accepted and the waiting "staff_only"
        // refused, the sheet goes back to "private", not to the mode it opened with.
        if (failure.isEmpty())
            m_stored = mode;
        // Going away from a mode and back while it is being sent leaves m_pending equal to it, so
        // there is nothing more to send.
        if (!m_pending || *m_pending == mode)
            break;
        mode = *m_pending;
        m_pending.reset();
    }
    // The loop can end with an equal choice still waiting; left there, it would be sent by the
    // next run.
    m_pending.reset();
    m_sending = false;
    if (failure.isEmpty()) {
        showSnack(this, QStringLiteral("Privacy aggiornata"));
    } else {
        // What the backend holds is shown again, never a choice it refused.
        m_mode = m_stored;
        showSnack(this, failure);
    }
    redrawOptions();
    Q_EMIT modeSettled();
}

QCoro::Task<> ClientPrivacySheet::exportData()
{
    QPointer<ClientPrivacySheet> self = this;
    ProviderContainer& ref = m_ref;
    const std::shared_ptr<ClientAccountOps> ops = ref.read(clientAccountOpsProvider);
    const std::shared_ptr<SaveLocationPicker> picker = ref.read(saveLocationPickerProvider);
    // Read before the waits, so the file carries the day the export was asked for, even if it ends
    // after midnight.
    const QDate today = ref.read(clockProvider)->nowUtc().toLocalTime().date();
    QPointer<AppSheet> progress = openBlockingSpinner(this);
    QString failure;
    bool saved = false;
    try {
        const QJsonObject data = co_await ops->exportMyData();
        // Closed before the file picker opens, so that the spinner does not block it.
        if (progress)
            progress->close();
        const QByteArray bytes = privacysheet::exportBytes(data);
        if (!self)
            co_return;
        SaveLocationRequest request;
        request.title = QStringLiteral("Salva esportazione");
        request.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        request.suggestedName = privacysheet::exportFileName(today);
        request.filter = QStringLiteral("JSON (*.json)");
        const std::optional<QString> path = co_await (*picker)(this, request);
        // Without a path the user cancelled: nothing is written and no message shown, but
        // exportEnded() still follows.
        if (path) {
            // Whole or not at all: the file appears only once every byte is written.
            QSaveFile file(*path);
            // The order matters: commit() puts the finished file in place only after a full write.
            // If an earlier step fails, QSaveFile drops its temporary file and a file already at
            // the path stays as it was.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                failure = QStringLiteral("Errore esportazione: ") + file.errorString();
            else
                saved = true;
        }
    } catch (const std::exception& e) {
        failure = QStringLiteral("Errore esportazione: ") + userMessage(e, "[Privacy]");
    }
    // Needed when exportMyData() throws, which skips the close above.
    if (progress)
        progress->close();
    if (!self)
        co_return;
    if (!failure.isEmpty())
        showSnack(this, failure);
    else if (saved)
        showSnack(this, QStringLiteral("Esportazione salvata"));
    Q_EMIT exportEnded();
}

// The sheet closes only after an erasure; a cancelled dialog leaves it open. It is looked up again
// through self, as it may have gone while the dialog was up.
QCoro::Task<> ClientPrivacySheet::confirmEraseAccount()
{
    QPointer<ClientPrivacySheet> self = this;
    ProviderContainer& ref = m_ref;
    const bool erased = co_await showAccountDeletionDialog(this, ref);
    if (erased && self)
        if (AppSheet* s = AppSheet::of(self))
            s->close();
}

// The page is a bare name such as "privacy", since the slash is added here. The snack appears when
// the opener reports failure.
void ClientPrivacySheet::openLegalPage(const QString& page)
{
    const QString address = m_ref.read(appSettingsProvider)->apiBaseUrl() + QLatin1Char('/') + page;
    // A page of the API base, as the sign-up's legal links: a local backend's loopback http too.
    if (!m_ref.read(urlOpenerProvider)->openSignInPage(QUrl(address)))
        showSnack(this, QStringLiteral("Impossibile aprire ") + address);
}
