// zdui::portal::PortalResponseReceiver: the one receiver of a portal request's Response signal.
// Qt's D-Bus module hands signals only to slots of a meta-object, so this small class is the
// layer's only one that goes through moc (see CMakeLists.txt); it passes the answer on to a
// function.
//
// Threads: the thread it lives on (the one that made the request).
#pragma once

#include <QObject>
#include <QVariantMap>
#include <functional>

namespace zdui::portal {

class PortalResponseReceiver : public QObject {
  Q_OBJECT

public:
  explicit PortalResponseReceiver(std::function<void(uint, QVariantMap const&)> handler)
      : _handler(std::move(handler)) {}

public Q_SLOTS:
  void response(uint code, QVariantMap const& results) {
    if (_handler) {
      _handler(code, results);
    }
  }

private:
  std::function<void(uint, QVariantMap const&)> _handler;
};

} // namespace zdui::portal
