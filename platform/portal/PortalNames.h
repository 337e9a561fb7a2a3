// The names under which the desktop portals answer on the session bus: the desktop portal (its
// file chooser, and the request objects through which it answers later) and the document portal.
// Written from the portals' documented D-Bus interfaces.
#pragma once

namespace zdui::portal {

inline constexpr char kDesktopService[] = "org.freedesktop.portal.Desktop";
inline constexpr char kDesktopPath[] = "/org/freedesktop/portal/desktop";
inline constexpr char kFileChooserInterface[] = "org.freedesktop.portal.FileChooser";
inline constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
// Request objects live under this path, then the caller's unique name (without ":", "." as "_"),
// then the caller's token.
inline constexpr char kRequestPathPrefix[] = "/org/freedesktop/portal/desktop/request/";

inline constexpr char kDocumentsService[] = "org.freedesktop.portal.Documents";
inline constexpr char kDocumentsPath[] = "/org/freedesktop/portal/documents";
inline constexpr char kDocumentsInterface[] = "org.freedesktop.portal.Documents";

// A request's response codes.
inline constexpr unsigned kResponseSuccess = 0;
inline constexpr unsigned kResponseCancelled = 1;

} // namespace zdui::portal
