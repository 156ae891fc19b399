#pragma once

#include <QByteArray>

// Qt Multimedia's backend for the whole process: the video module's players and the chat's
// voice messages share it. ffmpeg unless the user's environment names one: the GStreamer
// plugin installed beside it crashes building a player where its audio sink cannot link (a
// display without a sound server).
inline constexpr char kMediaBackendVariable[] = "QT_MEDIA_BACKEND";
inline constexpr char kDefaultMediaBackend[] = "ffmpeg";

// Sets the variable when it is unset or empty and answers the backend that will be used.
// Called before the application object and before any thread starts (the environment is not
// safe to change under a reader).
QByteArray chooseMediaBackend();
