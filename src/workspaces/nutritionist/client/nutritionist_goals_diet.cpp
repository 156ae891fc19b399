/*
 * Builds the goal and diet section of the client panel and carries out its four actions: set the
 * weight goal, assign the draft as the diet, remove the diet, export it as a PDF. The draft lives
 * in the dashboard's planner, which the embedded planner area also edits; its changed signal
 * brings the card up to date. Each action copies what it needs before its first wait and
 * afterwards reaches widgets and planner through guarded pointers. Assigning and removing share
 * one committing flag, and both write to the planner's stored sets only after all their requests
 * have succeeded.
 */
#include "workspaces/nutritionist/client/nutritionist_goals_diet.h"

#include "core/platform/clock.h"
#include "core/platform/receipt_file_layer.h"
#include "core/state/cache_providers.h"
#include "core/theme/nutritionist_palette.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "core/utils/number_parse.h"
#include "features/nutrition/diet_wizard_parts.h"
#include "kit/app_loader.h"
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "kit/confirm_dialog.h"
#include "kit/styled_text.h"
#include "workspaces/nutritionist/client/nutritionist_client_inputs.h"
#include "workspaces/nutritionist/client/nutritionist_diet_rules.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_screen.h"
#include "workspaces/nutritionist/nutritionist_service_provider.h"
#include "workspaces/nutritionist/planner/nutritionist_diet_pdf.h"
#include "workspaces/nutritionist/planner/nutritionist_planner_area.h"
#include "workspaces/nutritionist/planner/nutritionist_planner_dialogs.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A missing name, one that is not a string and an empty one all give the caller's fallback, so the
// texts built from it never have a gap.
QString goalsDietName(const QJsonObject& detail, const QString& none)
{
    const QJsonValue name = detail.value(QLatin1String("name"));
    return name.isString() && !name.toString().isEmpty() ? name.toString() : none;
}

void goalsDietSnack(QWidget* context, const QString& text)
{
    showSnack(context, text);
}

QString goalsDietButtonStyle(const QColor& background, const QColor& text)
{
    // HexArgb writes the alpha into the colour; the plain name() form would drop it and turn the
    // 0.08 and 0.12 tints solid.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px; padding: 9px 14px;"
                          " font-size: 13px; font-weight: 600; } QPushButton:disabled { color: %3; }")
        .arg(background.name(QColor::HexArgb), text.name(QColor::HexArgb), AppColors::textHint.name(QColor::HexArgb));
}

} // namespace

// Builds the section from top to bottom and wires it last. The closing refreshCta touches every
// widget of the card, so it can run only once all of them exist.
NutritionistGoalsDiet::NutritionistGoalsDiet(NutritionistDashboardScreen* dashboard, QWidget* parent)
    : QWidget(parent)
    , m_dashboard(dashboard)
{
    setObjectName(QStringLiteral("goalsDiet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(StyledText::label(QStringLiteral("Obiettivo Peso"), 12, 600,
                                     AppColors::textSecondary, this,
                                     StyledText::Option::paletteColour));
    m_goalLabel = StyledText::label(QString(), 13, 400, AppColors::textSecondary, this,
                                    StyledText::Option::paletteColour);
    m_goalLabel->setObjectName(QStringLiteral("weightGoalLabel"));
    // setDetail writes the current goal inside a bold, coloured tag, which needs rich text.
    m_goalLabel->setTextFormat(Qt::RichText);
    col->addWidget(m_goalLabel);
    auto* goalRow = new QHBoxLayout;
    m_goalField = new QLineEdit(this);
    m_goalField->setObjectName(QStringLiteral("weightGoalField"));
    QWidget* goalBox = dashboard->field(QStringLiteral("Peso obiettivo kg"), m_goalField, this);
    goalBox->setFixedWidth(150);
    goalRow->addWidget(goalBox);
    // The button actions below hold this guarded pointer instead of a bare this, so an action
    // started after the section is gone does nothing.
    QPointer<NutritionistGoalsDiet> self(this);
    // The action awaits setWeightGoal, so its task ends only when the write has been answered.
    m_goalButton = nutritionistBusyButton(QStringLiteral("Imposta"), QStringLiteral("weightGoalSet"), this,
                                          [self]() -> QCoro::Task<> {
                                              if (self)
                                                  co_await self->setWeightGoal();
                                          },
                                          this);
    goalRow->addWidget(m_goalButton, 0, Qt::AlignBottom);
    goalRow->addStretch(1);
    col->addLayout(goalRow);

    col->addWidget(StyledText::label(QStringLiteral("Piano Dieta"), 12, 600,
                                     AppColors::textSecondary, this,
                                     StyledText::Option::paletteColour));
    // The four targets wrap onto a second row when the panel is narrower than them.
    auto* targetsBox = new QWidget(this);
    auto* targets = new WizardFlowLayout(targetsBox, 12);
    const QString labels[] = {QStringLiteral("Calorie"), QStringLiteral("Proteine (g)"), QStringLiteral("Carboidrati (g)"),
                              QStringLiteral("Grassi (g)")};
    // Labels, object names and m_targets share one order: calories, protein, carbs, fat. setDetail
    // and commitClientDiet rely on the same indices, so a reordering here has to be made there
    // too.
    const char* names[] = {"targetCalories", "targetProtein", "targetCarbs", "targetFat"};
    for (int i = 0; i < 4; ++i) {
        m_targets[i] = new QLineEdit(this);
        m_targets[i]->setObjectName(QLatin1String(names[i]));
        QWidget* box = dashboard->field(labels[i], m_targets[i], this);
        box->setFixedWidth(150);
        targets->addWidget(box);
    }
    col->addWidget(targetsBox);

    // The area works on the dashboard's own planner, not on a copy, so the drafts edited in it are
    // the ones commitClientDiet sends.
    m_area = new NutritionistPlannerArea(dashboard->container(), dashboard->planner(), this);
    col->addWidget(m_area);

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("assignDietCta"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The rule is tied to the card's object name, which keeps its border and background off the
    // labels and buttons inside.
    card->setStyleSheet(QStringLiteral("#assignDietCta { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(AppColors::withOpacity(AppColors::primary, 0.08).name(QColor::HexArgb),
                                 AppColors::withOpacity(AppColors::primary, 0.3).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->addWidget(StyledText::label(QStringLiteral("\u2705"), 20, 400, AppColors::text, card,
                                     StyledText::Option::paletteColour));
    auto* texts = new QVBoxLayout;
    m_ctaTitle = StyledText::label(QStringLiteral("Pronto per essere assegnato"), 14, 700,
                                   AppColors::text, card, StyledText::Option::paletteColour);
    m_ctaText = StyledText::label(QString(), 12, 400, AppColors::textSecondary, card,
                                  StyledText::Option::paletteColour);
    m_ctaText->setObjectName(QStringLiteral("assignDietText"));
    m_ctaText->setWordWrap(true);
    texts->addWidget(m_ctaTitle);
    texts->addWidget(m_ctaText);
    row->addLayout(texts, 1);
    m_pdf = new QPushButton(QStringLiteral("\U0001F4C4 PDF"), card);
    m_pdf->setObjectName(QStringLiteral("dietPdf"));
    m_pdf->setStyleSheet(goalsDietButtonStyle(AppColors::withOpacity(AppColors::text, 0.08), AppColors::text));
    m_remove = new QPushButton(QStringLiteral("\U0001F5D1 Rimuovi dieta"), card);
    m_remove->setObjectName(QStringLiteral("dietRemove"));
    m_remove->setStyleSheet(goalsDietButtonStyle(AppColors::withOpacity(AppColors::error, 0.12), AppColors::error));
    m_spinner = new AppLoader(card);
    m_spinner->setFixedSize(18, 18);
    m_spinner->hide();
    m_assign = new QPushButton(card);
    m_assign->setObjectName(QStringLiteral("dietAssign"));
    m_assign->setStyleSheet(goalsDietButtonStyle(AppColors::primary, AppColors::onPrimary));
    row->addWidget(m_pdf);
    row->addWidget(m_remove);
    row->addWidget(m_spinner);
    row->addWidget(m_assign);
    col->addWidget(card);

    // Makes a click handler out of a coroutine method. A click cannot wait for a task, so the task
    // is started and left to run, and self is tested at the moment of the click.
    auto run = [self](QCoro::Task<> (NutritionistGoalsDiet::*action)()) {
        return [self, action] {
            if (self)
                fireAndForget((self.data()->*action)(), "[Nutritionist]");
        };
    };
    connect(m_pdf, &QPushButton::clicked, this, run(&NutritionistGoalsDiet::exportClientDietPdf));
    connect(m_remove, &QPushButton::clicked, this, run(&NutritionistGoalsDiet::removeClientDiet));
    connect(m_assign, &QPushButton::clicked, this, run(&NutritionistGoalsDiet::commitClientDiet));
    // Each edit of a draft can change the food count, on which the card's text and buttons depend.
    connect(dashboard->planner(), &NutritionistPlanner::changed, this, &NutritionistGoalsDiet::refreshCta);
    refreshCta();
}

NutritionistPlanner* NutritionistGoalsDiet::planner() const
{
    // The dashboard is held by a guarded pointer, so callers get null here once it has gone and
    // must test for it.
    return m_dashboard ? m_dashboard->planner() : nullptr;
}

std::optional<QString> NutritionistGoalsDiet::clientId() const
{
    // Read afresh from the dashboard at every call, so the answer can differ before and after a
    // wait; actions copy it first.
    return m_dashboard ? m_dashboard->state().selectedClientId : std::nullopt;
}

void NutritionistGoalsDiet::setDetail(const QJsonObject& detail)
{
    // Kept because the removal and the PDF take the client's name from it later.
    m_detail = detail;
    const QJsonValue goal = detail.value(QLatin1String("weight_goal"));
    // A goal of 72.5 shows as "72.5 kg". A goal that is neither number nor text gives an empty
    // string, which shows as "Non impostato" and empties the field.
    const QString goalText = nutritionistdiet::targetText(goal);
    m_goalLabel->setText(QStringLiteral("Obiettivo attuale: <b style=\"color:%1\">%2</b>")
                             .arg(AppColors::text.name(), goalText.isEmpty() ? QStringLiteral("Non impostato")
                                                                             : goalText.toHtmlEscaped() + QStringLiteral(" kg")));
    m_goalField->setText(goalText);
    // Without a diet object this is an empty object, and the four target fields become blank. Text
    // typed there and not yet sent is replaced in either case.
    const QJsonObject diet = detail.value(QLatin1String("diet")).toObject();
    const char* keys[] = {"calories_target", "protein_target", "carbs_target", "fat_target"};
    for (int i = 0; i < 4; ++i)
        m_targets[i]->setText(nutritionistdiet::targetText(diet.value(QLatin1String(keys[i]))));
    // The client comes from the dashboard's selection, not from the detail, so the selection must
    // be set before a detail is handed in.
    if (m_area)
        m_area->setClient(clientId());
    refreshCta();
}

// Works out the whole card from the planner, the selected client and the committing flag. It keeps
// nothing of its own, so it may be called at any time and as often as needed.
void NutritionistGoalsDiet::refreshCta()
{
    NutritionistPlanner* p = planner();
    const std::optional<QString> id = clientId();
    // Zero also stands for no planner, no client, or a client without a draft, so the later lines
    // need no separate tests for these.
    const int n = p && id ? plannerrules::foodCount(p->data().clientDrafts.value(*id)) : 0;
    const bool committed = p && id && p->data().committedClientIds.contains(*id);
    m_ctaText->setText(n == 0 ? QStringLiteral("Aggiungi prima qualche alimento al piano settimanale.")
                              : QStringLiteral("Quando confermi, %1 alimenti diventeranno la dieta ufficiale del cliente.").arg(n));
    m_pdf->setVisible(n > 0);
    // An assigned diet can be removed even when the draft is empty. With 0 foods and a committed
    // client the remove button shows, the PDF button is hidden and the assign button is disabled.
    m_remove->setVisible(n > 0 || committed);
    m_pdf->setEnabled(!m_committing);
    m_remove->setEnabled(!m_committing);
    m_assign->setEnabled(n > 0 && !m_committing && id.has_value());
    m_assign->setText(m_committing ? QStringLiteral("Invio\u2026") : QStringLiteral("\u27A4 Assegna dieta"));
    m_spinner->setVisible(m_committing);
}

void NutritionistGoalsDiet::setCommitting(bool on)
{
    // The flag and the card change together: while it is set all three buttons are disabled, the
    // spinner shows, and commitClientDiet and removeClientDiet return at their first test.
    m_committing = on;
    refreshCta();
}

QCoro::Task<> NutritionistGoalsDiet::setWeightGoal()
{
    QPointer<NutritionistDashboardScreen> dashboard = m_dashboard;
    const std::optional<QString> id = clientId();
    if (!dashboard || !id)
        co_return;
    // The same reader as every weight the user types: point or comma.
    const std::optional<double> goal = parseDecimal(m_goalField->text().trimmed());
    // "72,5" goes through as 72.5; empty text, words, 0 and negative numbers stop here with the
    // toast and send nothing.
    if (!goal || *goal <= 0) {
        dashboard->toast(kGoalInvalid);
        co_return;
    }
    const std::shared_ptr<NutritionistService> service = dashboard->container().read(nutritionistServiceProvider);
    const QString clientIdCopy = *id;
    const double kg = *goal;
    // The lambda owns the service, the id and the weight, so the write reads nothing from this
    // widget, which may go while the request runs.
    const auto write = [service, clientIdCopy, kg]() -> QCoro::Task<> {
        co_await service->setWeightGoal(clientIdCopy, kg);
    };
    const bool saved = co_await nutritionistWrite(dashboard, write);
    if (!saved || !dashboard)
        co_return;
    dashboard->toast(QStringLiteral("Obiettivo impostato!"));
    // Selecting the client again is what brings the stored goal back into the section.
    fireAndForget(dashboard->selectClient(clientIdCopy), "[Nutritionist]");
}

// Sends the targets, if there are any, then the seven days of the draft one after another, and
// marks the client as committed once all have gone through.
QCoro::Task<> NutritionistGoalsDiet::commitClientDiet()
{
    NutritionistPlanner* p = planner();
    const std::optional<QString> id = clientId();
    // The flag is tested as well as the button being disabled, since the method is public and can
    // be called without a click.
    if (!p || !id || m_committing)
        co_return;
    // What goes and to whom is taken now, before the first request.
    const QString client = *id;
    // A copy: edits made in the planner while the requests run do not get into the days still to
    // be sent.
    const PlannerWeekPlan draft = p->data().clientDrafts.value(client);
    const nutritionistdiet::Targets targets = nutritionistdiet::readTargets(
        m_targets[0]->text(), m_targets[1]->text(), m_targets[2]->text(), m_targets[3]->text());
    // This leaves before setCommitting, so there is no busy state to take back.
    if (targets.invalidCalories) {
        goalsDietSnack(this, nutritionistdiet::kInvalidCalories);
        co_return;
    }
    QPointer<NutritionistGoalsDiet> self(this);
    QPointer<NutritionistPlanner> plannerGuard(p);
    const std::shared_ptr<NutritionistService> service = m_dashboard->container().read(nutritionistServiceProvider);
    setCommitting(true);
    // The failure leaves the try as text, so that the steps after it run on both paths and the
    // busy state is always lifted.
    QString failure;
    try {
        // Blank calories skip only this request; the week is sent all the same.
        if (targets.send)
            co_await service->assignDiet(client, targets.calories, targets.protein, targets.carbs, targets.fat);
        for (int day = 0; day < 7; ++day) {
            // A day missing from the draft reads as an empty plan and goes out as an empty array.
            // All seven days are written, so a day emptied in the planner is emptied for the
            // client too.
            const OJson meals = nutritionistdiet::dayMeals(draft.value(day));
            co_await service->setClientWeeklyMealPlan(client, day, meals);
        }
    } catch (...) {
        failure = nutritionistdiet::failureText(std::current_exception());
    }
    // The planner is guarded apart from the widget: if the section closes during the requests, the
    // success is still recorded and saved.
    if (failure.isEmpty() && plannerGuard) {
        // The test keeps each client in the list once, however often a diet is assigned.
        if (!plannerGuard->data().committedClientIds.contains(client))
            plannerGuard->data().committedClientIds << client;
        plannerGuard->saveKey(NutritionistPlannerStore::kCommittedClients);
    }
    if (!self)
        co_return;
    self->setCommitting(false);
    goalsDietSnack(self, failure.isEmpty() ? QStringLiteral("Dieta assegnata al cliente!")
                                           : QStringLiteral("Errore invio dieta: ") + failure);
}

// Asks first, then overwrites each day with an empty meal list and, once all seven are through,
// forgets the client in the planner.
QCoro::Task<> NutritionistGoalsDiet::removeClientDiet()
{
    NutritionistPlanner* p = planner();
    const std::optional<QString> id = clientId();
    if (!p || !id || m_committing)
        co_return;
    const QString client = *id;
    // Taken before the dialog opens, so that the question and the closing message name the same
    // person even if another detail is loaded meanwhile.
    const QString name = goalsDietName(m_detail, QStringLiteral("il cliente"));
    QPointer<NutritionistGoalsDiet> self(this);
    QPointer<NutritionistPlanner> plannerGuard(p);
    const std::shared_ptr<NutritionistService> service = m_dashboard->container().read(nutritionistServiceProvider);
    ConfirmRequest ask;
    ask.title = QStringLiteral("Rimuovi dieta");
    ask.message = QStringLiteral("Vuoi rimuovere la dieta assegnata a ") + name +
                  QStringLiteral("? Il cliente non vedrà più alcuna dieta nella sua app.");
    ask.confirmText = QStringLiteral("\U0001F5D1 Rimuovi");
    ask.destructive = true;
    const bool yes = co_await confirm(this, ask);
    // The section can vanish while the dialog is open, so a yes alone is not enough to go on.
    if (!yes || !self)
        co_return;
    self->setCommitting(true);
    QString failure;
    try {
        for (int day = 0; day < 7; ++day) {
            // There is no separate delete request here: removing the diet means sending an empty
            // array for every day.
            const OJson none = OJson::array();
            co_await service->setClientWeeklyMealPlan(client, day, none);
        }
    } catch (...) {
        failure = nutritionistdiet::failureText(std::current_exception());
    }
    // A failure on any day leaves the draft, the committed mark and the template links as they
    // were, so the remove button stays available for another try.
    if (failure.isEmpty() && plannerGuard) {
        PlannerData& data = plannerGuard->data();
        data.clientDrafts.remove(client);
        data.committedClientIds.removeAll(client);
        // The lists are changed in place through the reference; a template whose last client goes
        // keeps its entry with an empty list.
        for (QStringList& clients : data.templateAssignments)
            clients.removeAll(client);
        plannerGuard->saveKey(NutritionistPlannerStore::kClientDrafts);
        plannerGuard->saveKey(NutritionistPlannerStore::kCommittedClients);
        plannerGuard->saveKey(NutritionistPlannerStore::kTemplateAssignments);
        // Emitted after all three sets are changed and saved, so that listeners, refreshCta among
        // them, read the final state.
        emit plannerGuard->changed();
    }
    if (!self)
        co_return;
    self->setCommitting(false);
    goalsDietSnack(self, failure.isEmpty() ? QStringLiteral("Dieta rimossa da ") + name + QLatin1Char('.')
                                           : QStringLiteral("Errore rimozione dieta: ") + failure);
}

// Gathers everything the document needs on the window's thread, then lays out and saves the PDF on
// another one. It sends nothing and does not touch the committing flag.
QCoro::Task<> NutritionistGoalsDiet::exportClientDietPdf()
{
    NutritionistPlanner* p = planner();
    const std::optional<QString> id = clientId();
    if (!p || !id || !m_dashboard)
        co_return;
    nutritionistpdf::DietPdfInput input;
    input.clientName = goalsDietName(m_detail, QStringLiteral("Cliente"));
    input.week = p->data().clientDrafts.value(*id);
    QMap<int, int> meals;
    // The meal counts are read from the planner now; the worker later asks this map and never the
    // planner, which belongs to the window's thread.
    for (int day = 0; day < 7; ++day)
        meals.insert(day, p->mealsForDay(*id, day));
    // The lambda holds its own copy of the map. Days 0 to 6 are in it, so 5 answers only for a day
    // outside the week.
    input.mealsForDay = [meals](int day) { return meals.value(day, 5); };
    // One reading of the clock serves both the document and the file name, so their days agree. It
    // is local time: 23:30 UTC is already the next day at UTC+2.
    const QDateTime now = m_dashboard->container().read(clockProvider)->nowUtc().toLocalTime();
    input.madeAt = now;
    const QString fileName = nutritionistdiet::pdfFileName(input.clientName, now.date());
    const std::shared_ptr<ReceiptFileLayer> files = m_dashboard->container().read(receiptFileLayerProvider);
    QPointer<NutritionistGoalsDiet> self(this);
    // Seven pages are laid out and written away from the window's thread; a failure comes back
    // as its text.
    const auto build = [input, files, fileName] {
        // Caught inside the worker, so the awaiting side receives a text to show in both cases.
        try {
            const QByteArray bytes = nutritionistpdf::buildDietPdf(input);
            return QStringLiteral("PDF scaricato: ") + files->save(bytes, fileName);
        } catch (...) {
            return QStringLiteral("Errore generazione PDF: ") + exceptionText(std::current_exception());
        }
    };
    // The wait resumes on the window's thread, where the message may be shown. The file is saved
    // even if the section has closed; only the message is then left out.
    const QString shown = co_await QtConcurrent::run(build);
    if (self)
        goalsDietSnack(self, shown);
}
