// The editor scenes of zendri-shot: the editor pane showing a LaTeX document with its syntax
// colours and the typeset issues of a pdflatex run marked in the line-number ruler.
#pragma once

#include <memory>
#include <string>

#include "platform/appkit/Window.h"

namespace zdshot {

class EditorShotScene {
public:
  EditorShotScene(std::string const& scene, double width, double height);
  ~EditorShotScene();
  EditorShotScene(EditorShotScene const&) = delete;
  EditorShotScene& operator=(EditorShotScene const&) = delete;

  [[nodiscard]] zdui::appkit::Window* window() const;
  [[nodiscard]] static bool isScene(std::string const& scene) { return scene == "editor"; }

private:
  struct Parts;
  std::unique_ptr<Parts> _parts;
};

} // namespace zdshot
