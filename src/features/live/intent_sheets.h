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

// A shell's top-bar bell ("topBarNotifications") or paper plane ("topBarMessages") was
// released: opens its sheet over `context`. False for any other object or an uninstalled sheet.
bool openTopBarSheet(const IntentSheets& sheets, const QObject* button, QWidget* context);
