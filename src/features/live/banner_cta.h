#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

class ProviderContainer;
class QWidget;

// Where a banner's call-to-action target ("corvanta://gym/me", "corvanta://offer/<id>/book", ...)
// leads; none for targets the application does not handle.
struct BannerCtaRoute {
    enum class Kind { none, gymProfile, bookOffer, promoDetail, eventDetail };
    Kind kind = Kind::none;
    QString ownerId;           // gymProfile
    QString offerId;           // bookOffer
    bool checkoutHint = false; // promoDetail: the "checkout" action also shows its hint

    bool operator==(const BannerCtaRoute&) const = default;
};

// gym: the map of the gym showing the banner (only "owner_id" is read).
BannerCtaRoute resolveBannerCta(const std::optional<QVariantMap>& gym,
                                const std::optional<QString>& target);

// Opens the target inside the application and says whether it did; on false the caller shows
// the promotion's detail sheet itself. item: the promotion or event the banner belongs to.
bool routeBannerCta(QWidget* context, const std::optional<QVariantMap>& gym,
                    const QVariantMap& item, ProviderContainer& ref,
                    const std::optional<QString>& target);

inline constexpr int kCheckoutHintMs = 4000;
QString checkoutHintText();
