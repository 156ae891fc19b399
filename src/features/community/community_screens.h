#pragma once

#include "features/session/widgets/placeholder_screen.h"

#include <QString>

#include <optional>

class ProviderContainer;
class PrimaryButton;

// A post opened by its id, readable signed out (a shared link): then it offers "Accedi",
// which leads to the login.
class PostByIdPage : public PlaceholderScreen {
    Q_OBJECT
public:
    PostByIdPage(ProviderContainer& container, QString postId, QWidget* parent = nullptr);
    QString postId() const { return m_postId; }

private:
    void showSignIn();

    ProviderContainer& m_container;
    QString m_postId;
    PrimaryButton* m_signIn;
};
