#pragma once

#include "core/platform/provider_container.h"

#include <QLabel>
#include <QStackedWidget>
#include <functional>

// The three states of an area that shows a read, and its content: a shimmer while the first
// answer is awaited, an icon with a text when the answer is empty, the Italian error with
// "Riprova" when the read failed. A page names the read (bind); the area does the rest.
class LoadedArea : public QStackedWidget {
    Q_OBJECT
public:
    enum class State { loading, empty, error, content };

    explicit LoadedArea(QWidget* content, QWidget* parent = nullptr);

    static QString defaultErrorText() { return QStringLiteral("Impossibile caricare i dati"); }

    void setEmptyText(const QString& text, const QString& icon = QStringLiteral("○"));
    void showLoading();
    void showEmpty();
    void showError(const QString& message = defaultErrorText());
    void showContent();
    State state() const { return m_state; }
    QWidget* content() const { return m_content; }
    QLabel* emptyLabel() const { return m_emptyText; }
    QLabel* errorLabel() const { return m_errorText; }

    // Follows the read: loading, error, empty (isEmpty) or content (show gets the value).
    // A refresh over a value keeps the content; "Riprova" reloads the read.
    template <typename T>
    void bind(ProviderContainer& container, const AsyncProvider<T>& read,
              std::function<bool(const T&)> isEmpty, std::function<void(const T&)> show)
    {
        disconnect(m_retryConnection);
        m_retryConnection = connect(this, &LoadedArea::retryRequested, this,
                                    [&container, read] { container.refresh(read); });
        std::function<void(const AsyncValue<T>&)> follow = [this, isEmpty, show](const AsyncValue<T>& v) {
            if (v.hasValue()) {
                if (isEmpty && isEmpty(*v.value)) {
                    showEmpty();
                } else {
                    if (show)
                        show(*v.value);
                    showContent();
                }
            } else if (v.hasError()) {
                showError();
            } else {
                showLoading();
            }
        };
        container.watch(read, this, std::move(follow));
    }

Q_SIGNALS:
    void retryRequested();
    void stateChanged(LoadedArea::State state);

private:
    void setState(State state, QWidget* page);

    QWidget* m_content;
    QWidget* m_loading;
    QWidget* m_empty;
    QWidget* m_error;
    QLabel* m_emptyIcon;
    QLabel* m_emptyText;
    QLabel* m_errorText;
    State m_state = State::loading;
    QMetaObject::Connection m_retryConnection;
};
