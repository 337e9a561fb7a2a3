// zd::AppAppearance: the application's appearance as the core sees it: light or dark mode and
// the size scale of the sidebar's text. The window system tells it when the platform's
// appearance switches (setMode); the settings push the size scale into it.
//
// One process-wide instance (defaultAppearance), made on first use and never destroyed. Both
// values are atomics, so mode() may be asked from any thread; setMode and setNewSizeScale run
// on the application queue, and the observable fires there, with no lock held.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/core/Observable.h"

namespace zd {

class AppAppearance {
public:
  enum ESizeScale : int64_t { SizeScaleSmall = 0, SizeScaleMedium = 1, SizeScaleLarge = 2 };

  static constexpr int32_t kModeDark = 0;
  static constexpr int32_t kModeLight = 1;

  AppAppearance();
  AppAppearance(AppAppearance const&) = delete;
  AppAppearance& operator=(AppAppearance const&) = delete;

  [[nodiscard]] static AppAppearance& defaultAppearance();
  // The default appearance's mode: kModeLight (1) or kModeDark (0).
  [[nodiscard]] static int32_t mode();

  // 0 and 2 stay; every other integer gives 1.
  [[nodiscard]] static ESizeScale SizeScaleFromInteger(int64_t value);

  // Called by the window system when the platform's appearance switches; fires on a change.
  void setMode(int32_t mode);
  // Stores the scale and fires when it differs from the current one.
  void setNewSizeScale(ESizeScale scale);
  [[nodiscard]] ESizeScale sizeScale() const { return _sizeScale.load(); }

  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> const& observable() const { return _observable; }

private:
  std::atomic<int32_t> _mode{kModeLight};
  std::atomic<ESizeScale> _sizeScale{SizeScaleMedium};
  std::shared_ptr<hxc::BaseObservable<>> _observable;
};

} // namespace zd
