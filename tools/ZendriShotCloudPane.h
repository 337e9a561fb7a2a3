// The cloud-project pane scene of zendri-shot ("cloud"): the sidebar's Vaneth pane for a cloud
// project that the signed-in user owns, against a loopback web service: its metadata, three
// collaborators and, behind the History tab, its recent events; "cloud-import" the pane of a
// local project while signed in: the offer to import it above the quota strip.
#pragma once

#include <memory>
#include <string>

#include "platform/appkit/Window.h"

[[nodiscard]] bool isCloudPaneShotScene(std::string const& scene);
[[nodiscard]] std::unique_ptr<zdui::appkit::Window> makeCloudPaneShotWindow(std::string const& scene, double width, double height);
