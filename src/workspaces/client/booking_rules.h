#pragma once

#include "core/utils/ordered_json.h"

#include <QDate>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>

// The booking wizard's rules that need no screen: who is listed, what a session costs, what
// the requests carry and how a failed one reads.

// Whether a professional of the gym is listed for the session type ("training", "nutrition",
// "course", or none); with offer ids, only those professionals are.
bool bookingListsProfessional(const QJsonObject& professional, const std::optional<QString>& sessionType,
                              const QSet<QString>& offerProfessionalIds);
// The list row's rate: "Disponibile" without a rate above 0, else "40€/ora", "42.50€/ora".
QString bookingListRateText(const QJsonValue& sessionRate);
// A number as a real; none for null, missing or not a number.
std::optional<double> bookingNumber(const QJsonValue& value);

struct BookingPricing {
    std::optional<double> rate; // euros per hour; none until answered (or failed)
    int durationMinutes = 60;
    std::optional<QJsonObject> offer;

    bool isFreeSession() const;
    double sessionPrice() const;
    double discountedSessionPrice() const;
    bool hasOfferDiscount() const;
};

// The offer's chip: "-20%", "-12.5%", "-€10.00"; "" when it shows none.
QString bookingDiscountChip(const QJsonObject& offer);

// "2026-01-05" and "05/01/2026".
QString bookingDayKey(const QDate& day);
QString bookingDayText(const QDate& day);

struct BookingRequest {
    QString professionalId;
    bool nutritionist = false;
    QDate day;
    QString startTime;
    int durationMinutes = 60;
    QString notes;
    std::optional<double> rate;
    std::optional<QString> paymentMethod;
    QString offerId; // "" when the wizard was not opened with an offer
};

// The direct booking's body, keys in the backend's order; payment_method null for a free
// session or an unknown rate.
OJson bookingBody(const BookingRequest& r);
// The card checkout's body: the booking's first five keys, then offer_id for a trainer offer.
OJson bookingCheckoutBody(const BookingRequest& r);

// The text after "Impossibile prenotare: " for a failed booking or checkout.
QString bookingErrorMessage(const std::exception_ptr& error);
