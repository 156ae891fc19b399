/*
 * Shows a client's health profile in a bottom sheet and sends the edited profile back as one
 * request. Two kinds of entry feed it: typed fields kept in m_inputs, and choices whose working
 * values are kept in m_choices apart from the dropdowns that show them. The constructor fills both
 * from the loaded detail before it lays out the page. Saving checks all the entries, builds the
 * body in a fixed key order, and on success closes the sheet and selects the client again. The
 * choice tables also serve to turn a stored value into its label.
 */
#include "workspaces/nutritionist/client/nutritionist_health_sheet.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "core/utils/ordered_json.h"
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_screen.h"
#include "workspaces/nutritionist/nutritionist_service.h"
#include "workspaces/nutritionist/nutritionist_service_provider.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace nutritionisthealth {

namespace {
// In this and the other tables the empty value comes first. labelOf and dropdownBox fall back to
// index 0, so that entry must keep its place.
constexpr Option kGender[] = {{"", "—"}, {"male", "Uomo"}, {"female", "Donna"}, {"other", "Altro"}};
constexpr Option kActivity[] = {{"", "—"},
                                {"sedentary", "Sedentario"},
                                {"light", "Poco attivo"},
                                {"moderate", "Moderatamente attivo"},
                                {"active", "Attivo"},
                                {"very_active", "Molto attivo"}};
constexpr Option kMeals[] = {{"", "—"},
                             {"3_meals", "3 pasti"},
                             {"5_small", "5 piccoli pasti"},
                             {"intermittent_fasting", "Digiuno intermittente"},
                             {"custom", "Personalizzata"}};
constexpr Option kFood[] = {{"", "—"},           {"none", "Nessuna restrizione"},
                            {"vegan", "Vegana"}, {"vegetarian", "Vegetariana"},
                            {"halal", "Halal"},  {"kosher", "Kosher"},
                            {"other", "Altro"}};
constexpr Option kOccupation[] = {{"", "—"},
                                  {"sedentary", "Lavoro d'ufficio"},
                                  {"light_physical", "Lavoro fisico leggero"},
                                  {"heavy_physical", "Lavoro fisico pesante"}};

// A Choice holds its options as a plain pointer, which has lost the length. Taking the count from
// the array's type keeps it right when an option is added.
template <int N>
constexpr int healthCount(const Option (&)[N])
{
    return N;
}
} // namespace

const QList<Choice>& choices()
{
    // Built at the first call and kept until the program ends, so the pointers that choice()
    // returns into it stay valid.
    static const QList<Choice> all{
        {"gender", "Sesso", kGender, healthCount(kGender)},
        {"activity_level", "Livello di attività", kActivity, healthCount(kActivity)},
        {"meal_frequency", "Frequenza dei pasti", kMeals, healthCount(kMeals)},
        {"food_preferences", "Preferenze alimentari", kFood, healthCount(kFood)},
        {"occupation_type", "Occupazione", kOccupation, healthCount(kOccupation)}};
    return all;
}

const Choice* choice(const QString& key)
{
    for (const Choice& c : choices())
        if (key == QLatin1String(c.key))
            return &c;
    // Keys of typed fields, such as "height_cm", are not in the list and end here, so a caller
    // with an arbitrary key must test for null.
    return nullptr;
}

// "gender" with "male" gives "Uomo"; "gender" with a value not in the table gives the dash of the
// first option; a key that is no choice gives an empty string.
QString labelOf(const QString& key, const QString& value)
{
    const Choice* c = choice(key);
    if (!c)
        return QString();
    for (int i = 0; i < c->count; ++i)
        if (value == QLatin1String(c->options[i].value))
            return QString::fromUtf8(c->options[i].label);
    return QString::fromUtf8(c->options[0].label);
}

} // namespace nutritionisthealth

namespace {

struct HealthText {
    const char* key;
    const char* label;
    bool number;
};
// The six typed entries.
constexpr HealthText kHealthTexts[] = {{"height_cm", "Altezza (cm)", true},
                                       {"date_of_birth", "Data di nascita", false},
                                       {"allergies", "Allergie / Intolleranze", false},
                                       {"medical_conditions", "Condizioni mediche", false},
                                       {"supplements", "Integratori", false},
                                       {"sleep_hours", "Sonno (ore/giorno)", true}};
// The request's keys in their order.
constexpr const char* kHealthOrder[] = {"height_cm",      "gender",         "date_of_birth",   "activity_level",
                                        "allergies",      "medical_conditions", "supplements", "sleep_hours",
                                        "meal_frequency", "food_preferences",   "occupation_type"};

QLabel* healthSectionLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(AppTheme::font(12, 700));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::grey500.name()));
    return l;
}

QHBoxLayout* healthPair(QWidget* a, QWidget* b)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // Both halves get the same stretch, so the two columns share the width equally.
    row->addWidget(a, 1);
    row->addWidget(b, 1);
    return row;
}

} // namespace

// Fills the working values first and builds the page after, since the boxes are made from those
// values. Sections and pairs follow the order of the calls to box, which is separate from the
// order of the request.
NutritionistHealthSheet::NutritionistHealthSheet(NutritionistDashboardScreen* dashboard, const QJsonObject& detail,
                                                 QWidget* parent)
    : DraggableSheetFrame(0.85, 0.5, 0.95, parent)
    , m_dashboard(dashboard)
{
    setObjectName(QStringLiteral("healthProfileSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#healthProfileSheet { background: %1; border-top-left-radius: 20px;"
                                 " border-top-right-radius: 20px; }")
                      .arg(AppColors::surface.name()));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The page resizes with the scroll area, so its contents follow the sheet's width and only
    // vertical scrolling is offered.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("healthProfilePage"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(20, 4, 20, 24);
    col->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new IconsaxIcon(QStringLiteral("document"), 22, AppColors::primary, page));
    auto* title = new QLabel(QStringLiteral("Profilo salute"), page);
    title->setFont(AppTheme::font(18, 700));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::text.name()));
    header->addWidget(title);
    header->addStretch(1);
    col->addLayout(header);

    for (const HealthText& t : kHealthTexts) {
        const QString key = QString::fromLatin1(t.key);
        NutritionistInput in = nutritionistInput(QString::fromUtf8(t.label), QStringLiteral("health_") + key, page);
        // The stored value is first brought to text, whatever its JSON type, because the line edit
        // takes only text.
        QString value = nutritionistValueText(detail.value(key));
        // A day reads and is typed the Italian way ("12/05/1994"); the backend gets its own.
        if (key == QLatin1String("date_of_birth"))
            value = shownDate(value, DateStyle::numeric);
        in.edit->setText(value);
        m_inputs.insert(key, in);
    }
    // This has to come before the first call of box: dropdownBox reads m_choices to find which
    // entry to show.
    for (const nutritionisthealth::Choice& c : nutritionisthealth::choices()) {
        const QString key = QString::fromLatin1(c.key);
        m_choices.insert(key, nutritionistValueText(detail.value(key)));
    }
    // Finds the widget for a key in either group: a typed field already has its box, a choice gets
    // one built now. Each key passed in must belong to one of the two groups, and each choice
    // once, since every call builds a new dropdown.
    auto box = [this, page](const char* key) -> QWidget* {
        const QString k = QString::fromLatin1(key);
        if (m_inputs.contains(k))
            return m_inputs.value(k).box;
        return dropdownBox(*nutritionisthealth::choice(k), page);
    };
    col->addWidget(healthSectionLabel(QStringLiteral("Misure di base"), page));
    col->addLayout(healthPair(box("height_cm"), box("gender")));
    col->addLayout(healthPair(box("date_of_birth"), box("activity_level")));
    col->addWidget(healthSectionLabel(QStringLiteral("Salute e alimentazione"), page));
    col->addWidget(box("allergies"));
    col->addWidget(box("medical_conditions"));
    col->addWidget(box("supplements"));
    col->addWidget(healthSectionLabel(QStringLiteral("Stile di vita"), page));
    col->addLayout(healthPair(box("sleep_hours"), box("meal_frequency")));
    col->addLayout(healthPair(box("food_preferences"), box("occupation_type")));
    m_save = nutritionistBusyButton(
        QStringLiteral("Salva dati salute"), QStringLiteral("saveHealthData"), this,
        [this] { return save(); }, page);
    col->addWidget(m_save, 0, Qt::AlignRight);
    col->addStretch(1);
    scroll->setWidget(page);
    body()->addWidget(scroll, 1);
}

QWidget* NutritionistHealthSheet::dropdownBox(const nutritionisthealth::Choice& c, QWidget* parent)
{
    const QString key = QString::fromLatin1(c.key);
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(healthSectionLabel(QString::fromUtf8(c.label), box));
    auto* combo = new QComboBox(box);
    combo->setObjectName(QStringLiteral("health_") + key);
    combo->setMinimumHeight(36);
    combo->setStyleSheet(QStringLiteral("QComboBox { background: %1; border: none; border-radius: 10px; color: %2;"
                                        " padding: 0 10px; } QComboBox::drop-down { border: none; width: 24px; }"
                                        " QComboBox QAbstractItemView { background: %3; color: %2; }")
                             .arg(AppColors::white(0.05).name(QColor::HexArgb), AppColors::text.name(),
                                  AppColors::menuSurface.name()));
    // The label is what is shown and the backend's value travels as item data, so both the lookup
    // below and the handler work with values and not with Italian text.
    for (int i = 0; i < c.count; ++i)
        combo->addItem(QString::fromUtf8(c.options[i].label), QString::fromLatin1(c.options[i].value));
    // A stored value outside the list shows the empty choice; the working value keeps it.
    const int at = combo->findData(m_choices.value(key));
    // findData answers -1 for a value that is not in the list.
    combo->setCurrentIndex(at < 0 ? 0 : at);
    // activated fires only when the user picks an entry, not on setCurrentIndex. So a stored value
    // that the list does not know stays in m_choices and is sent back unchanged unless the user
    // chooses something else.
    connect(combo, &QComboBox::activated, this, [this, key, combo](int index) {
        m_choices.insert(key, combo->itemData(index).toString());
    });
    col->addWidget(combo);
    m_dropdowns.insert(key, combo);
    return box;
}

QLineEdit* NutritionistHealthSheet::edit(const QString& key) const
{
    return m_inputs.value(key).edit;
}

QComboBox* NutritionistHealthSheet::dropdown(const QString& key) const
{
    // An unknown key gives a null pointer, as does a choice whose box has not been built.
    return m_dropdowns.value(key);
}

QLabel* NutritionistHealthSheet::errorLine(const QString& key) const
{
    return m_inputs.value(key).error;
}

// Builds the body from the entries, or gives nothing when one of them is invalid. It also has a
// visible effect: it sets or hides the error lines of the fields it checks.
std::optional<OJson> NutritionistHealthSheet::request(const QString& clientId)
{
    OJson body = OJson::object({{QStringLiteral("client_id"), clientId}});
    // A bad field clears this flag and the loop goes on, so one press of the button shows every
    // error and not just the first.
    bool ok = true;
    for (const char* k : kHealthOrder) {
        const QString key = QString::fromLatin1(k);
        if (m_inputs.contains(key)) {
            const NutritionistInput& in = m_inputs[key];
            if (key == QLatin1String("height_cm") || key == QLatin1String("sleep_hours")) {
                const NutritionistNumberRead r =
                    nutritionistReadNumber(in, QStringLiteral("Inserisci un numero"));
                // The field is read before this line, not inside the expression; otherwise an
                // earlier error would skip the read and its error line.
                ok = ok && r.ok;
                // A field left blank still puts its key in the body, with an empty OJson as value,
                // so a cleared entry is sent and not silently kept.
                body.set(key, r.value ? OJson(*r.value) : OJson());
            } else if (key == QLatin1String("date_of_birth")) {
                const QString text = in.edit->text().trimmed();
                // "12/05/1994" is read day first and sent as "1994-05-12". Blank text is allowed
                // and goes as an empty value; other text that is no date stops the save.
                const std::optional<QDate> day = readShownDate(text);
                if (!text.isEmpty() && !day) {
                    in.error->setText(QStringLiteral("Data non valida (gg/mm/aaaa)"));
                    in.error->show();
                    ok = false;
                } else {
                    // Takes away the message of an earlier attempt once the date is corrected or
                    // cleared.
                    in.error->hide();
                }
                body.set(key, day ? OJson(day->toString(Qt::ISODate)) : OJson());
            } else {
                const QString text = in.edit->text();
                body.set(key, text.isEmpty() ? OJson() : OJson(text));
            }
        } else {
            // Read from the working value and not from the dropdown, which shows the dash for a
            // stored value it does not know.
            const QString v = m_choices.value(key);
            body.set(key, v.isEmpty() ? OJson() : OJson(v));
        }
    }
    if (!ok)
        return std::nullopt;
    return body;
}

// Sends the profile and, after a successful write, closes the sheet and loads the client again.
QCoro::Task<> NutritionistHealthSheet::save()
{
    // Sheet and dashboard are guarded separately, because the user can close the sheet while the
    // write is running and the write goes on without it.
    QPointer<NutritionistHealthSheet> self = this;
    QPointer<NutritionistDashboardScreen> dashboard = m_dashboard;
    if (!dashboard || !dashboard->state().selectedClientId)
        co_return;
    // The client shown at the press, whatever is selected when the answer comes.
    const QString clientId = *dashboard->state().selectedClientId;
    // An invalid entry ends the save here; request has already put the errors on screen, and the
    // sheet stays open for the correction.
    std::optional<OJson> body = request(clientId);
    if (!body)
        co_return;
    const std::shared_ptr<NutritionistService> service = dashboard->container().read(nutritionistServiceProvider);
    const OJson sent = std::move(*body);
    // The lambda owns the service and the body, so the request does not depend on the sheet's
    // fields any longer.
    const auto write = [service, sent]() -> QCoro::Task<> { co_await service->updateHealthData(sent); };
    const bool saved = co_await nutritionistWrite(dashboard, write);
    // When the write fails the sheet stays open with everything that was typed.
    if (!saved)
        co_return;
    if (self)
        if (AppSheet* sheet = AppSheet::of(self))
            sheet->close();
    dashboard->toast(QStringLiteral("Dati salute salvati!"));
    fireAndForget(dashboard->selectClient(clientId), "[Nutritionist]");
}

void showNutritionistHealthSheet(NutritionistDashboardScreen* dashboard, const QJsonObject& detail)
{
    // Created without a parent; the bottom sheet call below receives it as its content.
    auto* sheet = new NutritionistHealthSheet(dashboard, detail);
    SheetOptions options;
    options.isScrollControlled = true;
    fireAndForget(
        [](QWidget* context, QWidget* content, SheetOptions o) -> QCoro::Task<> {
            co_await showAppBottomSheet(context, content, Qt::transparent, o);
        }(dashboard, sheet, options),
        "[Nutritionist]");
}
