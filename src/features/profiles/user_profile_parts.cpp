/*
 * Builds the pieces of a public profile as free functions that hand back new widgets for the
 * screen to place. They read their JSON once and keep no link to it, so a changed profile is shown
 * by building the pieces again. Clicks leave through the callbacks passed in, except for the gym
 * chip, which navigates by itself. Only setButtonBusy alters a finished widget, and it relies on
 * the label and the spinner that actionButton stored in the button.
 */
#include "features/profiles/user_profile_parts.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/profile_palette.h"
#include "core/theme/theme.h"
#include "core/utils/display_labels.h"
#include "features/profiles/profile_format.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_avatar.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace profileparts {

namespace {


// Anything but a JSON string reads as empty, so a null bio or picture is treated like a missing
// one.
QString partsText(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// A counter: the value over its label, a button only with an action.
QWidget* igStat(const QString& value, const QString& label, std::function<void()> action, QWidget* parent)
{
    auto* box = new QPushButton(parent);
    // The label is part of the object name, "profileStat_Follower" for instance, so changing a
    // visible label also changes the name the widget is found by.
    box->setObjectName(QStringLiteral("profileStat_") + label);
    box->setFlat(true);
    // An empty function makes a disabled button with a plain cursor; the post counter is built
    // this way.
    box->setEnabled(bool(action));
    box->setCursor(action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    box->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    // The button has no text of its own and its size hint does not follow the layout inside it, so
    // the room for the two lines is reserved here.
    box->setMinimumHeight(52);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* v =
        StyledText::label(value, 18, 800, AppColors::text, box, StyledText::Option::paletteColour);
    v->setObjectName(QStringLiteral("profileStatValue"));
    v->setAlignment(Qt::AlignCenter);
    col->addWidget(v);
    auto* l = StyledText::label(label, 12, 500, AppColors::textSecondary, box,
                                StyledText::Option::paletteColour);
    l->setAlignment(Qt::AlignCenter);
    col->addWidget(l);
    // An empty function must not be connected, as calling one throws. With box as context the
    // connection ends together with the button.
    if (action)
        QObject::connect(box, &QPushButton::clicked, box, action);
    return box;
}

// Purple is the answer for "staff" and also for any role not named here. The header asks for a
// colour only when roleBadgeText gave a text, so there it means staff.
QColor roleColour(const QString& role)
{
    if (role == QLatin1String("owner"))
        return AppColors::primary;
    if (role == QLatin1String("trainer"))
        return ProfileColors::trainerBlue;
    if (role == QLatin1String("nutritionist"))
        return ProfileColors::nutritionistGreen;
    return ProfileColors::staffPurple;
}

QLabel* pill(const QString& text, const QColor& colour, const QString& objectName, QWidget* parent)
{
    auto* l = StyledText::label(text, 12, 700, colour, parent, StyledText::Option::paletteColour);
    l->setObjectName(objectName);
    QColor fill = colour;
    // The fill is the text colour at 15 % opacity. HexArgb is needed to carry that into the style
    // sheet, as "#26" followed by the six colour digits; a plain name() would drop the alpha and
    // give a solid fill that hides the text.
    fill.setAlphaF(0.15);
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 4px 10px;")
                         .arg(colour.name(), fill.name(QColor::HexArgb)));
    return l;
}

} // namespace

// The label is looked up only for the listed roles; the empty string for the rest is what makes
// the header leave the pill out.
QString roleBadgeText(const QString& role)
{
    // A client, and a role the table does not know, carry no badge.
    static const QStringList badged = {QStringLiteral("owner"), QStringLiteral("trainer"),
                                       QStringLiteral("nutritionist"), QStringLiteral("staff")};
    return badged.contains(role) ? labels::role(role) : QString();
}

QWidget* profileHeader(ProviderContainer& ref, const QJsonObject& p, const HeaderCounts& counts,
                       std::function<void()> openFollowers, std::function<void()> openFollowing, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("profileHeader"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    const QString username = partsText(p, "username");
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    NetAvatarParams ap;
    const QString picture = partsText(p, "profile_picture");
    if (!picture.isEmpty())
        ap.url = picture;
    ap.radius = 40;
    ap.size = NetImageSize::avatarMd;
    ap.fallback = NetAvatar::initialFallback(username, 40);
    auto* avatar = new NetAvatar(ap, box);
    avatar->setObjectName(QStringLiteral("profileAvatar"));
    top->addWidget(avatar);
    // Posts are written in full and without an action, while the other two counters go through
    // formatCount and open their lists.
    top->addWidget(igStat(QString::number(counts.posts), QStringLiteral("Post"), {}, box), 1);
    top->addWidget(igStat(profileformat::formatCount(counts.followers), QStringLiteral("Follower"),
                          std::move(openFollowers), box), 1);
    top->addWidget(igStat(profileformat::formatCount(counts.following), QStringLiteral("Seguiti"),
                          std::move(openFollowing), box), 1);
    col->addLayout(top);

    // Any string is taken as the name, even an empty one; only a missing, null or non-string name
    // falls back to the username.
    const QString name = p.contains(QStringLiteral("name")) && p.value(QStringLiteral("name")).isString()
                             ? partsText(p, "name")
                             : username;
    auto* display =
        StyledText::label(name, 16, 800, AppColors::text, box, StyledText::Option::paletteColour);
    display->setObjectName(QStringLiteral("profileName"));
    col->addWidget(display);
    const QString bio = partsText(p, "bio");
    if (!bio.isEmpty()) {
        auto* b = StyledText::label(bio, 14, 400, AppColors::textSecondary, box,
                                    StyledText::Option::paletteColour);
        b->setObjectName(QStringLiteral("profileBio"));
        b->setWordWrap(true);
        col->addWidget(b);
    }

    // A missing or non-string role counts as "client", the case that shows least.
    const QString role = p.value(QStringLiteral("role")).toString(QStringLiteral("client"));
    const bool client = role == QLatin1String("client");
    // A client's gym is shown only while the subscription flag is true; for other roles it does
    // not matter. A client with gym_name "Iron" and no flag gets an empty gymName and so no badge
    // row, while a trainer with the same data gets both pill and chip.
    const bool gymShown = !client || p.value(QStringLiteral("has_active_gym_subscription")).toBool();
    const QString gymName = gymShown ? partsText(p, "gym_name") : QString();
    const QString gymId = gymShown ? profileformat::idText(p.value(QStringLiteral("gym_id"))) : QString();
    if (!client || !gymName.isEmpty()) {
        auto* badges = new QHBoxLayout;
        badges->setSpacing(8);
        const QString badge = roleBadgeText(role);
        if (!badge.isEmpty())
            badges->addWidget(pill(badge, roleColour(role), QStringLiteral("profileRoleBadge"), box));
        if (!gymName.isEmpty()) {
            auto* chip = new QPushButton(gymName, box);
            chip->setObjectName(QStringLiteral("profileGymChip"));
            // A gym with a name but no id still gets its chip, with a plain cursor and a click
            // that does nothing.
            chip->setCursor(gymId.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
            chip->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("dumbbell"), 14, AppColors::primary)));
            chip->setFont(AppTheme::font(12, 700));
            QColor fill = AppColors::primary;
            fill.setAlphaF(0.15);
            chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px; "
                                               "padding: 4px 10px; }")
                                    .arg(AppColors::primary.name(), fill.name(QColor::HexArgb)));
            // The lambda keeps the container's address, so the container must outlive the chip.
            ProviderContainer* c = &ref;
            QObject::connect(chip, &QPushButton::clicked, chip, [c, gymId] {
                if (!gymId.isEmpty())
                    c->read(appNavigatorProvider)->push(QStringLiteral("/gym/") + gymId);
            });
            badges->addWidget(chip);
        }
        badges->addStretch(1);
        col->addLayout(badges);
    }
    return box;
}

// Makes a button that can switch to a spinner. The caller picks the look and connects the click.
QPushButton* actionButton(const QString& text, ButtonLook look, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    // A copy of the text, because setButtonBusy clears the visible one and restores it from here.
    // Code that changes the text later must change this property too, or the old text returns
    // after the next busy phase.
    b->setProperty("label", text);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(42);
    b->setFont(AppTheme::font(14, 700));
    QString style;
    switch (look) {
    case ButtonLook::filled:
        // The only look with its own disabled colour, which is therefore the fill seen while the
        // button is busy.
        style = QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px; }"
                               "QPushButton:disabled { background: %3; }")
                    .arg(AppColors::onPrimary.name(), AppColors::primary.name(), AppColors::primaryHover.name());
        break;
    case ButtonLook::outlined:
        style = QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 12px; }")
                    .arg(AppColors::text.name(), AppColors::grey600.name());
        break;
    case ButtonLook::grey:
        // %1 stands twice, and the single arg() fills both, so text and border share the grey.
        style = QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1; border-radius: 12px; }")
                    .arg(AppColors::grey500.name());
        break;
    }
    b->setStyleSheet(style);
    // The spinner takes a colour that stands out on the look's background. It starts hidden, and
    // its object name is what setButtonBusy searches for.
    auto* ring = new ProgressRing(14, 2, look == ButtonLook::filled ? AppColors::onPrimary : AppColors::text, b);
    ring->setObjectName(QStringLiteral("buttonSpinner"));
    ring->hide();
    auto* lay = new QHBoxLayout(b);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(ring, 0, Qt::AlignCenter);
    return b;
}

// Meant for buttons from actionButton: on another one no spinner is found, and the missing "label"
// property would leave it without text once it is free again. Repeating the same state does no
// harm.
void setButtonBusy(QPushButton* button, bool busy)
{
    button->setEnabled(!busy);
    // The text goes while the spinner shows, since both are centred in the same place.
    button->setText(busy ? QString() : button->property("label").toString());
    if (auto* ring = button->findChild<ProgressRing*>(QStringLiteral("buttonSpinner")))
        ring->setVisible(busy);
}

// unblock must hold a function: it is connected without a test, unlike the action of a counter.
QWidget* blockedNotice(const QString& username, std::function<void()> unblock, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("profileBlockedNotice"));
    QColor fill = AppColors::error;
    fill.setAlphaF(0.12);
    // The selector names the object because QLabel is a QFrame too: a rule for plain QFrame would
    // also draw the fill and border around the labels inside.
    box->setStyleSheet(QStringLiteral("QFrame#profileBlockedNotice { background: %1; border: 1px solid %2; border-radius: 14px; }")
                           .arg(fill.name(QColor::HexArgb), AppColors::error.name()));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(6);
    col->addWidget(StyledText::label(QStringLiteral("Hai bloccato @") + username, 15, 800,
                                     AppColors::error, box, StyledText::Option::paletteColour));
    auto* line =
        StyledText::label(QStringLiteral("Non vedete più i contenuti l'uno dell'altro."), 13, 400,
                          AppColors::textSecondary, box, StyledText::Option::paletteColour);
    line->setWordWrap(true);
    col->addWidget(line);
    auto* b = actionButton(QStringLiteral("Sblocca"), ButtonLook::filled, QStringLiteral("profileUnblockButton"), box);
    // This replaces the whole style set by actionButton, its disabled rule included, so the button
    // keeps the error colour when disabled.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px; }")
                         .arg(AppColors::onPrimary.name(), AppColors::error.name()));
    QObject::connect(b, &QPushButton::clicked, b, std::move(unblock));
    col->addWidget(b);
    return box;
}

// Returns null when the viewer has neither muted nor restricted the user, so the caller must test
// the result before adding it. With both flags set, both pills stand side by side.
QWidget* statePills(const QJsonObject& p, QWidget* parent)
{
    const bool muted = p.value(QStringLiteral("is_muted_by_me")).toBool();
    const bool restricted = p.value(QStringLiteral("is_restricted_by_me")).toBool();
    if (!muted && !restricted)
        return nullptr;
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("profilePills"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (muted)
        row->addWidget(pill(QStringLiteral("Silenziato"), AppColors::grey500, QStringLiteral("profileMutedPill"), box));
    if (restricted)
        row->addWidget(pill(QStringLiteral("Limitato"), AppColors::amber, QStringLiteral("profileRestrictedPill"), box));
    row->addStretch(1);
    return box;
}

QWidget* earningsSection(QWidget* statement, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("profileEarnings"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(StyledText::label(QStringLiteral("€"), 18, 800, AppColors::amber, box,
                                      StyledText::Option::paletteColour));
    auto* heading = StyledText::label(QStringLiteral("Guadagni"), 16, 700, AppColors::text, box,
                                      StyledText::Option::paletteColour);
    heading->setObjectName(QStringLiteral("profileEarningsHeading"));
    head->addWidget(heading);
    head->addStretch(1);
    col->addLayout(head);
    // The statement may be null, and then only the heading is built. Otherwise the section becomes
    // its parent and deletes it along with itself.
    if (statement) {
        statement->setParent(box);
        col->addWidget(statement);
    }
    return box;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    QColor c(Qt::white);
    c.setAlphaF(0.08);
    // White at 8 % opacity, "#14ffffff", so the line is a faint lightening of whatever lies behind
    // it.
    line->setStyleSheet(QStringLiteral("background: %1;").arg(c.name(QColor::HexArgb)));
    return line;
}

// Takes no data and has no action: the same icon and text for any private profile, centred, with
// 40 pixels of space above and below.
QWidget* privateNotice(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("profilePrivateNotice"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 40, 0, 40);
    col->setSpacing(12);
    col->addWidget(new IconsaxIcon(QStringLiteral("security-user"), 40, AppColors::textHint, box), 0, Qt::AlignHCenter);
    auto* text =
        StyledText::label(QStringLiteral("Profilo privato"), 15, 700, AppColors::textSecondary, box,
                          StyledText::Option::paletteColour);
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text);
    return box;
}

QWidget* centredNote(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* l = StyledText::label(text, 14, 400, AppColors::textSecondary, parent,
                                StyledText::Option::paletteColour);
    l->setObjectName(objectName);
    l->setAlignment(Qt::AlignCenter);
    // The label carries the vertical space itself, which spares a surrounding box and leaves the
    // caller's layout margins alone.
    l->setContentsMargins(0, 40, 0, 40);
    return l;
}

} // namespace profileparts
