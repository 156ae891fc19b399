#pragma once

#include <QJsonArray>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class ImageLoader;

// A post field and the function that turns its stored path into the URL to show.
using PrecacheField =
    std::pair<QString, std::function<std::optional<QString>(const std::optional<QString>&)>>;

// Starts loading the images of the three posts after index (and of their "first_comment"),
// so that they are in the image cache before they scroll into view. Nothing is awaited and
// failures are ignored.
void precacheUpcoming(int index, const QJsonArray& posts, const std::vector<PrecacheField>& fields,
                      ImageLoader& loader);
void precacheUpcoming(int index, const QJsonArray& posts, const std::vector<PrecacheField>& fields);
