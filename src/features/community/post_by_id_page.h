#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QLabel;
class QPushButton;
class QStackedLayout;

// "Crea un account" and "Ho già un account": they replace the location with "/register" or
// "/login".
class SignUpCtaButtons : public QWidget {
    Q_OBJECT
public:
    explicit SignUpCtaButtons(ProviderContainer& ref, QWidget* parent = nullptr);
    QPushButton* registerButton() const { return m_register; }
    QPushButton* loginButton() const { return m_login; }

private:
    QPushButton* m_register;
    QPushButton* m_login;
};

// A post read signed out: author, text, pictures, attached content and counts, read only, and
// the invitation to sign in.
class PublicPostPreview : public QWidget {
    Q_OBJECT
public:
    PublicPostPreview(ProviderContainer& ref, QJsonObject post, QWidget* parent = nullptr);
    QString authorText() const;
    QString avatarLetter() const;

private:
    QJsonObject m_post;
};

// The page of "/post/:id": the post's detail page (feed "local", no deletion) for a signed-in
// user, the public preview signed out; a refused post says it is for the gym's members.
class PostByIdPage : public QWidget {
    Q_OBJECT
public:
    PostByIdPage(ProviderContainer& ref, QString postId, QWidget* parent = nullptr);
    QString postId() const { return m_postId; }
    bool isLoading() const { return m_loading; }
    bool isForbidden() const { return m_forbidden; }
    // "loading", "detail", "preview" or "failure".
    QString view() const;
    QLabel* messageLabel() const { return m_message; }
    QWidget* currentContent() const;

private:
    QCoro::Task<> load();
    void rebuild();

    ProviderContainer& m_ref;
    QString m_postId;
    std::optional<QJsonObject> m_post;
    bool m_loading = true;
    bool m_forbidden = false;
    bool m_failed = false;
    QStackedLayout* m_stack;
    QWidget* m_content = nullptr;
    QLabel* m_message = nullptr;
    QString m_view = QStringLiteral("loading");
    QString m_viewKey;
};
