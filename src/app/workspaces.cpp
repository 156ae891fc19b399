/*
 * Connects the feature modules to the role workspaces at startup. registerWorkspaces adds the five
 * workspaces to the registry, then fills shared objects read from the container (intent sheets,
 * chat list targets, front desk hooks, profile slots) with functions that open sheets or refresh
 * providers. Features can thus call into a workspace through these objects without including its
 * headers. It has to run before the route table is built, which takes its workspace routes from
 * the same registry.
 */
#include "app/workspaces.h"

#include "core/platform/provider_container.h"
#include "features/chat/chat_page.h"
#include "features/chat/notifications_sheet.h"
#include "features/live/intent_sheets.h"
#include "features/profiles/profile_routes.h"
#include "features/profiles/promo_detail_sheet.h"
#include "features/profiles/profile_slots.h"
#include "workspaces/client/booking_sheet.h"
#include "workspaces/client/client_community_hooks.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/client_workspace.h"
#include "workspaces/client/friends_sheet.h"
#include "workspaces/client/gym_invite_picker.h"
#include "workspaces/client/gym_invite_sheet.h"
#include "workspaces/front_desk/desk/join_qr.h"
#include "workspaces/front_desk/front_desk_workspace.h"
#include "workspaces/front_desk/registration/onboarding_wizard.h"
#include "workspaces/front_desk/staff_service.h"
#include "workspaces/front_desk/staff_service_provider.h"
#include "workspaces/nutritionist/nutritionist_workspace.h"
#include "workspaces/owner/banners/banner_offer_targets.h"
#include "workspaces/owner/crm/owner_crm_front_desk.h"
#include "workspaces/owner/owner_workspace.h"
#include "workspaces/owner/shell/owner_home_screen.h"
#include "workspaces/trainer/shell/trainer_home_screen.h"
#include "workspaces/trainer/trainer_workspace.h"

namespace {

// Both parameters are taken by value so that the coroutine's frame owns them: the service and the
// id then live until the awaited reply arrives, even if the caller has let go of them.
QCoro::Task<QJsonObject> resetStaffPasswordThroughService(std::shared_ptr<StaffService> staff,
                                                          QString staffId)
{
    co_return co_await staff->resetMemberPassword(staffId);
}

// What the notifications list reaches in the workspaces.
void installChatListTargets(ProviderContainer& container)
{
    // The lambdas below outlive this function, so they copy this pointer; the container itself
    // must live as long as the targets are used.
    ProviderContainer* c = &container;
    ChatListTargets& targets = *container.read(chatListTargetsProvider);
    // Providers are read inside the lambdas, at the time of each call, so nothing is created or
    // held by installing the targets.
    targets.unreadInserted = [c](const QString& id) {
        c->read(unreadNotificationsNotifierProvider)->bumpFor(id);
    };
    targets.unreadChanged = [c] { c->invalidate(unreadNotificationsProvider); };
    targets.unreadAtLeast = [c](qint64 n) { c->read(unreadNotificationsNotifierProvider)->raiseTo(n); };
    targets.gymInvitesChanged = [c] { c->invalidate(incomingGymInvitesProvider); };
    // The sheet's task is started and not awaited, so the caller goes on at once and gets no
    // result. The text is the tag passed along with the task; both invite sheets share one.
    targets.friends = [c](QWidget* context) { fireAndForget(showFriendsSheet(context, *c), "[Friends]"); };
    targets.gymInvite = [c](QWidget* context, const QString& inviteId) {
        fireAndForget(showGymInviteSheet(context, *c, inviteId), "[GymInvite]");
    };
    targets.paymentPicker = [c](QWidget* context, const QString& inviteId) {
        fireAndForget(showPaymentMethodPickerSheet(context, *c, inviteId), "[GymInvite]");
    };
    // Unlike the sheets above, this one returns the task, so the caller can await the service's
    // JSON reply.
    targets.resetStaffPassword = [c](QString staffId) {
        return resetStaffPasswordThroughService(c->read(staffServiceProvider), std::move(staffId));
    };
}

// The front desk's dialogs the owner's CRM header opens.
void installOwnerCrmFrontDesk(ProviderContainer& container)
{
    // These hooks capture nothing: the container arrives as an argument at each call.
    OwnerCrmFrontDesk& desk = *container.read(ownerCrmFrontDeskProvider);
    desk.joinQrCode = [](QWidget* context, ProviderContainer& ref) { return showJoinQrCodeDialog(context, ref); };
    // This hook returns nothing, while the other two hand back what their dialog function returns.
    desk.qrReader = [](QWidget* context, ProviderContainer& ref) { showJoinQrScannerDialog(context, ref); };
    desk.registrationWizard = [](QWidget* context, ProviderContainer& ref) {
        return showClientRegistrationWizard(context, ref);
    };
}

} // namespace

void registerWorkspaces(ProviderContainer& container)
{
    // A workspace left out here has no routes in the table, and its role gets no community
    // redirect for profiles.
    WorkspaceRegistry& registry = *container.read(workspaceRegistryProvider);
    registry.add(clientWorkspace());
    registry.add(trainerWorkspace());
    registry.add(ownerWorkspace());
    registry.add(frontDeskWorkspace());
    registry.add(nutritionistWorkspace());
    // Every role opens the chat and both lists through the intent sheets.
    IntentSheets& sheets = *container.read(intentSheetsProvider);
    // The installers that take sheets all fill this one object, so an entry set by two of them
    // would keep the later one.
    installChatSheet(container, sheets);
    installChatListSheets(container, sheets);
    installChatListTargets(container);
    installBannerOfferTargets(container);
    installBookAppointmentSheet(container, sheets);
    installProfileDetailSheets(container, sheets);
    installOwnerCrmFrontDesk(container);
    // The trainer's and the client's slots go into the same object, which the profile pages share
    // across roles.
    ProfileSlots& profiles = *container.read(profileSlotsProvider);
    installTrainerProfileSlots(profiles);
    installClientProfileSlots(profiles);
    installCommunityProfilePages(container);
    installClientCommunityHooks(container);
    installOwnerCommunityInset(container);
    installTrainerCommunityInset(container);
}
