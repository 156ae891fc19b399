#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QWidget>

class ProviderContainer;
struct AuthState;

// "Continua con Google": white, rounded by 14, a bold blue "G" before the label; drawn at half
// opacity while it has no action.
class GoogleButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit GoogleButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The divider "oppure" and the Google button, under the sign-in and registration forms. A tap
// runs the platform's Google sign-in and hands its ID token to the session notifier; the
// screen holding the block reacts to the session state that follows.
class SocialSignInButtons : public QWidget {
    Q_OBJECT
public:
    explicit SocialSignInButtons(ProviderContainer& container, QWidget* parent = nullptr);

    GoogleButton* googleButton() const { return m_google; }

private:
    void render(const AuthState& state);
    QCoro::Task<> signInWithGoogle();
    void onTap();

    ProviderContainer& m_container;
    GoogleButton* m_google;
    bool m_handingOver = false;
    int m_running = 0; // sign-ins waiting for the platform
    QElapsedTimer m_lastTap;
};
