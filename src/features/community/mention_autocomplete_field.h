#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class ArmedTimer;
class MentionSuggestionList;
class ProviderContainer;
class QPlainTextEdit;
class TimerSource;

// Timers of the community's views (tests hand in a manual source).
extern const Provider<TimerSource> communityTimersProvider;

// The mention the caret stands in: (index of its "@", caret), or nothing. The walk goes back
// over handle characters to an "@" not after a handle character or another "@", at most 30
// characters before the caret.
std::optional<std::pair<int, int>> findActiveMention(const QString& text, int caret);

// The text input of community writing: while the caret is in an "@word" it lists up to 5
// matching users under the field (a raised child of the window, so the field keeps focus);
// a pick completes the mention with the lower-case name and a space.
class MentionAutocompleteField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 200;
    static constexpr int kMaxSuggestions = 5;

    MentionAutocompleteField(ProviderContainer& ref, std::optional<int> minLines = std::nullopt,
                             QWidget* parent = nullptr);
    ~MentionAutocompleteField() override;

    QPlainTextEdit* editor() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);
    void setPlaceholderText(const QString& text);

    // The list while it is shown, else nullptr.
    MentionSuggestionList* suggestionList() const;
    bool isListShown() const;
    const QList<QJsonObject>& suggestions() const { return m_suggestions; }
    bool isLoading() const { return m_loading; }
    std::optional<std::pair<int, int>> activeMention() const { return m_active; }
    void applySuggestion(const QJsonObject& user);
    // Searches answered or failed so far (a late answer dropped included).
    int searchesEnded() const { return m_searchesEnded; }

Q_SIGNALS:
    void textChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTextChanged();
    void scheduleSearch(const QString& query);
    QCoro::Task<> fetchSuggestions(QString query);
    void showOrUpdateList();
    void hideList();
    void placeList();
    void growToText();

    ProviderContainer& m_ref;
    std::shared_ptr<TimerSource> m_timers;
    QPlainTextEdit* m_edit;
    std::optional<int> m_minLines;
    QPointer<MentionSuggestionList> m_list;
    std::unique_ptr<ArmedTimer> m_debounce;
    std::optional<std::pair<int, int>> m_active;
    QList<QJsonObject> m_suggestions;
    bool m_loading = false;
    QString m_lastQuery;
    // Only the answer of the latest search is applied.
    quint64 m_searchSeq = 0;
    int m_searchesEnded = 0;
    bool m_applying = false;
};

// The floating list: the hint, a spinner, or one row per user (avatar, "@name", gym).
class MentionSuggestionList : public QWidget {
    Q_OBJECT
public:
    explicit MentionSuggestionList(QWidget* parent);
    void show(const QList<QJsonObject>& users, bool loading);
    QString hintText() const;
    bool showsSpinner() const { return m_spinner; }
    // The rows' "@name" texts.
    QStringList rowNames() const;
    // The row of a user, to click.
    QWidget* row(int index) const;

Q_SIGNALS:
    void picked(const QJsonObject& user);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* m_body = nullptr;
    QList<QWidget*> m_rows;
    QString m_hint;
    bool m_spinner = false;
};
