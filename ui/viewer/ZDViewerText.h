// Small text helpers of the output viewer: our strings as QStrings, and the localised texts it
// shows.
#pragma once

#include <QString>

#include "common/core/String.h"
#include "ui/resources/ZDLocalisationManager.h"

[[nodiscard]] inline QString zdViewerQString(hxc::String const& text) {
  return QString::fromStdString(text.getStdString());
}
[[nodiscard]] inline hxc::String zdViewerString(QString const& text) {
  return hxc::String(text.toStdString());
}
// The localised text of a key: ZD_VIEWER_TEXT(page).
#define ZD_VIEWER_TEXT(key) zdViewerQString(ZDLocalisationManager::defaultManager()->key())
