#pragma once

#include "kit/in_screen_spotlight.h"
#include "kit/page_scaffold.h"

#include <QPointer>

#include <functional>

class AppSettings;

// Every element of the kit on one page, for looking at them together (screenshots, reviews).
// The demo build opens it when the client's settings ask ("demo/gallery=true").
class KitGallery : public PageScaffold {
    Q_OBJECT
public:
    static constexpr const char* kSettingKey = "demo/gallery";

    explicit KitGallery(QWidget* parent = nullptr);

    // Whether the settings ask for the gallery instead of the usual first page.
    static bool isRequested(const AppSettings& settings);
    // The coach mark shown by "Mostra il tour"; nullptr when none.
    InScreenSpotlight* coach() const { return m_coach; }

private:
    QWidget* coachSection();

    QPointer<InScreenSpotlight> m_coach;
    std::function<InScreenSpotlightStep(int)> m_coachStep;
};
