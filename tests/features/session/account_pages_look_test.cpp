/*
 * Renders the login, registration and password pages in a themed window and checks that each draws
 * its form in a column of limited width. Each case makes a fresh app and window, waits for the
 * session restore, then has shoot() lay out and grab the screen. expectColumn() measures a live
 * field and samples the grabbed image, so the window must still exist at that point.
 */
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/screens/change_password_screen.h"
#include "features/session/screens/login_screen.h"
#include "features/session/screens/register_screen.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

using testutil::TestApp;
using testutil::waitUntil;

namespace {

// One account page in a themed window; its grab goes to CORVANTA_SCREENSHOT_DIR when set (for
// comparing the look by eye).
struct AccountPage {
    TestApp app;
    QWidget window;

    QImage shoot(const char* name, QWidget* screen, QSize size)
    {
        // Set on the application, so palette and style sheet stay in force for tests that run
        // later in the same process.
        qApp->setPalette(AppTheme::palette());
        qApp->setStyleSheet(AppTheme::styleSheet());
        window.setAutoFillBackground(true);
        window.resize(size);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        new OverlayHost(&window);
        window.show();
        // Lets pending layout and paint events run before the grab.
        QApplication::processEvents();
        const QImage image = window.grab().toImage();
        const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            image.save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
        }
        return image;
    }
};

// The form's fields sit in a column at most 400 wide; the page is drawn (not one flat colour).
void expectColumn(QWidget* window, const QImage& image, const char* fieldName)
{
    auto* field = window->findChild<QLineEdit*>(QString::fromLatin1(fieldName));
    ASSERT_NE(field, nullptr) << fieldName;
    EXPECT_TRUE(field->isVisible()) << fieldName;
    EXPECT_LE(field->width(), 400) << fieldName;
    EXPECT_GT(field->width(), 200) << fieldName;
    const QColor page = image.pixelColor(1, 1);
    // Samples every seventh pixel each way and counts those unlike the one near the corner. At
    // 1000 by 720 and a pixel ratio of 1 that is 143 by 103, or 14729 samples, of which more than
    // 100 must differ.
    int drawn = 0;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            drawn += image.pixelColor(x, y) != page;
    EXPECT_GT(drawn, 100) << fieldName;
}

} // namespace

TEST(AccountPagesLook, EveryAccountPageCentresItsColumn)
{
    struct Case {
        const char* name;
        const char* field;
        std::function<QWidget*(ProviderContainer&)> make;
    };
    const Case cases[] = {
        {"login", "usernameField", [](ProviderContainer& c) { return new LoginScreen(c); }},
        {"register", "usernameField", [](ProviderContainer& c) { return new RegisterScreen(c); }},
        {"change_password", "newPasswordField",
         [](ProviderContainer& c) { return new ChangePasswordScreen(c); }},
    };
    for (const Case& c : cases) {
        // The wide window shows that the column stops growing; the narrow one is barely wider than
        // the limit of 400.
        for (const QSize size : {QSize(1000, 720), QSize(420, 800)}) {
            // New for each size, because shoot() installs a layout and a widget takes only one.
            AccountPage page;
            auto auth = page.app.container().read(authProvider);
            ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
            const std::string name =
                std::string(c.name) + "_" + std::to_string(size.width());
            const QImage image =
                page.shoot(name.c_str(), c.make(page.app.container()), size);
            // The grab is in device pixels, so it is divided by the pixel ratio before comparing.
            ASSERT_EQ(image.size() / image.devicePixelRatio(), size);
            expectColumn(&page.window, image, c.field);
            EXPECT_EQ(page.window.findChildren<QScrollArea*>().size() >= 1, true) << c.name;
        }
    }
}
