/*
 * Builds one scrolling page of sample controls, section by section from top to bottom, with fixed
 * texts, dates and amounts so that it looks the same on each run. Most buttons do nothing; the
 * exceptions are a busy button that waits, two that open confirmation dialogs and one that starts
 * a two-step tour. The tour is the only part with state: the page keeps a guarded pointer to the
 * running spotlight and a function that builds its steps. The object names let single elements be
 * found from outside.
 */
#include "kit/kit_gallery.h"

#include "core/config/app_settings.h"
#include "core/theme/theme.h"
#include "core/theme/theme_metrics.h"
#include "core/utils/date_format.h"
#include "core/utils/money_format.h"
#include "kit/busy_button.h"
#include "kit/confirm_dialog.h"
#include "kit/form_layout.h"
#include "kit/in_screen_spotlight.h"
#include "kit/list_frame.h"
#include "kit/loaded_area.h"
#include "kit/primary_button.h"
#include "kit/secondary_button.h"
#include "kit/styled_text.h"

#include <QCheckBox>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSettings>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A free function because its result is passed to the base class constructor, before the page
// itself exists. The margins are only at the sides.
CenteredScrollOptions wideColumn()
{
    CenteredScrollOptions options;
    options.maxWidth = 960;
    options.margins = QMargins(AppSpacing::xl, 0, AppSpacing::xl, 0);
    return options;
}

QWidget* states()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::md);
    for (int i = 0; i < 3; ++i) {
        auto* area = new LoadedArea(new QLabel(QStringLiteral("Contenuto")), box);
        area->setObjectName(QStringLiteral("galleryState%1").arg(i));
        area->setMinimumHeight(200);
        area->setEmptyText(QStringLiteral("Nessuna scheda ancora"), QStringLiteral("☐"));
        // Area 0 stays as constructed, area 1 is switched to empty and area 2 to error, so the
        // three can be compared side by side at equal widths.
        if (i == 1)
            area->showEmpty();
        else if (i == 2)
            area->showError();
        row->addWidget(area, 1);
    }
    return box;
}

// Makes 200 rows by cycling through short tables of different lengths, enough to scroll, filter
// and sort. Row 30, for example, takes name 6, month 7, day 3 and fee 6: "Matteo Romano 31",
// joined on 3 July 2025, paying 35. The model belongs to parent.
QStandardItemModel* members(QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    const char* names[] = {"Marco Rossi", "Giulia Bianchi", "Luca Verdi", "Anna Neri",
                           "Paolo Russo", "Sara Ferrari", "Matteo Romano", "Chiara Colombo"};
    const double fees[] = {49, 39.9, 59, 29.5, 49, 120, 35, 49};
    for (int i = 0; i < 200; ++i) {
        // The running number keeps the repeated names distinct.
        auto* item = new QStandardItem(QStringLiteral("%1 %2").arg(QString::fromUtf8(names[i % 8])).arg(i + 1));
        // The day stays within 1 to 28, so the date is valid in each month, February included.
        item->setData(QStringLiteral("Iscritto il ") +
                          formatDate(QDate(2025, 1 + i % 12, 1 + i % 28), DateStyle::shortDate),
                      ListRoles::subtitle);
        item->setData(formatMoney(fees[i % 8]), ListRoles::trailing);
        model->appendRow(item);
    }
    return model;
}

} // namespace

KitGallery::KitGallery(QWidget* parent)
    : PageScaffold(QStringLiteral("Kit"), parent, wideColumn())
{
    setObjectName(QStringLiteral("KitGallery"));
    setBackVisible(true);
    auto* action = new QToolButton;
    action->setText(QStringLiteral("Aggiungi"));
    action->setAutoRaise(true);
    addAction(action);

    auto* buttons = new Section(QStringLiteral("Pulsanti"));
    auto* buttonRow = new QWidget;
    auto* bl = new QHBoxLayout(buttonRow);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(AppSpacing::md);
    bl->addWidget(new PrimaryButton(QStringLiteral("Salva"), [] {}));
    auto* cancel = new SecondaryButton(QStringLiteral("Annulla"), [] {});
    cancel->setMinimumWidth(140);
    bl->addWidget(cancel);
    // The task ends after 1.5 seconds, long enough to see the busy look. The timer is a local of
    // the coroutine and lives on across the wait. Starting it before co_await loses nothing, as it
    // can only fire once control is back in the event loop.
    auto* busy = new BusyButton(QStringLiteral("Invia"), []() -> QCoro::Task<> {
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(1500);
        co_await qCoro(&wait, &QTimer::timeout);
    });
    busy->setObjectName(QStringLiteral("galleryBusy"));
    bl->addWidget(busy);
    bl->addStretch();
    buttons->addRow(buttonRow);
    body()->addWidget(buttons);

    auto* fields = new Section(QStringLiteral("Campi"));
    auto* name = LabelledField::text(QStringLiteral("Nome"), QStringLiteral("galleryName"),
                                     QStringLiteral("Mario Rossi"));
    auto* weight = LabelledField::text(QStringLiteral("Peso (kg)"), QStringLiteral("galleryWeight"),
                                       QStringLiteral("72,5"));
    // A text that is not a number, with the error set by hand beside it, so the error look shows
    // without any typing.
    weight->lineEdit()->setText(QStringLiteral("1,2,3"));
    weight->setError(QStringLiteral("Inserisci un numero, per esempio 72,5"));
    fields->addRow(name);
    fields->addRow(weight);
    fields->addRow(makeGuidanceLabel(QStringLiteral("Una riga di guida sotto un campo."), nullptr));
    body()->addWidget(fields);

    auto* rows = new Section(QStringLiteral("Righe"));
    auto* notify = new FormRow(QStringLiteral("Notifiche"), QStringLiteral("Promemoria delle lezioni"));
    auto* check = new QCheckBox;
    check->setChecked(true);
    notify->addTrailing(check);
    rows->addRow(notify);
    auto* fee = new FormRow(QStringLiteral("Quota mensile"), formatDate(QDate(2026, 1, 5)));
    fee->addTrailing(new QLabel(formatMoney(1234.5)));
    rows->addRow(fee);
    auto* link = new LinkLabel(QStringLiteral("Un collegamento"));
    StyledText::setTextColour(link, AppColors::primary);
    rows->addRow(link);
    body()->addWidget(rows);

    auto* loaded = new Section(QStringLiteral("Stati di caricamento"));
    loaded->addRow(states());
    body()->addWidget(loaded);

    auto* list = new Section(QStringLiteral("Elenco"));
    auto* frame = new ListFrame;
    frame->setObjectName(QStringLiteral("galleryList"));
    frame->setFilterPlaceholder(QStringLiteral("Cerca un iscritto"));
    // The frame owns the sample model, so both go together.
    frame->setModel(members(frame));
    frame->setSortChoices({{QStringLiteral("Ordine di iscrizione"), -1, Qt::AscendingOrder},
                           {QStringLiteral("Nome"), Qt::DisplayRole, Qt::AscendingOrder}});
    frame->setMinimumHeight(320);
    list->addRow(frame);
    body()->addWidget(list);

    auto* dialogs = new Section(QStringLiteral("Dialoghi"));
    auto* dialogRow = new QWidget;
    auto* dl = new QHBoxLayout(dialogRow);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->setSpacing(AppSpacing::md);
    // Leaves the button text and the destructive flag at their defaults, in contrast to the dialog
    // below. Nothing follows the call, so no booking is touched.
    auto* ask = new SecondaryButton(QStringLiteral("Conferma"), [this] {
        ConfirmRequest r;
        r.title = QStringLiteral("Confermare la prenotazione?");
        r.message = QStringLiteral("Lezione di yoga, ") +
                    formatDate(QDate(2026, 1, 7), DateStyle::dayMonth) + QStringLiteral(" alle 18:00.");
        openConfirm(this, r, {});
    });
    ask->setObjectName(QStringLiteral("galleryConfirm"));
    auto* del = new SecondaryButton(QStringLiteral("Elimina"), [this] {
        ConfirmRequest r;
        r.title = QStringLiteral("Eliminare la scheda?");
        r.message = QStringLiteral("L'operazione non si può annullare.");
        r.confirmText = QStringLiteral("Elimina");
        r.destructive = true;
        openConfirm(this, r, {});
    });
    del->setObjectName(QStringLiteral("galleryDestructive"));
    ask->setMinimumWidth(140);
    del->setMinimumWidth(140);
    dl->addWidget(ask);
    dl->addWidget(del);
    dl->addStretch();
    dialogs->addRow(dialogRow);
    body()->addWidget(dialogs);
    body()->addWidget(coachSection());
    // Takes up the spare height at the end, which keeps the sections together at the top.
    body()->addStretch();
}

// Builds the row with two target buttons and the button that starts the tour over them. The
// targets are held in guarded pointers, because the step function is stored in the page and may
// outlive them.
QWidget* KitGallery::coachSection()
{
    auto* coach = new Section(QStringLiteral("Coach mark"));
    auto* row = new QWidget;
    auto* cl = new QHBoxLayout(row);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(AppSpacing::md);
    auto* pipeline = new SecondaryButton(QStringLiteral("Pipeline"), [] {});
    auto* renewals = new SecondaryButton(QStringLiteral("Rinnovi"), [] {});
    pipeline->setMinimumWidth(140);
    renewals->setMinimumWidth(140);
    QPointer<QWidget> first = pipeline;
    QPointer<QWidget> second = renewals;
    auto* show = new PrimaryButton(QStringLiteral("Mostra il tour"), [this, first, second] {
        // One tour at a time: a further click does nothing until the spotlight is deleted, which
        // resets m_coach to null by itself.
        if (m_coach)
            return;
        // Builds step 0 or 1 from its index. Everything is captured by value, since the function
        // is copied into m_coachStep and called again after this click handler has returned.
        auto stepOf = [this, first, second](int index) {
            InScreenSpotlightStep s;
            s.stepIndex = index;
            s.stepCount = 2;
            s.target = index == 0 ? first : second;
            // The first step lights up both buttons but places the card against the first; the
            // second step has a single target.
            if (index == 0)
                s.extras = {second};
            s.title = index == 0 ? QStringLiteral("La pipeline clienti") : QStringLiteral("I rinnovi");
            s.body = index == 0 ? QStringLiteral("Qui vedi i clienti per fase: nuovi, attivi, a rischio.")
                                : QStringLiteral("Chi rinnova questo mese, in un colpo d'occhio.");
            s.onSkip = [this] { delete m_coach.data(); };
            // On step 0 this builds step 1 and hands it to the same spotlight; on step 1 it
            // deletes the spotlight and the tour is over. It goes through m_coachStep because the
            // lambda stepOf cannot refer to itself.
            s.onNext = [this, index] {
                if (index == 0 && m_coach)
                    m_coach->setStep(m_coachStep(1));
                else
                    delete m_coach.data();
            };
            return s;
        };
        // Stored before the spotlight is made, so that the first onNext already finds it.
        m_coachStep = stepOf;
        m_coach = new InScreenSpotlight(stepOf(0), this);
    });
    show->setObjectName(QStringLiteral("galleryCoach"));
    cl->addWidget(pipeline);
    cl->addWidget(renewals);
    cl->addWidget(show);
    cl->addStretch();
    coach->addRow(row);
    return coach;
}

// A missing setting counts as false, so the gallery must be asked for.
bool KitGallery::isRequested(const AppSettings& settings)
{
    return settings.prefs().value(QLatin1String(kSettingKey), false).toBool();
}
