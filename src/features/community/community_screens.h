#pragma once

#include "features/session/widgets/placeholder_screen.h"

#include <QString>

#include <optional>

// The community pages.
class CommunityScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit CommunityScreen(QWidget* parent = nullptr);
};

class PostByIdPage : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit PostByIdPage(QString postId, QWidget* parent = nullptr);
    QString postId() const { return m_postId; }

private:
    QString m_postId;
};
