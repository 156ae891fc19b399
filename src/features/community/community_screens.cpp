#include "features/community/community_screens.h"

CommunityScreen::CommunityScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("CommunityScreen"), QStringLiteral("Community"), parent)
{
}

PostByIdPage::PostByIdPage(QString postId, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("PostByIdPage"), QStringLiteral("Post"), parent)
    , m_postId(postId)
{
}
