// The localised texts the output viewer shows, as QStrings.
#pragma once

#include <QString>

#include "common/core/String.h"
#include "platform/appkit/StringBridge.h"
#include "ui/resources/ZDLocalisationManager.h"

// The localised text of a key: ZD_VIEWER_TEXT(page).
#define ZD_VIEWER_TEXT(key) zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->key())
