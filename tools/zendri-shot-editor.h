// The editor scenes of zendri-shot: the editor pane showing a LaTeX document with its syntax
// colours and the typeset issues of a pdflatex run marked in the line-number ruler; with the
// completion list open, the issue popover of a marker, the symbol palette, or the find bar with
// its replace row over the matches of a search.
#pragma once

#include <memory>
#include <string>

class QWidget;

#include "platform/appkit/Window.h"

namespace zdshot {

class EditorShotScene {
public:
  EditorShotScene(std::string const& scene, double width, double height);
  ~EditorShotScene();
  EditorShotScene(EditorShotScene const&) = delete;
  EditorShotScene& operator=(EditorShotScene const&) = delete;

  [[nodiscard]] zdui::appkit::Window* window() const;
  [[nodiscard]] static bool isScene(std::string const& scene) {
    return scene == "editor" || scene == "editor-completion" || scene == "editor-issue" || scene == "editor-palette" || scene == "editor-palette-arrows" ||
           scene == "editor-find";
  }
  // Things that need the window on screen: the completion list opened by typed keys, the
  // issue popover opened by a click on the ruler's marker, the palette opened by its button,
  // the find bar opened by the Find and Replace item and a search typed into it.
  void finish();
  // The completion list's window or the popover when one shows, else null.
  [[nodiscard]] QWidget* overlay() const;

private:
  struct Parts;
  std::unique_ptr<Parts> _parts;
};

} // namespace zdshot
