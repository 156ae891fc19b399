#pragma once

#include "workspaces/owner/crm/owner_crm_documents.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class CrmAttentionBanner;
class CrmChipRow;
class CrmRowsView;
class ProgressRing;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QStackedWidget;

// Paints a member of the certificate or membership-card tab: initials in the class colour,
// the name and its lines, the state pill and a chevron.
class CrmDocsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCertRowHeight = 60;
    static constexpr int kCardRowHeight = 78;
    explicit CrmDocsDelegate(crmdocs::Tab tab, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    crmdocs::Tab m_tab;
    QFont m_initialsFont;
    QFont m_nameFont;
    QFont m_lineFont;
    QFont m_smallFont;
    QFont m_pillFont;
};

// "Importa CSV": picks the portal's answer, sends it, shows the report, then runs onImported;
// "Importando…" with a spinner while it runs, when taps do nothing.
class ImportEpsCsvButton : public QPushButton {
    Q_OBJECT
public:
    explicit ImportEpsCsvButton(ProviderContainer& container, std::function<void()> onImported,
                                QWidget* parent = nullptr);
    bool isBusy() const { return m_busy; }
    QString label() const;
    QCoro::Task<> pickAndImport();
    // As wide as its row needs, busy or not.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void setBusy(bool busy);

    ProviderContainer& m_container;
    std::function<void()> m_onImported;
    bool m_busy = false;
    QLabel* m_icon;
    ProgressRing* m_ring;
    QLabel* m_text;
};

// The CRM's "certificati" or "tesseramento" tab: the members of its shared list by the state of
// their certificate or card, counted in chips, the pending banner (certificates), the search and
// the rows; a row opens the certificate's review or the member's record. The list is read when
// the tab is first shown.
class CrmDocsSection : public QWidget {
    Q_OBJECT
public:
    CrmDocsSection(ProviderContainer& container, crmdocs::Tab tab, QWidget* parent = nullptr);

    crmdocs::Tab tab() const { return m_tab; }
    // "loading", "error", "notice" (cards for a gym that has none) or "content".
    QString shownState() const;
    std::optional<QString> filter() const { return m_filter; }
    QString query() const { return m_query; }
    const crmdocs::Counts& counts() const { return m_counts; }
    const QList<QJsonObject>& displayRows() const { return m_rows; }
    QString emptyText() const;
    // "empty" or "rows" inside the panel.
    QString panelState() const;

    // A chip's tap: its key, or no filter when it was the filter.
    void tapChip(const QString& key);
    void tapBanner();
    void openRow(const QJsonObject& member);
    // Filter and search cleared (the tab was left).
    void clearState();
    // Starts watching the list (the tab was shown).
    void ensureWatching();

    CrmChipRow* chips() const { return m_chips; }
    CrmAttentionBanner* banner() const { return m_banner; }
    QLineEdit* searchField() const { return m_search; }
    CrmRowsView* view() const { return m_view; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* emptyLabel() const { return m_emptyText; }
    QWidget* notice() const { return m_notice; }
    ImportEpsCsvButton* importButton() const { return m_import; }

Q_SIGNALS:
    // The rows shown were filtered again.
    void rowsChanged();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void setMembers(const QList<QJsonObject>& members);
    void refilter();
    void render();
    QWidget* buildContent();
    void invalidateList();

    ProviderContainer& m_container;
    crmdocs::Tab m_tab;
    bool m_watching = false;
    bool m_loading = true;
    bool m_eligible = true;
    QString m_errorText;
    crmdocs::Index m_index;
    crmdocs::Counts m_counts;
    std::optional<QString> m_filter;
    QString m_query;
    QList<QJsonObject> m_rows;

    QStackedWidget* m_states = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_notice = nullptr;
    CrmChipRow* m_chips = nullptr;
    ImportEpsCsvButton* m_import = nullptr;
    CrmAttentionBanner* m_banner = nullptr;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_panelStates = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyText = nullptr;
    CrmRowsView* m_view = nullptr;
};
