/*
 * Shows the gym's join QR code and checks members in from a code reader, as two dialogs opened in
 * the overlay host. The join dialog is built once the gym info has arrived; the reader dialog
 * passes what is typed into its field from submit() to the process() coroutine, which looks the
 * member up and sends the check-in. m_working lets one code through at a time. A window may close
 * during a request, so a QPointer is tested after a wait before widgets are touched.
 */
#include "workspaces/front_desk/desk/join_qr.h"

#include "core/config/api_config.h"
#include "core/net/write_once.h"
#include "core/platform/provider_container.h"
#include "core/theme/desk_colors.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "kit/app_overlay.h"
#include "kit/qr_code.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "workspaces/front_desk/desk/desk_text.h"
#include "workspaces/front_desk/staff_provider.h"
#include "workspaces/front_desk/staff_service.h"
#include "workspaces/front_desk/staff_service_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* joinQrLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setAlignment(Qt::AlignCenter);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

} // namespace

// The code must not be blank, or segment() throws; showJoinQrCodeDialog tests for that before it
// calls.
QString joinLink(const QString& gymCode)
{
    return ApiConfig::baseUrl() + QStringLiteral("/join/") + ApiConfig::segment(gymCode);
}

JoinQrDialog::JoinQrDialog(const QString& gymName, const QString& gymCode, const QString& link,
                           QWidget* parent)
    : QWidget(parent)
    , m_link(link)
{
    setObjectName(QStringLiteral("joinQrDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(28, 24, 28, 24);
    col->setSpacing(0);
    auto* name = joinQrLabel(gymName, AppTheme::font(20, 800), AppColors::text, this);
    name->setObjectName(QStringLiteral("joinGymName"));
    col->addWidget(name);
    col->addSpacing(4);
    col->addWidget(joinQrLabel(QStringLiteral("Scansiona per unirti"), AppTheme::font(13, 400),
                               AppColors::white(0.55), this));
    col->addSpacing(16);
    auto* qr = new QLabel(this);
    qr->setObjectName(QStringLiteral("joinQr"));
    // 220 for the QR plus 24 makes a box of 244, which leaves 12 px of white around a full-size
    // image: scanners need a light margin to find the code.
    qr->setFixedSize(kJoinQrSide + 24, kJoinQrSide + 24);
    qr->setAlignment(Qt::AlignCenter);
    qr->setStyleSheet(QStringLiteral("background:white;border-radius:12px;"));
    qr->setPixmap(QPixmap::fromImage(qrCodeImage(link, kJoinQrSide)));
    m_qr = qr;
    col->addWidget(qr, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(20);
    mono.setBold(true);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    auto* code = joinQrLabel(gymCode, mono, AppColors::primary, this);
    code->setObjectName(QStringLiteral("joinGymCode"));
    // By default QLabel detects markup in its text and renders it; the code has to appear
    // character for character.
    code->setTextFormat(Qt::PlainText);
    code->setContentsMargins(16, 8, 16, 8);
    code->setAutoFillBackground(true);
    // Starts from the label's own palette, so the text colour set by joinQrLabel is kept; the
    // Window colour shows because autoFillBackground is on.
    QPalette pal = code->palette();
    pal.setColor(QPalette::Window, DeskColors::deepField);
    code->setPalette(pal);
    col->addWidget(code);
    col->addSpacing(16);
    col->addWidget(joinQrLabel(
        QStringLiteral("Il cliente scansiona con la fotocamera\ne scarica l'app automaticamente"),
        AppTheme::font(12, 400), AppColors::white(0.33), this));
}

QCoro::Task<> showJoinQrCodeDialog(QWidget* context, ProviderContainer& ref)
{
    QPointer<QWidget> guard(context);
    // The shared pointer in the coroutine's frame keeps the service alive for the whole request,
    // whatever happens to the provider meanwhile.
    const std::shared_ptr<StaffService> service = ref.read(staffServiceProvider);
    try {
        const QJsonObject info = co_await service->getGymInfo();
        if (!guard)
            co_return;
        // The defaults stand in for a value without text, such as an absent or null one; a
        // gym_name of "" stays empty.
        const QString code = deskFieldOr(info, QLatin1String("gym_code"), QString());
        const QString name = deskFieldOr(info, QLatin1String("gym_name"), QStringLiteral("Palestra"));
        // A code of blanks names no gym: it is refused like an empty one.
        if (code.trimmed().isEmpty()) {
            showDeskSnack(guard, QStringLiteral("Nessun codice palestra configurato"), 4000);
            co_return;
        }
        const QString link = joinLink(code);
        // The dialog has no parent yet, so without a host to open it in it must be deleted here.
        auto* dialog = new JoinQrDialog(name, code, link);
        SheetOptions options;
        options.centerOnDesktop = true;
        options.desktopMaxWidth = 360;
        if (OverlayHost* host = OverlayHost::of(guard))
            host->openSheet(dialog, AppColors::surface, options);
        else
            delete dialog;
    } catch (const std::exception&) {
        if (guard)
            showDeskSnack(guard, QStringLiteral("Errore: ") + deskErrorText(std::current_exception()));
    }
}

void showJoinQrScannerDialog(QWidget* context, ProviderContainer& ref)
{
    // Looked up before the dialog is created, so that without a host there is nothing to delete.
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        return;
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 420;
    host->openSheet(new QrScannerDialog(ref), AppColors::surface, options);
}

// QrScannerDialog

QrScannerDialog::QrScannerDialog(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("qrScannerDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 20);
    col->setSpacing(10);
    col->addWidget(joinQrLabel(QStringLiteral("Scanner QR"), AppTheme::font(18, 700), AppColors::text, this));
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("qrReaderInput"));
    // Zero size keeps the field out of sight while it can still hold the focus; a hidden widget
    // would receive no keys from the reader.
    m_input->setFixedSize(0, 0);
    connect(m_input, &QLineEdit::returnPressed, this, [this] {
        // The field is emptied before submit(), even when submit() then ignores the code, so the
        // next scan does not append to this one.
        const QString code = m_input->text();
        m_input->clear();
        submit(code);
    });
    col->addWidget(m_input);
    m_icon = joinQrLabel(QStringLiteral("▣"), AppTheme::font(56, 400), AppColors::primary, this);
    col->addWidget(m_icon);
    m_status = joinQrLabel(QStringLiteral("In attesa della scansione..."), AppTheme::font(14, 600),
                           AppColors::text, this);
    m_status->setObjectName(QStringLiteral("qrScannerStatus"));
    m_status->setWordWrap(true);
    col->addWidget(m_status);
    col->addWidget(joinQrLabel(QStringLiteral("Scansiona il QR code del membro con il lettore"),
                               AppTheme::font(12, 400), AppColors::textSecondary, this));
    auto* close = new QPushButton(QStringLiteral("Chiudi"), this);
    close->setObjectName(QStringLiteral("qrScannerClose"));
    connect(close, &QPushButton::clicked, this, [this] {
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close();
    });
    col->addWidget(close);
    // The focus waits for the next turn of the event loop, when the caller has already handed the
    // dialog to its sheet.
    QTimer::singleShot(0, m_input, [input = QPointer<QLineEdit>(m_input)] {
        if (input)
            input->setFocus();
    });
}

QString QrScannerDialog::status() const
{
    return m_status->text();
}

// Ignores blank codes and those that arrive while another is processed. Trimming serves the blank
// test alone: " 42" goes on with its space and will not match the id "42". m_working is set before
// the coroutine starts and is cleared when no member is found or an error is shown; after a
// success it stays set, because the dialog is about to close.
void QrScannerDialog::submit(const QString& code)
{
    if (m_working || code.trimmed().isEmpty())
        return;
    m_working = true;
    fireAndForget(process(code), "[QrScanner]");
}

// The code is taken by value because the frame outlives the call: a reference to the caller's
// string would dangle after the first co_await.
QCoro::Task<> QrScannerDialog::process(QString code)
{
    QPointer<QrScannerDialog> self(this);
    m_status->setText(QStringLiteral("Elaborazione..."));
    m_icon->setText(QStringLiteral("⏳"));
    ProviderContainer& ref = m_ref;
    const std::shared_ptr<StaffService> service = ref.read(staffServiceProvider);
    try {
        const QJsonArray members = co_await service->getMembers();
        if (!self)
            co_return;
        // An exact id wins over a username; the code is compared exactly as read.
        std::optional<QJsonObject> match;
        // The whole list is searched by id before it is searched by username. For the code "42", a
        // member with id 42 wins even if one whose username is "42" stands earlier in the list;
        // deskField turns a numeric id into text for this comparison.
        for (const QLatin1String key : {QLatin1String("id"), QLatin1String("username")}) {
            for (const QJsonValue& v : members) {
                const QJsonObject m = v.toObject();
                if (deskField(m, key) == code) {
                    match = m;
                    break;
                }
            }
            if (match)
                break;
        }
        if (!match) {
            m_status->setText(QStringLiteral("Membro non trovato"));
            m_icon->setText(QStringLiteral("▣"));
            // Opens the dialog for the next scan, with the focus back in the field.
            m_working = false;
            m_input->setFocus();
            co_return;
        }
        const QString memberId = deskFieldOr(*match, QLatin1String("id"), QString());
        // A scan again after an unanswered check-in sends the same key.
        const std::shared_ptr<WriteIntents> intents = ref.read(staffWriteIntentsProvider);
        const QString intent = staffCheckInIntent(memberId);
        const QString key = intents->keyFor(intent);
        try {
            co_await service->checkIn(memberId, key);
        } catch (...) {
            // The intent is told of the error first, then the error goes on to the outer handler,
            // which writes the message.
            intents->settleAfter(intent, std::current_exception());
            throw;
        }
        // Settled before the dialog is tested, so a check-in that went through is recorded even if
        // the window was closed meanwhile.
        intents->settle(intent);
        if (!self)
            co_return;
        m_status->setText(deskFieldOr(*match, QLatin1String("name"), QString())
                          + QStringLiteral(" - Check-in effettuato!"));
        m_icon->setText(QStringLiteral("✓"));
        ref.invalidate(staffCheckinsProvider);
        // With this as its context the timer is dropped if the dialog is destroyed within the two
        // seconds.
        QTimer::singleShot(2000, this, [this] {
            if (AppSheet* sheet = AppSheet::of(this))
                sheet->close();
        });
    } catch (const std::exception&) {
        if (!self)
            co_return;
        const std::exception_ptr error = std::current_exception();
        // The check-in may have reached the server although its answer did not arrive, so the
        // check-ins are invalidated here as after a success, and the message does not call it an
        // error.
        if (writeonce::isUnknownOutcome(error)) {
            ref.invalidate(staffCheckinsProvider);
            m_status->setText(writeonce::unknownOutcomeText());
        } else {
            m_status->setText(QStringLiteral("Errore: ") + deskErrorText(error));
        }
        m_icon->setText(QStringLiteral("▣"));
        m_working = false;
        m_input->setFocus();
    }
}
