// What the sidebar's panes share: the jump delegate through which they move the editor (the
// workspace controller implements it; every pane holds it weakly and locks it for one action),
// and small conversions between the core's strings and images and the interface's.
//
// Threads: the main thread.
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <memory>

#include "common/core/String.h"
#include "core/settings/Image.h"
#include "platform/appkit/ImageSupport.h"

namespace zd {
class DocumentModel;
class DocumentModelLocation;
class FileSystemItem;
} // namespace zd

// The workspace controller's operations that move the editor and the viewer.
class ZDProjectSidebarJumpDelegate {
public:
  virtual ~ZDProjectSidebarJumpDelegate() = default;
  // Moves the output viewer to the place of the location (a SyncTeX jump).
  virtual void synchronisePDFWithLocation(std::shared_ptr<zd::DocumentModelLocation> const& location) = 0;
  // Shows the location's file and moves the editor there; with `recordHistory` the jump enters
  // the back and forward history. The completion (may be empty) gets whether it moved.
  virtual void jumpToLocation(std::shared_ptr<zd::DocumentModelLocation> const& location, bool recordHistory,
                              std::function<void(bool)> completion) = 0;
  // Line counted from 0 of the project's document at that path; nothing when there is none.
  virtual void jumpToLineOfFile(int64_t line, hxc::String const& filePath) = 0;
  virtual void jumpToFileSystemItem(std::shared_ptr<zd::FileSystemItem> const& item) = 0;
  virtual void switchFocusToEditor() = 0;
  // The newest tab whose editor lies in the model, else the start of the model.
  virtual void jumpToLastLocationVisitedInModel(std::shared_ptr<zd::DocumentModel> const& model) = 0;
};

// The interface image of a core image; a null image for none.
inline QImage zdSidebarImage(std::shared_ptr<zd::Image> const& image) {
  if (!image || !image->platformImage()) return QImage();
  return zdui::appkit::imageFromPlatformImage(*image->platformImage());
}
