#pragma once

#include "workspaces/front_desk/documents/staff_documents_rules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class ProviderContainer;
class PullRefreshArea;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class StaffDocsDelegate;
class StaffDocsList;
class StaffDocsModel;
template <typename T> struct AsyncValue;

// The front desk's documents and subscriptions: counters that filter, a search, and one row per
// member that opens the certificate sheet or the subscription sheet. Above 1024 pixels of width
// it is a desktop page with a table; both layouts share the mode, filters and search.
class StaffDocumentsScreen : public QWidget {
    Q_OBJECT
public:

    explicit StaffDocumentsScreen(ProviderContainer& ref, QWidget* parent = nullptr);

    staffdocs::Mode mode() const { return m_mode; }
    QString docFilter() const { return m_docFilter; }
    QString subFilter() const { return m_subFilter; }
    QString search() const { return m_search; }
    bool isDesktop() const { return m_wide; }
    QLineEdit* searchField() const { return m_searchField; }
    QListView* list() const;
    // The list area's page: the list, the skeleton rows, the error or the empty view.
    QWidget* shownBody() const;
    StaffDocsModel* model() const { return m_model; }
    StaffDocsDelegate* delegate() const { return m_delegate; }
    PullRefreshArea* pullArea() const { return m_pull; }

    void setMode(staffdocs::Mode mode);
    void toggleDocFilter(const QString& key);
    void toggleSubFilter(const QString& key);
    // Opens the sheet of the shown row.
    void openRow(int row);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchBuckets(bool on);
    void refresh();
    void rebuildHead();
    void refreshRows();
    // The mode's list ordered and filtered, ready for the search.
    void rebuildOrdered();
    void rebuildTableHeader();
    QWidget* buildModeToggle(QWidget* parent);
    void addDocCounters(QVBoxLayout* col, QWidget* parent);
    void addSubCounters(QVBoxLayout* col, QWidget* parent);

    ProviderContainer& m_ref;
    staffdocs::Mode m_mode = staffdocs::Mode::documents;
    QString m_docFilter;
    QString m_subFilter;
    QString m_search;
    bool m_wide = false;
    bool m_ready = false;
    std::optional<QJsonArray> m_docs;
    QString m_docsError;
    std::optional<QJsonObject> m_buckets;
    QString m_bucketsError;
    bool m_docsLoading = true;
    bool m_bucketsLoading = true;
    QPointer<QObject> m_bucketsWatch;
    QList<staffdocs::SearchEntry> m_ordered;
    bool m_orderedChanged = true;
    // The lower-cased search the shown rows were chosen by.
    QString m_shownFor;

    QLabel* m_strip = nullptr;
    PullRefreshArea* m_pull = nullptr;
    QWidget* m_head = nullptr;
    QVBoxLayout* m_headSlot = nullptr;
    QLineEdit* m_searchField = nullptr;
    QToolButton* m_clear = nullptr;
    QWidget* m_searchBox = nullptr;
    QWidget* m_tableHeader = nullptr;
    QWidget* m_tableFrame = nullptr;
    class QHBoxLayout* m_tableWrap = nullptr;
    class QHBoxLayout* m_searchWrap = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_emptyIcon = nullptr;
    QWidget* m_emptyCard = nullptr;
    QWidget* m_shimmer = nullptr;
    StaffDocsList* m_list = nullptr;
    StaffDocsModel* m_model = nullptr;
    StaffDocsDelegate* m_delegate = nullptr;
};
