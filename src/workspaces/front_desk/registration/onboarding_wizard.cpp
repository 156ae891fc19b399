/*
 * Keeps a new client's registration in one state object and walks through it in five steps,
 * showing a form for the current one. OnboardingWizardState owns the values, so goToStep can drop
 * a form and build another without losing input. The back button moves through goToStep itself,
 * while the next button just emits nextRequested or submitRequested. After a change of the state,
 * rebuild redraws the indicator and buttons and then emits stateChanged. The two loads started by
 * the constructor are coroutines that may outlast the wizard, so they test a QPointer after their
 * wait before they touch a member.
 */
#include "workspaces/front_desk/registration/onboarding_wizard.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "workspaces/front_desk/desk/desk_text.h"
#include "workspaces/front_desk/registration/reactivate_search_sheet.h"
#include "workspaces/front_desk/registration/registration_steps_controller.h"
#include "workspaces/front_desk/staff_provider.h"
#include "workspaces/front_desk/staff_service.h"
#include "workspaces/front_desk/staff_service_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Passed to DraggableSheetFrame in the order start, minimum, maximum; the start lies between the
// two limits.
constexpr double kWizardSheetStart = 0.8;
constexpr double kWizardSheetMin = 0.5;
constexpr double kWizardSheetMax = 0.95;

// HexArgb writes #AARRGGBB, which style sheets accept, so translucent colours keep their alpha.
// Plain name() drops it, and white at 0.06 would turn solid.
QString wizardCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

} // namespace

// ---- state

QString OnboardingWizardState::stepTitle(int step)
{
    // One title per step, so the list has to change together with kStepCount. An index outside it
    // gives an empty title.
    static const QStringList titles{QStringLiteral("Informazioni"), QStringLiteral("Anagrafica EPS"),
                                    QStringLiteral("Documenti"), QStringLiteral("Piano"),
                                    QStringLiteral("Riepilogo")};
    return step >= 0 && step < titles.size() ? titles.at(step) : QString();
}

void OnboardingWizardState::setSignature(std::optional<QString> data)
{
    // The flag is derived from the presence of a value, so it cannot disagree with the stored
    // signature.
    m_waiverSigned = data.has_value();
    m_signatureData = std::move(data);
}

void OnboardingWizardState::setMedicalCertificate(QString dataUrl, QString fileName)
{
    m_medicalCertData = std::move(dataUrl);
    m_medicalCertFileName = std::move(fileName);
}

void OnboardingWizardState::clearMedicalCertificate()
{
    m_medicalCertData.reset();
    m_medicalCertFileName.reset();
}

bool OnboardingWizardState::bornInItaly() const
{
    // Trimmed and lowered before the comparison, so " ITALIA " counts as Italy. An empty field
    // counts too, so clearing the country does not by itself clear the province of birth.
    const QString country = countryOfBirth.text().trimmed().toLower();
    return country.isEmpty() || country == QLatin1String("italia") || country == QLatin1String("italy") ||
           country == QLatin1String("it") || country == QLatin1String("ita");
}

QString OnboardingWizardState::fullName() const
{
    // The outer trim removes the joining blank when one part is empty: a last name alone gets no
    // trailing blank, a first name alone no leading one.
    return (lastName.trimmed() + QLatin1Char(' ') + firstName.trimmed()).trimmed();
}

QJsonObject OnboardingWizardState::selectedPlan() const
{
    if (!selectedPlanId)
        return {};
    // The ids are compared as text because the selection is stored as text. A selected id that is
    // not in the current plans ends in the same empty record as no selection.
    for (const QJsonValue& v : plans) {
        const QJsonObject plan = v.toObject();
        if (deskValueText(plan.value(QLatin1String("id"))) == *selectedPlanId)
            return plan;
    }
    return {};
}

bool registrationSignsOnPhone(QSize window)
{
    // Both limits are strict: 1024 by 768 passes, 1280 by 600 fails on the shorter side, and 900
    // by 1200 fails on the width. An invalid QSize() fails as well, which means signing on this
    // device.
    return std::min(window.width(), window.height()) > 600 && window.width() > 900;
}

// ---- wizard

OnboardingWizard::OnboardingWizard(ProviderContainer& ref, QWidget* openerContext, QWidget* parent)
    : DraggableSheetFrame(kWizardSheetStart, kWizardSheetMin, kWizardSheetMax, parent)
    , m_ref(ref)
    , m_opener(openerContext)
    , m_state(std::make_unique<OnboardingWizardState>())
{
    setObjectName(QStringLiteral("onboardingWizard"));
    QVBoxLayout* col = body();
    col->setContentsMargins(20, 0, 20, 16);
    col->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Registra Nuovo Cliente"), this);
    title->setObjectName(QStringLiteral("wizardTitle"));
    title->setFont(AppTheme::font(20, 800));
    StyledText::setColour(title, AppColors::text);
    titleRow->addWidget(title, 1);
    auto* close = new QPushButton(QStringLiteral("\u2715"), this);
    close->setObjectName(QStringLiteral("wizardClose"));
    close->setToolTip(QStringLiteral("Chiudi"));
    close->setFixedSize(36, 36);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px;"
                                        " font-size: 15px; }")
                             .arg(wizardCss(AppColors::white(0.06)), wizardCss(AppColors::textSecondary)));
    connect(close, &QPushButton::clicked, this, &OnboardingWizard::closeSheet);
    titleRow->addWidget(close);
    col->addLayout(titleRow);

    auto* reactivate = new QPushButton(QStringLiteral("\u21BB  Ex-membro? Cerca e riattiva"), this);
    reactivate->setObjectName(QStringLiteral("wizardReactivate"));
    reactivate->setCursor(Qt::PointingHandCursor);
    reactivate->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                             " border-radius: 12px; padding: 10px 12px; text-align: left;"
                                             " font-weight: 600; }")
                                  .arg(wizardCss(AppColors::withOpacity(AppColors::primary, 0.08)),
                                       wizardCss(AppColors::primary),
                                       wizardCss(AppColors::withOpacity(AppColors::primary, 0.25))));
    connect(reactivate, &QPushButton::clicked, this, [this] { fireAndForget(showReactivateSearch(), "[Wizard]"); });
    col->addWidget(reactivate);

    auto* bars = new QHBoxLayout;
    bars->setSpacing(6);
    // Equal stretch gives the bars equal widths. Their colours come from updateChrome, which needs
    // all kStepCount entries filled here.
    for (int i = 0; i < OnboardingWizardState::kStepCount; ++i) {
        m_bars[i] = new QWidget(this);
        m_bars[i]->setObjectName(QStringLiteral("wizardStepBar%1").arg(i));
        m_bars[i]->setFixedHeight(4);
        bars->addWidget(m_bars[i], 1);
    }
    col->addLayout(bars);
    m_stepTitle = new QLabel(this);
    m_stepTitle->setObjectName(QStringLiteral("wizardStepTitle"));
    m_stepTitle->setFont(AppTheme::font(12, 500));
    StyledText::setColour(m_stepTitle, AppColors::white(0.55));
    col->addWidget(m_stepTitle);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("wizardStepScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* area = new QWidget(m_scroll);
    area->setObjectName(QStringLiteral("wizardStepArea"));
    area->setAutoFillBackground(false);
    // The id selector limits the transparent background to the area itself; a bare rule would also
    // reach the forms placed inside it.
    area->setStyleSheet(QStringLiteral("QWidget#wizardStepArea { background: transparent; }"));
    // The layout is installed before setWidget, as Qt requires for the scroll area to show and
    // size the content.
    m_stepArea = new QVBoxLayout(area);
    m_stepArea->setContentsMargins(0, 4, 0, 4);
    m_stepArea->setSpacing(10);
    m_scroll->setWidget(area);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    col->addWidget(m_scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_back = new QPushButton(QStringLiteral("Indietro"), this);
    m_back->setObjectName(QStringLiteral("wizardBack"));
    m_back->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                         " border-radius: 14px; padding: 12px; font-weight: 600; }")
                              .arg(wizardCss(AppColors::text), wizardCss(AppColors::white(0.15))));
    // The step is read at the click, not at connection time, so this one connection serves all
    // steps.
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_state->currentStep > 0)
            goToStep(m_state->currentStep - 1);
    });
    buttons->addWidget(m_back, 1);
    // The kit's call to action: while the registration is sent it shows its white spinner.
    m_next = new PrimaryButton(QStringLiteral("Avanti"), [this] {
        // Steps count from 0, so the last of the five is 4: there the button asks to submit, on 0
        // to 3 it reports the step. The wizard does not move here by itself.
        if (m_state->currentStep == OnboardingWizardState::kStepCount - 1)
            Q_EMIT submitRequested();
        else
            Q_EMIT nextRequested(m_state->currentStep);
    }, this);
    m_next->setObjectName(QStringLiteral("wizardNext"));
    m_next->setFullWidth(true);
    m_next->setSpinnerColor(AppColors::white(1.0));
    // Takes its height from the kit's button so the two line up in the row.
    m_back->setFixedHeight(m_next->minimumHeight());
    buttons->addWidget(m_next, 1);
    col->addLayout(buttons);

    // Start: the two loads run side by side; the country listener keeps the province in step.
    fireAndForget(loadPlans(), "[Wizard]");
    // A QCoro task runs as soon as it is called, up to its first suspension. The loads therefore
    // start after the bars, title and buttons exist, because a load that ends at once calls
    // rebuild, which uses them.
    fireAndForget(loadWaiverTemplate(), "[Wizard]");
    m_countryListener = connect(&m_state->countryOfBirth, &EditableText::changed, this,
                                &OnboardingWizard::onCountryOfBirthChanged);
    // Has to be set before goToStep(0). Otherwise step 0 would get the blank placeholder form, and
    // a later goToStep(0) would keep it because neither the step nor the form's presence had
    // changed.
    m_steps = new RegistrationStepsController(this, stepHooks());
    goToStep(0);
}

OnboardingWizard::~OnboardingWizard()
{
    // Ends the listener while the members are still whole; m_state, which owns the sender, is
    // destroyed after this body.
    disconnect(m_countryListener);
}

QSize OnboardingWizard::windowSize() const
{
    // m_opener reads null once the opener is destroyed; the wizard's own window is measured then.
    const QWidget* w = m_opener ? m_opener->window() : window();
    return w ? w->size() : QSize();
}

void OnboardingWizard::goToStep(int step)
{
    // Out-of-range steps are pulled to the nearest end: -1 becomes 0 and 7 becomes 4.
    const int clamped = std::clamp(step, 0, OnboardingWizardState::kStepCount - 1);
    // The state already starts at step 0, so the test for a missing form is what makes the
    // constructor's first call build one. Asking for the step already shown keeps its form and
    // refreshes just the indicator and buttons.
    const bool changed = clamped != m_state->currentStep || !m_stepForm;
    m_state->currentStep = clamped;
    if (changed) {
        if (m_stepForm) {
            // Out of the area at once; deleted later, as the tap that got here may come from it.
            m_stepForm->hide();
            m_stepArea->removeWidget(m_stepForm);
            m_stepForm->deleteLater();
        }
        m_stepForm = buildStepForm(clamped);
        if (m_stepForm) {
            m_stepArea->addWidget(m_stepForm);
            m_stepForm->show();
        }
        // Listeners find the new step in the state and its form in place, but the indicator and
        // buttons are updated after them.
        Q_EMIT stepChanged(clamped);
    }
    updateChrome();
}

QWidget* OnboardingWizard::buildStepForm(int step)
{
    if (m_steps) {
        QWidget* form = m_steps->buildStepForm(step);
        if (form)
            form->setObjectName(QStringLiteral("wizardStepForm%1").arg(step));
        return form;
    }
    // The steps' forms fill this area; until they come, the step's name holds its place.
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("wizardStepForm%1").arg(step));
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(0, 0, 0, 0);
    col->addStretch(1);
    return form;
}

void OnboardingWizard::rebuild()
{
    // The current form widget stays; it is expected to reread the state on the signal, after the
    // indicator and buttons have been updated.
    updateChrome();
    Q_EMIT stateChanged();
}

void OnboardingWizard::updateChrome()
{
    const int step = m_state->currentStep;
    // Bars up to and including the current step are lit: step 2 colours bars 0, 1 and 2.
    for (int i = 0; i < OnboardingWizardState::kStepCount; ++i)
        m_bars[i]->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                                     .arg(wizardCss(i <= step ? AppColors::primary : AppColors::white(0.1))));
    m_stepTitle->setText(OnboardingWizardState::stepTitle(step));
    m_back->setVisible(step > 0);
    const bool last = step == OnboardingWizardState::kStepCount - 1;
    m_next->setLabel(last ? QStringLiteral("Completa Registrazione") : QStringLiteral("Avanti"));
    // The spinner follows the state, so code that changes submitting has to call rebuild for the
    // button to show it.
    m_next->setLoading(m_state->submitting);
}

void OnboardingWizard::closeSheet()
{
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close();
}

void OnboardingWizard::snack(const QString& message)
{
    QWidget* context = m_opener ? m_opener.data() : this;
    showDeskSnack(context, message, 4000);
}

void OnboardingWizard::onCountryOfBirthChanged()
{
    // The province is cleared before rebuild, so views reread it already empty. Taking one letter
    // off "Italia" gives a foreign country and clears it; completing the word again does not bring
    // it back.
    if (!m_state->bornInItaly() && m_state->provinceOfBirth)
        m_state->provinceOfBirth.reset();
    rebuild();
}

QCoro::Task<> OnboardingWizard::loadPlans()
{
    QPointer<OnboardingWizard> self = this;
    // The shared pointer lives in the coroutine's frame and keeps the service alive during the
    // wait, even if the wizard goes.
    const std::shared_ptr<StaffService> service = m_ref.read(staffServiceProvider);
    m_loadingPlans = true;
    QJsonArray plans;
    bool ok = false;
    try {
        plans = co_await service->getSubscriptionPlans();
        ok = true;
    } catch (...) {
        // The wizard stays usable with no plans.
    }
    // Up to here only locals are touched after the wait, because the wizard may have been
    // destroyed meanwhile.
    if (!self)
        co_return;
    m_loadingPlans = false;
    // After a failure the earlier plans stay as they are and no view is told to redraw.
    if (ok) {
        m_state->plans = plans;
        rebuild();
    }
}

QCoro::Task<> OnboardingWizard::loadWaiverTemplate()
{
    QPointer<OnboardingWizard> self = this;
    const std::shared_ptr<StaffService> service = m_ref.read(staffServiceProvider);
    m_loadingWaiver = true;
    QJsonObject answer;
    bool ok = false;
    try {
        answer = co_await service->getWaiverTemplate();
        ok = true;
    } catch (...) {
        // The text stays none; the openers refuse to sign it blank.
    }
    if (!self)
        co_return;
    // Lowered for success and failure alike; while it is up, requireWaiverText starts no second
    // load.
    m_loadingWaiver = false;
    if (!ok) {
        rebuild(); // the step shows the failure and its retry
        co_return;
    }
    // "waiver_text" wins, and "text" is read when that key is absent or null. An empty string
    // under the first key still counts as present.
    QJsonValue text = answer.value(QLatin1String("waiver_text"));
    if (text.isUndefined() || text.isNull())
        text = answer.value(QLatin1String("text"));
    m_state->waiverText = deskValueText(text);
    rebuild();
}

QCoro::Task<> showClientRegistrationWizard(QWidget* context, ProviderContainer& ref)
{
    // The context serves twice: as the opener for messages and window size, and as the place the
    // sheet is shown over.
    auto* wizard = new OnboardingWizard(ref, context);
    SheetOptions options;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, wizard, AppColors::surface, options);
}
