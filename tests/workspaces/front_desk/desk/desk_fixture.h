#pragma once

#include "core/platform/provider_container.h"
#include "core/theme/desk_colors.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

// A signed-in staff member and a plain frame with an overlay, where the pieces are placed.
class DeskFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.backend().on("GET", "/api/notifications/unread-count", standin::Reply::json(QJsonObject{}));
        const QString token = QStringLiteral("tok-desk");
        app.storeSession(token, testutil::TestApp::storedUser("s-1", "paolo", token, "staff"));
        auto auth = app.container().read(authProvider);
        ASSERT_TRUE(testutil::waitUntil([&] { return auth->restoreFinished(); }));
        frame.resize(1280, 800);
        host = new OverlayHost(&frame);
        frame.show();
    }

    void TearDown() override
    {
        for (AppSheet* sheet : host->sheets())
            sheet->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Puts a piece in the frame at the given size, shown.
    template <typename W> W* place(W* piece, QSize size = QSize(400, 700))
    {
        piece->setParent(&frame);
        piece->resize(size);
        piece->show();
        host->raise();
        QCoreApplication::processEvents();
        return piece;
    }

    QString snack() const { return host->currentSnack() ? host->currentSnackText() : QString(); }

    int requestsTo(const char* method, const char* path)
    {
        return int(app.backend().requestsTo(QLatin1String(method), QLatin1String(path)).size());
    }

    // Clicks the first visible button of the overlay with this text.
    bool clickOverlayButton(const QString& text)
    {
        QAbstractButton* found = nullptr;
        testutil::waitUntil([&] {
            for (QAbstractButton* b : frame.findChildren<QAbstractButton*>())
                if (b->text() == text && b->isVisible() && !b->rect().isEmpty())
                    found = b;
            return found != nullptr;
        });
        if (!found)
            return false;
        QTest::mouseClick(found, Qt::LeftButton);
        return true;
    }

    testutil::TestApp app;
    QWidget frame;
    OverlayHost* host = nullptr;
};

// The texts of the labels under root that are visible, in creation order.
inline QStringList deskVisibleTexts(QWidget* root)
{
    // Widgets added to a shown parent show on the next pass of the loop.
    QCoreApplication::processEvents();
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root) && !l->text().isEmpty())
            out << l->text();
    return out;
}
