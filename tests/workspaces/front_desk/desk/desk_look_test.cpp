// The pieces placed together in a plain frame as the desk will place them, looked at: the panel
// and the client table at 1280 x 800, the bottom bar at 800 x 900, the settings and the join QR.
// With CORVANTA_SHOT_DIR set, each frame is also written there as a PNG.
#include "desk_fixture.h"

#include "core/theme/desk_colors.h"
#include "kit/shell_buttons.h"
#include "support/test_paths.h"
#include "workspaces/front_desk/desk/client_table.h"
#include "workspaces/front_desk/desk/desk_panels.h"
#include "workspaces/front_desk/desk/join_qr.h"
#include "workspaces/front_desk/desk/nav_items.h"
#include "workspaces/front_desk/desk/settings_cards.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {


// Wraps a plain value in the Data state, so a block can be given its answer directly, with no
// provider or request behind it. It is a template because the desk takes both lists and maps.
template <typename T> AsyncValue<T> lookData(const T& value)
{
    AsyncValue<T> v;
    v.status = AsyncValue<T>::Status::Data;
    v.value = value;
    return v;
}

// A plain QWidget fills its own background only when autoFillBackground is set, so the colour
// needs both the palette and the flag. WindowText reaches the children that set no colour of their
// own.
void paintLookBackground(QWidget* w, const QColor& colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::WindowText, AppColors::text);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// Returns at once unless the folder is named in the environment, so an ordinary run writes
// nothing. The frame name becomes the file name: "join_qr" gives join_qr.png in that folder.
void saveLook(QWidget* w, const char* name)
{
    const QByteArray dir = qgetenv("CORVANTA_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(QString::fromUtf8(dir));
    w->grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// Reads one demo answer and keeps its shape, list or map. A file that can't be opened marks the
// test failed but doesn't stop it: the result is then an empty map, which toArray() turns into an
// empty list.
QJsonValue lookFile(const char* path)
{
    QFile f(testpaths::sourceDir() + QStringLiteral("/demo/routes/staff/") + QLatin1String(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

using DeskLookTest = DeskFrameTest;

} // namespace

TEST_F(DeskLookTest, PanelAndClientTableAt1280)
{
    paintLookBackground(&frame, AppColors::background);
    const QJsonArray members = lookFile("GET/api/staff/members.json").toArray();
    const QJsonObject checkins = lookFile("GET/api/staff/checkins/today.json").toObject();
    const QJsonArray appointments = lookFile("GET/api/staff/appointments/today.json").toArray();
    const QJsonArray trainers = lookFile("GET/api/staff/trainers.json").toArray();
    // An unreadable members file arrives here as an empty list, so the test stops before it builds
    // a table with nothing to look at.
    ASSERT_FALSE(members.isEmpty());

    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new PageTitleBar);
    // This layout has no parent until col takes it further down. Its spacing isn't set, so it
    // follows col's 0: the right side gets 1280 - 400 = 880 pixels, and 832 inside its 24 pixel
    // margins.
    auto* body = new QHBoxLayout;
    auto* scroll = new QScrollArea;
    scroll->setFixedWidth(400);
    // Lets the panel follow the width of the scroll area; otherwise it would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* panel = new QWidget;
    auto* pc = new QVBoxLayout(panel);
    pc->setContentsMargins(20, 18, 20, 20);
    pc->setSpacing(10);
    pc->addWidget(new SectionTitle);
    auto* tiles = new QHBoxLayout;
    tiles->addWidget(new StatTile(DeskGlyph::login, DeskColors::checkIn, "7", "Check-in"));
    tiles->addWidget(new StatTile(DeskGlyph::event, DeskColors::events, "6", "Appuntam."));
    tiles->addWidget(new StatTile(DeskGlyph::sports, AppColors::primary, "3", "Trainer"));
    pc->addLayout(tiles);
    pc->addWidget(new PanelHeading(DeskGlyph::login, DeskColors::checkIn, "Check-In Rapido"));
    auto* search = new QLineEdit;
    search->setPlaceholderText("Cerca cliente per check-in…");
    search->setText("ma");
    pc->addWidget(search);
    // The block expects a task from its callback. The bare co_return makes this lambda a coroutine
    // that ends at once, which is enough as nothing is clicked here.
    auto* results = new CheckInResults([](QString, QString) -> QCoro::Task<> { co_return; });
    // The line edit above isn't connected to the results, so the same query is handed over again.
    results->setState(lookData(members), "ma");
    pc->addWidget(results);
    pc->addWidget(new PanelHeading(DeskGlyph::event, DeskColors::events, "Appuntamenti di Oggi"));
    auto* appts = new AppointmentsBlock;
    appts->setState(lookData(appointments));
    pc->addWidget(appts);
    pc->addWidget(new PanelHeading(DeskGlyph::history, DeskColors::history, "Check-in Recenti"));
    auto* recent = new RecentCheckinsBlock({});
    recent->setState(lookData(checkins));
    pc->addWidget(recent);
    pc->addWidget(new PanelHeading(DeskGlyph::people, AppColors::primary, "Trainer", "3 attivi"));
    auto* tr = new TrainersBlock({});
    tr->setState(lookData(trainers));
    pc->addWidget(tr);
    // Takes up spare height, so the blocks stay together at the top instead of spreading out.
    pc->addStretch(1);
    scroll->setWidget(panel);
    body->addWidget(scroll);
    auto* right = new QWidget;
    auto* rc = new QVBoxLayout(right);
    rc->setContentsMargins(24, 18, 24, 0);
    rc->setSpacing(12);
    auto* header = new RightPanelHeader({}, {}, {});
    header->setTotal(int(members.size()));
    rc->addWidget(header);
    auto* clientSearch = new QLineEdit;
    clientSearch->setPlaceholderText("Cerca per nome o email…");
    rc->addWidget(clientSearch);
    auto* chips = new ClientFilterRow({});
    chips->setMembers(members);
    rc->addWidget(chips);
    auto* table = new ClientTable({});
    table->setMembers(members);
    rc->addWidget(table, 1);
    body->addWidget(right, 1);
    col->addLayout(body, 1);
    place(page, QSize(1280, 800));
    // Lets pending layout work finish, as the row position measured below depends on it.
    QCoreApplication::processEvents();

    // Five and six are the caps of the appointment and check-in blocks; three results and three
    // trainers follow from the demo files.
    EXPECT_EQ(results->rowCount(), 3);
    EXPECT_EQ(appts->rowCount(), 5);
    EXPECT_EQ(recent->rowCount(), 6);
    EXPECT_EQ(tr->rowCount(), 3);
    EXPECT_EQ(header->totalText(), QString::number(members.size()) + " clienti totali");
    // Ten rows show at this size, painted by one view.
    QListView* view = table->view();
    EXPECT_EQ(table->model()->rowCount(), members.size());
    // Index 9 is the tenth row. The demo list has to hold at least ten members, since an invalid
    // index gives an empty rectangle that would pass.
    EXPECT_LE(view->visualRect(table->model()->index(9)).bottom(), view->viewport()->height());
    saveLook(page, "desk_1280x800");
}

TEST_F(DeskLookTest, BottomBarSettingsAndJoinQr)
{
    QWidget phone;
    phone.resize(800, 900);
    paintLookBackground(&phone, AppColors::background);
    auto* settings = buildStaffSettingsMobile(app.container(),
                                              lookData(lookFile("GET/api/staff/gym-info.json").toObject()),
                                              app.container().read(authProvider)->state().user,
                                              app.container().read(authProvider)->signedInAt().value_or(QDateTime()),
                                              StaffSwitches{}, {}, &phone);
    settings->setGeometry(0, 0, 800, 900);
    // Created after the settings, which fill the whole frame, so the bar and the buttons below are
    // stacked above them. 200 centres 400 pixels in 800.
    auto* bar = new MobileBottomNav(2, {}, &phone);
    bar->setGeometry(200, 820, 400, 64);
    // Makes a badge source that reports a fixed number once, as soon as it is asked, and ignores
    // the container and the owner.
    auto fixedCount = [](qint64 n) {
        return [n](ProviderContainer&, QObject*, std::function<void(qint64)> set) { set(n); };
    };
    auto* bell = new ShellFloatingButton(
        app.container(), {"notification", "bell", fixedCount(3), {}}, DeskColors::sidebar, &phone);
    bell->move(690, 6);
    auto* send = new ShellFloatingButton(app.container(), {"send", "send", fixedCount(120), {}},
                                         DeskColors::sidebar, &phone);
    send->move(740, 6);
    phone.show();
    QCoreApplication::processEvents();
    // A count of 120 shows as 99: the badge is capped at two digits.
    EXPECT_EQ(send->badge(), std::optional<QString>("99"));
    EXPECT_FALSE(bar->items()[0]->isCompact());
    auto* profile = settings->findChild<ProfileCard*>();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->sinceText(), "Membro dal 5 marzo 2024");
    saveLook(&phone, "settings_bottom_bar_800x900");

    auto* dialog = place(new JoinQrDialog("Palestra Demo Corvanta", "CORVANTA DEMO",
                                          joinLink("CORVANTA DEMO")), QSize(360, 480));
    paintLookBackground(dialog, AppColors::surface);
    // The space in the gym code has to be percent-encoded for the link to hold together.
    EXPECT_TRUE(dialog->link().endsWith("/join/CORVANTA%20DEMO"));
    saveLook(dialog, "join_qr");
}
