/*
 * Exercises the building blocks pages are made of: scaffold, form fields, loaded area, retry
 * state, list frame, confirmation dialogs and busy button. Each is put in a real, shown window,
 * because visibility, geometry and mouse clicks mean little without one. Where a request is
 * involved, the path runs from the widget through a provider or task and the API client to a local
 * backend with scripted answers. Results that depend on the event loop are waited for; the rest is
 * checked straight after the call.
 */
#include "core/net/api_client.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "kit/confirm_dialog.h"
#include "kit/form_layout.h"
#include "kit/list_frame.h"
#include "kit/loaded_area.h"
#include "kit/page_scaffold.h"
#include "kit/retry_state.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Sends a press and a release to the middle of the widget. They pass through Qt's event handling,
// so a disabled button ignores them, which the busy button test relies on.
void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// A window with its overlay host, as the application view holds pages.
struct Window {
    QWidget window;
    OverlayHost* host;
    explicit Window(QWidget* page, QSize size = QSize(900, 700))
    {
        window.resize(size);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes page a child of window, which deletes it. That is why the tests create
        // pages with new and do not delete them.
        layout->addWidget(page);
        host = new OverlayHost(&window);
        window.show();
        // Delivers the show and layout events, so geometry and visibility can be checked as soon
        // as the constructor returns.
        QApplication::processEvents();
    }
};

// The rows are in neither name order nor its reverse, so a sort cannot pass by chance: by name
// they run Anna, Giulia, Luca, Marco, by falling age Marco 41, Luca 35, Giulia 28, Anna 19. The
// parent owns the model.
QStandardItemModel* people(QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    const char* names[] = {"Marco Rossi", "Giulia Bianchi", "Luca Verdi", "Anna Neri"};
    const int ages[] = {41, 28, 35, 19};
    for (int i = 0; i < 4; ++i) {
        auto* item = new QStandardItem(QString::fromUtf8(names[i]));
        // The sort choice for the age names this same role; the two must stay equal.
        item->setData(ages[i], Qt::UserRole + 10);
        item->setData(QStringLiteral("Cliente"), ListRoles::subtitle);
        model->appendRow(item);
    }
    return model;
}

} // namespace

TEST(LayoutKit, ScaffoldCentresItsColumnAndShowsItsHeader)
{
    auto* page = new PageScaffold();
    auto* body = new QWidget;
    body->setMinimumHeight(40);
    page->body()->addWidget(body);
    Window w(page, QSize(1000, 600));
    // The header exists from the start but stays hidden while there is no title, back button or
    // action.
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("pageHeader"))->isVisible());
    EXPECT_LE(page->column()->width(), 400);
    const int left = page->column()->mapTo(&w.window, QPoint(0, 0)).x();
    // The middle of a 1000-wide window is 500; the 2 pixels allow for integer halving.
    EXPECT_NEAR(left + page->column()->width() / 2, 500, 2);

    page->setTitle(QStringLiteral("Abbonamenti"));
    page->setBackVisible(true);
    page->addAction(new QToolButton);
    QApplication::processEvents();
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("pageHeader"))->isVisible());
    int backs = 0;
    QObject::connect(page, &PageScaffold::backRequested, [&] { ++backs; });
    click(page->findChild<QToolButton*>(QStringLiteral("backButton")));
    EXPECT_EQ(backs, 1);
}

TEST(LayoutKit, FieldShowsItsErrorLineOnlyWhileThereIsOne)
{
    auto* field = LabelledField::text(QStringLiteral("Peso"), QStringLiteral("weight"),
                                      QStringLiteral("kg"));
    Window w(field);
    ASSERT_NE(field->lineEdit(), nullptr);
    EXPECT_EQ(field->lineEdit()->objectName(), QStringLiteral("weight"));
    EXPECT_FALSE(field->errorLabel()->isVisible());
    // Taken before the error is set, to show that the hidden line takes up no height and the
    // visible one does.
    const int before = field->sizeHint().height();
    field->setError(QStringLiteral("Inserisci un numero"));
    EXPECT_TRUE(field->errorLabel()->isVisible());
    EXPECT_GT(field->sizeHint().height(), before);
    field->setError(QString());
    EXPECT_FALSE(field->errorLabel()->isVisible());

    auto* section = new Section(QStringLiteral("Dati"));
    auto* row = new FormRow(QStringLiteral("Notifiche"), QStringLiteral("Promemoria"));
    section->addRow(row);
    EXPECT_EQ(section->rows()->count(), 1);
    // This section was never placed in a window, so nothing else would delete it.
    delete section;
}

TEST(LayoutKit, LoadedAreaFollowsACachedReadThroughErrorRetryAndEmpty)
{
    TestApp app;
    int calls = 0;
    // The answer depends on the call count: the first read fails with 500, the second gives an
    // empty list, later ones three items. Each step below must therefore cause exactly one
    // request, or the states would come out of turn.
    app.backend().on("GET", "/api/things", [&](const standin::RecordedRequest&) {
        ++calls;
        if (calls == 1)
            return standin::Reply::json(QJsonObject{{"detail", "boom"}}, 500);
        if (calls == 2)
            return standin::Reply::json(QJsonArray{});
        return standin::Reply::json(QJsonArray{1, 2, 3});
    });
    const AsyncProvider<QJsonArray> things{
        QStringLiteral("things"), [](ProviderContainer& c) -> QCoro::Task<QJsonArray> {
            // The coroutine holds its own shared pointer, so the client stays alive while the
            // request is awaited.
            std::shared_ptr<ApiClient> api = c.read(apiClientProvider);
            const ApiResponse r = co_await api->get(QStringLiteral("/api/things"));
            co_return r.data.toArray();
        }};
    auto* content = new QLabel;
    auto* area = new LoadedArea(content);
    area->setEmptyText(QStringLiteral("Nessuna cosa"));
    // Declared after app and so destroyed before it, while the container the area is bound to
    // still exists.
    Window w(area);
    int shown = -1;
    // The first function decides between empty and content, the second receives the value to show.
    area->bind<QJsonArray>(app.container(), things,
                           [](const QJsonArray& a) { return a.isEmpty(); },
                           [&](const QJsonArray& a) { shown = int(a.size()); });
    // The answer needs the event loop, which has not run since bind, so the area must still be
    // loading.
    EXPECT_EQ(area->state(), LoadedArea::State::loading);
    ASSERT_TRUE(waitUntil([&] { return area->state() == LoadedArea::State::error; }));
    EXPECT_EQ(area->errorLabel()->text(), QStringLiteral("Impossibile caricare i dati"));
    auto* retry = area->findChild<QWidget*>(QStringLiteral("retryButton"));
    ASSERT_NE(retry, nullptr);
    click(retry);
    ASSERT_TRUE(waitUntil([&] { return area->state() == LoadedArea::State::empty; }));
    EXPECT_EQ(area->emptyLabel()->text(), QStringLiteral("Nessuna cosa"));
    // Asks for the third answer without the button, so the area has to follow the provider by
    // itself from empty to content.
    app.container().refresh(things);
    ASSERT_TRUE(waitUntil([&] { return area->state() == LoadedArea::State::content; }));
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(area->currentWidget(), content);
}

// A failure's text, the server's own words included, is shown as written (never as markup);
// "Riprova" runs the retry once per click.
TEST(LayoutKit, RetryStateShowsItsTextAsWrittenAndRunsItsRetry)
{
    int retries = 0;
    auto* state = new RetryState([&] { ++retries; }, AppColors::text);
    Window w(state);
    state->setText(QStringLiteral("Errore: <b>boom</b> <img src=\"file:///etc/passwd\">"));
    // QLabel's default format guesses from the text and would render these tags; plain text shows
    // them as characters.
    EXPECT_EQ(state->label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(state->text(), QStringLiteral("Errore: <b>boom</b> <img src=\"file:///etc/passwd\">"));
    EXPECT_TRUE(state->label()->isVisible());
    ASSERT_TRUE(state->retryButton()->isVisible());
    EXPECT_EQ(state->retryButton()->text(), QStringLiteral("Riprova"));
    click(state->retryButton());
    EXPECT_EQ(retries, 1);
}

TEST(LayoutKit, ListFrameFiltersSortsAndShowsItsEmptyState)
{
    auto* frame = new ListFrame;
    frame->setEmptyText(QStringLiteral("Nessun cliente"), QStringLiteral("Nessun risultato"));
    Window w(frame);
    EXPECT_TRUE(frame->isShowingEmpty());
    EXPECT_EQ(frame->emptyLabel()->text(), QStringLiteral("Nessun cliente"));

    frame->setModel(people(frame));
    EXPECT_FALSE(frame->isShowingEmpty());
    EXPECT_EQ(frame->proxy()->rowCount(), 4);
    QTest::keyClicks(frame->filterBox(), QStringLiteral("RO"));
    // The filter ignores case: "RO" is found in "Marco Rossi" and in no other row.
    EXPECT_EQ(frame->proxy()->rowCount(), 1);
    EXPECT_EQ(frame->sourceRow(0), 0);
    // Typed keys are added to what is there, so the filter is now "ROzz". The empty text differs
    // from the earlier one because the model has rows and the filter hides them.
    QTest::keyClicks(frame->filterBox(), QStringLiteral("zz"));
    EXPECT_TRUE(frame->isShowingEmpty());
    EXPECT_EQ(frame->emptyLabel()->text(), QStringLiteral("Nessun risultato"));
    frame->filterBox()->clear();
    EXPECT_EQ(frame->proxy()->rowCount(), 4);

    // Rows that arrive or change while filtered are matched on their own text.
    auto* model = static_cast<QStandardItemModel*>(frame->proxy()->sourceModel());
    frame->setFilterText(QStringLiteral("zeno"));
    EXPECT_TRUE(frame->isShowingEmpty());
    // The new row gets source index 4 and must show up without the filter being set again.
    model->appendRow(new QStandardItem(QStringLiteral("Zeno Gialli")));
    EXPECT_EQ(frame->proxy()->rowCount(), 1);
    EXPECT_FALSE(frame->isShowingEmpty());
    model->item(0)->setText(QStringLiteral("Zeno Rossi"));
    frame->setFilterText(QStringLiteral("zeno r"));
    EXPECT_EQ(frame->proxy()->rowCount(), 1);
    EXPECT_EQ(frame->sourceRow(0), 0);
    // Takes the added row out again. With the first name also put back below, the sort checks
    // start from the four known rows.
    model->removeRow(4);
    frame->setFilterText(QString());
    EXPECT_EQ(frame->proxy()->rowCount(), 4);
    model->item(0)->setText(QStringLiteral("Marco Rossi"));

    // No sort box until there are choices; no choices keep it unmade.
    frame->setSortChoices({});
    EXPECT_EQ(frame->sortBox(), nullptr);
    EXPECT_EQ(frame->findChildren<QComboBox*>().size(), 0);
    frame->setSortChoices({{QStringLiteral("Nome"), Qt::DisplayRole, Qt::AscendingOrder},
                           {QStringLiteral("Età"), Qt::UserRole + 10, Qt::DescendingOrder}});
    ASSERT_TRUE(frame->sortBox());
    // The box is made on the first real choice, and its showing may need a turn of the event loop.
    ASSERT_TRUE(waitUntil([&] { return frame->sortBox()->isVisible(); }));
    EXPECT_EQ(frame->sortBox()->count(), 2);
    // The first choice takes effect at once, without the user picking it.
    EXPECT_EQ(frame->proxy()->index(0, 0).data().toString(), QStringLiteral("Anna Neri"));
    frame->sortBox()->setCurrentIndex(1);
    EXPECT_EQ(frame->proxy()->index(0, 0).data().toString(), QStringLiteral("Marco Rossi"));
    // Proxy rows are positions on screen and sourceRow maps them back to the model, so with the
    // ages falling the last row is Anna, who is row 3 in both.
    EXPECT_EQ(frame->sourceRow(3), 3); // Anna, 19

    // Rows are painted, not widgets: the view holds no row widgets.
    EXPECT_TRUE(frame->view()->viewport()->findChildren<QWidget*>().isEmpty());
    int activated = -1;
    QObject::connect(frame, &ListFrame::activated, [&](int row) { activated = row; });
    // Emitted by hand in place of a key press or double click. The view reports proxy row 1, and
    // the frame must pass on the model's row 2.
    Q_EMIT frame->view()->activated(frame->proxy()->index(1, 0));
    EXPECT_EQ(activated, 2); // Luca, 35

    // Choices taken away: the box hides and the model's order comes back.
    frame->setSortChoices({});
    EXPECT_FALSE(frame->sortBox()->isVisible());
    EXPECT_EQ(frame->proxy()->index(0, 0).data().toString(), QStringLiteral("Marco Rossi"));
    // Giulia is at row 1 again, so the order is the model's own and not merely one with Marco on
    // top.
    EXPECT_EQ(frame->sourceRow(1), 1);
}

TEST(LayoutKit, ConfirmDialogsAnswerThroughTheOverlay)
{
    auto* page = new QWidget;
    Window w(page);
    struct Case {
        const char* button; // nullptr: dismissed
        bool destructive;
        bool answer;
    };
    // Both looks of the dialog are confirmed once; the two ways to a "no" are the cancel button
    // and closing the sheet with no button at all.
    const Case cases[] = {{"confirmButton", false, true},
                          {"cancelButton", false, false},
                          {"confirmButton", true, true},
                          {nullptr, true, false}};
    for (const Case& c : cases) {
        // An optional tells "not answered yet" from "answered no", which a plain bool could not.
        std::optional<bool> answer;
        ConfirmRequest request;
        request.title = QStringLiteral("Eliminare la scheda?");
        request.message = QStringLiteral("L'operazione non si può annullare.");
        request.destructive = c.destructive;
        AppSheet* sheet = openConfirm(page, request, [&](bool yes) { answer = yes; });
        ASSERT_NE(sheet, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(sheet->findChild<QWidget*>(c.destructive
                                                 ? QStringLiteral("destructiveConfirmDialog")
                                                 : QStringLiteral("confirmDialog")) != nullptr,
                  true);
        EXPECT_FALSE(answer.has_value());
        if (c.button)
            sheet->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
        else
            sheet->close();
        // Waited for, as the answer may come only after the sheet has closed.
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.answer);
    }

    // Awaited, and "Elimina" by default for the destructive one.
    auto asked = std::make_shared<std::optional<bool>>();
    // The lambda has a name because its coroutine reaches page and asked through the lambda
    // object, which must still exist when co_await resumes.
    auto ask = [page, asked]() -> QCoro::Task<> {
        *asked = co_await confirmDestructive(page, QStringLiteral("Eliminare?"), QString());
    };
    // Runs up to co_await and returns; the assignment follows once the dialog is answered.
    ask();
    ASSERT_TRUE(waitUntil([&] { return !w.host->sheets().isEmpty(); }));
    auto* ok = w.host->sheets().last()->findChild<QPushButton*>(QStringLiteral("confirmButton"));
    EXPECT_EQ(ok->text(), QStringLiteral("Elimina"));
    ok->click();
    ASSERT_TRUE(waitUntil([&] { return asked->has_value(); }));
    EXPECT_TRUE(**asked);
    // Without an overlay host the answer is no, and the test hears of it.
    QWidget loose;
    // Passes only if the statement reports exactly one failure with this text. The inner
    // comparison must therefore hold, since a wrong answer would add a second failure.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(testutil::run(confirm(&loose, ConfirmRequest{})), false),
                            "no overlay host for a confirmation");
}

TEST(LayoutKit, BusyButtonRunsItsTaskOnceUntilItEnds)
{
    TestApp app;
    // The delay of 300 ms keeps the first request open while the further clicks arrive.
    app.backend().on("POST", "/api/checkins",
                     standin::Reply::json(QJsonObject{{"id", "1"}}).withDelay(300));
    std::shared_ptr<ApiClient> api = app.api();
    int answers = 0;
    auto* button = new BusyButton(QStringLiteral("Check-in"), [api, &answers]() -> QCoro::Task<> {
        co_await api->post(QStringLiteral("/api/checkins"));
        ++answers;
    });
    Window w(button);
    click(button);
    EXPECT_TRUE(button->isBusy());
    // Disabling the button is what stops the next two clicks; the checks on runs and requests show
    // that neither started a second task.
    EXPECT_FALSE(button->isEnabled());
    click(button);
    click(button);
    ASSERT_TRUE(waitUntil([&] { return !button->isBusy(); }));
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(button->runs(), 1);
    EXPECT_EQ(app.backend().requestsTo("POST", "/api/checkins").size(), 1);
    EXPECT_TRUE(button->isEnabled());

    // A failing task ends the busy state and says why, in Italian: a request's failure by its
    // kind, never the exception's technical text.
    QString failure;
    QObject::connect(button, &BusyButton::failed, [&](const QString& m) { failure = m; });
    button->setTask([]() -> QCoro::Task<> {
        throw ApiError(ApiErrorType::receiveTimeout, QStringLiteral("POST"), QStringLiteral("/api/checkins"),
                       std::nullopt);
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of being carried by the task.
        co_return;
    });
    click(button);
    ASSERT_TRUE(waitUntil([&] { return !failure.isEmpty(); }));
    // The text belongs to receiveTimeout; method and path from the exception do not appear in it.
    EXPECT_EQ(failure, QStringLiteral("Il server non risponde. Riprova tra poco."));
    EXPECT_FALSE(button->isBusy());
    EXPECT_TRUE(button->isEnabled());
}
