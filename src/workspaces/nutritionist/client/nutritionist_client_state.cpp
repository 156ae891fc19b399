// The dashboard's members that the client panel changes: open sections, chart period and kind,
// the note being edited, the charts' reads, and the panel's return from the client page.
#include "workspaces/nutritionist/client/nutritionist_client_panel.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_screen.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_widgets.h"
#include "workspaces/nutritionist/nutritionist_service.h"
#include "workspaces/nutritionist/nutritionist_service_provider.h"

#include <QDebug>
#include <QHBoxLayout>

void NutritionistDashboardScreen::toggleSection(const QString& key)
{
    // remove answers false when the key was not in the set, so one call both tests for an open
    // section and closes it; only a closed one reaches the insert.
    if (!m_state.expandedSections.remove(key))
        m_state.expandedSections.insert(key);
    panel()->refreshSections();
}

void NutritionistDashboardScreen::setChartPeriod(const QString& period)
{
    // The period is stored before loadCharts runs, because loadChartData copies it and compares it
    // again at each answer. The refresh in between redraws the panel without waiting for the
    // reads.
    m_state.chartPeriod = period;
    panel()->refreshCharts();
    loadCharts();
}

void NutritionistDashboardScreen::setWeightTab(const QString& tab)
{
    // The tab only chooses how data already held is drawn, so no request follows.
    m_state.weightTab = tab;
    panel()->refreshCharts();
}

void NutritionistDashboardScreen::setEditingNoteId(std::optional<QString> id)
{
    m_state.editingNoteId = std::move(id);
}

QCoro::Task<> NutritionistDashboardScreen::loadChartData()
{
    if (!m_state.selectedClientId)
        co_return;
    QPointer<NutritionistDashboardScreen> self = this;
    // Client, period and service are taken before the first wait. After it the code touches the
    // screen only through self, since the screen may be gone by then.
    const QString clientId = *m_state.selectedClientId;
    const QString period = m_state.chartPeriod;
    const std::shared_ptr<NutritionistService> service = m_container.read(nutritionistServiceProvider);
    // An answer counts only while its client and period are the ones shown.
    auto current = [self, clientId, period] {
        // Select A, then B while A's history is on its way: the selected id is B, so A's answer is
        // dropped. self is tested first because the other two comparisons read through it.
        return self && self->m_state.selectedClientId == clientId && self->m_state.chartPeriod == period;
    };
    // Each read has its own try, so a failed weight history still lets the diet consistency load.
    try {
        const QJsonObject history = co_await service->getClientWeightHistory(clientId, period);
        if (current()) {
            self->m_state.weightHistory = history;
            self->panel()->refreshCharts();
        }
    } catch (...) {
        qDebug().noquote() << "[Nutritionist]" << ("weight history of " + clientId + " not read");
    }
    if (!self)
        co_return;
    try {
        const QJsonObject diet = co_await service->getClientDietConsistency(clientId, period);
        if (current()) {
            self->m_state.dietConsistency = diet;
            self->panel()->refreshCharts();
        }
    } catch (...) {
        qDebug().noquote() << "[Nutritionist]" << ("diet consistency of " + clientId + " not read");
    }
}

void NutritionistDashboardScreen::loadCharts()
{
    if (!m_state.selectedClientId)
        return;
    Q_EMIT chartsRequested(*m_state.selectedClientId);
    fireAndForget(loadChartData(), "[Nutritionist]");
}

void NutritionistDashboardScreen::openClientPage(const QString& clientId)
{
    // The page already open (a reload after a save) follows the new answer.
    if (m_clientPage) {
        // A second page would need the panel that the open page already holds, so only the detail
        // is redrawn.
        refreshDetail();
        return;
    }
    QPointer<NutritionistDashboardScreen> self = this;
    m_clientPage = new NutritionistClientPage(
        clientId,
        [self] {
            if (!self)
                return;
            self->returnPanel();
            self->clearSelection();
        },
        this, panel());
    ++m_pagesOpened;
    refreshDetail();
}

void NutritionistDashboardScreen::returnPanel()
{
    if (!m_clientPage)
        return;
    QWidget* panel = m_clientPage->releasePanel();
    // addWidget puts the panel back under the row's widget; a change of parent hides a widget,
    // hence the show.
    if (panel == m_panel) {
        m_panelRow->addWidget(m_panel);
        m_panel->show();
    }
}
