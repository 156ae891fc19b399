/*
 * Builds the nutritionist's settings page and the profile sheet it opens, both drawn from the one
 * JSON object that nutritionistDataProvider delivers. The constructor creates the whole widget
 * tree once; after that the provider's watch callback stores each value or error, and onData()
 * picks the stack page and refills the header. Tiles open sheets or start coroutines through
 * fireAndForget, so no caller waits for them, and code that touches a widget after a co_await
 * checks a QPointer first. The sheet edits its own copy of the specialties, and a successful save
 * invalidates the provider, which ties the page back to the stored profile.
 */
#include "workspaces/nutritionist/settings/nutritionist_settings_screen.h"

#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/community/banners/banner_flow_layout.h"
#include "features/feedback/feedback_sheet.h"
#include "features/payments/professional/professional_cards.h"
#include "features/session/account_deletion_dialog.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image.h"
#include "kit/primary_button.h"
#include "kit/pull_refresh_area.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "workspaces/nutritionist/agenda/nutritionist_agenda_text.h"
#include "workspaces/nutritionist/agenda/nutritionist_availability_editor.h"
#include "workspaces/nutritionist/nutritionist_provider.h"
#include "workspaces/nutritionist/nutritionist_service.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace nutrisettings {

// The order of this list is part of the contract: the profile sheet creates one chip per entry,
// and its refresh() matches chip i to entry i. The list is built on the first call and lives until
// the program ends, so the returned reference can be kept.
const QList<Specialty>& specialties()
{
    static const QList<Specialty> all = {
        {QStringLiteral("Sports Nutrition"), QStringLiteral("Nutrizione Sportiva")},
        {QStringLiteral("Weight Management"), QStringLiteral("Gestione Peso")},
        {QStringLiteral("Clinical Nutrition"), QStringLiteral("Nutrizione Clinica")},
        {QStringLiteral("Vegan"), QStringLiteral("Vegano")},
        {QStringLiteral("Food Allergies"), QStringLiteral("Intolleranze")},
        {QStringLiteral("Meal Planning"), QStringLiteral("Piani Alimentari")},
    };
    return all;
}

// Any other JSON type, such as null or a number, gives an empty list. Matching is case-sensitive,
// and a text that is not among specialties() is kept, so the sheet sends it back on save although
// no chip shows it.
QStringList chosenSpecialties(const QJsonValue& stored)
{
    QStringList pieces;
    if (stored.isString()) {
        for (const QString& p : stored.toString().split(QLatin1Char(',')))
            pieces << p.trimmed();
    } else if (stored.isArray()) {
        for (const QJsonValue& v : stored.toArray())
            if (v.isString())
                pieces << v.toString().trimmed();
    }
    // Both stored forms share this pass, which keeps the first of each repeated text. For example
    // "Vegan, ,Vegan,Clinical Nutrition" is cut into "Vegan", "", "Vegan", "Clinical Nutrition"
    // and leaves "Vegan", "Clinical Nutrition".
    QStringList out;
    for (const QString& p : pieces)
        if (!p.isEmpty() && !out.contains(p))
            out << p;
    return out;
}

// A "name" that is missing or not a text reads as an empty string, so it falls through to the
// username in the same way as an empty one.
QString headerName(const QJsonObject& data, const QString& username)
{
    const QString name = data.value(QLatin1String("name")).toString();
    if (!name.isEmpty())
        return name;
    return username.isEmpty() ? QStringLiteral("Nutrizionista") : username;
}

} // namespace nutrisettings

namespace {

// One tappable row: its icon on a tinted badge, the title over the subtitle, a chevron.
QPushButton* nutriTile(const QString& icon, const QString& title, const QString& subtitle,
                       const QColor& color, QWidget* parent)
{
    auto* tile = new QPushButton(parent);
    tile->setObjectName(QStringLiteral("nutriSettingsTile"));
    // The title is drawn by a child label and the button has no text of its own, so tile() finds
    // the button through this property.
    tile->setProperty("tileTitle", title);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setMinimumHeight(60);
    tile->setStyleSheet(QStringLiteral("#nutriSettingsTile { background: %1; border: 1px solid %2; border-radius: 14px; }"
                                       " #nutriSettingsTile:hover { background: %3; }")
                            .arg(nutriCss(AppColors::white(0.03)), nutriCss(AppColors::white(0.06)),
                                 nutriCss(AppColors::white(0.06))));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 8, 14, 8);
    row->setSpacing(12);
    auto* badge = new QWidget(tile);
    badge->setObjectName(QStringLiteral("nutriTileBadge"));
    badge->setAttribute(Qt::WA_StyledBackground);
    // The badge lies on top of the button; without this flag it would be the widget under the
    // mouse there, instead of the tile.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->setFixedSize(36, 36);
    badge->setStyleSheet(QStringLiteral("#nutriTileBadge { background: %1; border-radius: 10px; }")
                             .arg(nutriCss(AppColors::withOpacity(color, 0.14))));
    auto* centre = new QHBoxLayout(badge);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(new IconsaxIcon(icon, 18, color, badge), 0, Qt::AlignCenter);
    row->addWidget(badge);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    // The error colour reaches the title too, so sign-out and deletion stand out; with any other
    // colour only the icon and its badge are tinted.
    texts->addWidget(StyledText::label(title, 14, 600,
                                       color == AppColors::error ? color : AppColors::text, tile,
                                       StyledText::Option::fontInSheet));
    texts->addWidget(StyledText::label(subtitle, 12, 400, AppColors::grey500, tile,
                                       StyledText::Option::fontInSheet));
    row->addLayout(texts, 1);
    row->addWidget(StyledText::label(QStringLiteral("\u203A"), 20, 400, AppColors::grey600, tile,
                                     StyledText::Option::fontInSheet));
    return tile;
}

// The options are taken by value, so they live in the coroutine's frame while the sheet is open
// and the callers' local SheetOptions can go out of scope straight away.
QCoro::Task<> nutriSettingsOpen(QWidget* context, QWidget* content, SheetOptions options)
{
    co_await showAppBottomSheet(context, content, AppColors::surface, options);
}

// The deletion dialog's answer is not used here: a deleted account ends the session.
QCoro::Task<> nutriSettingsDeleteAccount(QWidget* context, ProviderContainer& container)
{
    co_await showAccountDeletionDialog(context, container);
}

} // namespace

// The watch is registered last because its callback ends in onData(), which needs the stack, the
// error label and the header widgets that buildContent() creates. The pages go into the stack as 0
// shimmer, 1 error, 2 content, and both onData() and shownState() rely on those numbers.
NutritionistSettingsScreen::NutritionistSettingsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("NutritionistSettingsScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_area = new PullRefreshArea(this);
    auto* outer = new QWidget;
    auto* outerRow = new QHBoxLayout(outer);
    outerRow->setContentsMargins(16, 0, 16, 0);
    auto* column = new QWidget(outer);
    // In a wide window the column stops growing at 640 px, and the row layout centres it in the
    // space left, since no alignment is given.
    column->setMaximumWidth(640);
    outerRow->addWidget(column);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 16, 0, 32);
    col->setSpacing(12);
    col->addWidget(StyledText::label(QStringLiteral("Impostazioni"), 24, 800, AppColors::text,
                                     column, StyledText::Option::fontInSheet));
    col->addWidget(StripeBrandingNudge::professional(container, column));
    m_stack = new QStackedWidget(column);
    m_stack->addWidget(new ListShimmer(6, 44, m_stack));
    m_errorLabel = StyledText::label(QString(), 14, 500, AppColors::textSecondary, m_stack,
                                     StyledText::Option::fontInSheet);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_stack->addWidget(m_errorLabel);
    m_stack->addWidget(buildContent());
    col->addWidget(m_stack);
    col->addStretch(1);
    m_area->setWidget(outer);
    root->addWidget(m_area);

    // The state read here is thrown away: the outcome of the reload arrives through the watch
    // below, which also ends the refresh indicator.
    connect(m_area, &PullRefreshArea::refreshRequested, this, [this] {
        m_container.invalidate(nutritionistDataProvider);
        m_container.state(nutritionistDataProvider);
    });
    // The callback reaches the screen only through this guarded pointer, so a call that comes
    // after the screen is destroyed returns without touching a member.
    QPointer<NutritionistSettingsScreen> self = this;
    container.watch(nutritionistDataProvider, this,
                    std::function<void(const AsyncValue<QJsonObject>&)>([self](const AsyncValue<QJsonObject>& v) {
                        if (!self)
                            return;
                        // A state without a value leaves the last data in place, so a refresh that
                        // fails keeps the content on screen instead of replacing it with the error
                        // page.
                        if (v.hasValue())
                            self->m_data = *v.value;
                        // The error, unlike the data, follows the latest state: one that carries
                        // no error clears it.
                        self->m_error = v.hasError() ? v.error : QString();
                        // A state can hold the old value while a refresh is still running, so
                        // having a value is not enough to stop the indicator; both flags must be
                        // off.
                        if (!v.isLoading() && !v.isRefreshing)
                            self->m_area->setRefreshing(false);
                        self->onData();
                    }));
}

// Returns the page without a parent; the stack takes ownership when the constructor adds it. It
// must run once only, because m_tiles and m_sections are appended to and never cleared.
QWidget* NutritionistSettingsScreen::buildContent()
{
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(8);
    // The host and its layout stay for the life of the page, while onData() replaces the picture
    // inside them.
    m_avatarHost = new QWidget(content);
    m_avatarBox = new QVBoxLayout(m_avatarHost);
    m_avatarBox->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_avatarHost, 0, Qt::AlignHCenter);
    m_name = StyledText::label(QString(), 18, 700, AppColors::text, content,
                               StyledText::Option::fontInSheet);
    m_name->setAlignment(Qt::AlignCenter);
    col->addWidget(m_name);
    auto* role = StyledText::label(QStringLiteral("Nutrizionista"), 13, 500, AppColors::primary,
                                   content, StyledText::Option::fontInSheet);
    role->setAlignment(Qt::AlignCenter);
    col->addWidget(role);
    // Records the upper-case title next to the label it adds, so sectionTitles() lists the
    // headings in page order.
    const auto section = [&](const QString& title) {
        m_sections << title.toUpper();
        col->addSpacing(10);
        col->addWidget(StyledText::label(title.toUpper(), 11, 700, AppColors::grey500, content,
                                         StyledText::Option::fontInSheet));
    };
    // The connection uses the screen as its context object, so a tile's action is dropped together
    // with the screen it captures.
    const auto addTile = [&](const QString& icon, const QString& title, const QString& subtitle,
                             const QColor& color, std::function<void()> tap) {
        QPushButton* t = nutriTile(icon, title, subtitle, color, content);
        connect(t, &QPushButton::clicked, this, std::move(tap));
        m_tiles << t;
        col->addWidget(t);
    };
    const auto soon = [this] { ::showSnack(this, QStringLiteral("Funzionalità in arrivo")); };
    section(QStringLiteral("Profilo"));
    addTile(QStringLiteral("edit"), QStringLiteral("Modifica Profilo"),
            QStringLiteral("Bio e specializzazioni"), AppColors::primary,
            [this] { showEditProfileSheet(); });
    addTile(QStringLiteral("camera"), QStringLiteral("Foto Profilo"),
            QStringLiteral("Cambia la tua immagine"), AppColors::info, soon);
    section(QStringLiteral("Attività"));
    addTile(QStringLiteral("calendar"), QStringLiteral("Disponibilità"),
            QStringLiteral("Orari e tariffa"), AppColors::success,
            [this] { showAvailabilityPage(); });
    section(QStringLiteral("Pagamenti"));
    col->addWidget(new ProfessionalStripeConnectCard(m_container, content));
    section(QStringLiteral("Anagrafica Fiscale"));
    col->addWidget(new ProfessionalFiscalSection(m_container, content));
    section(QStringLiteral("Account"));
    addTile(QStringLiteral("profile"), QStringLiteral("Modifica Account"),
            QStringLiteral("Nome, email, password"), AppColors::amber, soon);
    addTile(QStringLiteral("feedback"), QStringLiteral("Invia feedback"),
            QStringLiteral("Bug, suggerimenti, domande"), AppColors::info, [this] {
                fireAndForget(showFeedbackSheet(this, m_container), "[NutritionistSettings]");
            });
    addTile(QStringLiteral("logout"), QStringLiteral("Disconnetti"),
            QStringLiteral("Esci dal tuo account"), AppColors::error,
            [this] { fireAndForget(signOut(), "[NutritionistSettings]"); });
    addTile(
        QStringLiteral("delete"), QStringLiteral("Elimina account"),
        QStringLiteral("Rimuove i tuoi dati personali. Irreversibile."), AppColors::error, [this] {
            fireAndForget(nutriSettingsDeleteAccount(this, m_container), "[NutritionistSettings]");
        });
    return content;
}

// Without data the page is the shimmer while there is no error, and the error page once there is
// one. As soon as data has arrived the content is shown, even if a later load fails. Each call
// rebuilds the header from m_data: a name "anna" gives the initial "A", and with neither name nor
// username the header reads "Nutrizionista" with "N".
void NutritionistSettingsScreen::onData()
{
    if (!m_data) {
        m_stack->setCurrentIndex(m_error.isEmpty() ? 0 : 1);
        m_errorLabel->setText(QStringLiteral("Errore: ") + m_error);
        return;
    }
    if (!m_error.isEmpty() && !m_data) {
        m_stack->setCurrentIndex(1);
        return;
    }
    // Both the notifier and its user may be absent; the username is then empty and headerName()
    // uses its last fallback.
    const AuthNotifier* auth = m_container.read(authProvider).get();
    const QString username = auth && auth->state().user ? auth->state().user->username : QString();
    const QString name = nutrisettings::headerName(*m_data, username);
    m_name->setText(name);
    m_initial = name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
    // takeAt() hands the layout item to the caller, so it is deleted here, and this does not
    // delete the widget it points to. The old picture goes through deleteLater(), which destroys
    // it once control is back in the event loop.
    while (QLayoutItem* item = m_avatarBox->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // A rounded square holding the picture, or the initial on the primary tint.
    NetImageParams params;
    const QString url = m_data->value(QLatin1String("profile_picture")).toString();
    // The url is set only when there is one, so a profile without a picture leaves the parameter
    // at its default.
    if (!url.isEmpty())
        params.url = url;
    params.width = 80;
    params.height = 80;
    params.cornerRadius = 20;
    params.size = NetImageSize::avatarMd;
    params.backgroundColor = AppColors::withOpacity(AppColors::primary, 0.15);
    auto* initial = new QLabel(m_initial);
    initial->setObjectName(QStringLiteral("netAvatarInitial"));
    initial->setAlignment(Qt::AlignCenter);
    initial->setFont(AppTheme::font(32, 700));
    StyledText::setColour(initial, AppColors::primary);
    initial->setFixedSize(80, 80);
    params.fallback = initial;
    auto* picture = new NetImage(params, m_avatarHost);
    picture->setObjectName(QStringLiteral("nutriSettingsPicture"));
    m_avatarBox->addWidget(picture);
    // The switch comes after the header is filled, so the first appearance of the content already
    // has the name and picture.
    m_stack->setCurrentIndex(2);
}

// The names follow the order in which the constructor adds the stack pages; a new or moved page
// needs the same change here, or the index picks the wrong name or runs past the array.
QString NutritionistSettingsScreen::shownState() const
{
    static const char* const names[] = {"shimmer", "error", "content"};
    return QString::fromLatin1(names[m_stack->currentIndex()]);
}

QString NutritionistSettingsScreen::headerNameText() const
{
    return m_name->text();
}

// The initial is kept in a member because the label that draws it is created again on each
// onData() with data.
QString NutritionistSettingsScreen::headerInitialText() const
{
    return m_initial;
}

QString NutritionistSettingsScreen::errorText() const
{
    return m_errorLabel->text();
}

// The title must match exactly, including case and accents, as it was passed to addTile(), for
// example "Disponibilità".
QPushButton* NutritionistSettingsScreen::tile(const QString& title) const
{
    for (QPushButton* t : m_tiles)
        if (t->property("tileTitle").toString() == title)
            return t;
    return nullptr;
}

QStringList NutritionistSettingsScreen::sectionTitles() const
{
    return m_sections;
}

// Can be called before any data has arrived: the sheet then starts with an empty bio and no chip
// checked. The sheet gets the data as it is now, and a later reload does not change what it shows.
// The returned pointer is available while the sheet is still open, since the opening coroutine is
// not awaited.
QWidget* NutritionistSettingsScreen::showEditProfileSheet()
{
    auto* sheet = new NutriEditProfileSheet(m_container, m_data.value_or(QJsonObject()));
    SheetOptions options;
    options.isScrollControlled = true;
    fireAndForget(nutriSettingsOpen(this, sheet, options), "[NutritionistSettings]");
    return sheet;
}

QWidget* NutritionistSettingsScreen::showAvailabilityPage()
{
    auto* page = new NutritionistAvailabilityEditor(m_container, m_container.read(nutritionistServiceProvider),
                                                    NutritionistAvailabilityEditor::Kind::page);
    // The height is taken from the window at the moment of opening, less 80 px but at least 400: a
    // 900 px window gives 820, a 450 px one gives 400. Resizing the window later does not change
    // it.
    page->setMinimumHeight(std::max(400, window()->height() - 80));
    // Scroll-controlled: the page may take the whole height under the title bar. (The overlay
    // host itself has no size: a limit taken from it gave the panel no height at all.)
    SheetOptions options;
    options.isScrollControlled = true;
    fireAndForget(nutriSettingsOpen(this, page, options), "[NutritionistSettings]");
    return page;
}

// The steps run in order: log out, go to the login page, emit signedOut(). If logout() throws, the
// last two do not happen and the exception ends up in the task that the caller holds.
QCoro::Task<> NutritionistSettingsScreen::signOut()
{
    // Logging out can take the screen away before the coroutine resumes. The notifier and
    // navigator are therefore read into locals beforehand, and the pointer is checked before the
    // signal is emitted on this object.
    QPointer<NutritionistSettingsScreen> self = this;
    auto auth = m_container.read(authProvider);
    auto navigator = m_container.read(appNavigatorProvider);
    co_await auth->logout();
    if (!self)
        co_return;
    // Without a navigator the page change is skipped, but signedOut() is still emitted.
    if (navigator)
        navigator->go(QStringLiteral("/login"));
    Q_EMIT signedOut();
}

// --- NutriEditProfileSheet

NutriEditProfileSheet::NutriEditProfileSheet(ProviderContainer& container, const QJsonObject& data, QWidget* parent)
    : DraggableSheetFrame(0.7, 0.5, 0.95, parent)
    , m_container(container)
    , m_chosen(nutrisettings::chosenSpecialties(data.value(QLatin1String("specialties"))))
{
    setObjectName(QStringLiteral("nutriEditProfileSheet"));
    auto* head = new QHBoxLayout;
    head->setContentsMargins(20, 4, 20, 10);
    head->addWidget(StyledText::label(QStringLiteral("Modifica Profilo"), 18, 700, AppColors::text,
                                      this, StyledText::Option::fontInSheet));
    head->addStretch(1);
    // The button needs no guard of its own against a second tap, because save() returns at once
    // while m_saving is set.
    m_save = new PrimaryButton(QStringLiteral("Salva"), [this] { fireAndForget(save(), "[NutritionistSettings]"); }, this);
    m_save->setObjectName(QStringLiteral("nutriProfileSave"));
    head->addWidget(m_save);
    body()->addLayout(head);
    auto* column = new QWidget(this);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(20, 12, 20, 20);
    col->setSpacing(8);
    col->addWidget(StyledText::label(QStringLiteral("BIO"), 11, 700, AppColors::grey500, column,
                                     StyledText::Option::fontInSheet));
    m_bio = new QPlainTextEdit(column);
    m_bio->setObjectName(QStringLiteral("nutriProfileBio"));
    // A bio stored as a number is shown as its digits, so 12 becomes "12"; null, a missing key or
    // any other type gives an empty field.
    const QJsonValue bio = data.value(QLatin1String("bio"));
    m_bio->setPlainText(bio.isString() ? bio.toString() : bio.isDouble() ? QString::number(bio.toDouble()) : QString());
    m_bio->setPlaceholderText(QStringLiteral("Racconta ai clienti di te..."));
    // The height is fixed at 102 px, so a longer bio scrolls inside the field and does not push
    // the chips down.
    m_bio->setFixedHeight(4 * 20 + 22);
    // Tab moves on to the next control instead of putting a tab character into the bio.
    m_bio->setTabChangesFocus(true);
    m_bio->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                                        " font-size: 14px; padding: 6px; }")
                             .arg(nutriCss(AppColors::white(0.04)), nutriCss(AppColors::text),
                                  nutriCss(AppColors::white(0.08))));
    col->addWidget(m_bio);
    col->addSpacing(6);
    col->addWidget(StyledText::label(QStringLiteral("SPECIALIZZAZIONI"), 11, 700,
                                     AppColors::grey500, column, StyledText::Option::fontInSheet));
    auto* chipsBox = new QWidget(column);
    auto* flow = new BannerFlowLayout(chipsBox, 8, 8);
    // Chips are appended in list order with none skipped, which keeps m_chips and specialties()
    // aligned for refresh().
    for (const nutrisettings::Specialty& s : nutrisettings::specialties()) {
        auto* chip = new QPushButton(s.label, chipsBox);
        chip->setCheckable(true);
        chip->setMinimumHeight(34);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                                           " padding: 0 14px; font-size: 13px; font-weight: 600; }"
                                           " QPushButton:checked { background: %4; color: %5; border-color: %6; }")
                                .arg(nutriCss(AppColors::white(0.04)), nutriCss(AppColors::grey500),
                                     nutriCss(AppColors::white(0.08)),
                                     nutriCss(AppColors::withOpacity(AppColors::primary, 0.15)),
                                     nutriCss(AppColors::primary),
                                     nutriCss(AppColors::withOpacity(AppColors::primary, 0.5))));
        const QString value = s.value;
        // This listens to clicked and not to toggled: refresh() calls setChecked(), which emits
        // toggled but never clicked, so updating the chips cannot call toggle() again.
        connect(chip, &QPushButton::clicked, this, [this, value] { toggle(value); });
        m_chips << chip;
        flow->addWidget(chip);
    }
    col->addWidget(chipsBox);
    col->addStretch(1);
    body()->addWidget(column, 1);
    // The first refresh checks the chips for the stored specialties, and it has to wait until both
    // the chips and the save button exist.
    refresh();
}

// A value that is added again goes to the end: from "Vegan", "Meal Planning", toggling "Vegan"
// twice leaves "Meal Planning", "Vegan". That order is also the one sent on save.
void NutriEditProfileSheet::toggle(const QString& value)
{
    if (m_chosen.contains(value))
        m_chosen.removeAll(value);
    else
        m_chosen << value;
    refresh();
}

// Brings the widgets in line with m_chosen and m_saving. A clicked chip has already flipped
// itself, but its final state is set here, so the list decides and not the button. Code that
// changes either member must call this afterwards.
void NutriEditProfileSheet::refresh()
{
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(m_chosen.contains(nutrisettings::specialties()[i].value));
    m_save->setEnabled(!m_saving);
    m_save->setLoading(m_saving);
}

// Sends the bio and the chosen specialties, then reports the outcome in a snack. Only success
// closes the sheet; after a failure it stays open with the input intact, ready for another try.
QCoro::Task<> NutriEditProfileSheet::save()
{
    if (m_saving)
        co_return;
    m_saving = true;
    refresh();
    // The sheet can be closed while the request runs, so the overlay host and container are looked
    // up now, while the sheet is certain to exist.
    QPointer<NutriEditProfileSheet> self = this;
    QPointer<OverlayHost> host = OverlayHost::of(this);
    ProviderContainer& container = m_container;
    auto service = container.read(nutritionistServiceProvider);
    // The request works on copies held in the coroutine's frame, so typing or tapping chips while
    // it runs does not alter what is being sent.
    const QString bio = m_bio->toPlainText();
    const QStringList chosen = m_chosen;
    // The exception is kept and not handled in the catch block, so that success and failure both
    // pass the sheet check and the reset of m_saving below.
    std::exception_ptr failure;
    try {
        co_await service->updateProfile(bio, chosen);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_saving = false;
    refresh();
    if (failure) {
        if (host)
            host->showSnack(QStringLiteral("Errore: ") + userMessage(failure, "[NutritionistSettings]"), AppColors::error,
                            4000);
        co_return;
    }
    // Only a successful save invalidates the provider, as a failed one gives no reason to drop the
    // data the page already has.
    container.invalidate(nutritionistDataProvider);
    if (host)
        host->showSnack(QStringLiteral("Profilo aggiornato!"), AppColors::success, 4000);
    // The lookup can give null when the widget is not inside an AppSheet, and the save then ends
    // without closing anything.
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close(true);
}
