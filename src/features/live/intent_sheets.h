#pragma once

#include "core/platform/provider_decl.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QObject;
class QWidget;

// The sheets that outside intents (opened pushes, banner buttons) open. The features that own
// them install them here at start-up; an intent for a sheet not installed is logged and
// nothing opens.
struct IntentSheets {
    std::function<void(QWidget* context, const QJsonObject& conversation)> chat;
    std::function<void(QWidget* context)> notifications;
    std::function<void(QWidget* context)> conversations;
    std::function<void(QWidget* context, const QVariantMap& item)> promoDetail;
    std::function<void(QWidget* context, const QVariantMap& item)> eventDetail;
    std::function<void(QWidget* context, ProviderContainer& ref, const QString& offerId)>
        bookAppointment;
};

extern const Provider<IntentSheets> intentSheetsProvider;

// A shell's way to the notifications and to the conversations: opens the list over the shell
// given; nothing while the list is not installed.
std::function<void(QWidget* shell)> openNotificationsAction(ProviderContainer& container);
std::function<void(QWidget* shell)> openConversationsAction(ProviderContainer& container);
