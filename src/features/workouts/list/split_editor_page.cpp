/*
 * Builds the form for a weekly split and saves it. The plan lives in m_schedule, one optional
 * workout id per day, while the combo boxes only display it: a pick goes through chooseDay into
 * m_schedule, and refreshDay then redraws that day from it. Saving reads m_schedule and the name
 * field, sends a create or an update depending on whether an existing split was passed in, and
 * reports through the onSaved callback. The page may be destroyed while the request runs, so save
 * checks for that before it touches any member again.
 */
#include "features/workouts/list/split_editor_page.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/theme/workout_list_palette.h"
#include "core/utils/ordered_json.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/page_scaffold.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QIcon>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>


namespace {

// The popup list of a combo box is a view of its own and needs its own rule to get the same
// colours. Each marker stands twice in the text, and arg replaces both places.
QString splitFieldStyle()
{
    return QStringLiteral("QLineEdit, QComboBox { color: %1; background: %2; border: none;"
                          " border-radius: 14px; padding: 12px 14px; font-size: 14px; }"
                          "QComboBox QAbstractItemView { color: %1; background: %2; }")
        .arg(AppColors::text.name(), AppColors::surface.name());
}

} // namespace

// The schedule is read from m_args, not from args, which has already been moved from. This works
// because m_args is declared before m_schedule in the class, and members are initialised in that
// order.
SplitEditorPage::SplitEditorPage(ProviderContainer& container, Args args, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_args(std::move(args))
    , m_schedule(workoutlist::editorSchedule(m_args.existing))
    , m_name(new QLineEdit(this))
    , m_saveButton(new PrimaryButton(this))
{
    setObjectName(QStringLiteral("SplitEditorPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* back = new QPushButton(this);
    back->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("arrow-back"), 20, AppColors::text, 2.0)));
    back->setIconSize(QSize(20, 20));
    back->setObjectName(QStringLiteral("splitEditorBack"));
    back->setFixedSize(40, 40);
    back->setCursor(Qt::PointingHandCursor);
    // The background is written with HexArgb because a plain name() drops the alpha, which would
    // turn the 6% white into solid white.
    back->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; color: %1; background: %2; border: none;"
                                       " border-radius: 20px; font-size: 20px; }")
                            .arg(AppColors::text.name(), AppColors::white(0.06).name(QColor::HexArgb)));
    auto* title = new QLabel(isEditing() ? QStringLiteral("Modifica Split")
                                         : QStringLiteral("Nuova Split"),
                             this);
    title->setObjectName(QStringLiteral("splitEditorTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(AppTheme::font(18, 800));
    StyledText::setTextColour(title, AppColors::text);
    header->addWidget(back);
    header->addWidget(title, 1);
    // Balances the 40 px back button on the other side, so the title sits near the middle of the
    // page.
    header->addSpacing(40);
    outer->addLayout(header);

    auto* bodyWidget = new QWidget;
    bodyWidget->setMaximumWidth(640);
    auto* body = new QVBoxLayout(bodyWidget);
    body->setContentsMargins(0, 8, 0, 8);
    body->setSpacing(10);
    auto* nameLabel = new QLabel(QStringLiteral("Nome Split"), bodyWidget);
    nameLabel->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600;").arg(AppColors::textSecondary.name(QColor::HexArgb)));
    body->addWidget(nameLabel);
    m_name->setObjectName(QStringLiteral("splitName"));
    m_name->setPlaceholderText(QStringLiteral("es. Push/Pull/Legs"));
    m_name->setStyleSheet(splitFieldStyle());
    // A name that is missing or not a string gives an empty field, and the placeholder shows.
    if (m_args.existing)
        m_name->setText(m_args.existing->value(QStringLiteral("name")).toString());
    body->addWidget(m_name);
    body->addSpacing(8);

    auto* days = new QGridLayout;
    days->setHorizontalSpacing(14);
    days->setVerticalSpacing(10);
    days->setColumnStretch(1, 1);
    // One day number indexes m_schedule, m_dayLabels and m_dayChoices alike, so the rows must be
    // created in day order.
    for (int day = 0; day < workoutlist::kDays; ++day) {
        auto* label = new QLabel(workoutlist::longDayNames()[size_t(day)], bodyWidget);
        label->setObjectName(QStringLiteral("splitDayLabel_") + QString::number(day));
        label->setMinimumWidth(110);
        label->setFont(AppTheme::font(14, 700));
        auto* choice = new QComboBox(bodyWidget);
        choice->setObjectName(QStringLiteral("splitDay_") + QString::number(day));
        choice->setStyleSheet(splitFieldStyle());
        // Option 0 is rest and carries no data. The workouts follow, so the third workout is
        // option 3.
        choice->addItem(QStringLiteral("Riposo"));
        for (const QJsonObject& w : m_args.workouts) {
            // The id is stored as text, the form m_schedule keeps, so that findData in refreshDay
            // can match the two.
            const QJsonValue t = w.value(QStringLiteral("title"));
            choice->addItem(t.isString() ? t.toString() : QStringLiteral("Allenamento"),
                            workoutlist::valueText(w.value(QStringLiteral("id"))));
        }
        days->addWidget(label, day, 0);
        days->addWidget(choice, day, 1);
        m_dayLabels.append(label);
        m_dayChoices.append(choice);
        // Must come after both appends, since refreshDay looks up the label and the box in the
        // lists.
        refreshDay(day);
        // The activated signal reports the user's picks only, not setCurrentIndex calls, so
        // refreshDay cannot lead back into chooseDay.
        connect(choice, &QComboBox::activated, this, [this, day](int option) { chooseDay(day, option); });
    }
    body->addLayout(days);
    body->addStretch();

    CenteredScrollOptions scrollOptions;
    scrollOptions.maxWidth = 640;
    scrollOptions.margins = QMargins(0, 0, 0, 0);
    QScrollArea* scroll = makeCenteredScroll(bodyWidget, scrollOptions);
    outer->addWidget(scroll, 1);

    m_saveButton->setObjectName(QStringLiteral("splitSave"));
    m_saveButton->setLabel(isEditing() ? QStringLiteral("Salva Modifiche") : QStringLiteral("Crea Split"));
    m_saveButton->setFullWidth(true);
    m_saveButton->setAction([this] { fireAndForget(save(), "[Split]"); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_saveButton);
    m_saveButton->setMaximumWidth(640);
    outer->addLayout(bottom);

    // The callback is looked up at the click, so one set later through setCloseAction is used too.
    connect(back, &QPushButton::clicked, this, [this] {
        if (m_args.close)
            m_args.close();
    });
}

void SplitEditorPage::chooseDay(int day, int option)
{
    // Option 0, or an option without data, makes the day a rest day; option 2 stores the id of the
    // second workout.
    const QVariant id = m_dayChoices[day]->itemData(option);
    m_schedule[size_t(day)] = option <= 0 || !id.isValid() ? std::nullopt
                                                           : std::optional<QString>(id.toString());
    refreshDay(day);
}

// The day's label colour and the option shown. A planned id the list no longer offers stays
// held (and is sent back) until another option is picked.
void SplitEditorPage::refreshDay(int day)
{
    const auto& planned = m_schedule[size_t(day)];
    QComboBox* choice = m_dayChoices[day];
    if (!planned) {
        choice->setPlaceholderText(QStringLiteral("Riposo"));
        choice->setCurrentIndex(0);
    } else {
        // findData answers -1 for an id that is not among the options. Index -1 selects nothing,
        // and only then does the box show its placeholder, here the notice that the workout is
        // gone.
        const int option = choice->findData(*planned);
        if (option < 0)
            choice->setPlaceholderText(QStringLiteral("Allenamento non più disponibile"));
        choice->setCurrentIndex(option);
    }
    // The colour follows the plan and not the option found, so a day whose workout is gone still
    // looks planned.
    m_dayLabels[day]->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg((planned ? AppColors::primary : WorkoutListPalette::restDay).name()));
}

QCoro::Task<> SplitEditorPage::save()
{
    // A second click during a running save ends here. The flag is set before the first co_await,
    // so there is no gap in which another save could start.
    if (m_saving)
        co_return;
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        if (OverlayHost* host = OverlayHost::of(this))
            host->showSnack(QStringLiteral("Inserisci un nome per la split"), false, kSnackMs);
        co_return;
    }
    // Set only after the name check, so an empty name does not leave the page locked.
    m_saving = true;
    m_saveButton->setLoading(true);
    // The request is built from m_schedule before the wait, so days changed while it runs are not
    // part of it.
    OJson schedule = OJson::object();
    for (const auto& [key, id] : workoutlist::scheduleRecord(m_schedule))
        schedule.set(key, id);
    // The local shared_ptr keeps the operations object alive for the whole request, even if the
    // page goes away.
    std::shared_ptr<ClientWorkoutOps> ops = m_container.read(clientWorkoutOpsProvider);
    const std::optional<QString> splitId =
        m_args.existing ? std::optional<QString>(workoutlist::valueText(m_args.existing->value(QStringLiteral("id"))))
                        : std::nullopt;
    // Becomes null when the page is deleted, so it has to be taken before the wait.
    QPointer<SplitEditorPage> self = this;
    std::exception_ptr failure;
    try {
        if (splitId)
            co_await ops->updateSplit(*splitId, name, std::move(schedule));
        else
            co_await ops->createSplit(name, std::move(schedule));
    } catch (...) {
        // Kept for later, so that the check for a deleted page comes before both the success and
        // the failure path.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        // The saved action closes this page; the flag goes with it.
        const auto saved = m_args.onSaved;
        // The flag and the button are reset before the callback, because the callback may destroy
        // the page. For the same reason it is called through a local copy, and no member is used
        // afterwards.
        m_saving = false;
        m_saveButton->setLoading(false);
        if (saved)
            saved();
        co_return;
    }
    // After a failure the page stays open with its name and days as they were, so the user can try
    // again.
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(QStringLiteral("Errore: ") + workoutlist::errorText(failure), true, kSnackMs);
    m_saving = false;
    m_saveButton->setLoading(false);
}

void SplitEditorPage::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), AppColors::background);
}
