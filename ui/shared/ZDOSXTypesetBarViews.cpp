/*
 * Builds the pieces of the typeset bar: the separator, the badge for the typeset kind, the chain
 * of engine and auxiliary runs, the error counts, the settings button and an inert backdrop
 * button. The chain and the error counts are rows of tiles: an update sets the texts, measures
 * them, stores the widths in the tiles, switches tiles on or off and then calls retile(). Their
 * requiredWidth() reads those stored widths, so it is right only after the update. The badge and
 * the settings arrow change by opacity fades that share typesetBarAnimateOpacity(), and a new fade
 * there replaces the one still running.
 */
#include "ui/shared/ZDOSXTypesetBarViews.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStringList>
#include <cmath>
#include <mutex>

#include "common/core/Streams.h"
#include "common/core/StringFormat.h"
#include "core/settings/Image.h"
#include "core/settings/LocalisationManager.h"
#include "core/typeset/TypesetConfig.h"
#include "platform/appkit/ImageSupport.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/categories/ZDOSXViewCategories.h"
#include "ui/kit/utilities/ZDImageUtilities.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"

using zd::ui::AppAppearance;

QImage zdTypesetBarArtwork(std::shared_ptr<zd::Image> const& image) {
  // Missing artwork becomes a transparent 12 by 12 image, so callers can measure and recolour the
  // result without a null test.
  if (!image || !image->platformImage()) {
    QImage blank(12, 12, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    return blank;
  }
  return zdui::appkit::imageFromPlatformImage(*image->platformImage());
}

namespace {

// A single-line label in the font and colour, truncated with an ellipsis.
void typesetBarStyleLabel(ZDOSXLabel* label, zd::ui::FontPtr const& font, zd::ui::ColourPtr const& colour, int32_t alignment) {
  label->setFont(font);
  label->setTextColour(colour);
  label->setMultiline(false);
  label->setTruncateWithEllipsis(true);
  label->setVerticalAlignment(1);
  label->setHorizontalAlignment(alignment);
  label->setBorderComponents(hxc::EBorderComponents::None);
}

// The bare text width, or 0 without a font. Callers add the horizontal padding for both sides
// themselves.
double typesetBarTextWidth(ZDOSXLabel const* label) { return label->font() ? label->font()->widthOfText(label->text()) : 0; }

// Only the width changes; the tile keeps the height it was made with.
void typesetBarSetTileWidth(ZDOSXTilePtr const& tile, double width) { tile->setSize(hxc::Size(width, tile->size().height)); }

zd::ui::ColourPtr typesetBarKindColour(zd::TypesetKindColourRole role) {
  auto const& appearance = AppAppearance::defaultAppearance();
  // There is no default label, so a compiler can warn when a new role is not handled here.
  // MediumForeground, and a value outside the enumeration, reach the return below the switch.
  switch (role) {
  case zd::TypesetKindColourRole::Green: return appearance.greenColour();
  case zd::TypesetKindColourRole::HeavyForeground: return appearance.heavyForegroundColour();
  case zd::TypesetKindColourRole::WarningAmber: return appearance.warningAmberColour();
  case zd::TypesetKindColourRole::StandardHighlight: return appearance.standardHighlightColour();
  case zd::TypesetKindColourRole::MediumForeground: break;
  }
  return appearance.mediumForegroundColour();
}

// Animates the effect's opacity; the completion runs once the animation has ended.
QVariantAnimation* typesetBarAnimateOpacity(QObject* owner, QGraphicsOpacityEffect* effect, double to, double seconds,
                                            std::function<void()> completion) {
  // The owner is the animation's parent, so a view that is destroyed takes its running fade with
  // it.
  auto* animation = new QVariantAnimation(owner);
  // Starting from the present opacity lets a fade that replaces a half-finished one go on without
  // a jump.
  animation->setStartValue(effect->opacity());
  animation->setEndValue(to);
  animation->setDuration(static_cast<int>(std::lround(seconds * 1000)));
  // With the effect as context object, the connection ends when the effect is destroyed, and the
  // captured pointer is not used after that.
  QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                   [effect](QVariant const& value) { effect->setOpacity(value.toDouble()); });
  // Qt emits finished when the animation reaches its end, not when it is stopped midway, so an
  // interrupted fade neither jumps to its target nor runs the completion.
  QObject::connect(animation, &QVariantAnimation::finished, owner, [effect, to, completion = std::move(completion)] {
    effect->setOpacity(to);
    if (completion) completion();
  });
  // The animation deletes itself after it stops, so the returned pointer is valid only until then,
  // and a caller must not hold on to it as a plain pointer.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return animation;
}

} // namespace

// ---- Separator ----

ZDOSXTypesetBarSeparator::ZDOSXTypesetBarSeparator(double verticalPadding)
    : ZDOSXTile(hxc::Size(requiredWidth(), 20), ZDEdgeInsets{verticalPadding, 4.5, verticalPadding, 4.5},
                new ZDOSXView(hxc::Rect(0, 0, 1, 20 - 2 * verticalPadding))) {
  // The cast holds because the initialiser above passes a ZDOSXView as payload. That view is 1
  // wide and draws only its right edge, which is the visible line. Its height is what the padding
  // leaves of 20: a padding of 8 gives 20 - 2 * 8 = 4.
  auto* line = static_cast<ZDOSXView*>(payload());
  auto const& appearance = AppAppearance::defaultAppearance();
  line->setBorderComponents(hxc::EBorderComponents::MaxXEdge);
  line->setBorderWidth(appearance.standardBorderWidth());
  line->setBorderColour(appearance.weakerBorderColour());
}

// ---- Kind badge ----

double ZDOSXTypesetBarTypesetKindView::requiredHeight() {
  return AppAppearance::defaultAppearance().normalFont()->oneLineHeightAtLeast(16);
}

ZDOSXTypesetBarTypesetKindView::ZDOSXTypesetBarTypesetKindView() : View(hxc::Rect(0, 0, requiredWidth(), requiredHeight())) {
  _label = new ZDOSXLabel(bounds());
  typesetBarStyleLabel(_label, AppAppearance::defaultAppearance().normalFont(), AppAppearance::defaultAppearance().mediumForegroundColour(),
                       zd::ui::kAlignCentre);
  _label->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_label);
  // The effect sits on the label, not on the badge, so a fade changes the text alone.
  // setGraphicsEffect() hands its ownership to the label.
  _opacity = new QGraphicsOpacityEffect(_label);
  _opacity->setOpacity(1.0);
  _label->setGraphicsEffect(_opacity);
  // Blank until the first status: a kind shown before the project's configuration arrives would
  // be a guess.
  _label->setText(QString());
}

ZDOSXTypesetBarTypesetKindView::~ZDOSXTypesetBarTypesetKindView() {
  // Stopped first, so that no further step of the fade reaches the label's effect while the view
  // is being taken apart.
  if (_fade) _fade->stop();
}

void ZDOSXTypesetBarTypesetKindView::frameSizeChanged(hxc::Size const& oldSize) { View::frameSizeChanged(oldSize); }

// Text, tooltip and colour change together. fadeInForCurrentStatus() calls this at the end of the
// fade-out, when the label is fully transparent, so the swap itself is not seen.
void ZDOSXTypesetBarTypesetKindView::setupLabelForStatus(int32_t kind) {
  auto const typed = static_cast<zd::ETypesetKind>(kind);
  _label->setText(zdui::appkit::toQString(zd::TypesetKindTitle(typed)));
  _label->setToolTip(zdui::appkit::toQString(zd::TypesetKindTooltip(typed)));
  _label->setTextColour(typesetBarKindColour(zd::TypesetKindColour(typed)));
}

void ZDOSXTypesetBarTypesetKindView::setStatus(int32_t kind) {
  // The separate flag lets the first status through even when it equals the initial value of
  // _status; without it the badge could stay blank.
  if (_statusSet && kind == _status) return;
  _statusSet = true;
  _status = kind;
  // During a fade-out only the stored status changes, and the fade-in reads the latest one. If
  // kinds 1, 2 and 3 arrive within one fade-out, the label goes straight to 3. A status that
  // arrives during the fade-in starts a new fade-out from the opacity reached.
  if (!_fadingOut) fadeOut();
}

void ZDOSXTypesetBarTypesetKindView::animateOpacity(double to, std::function<void()> completion) {
  if (_fade) {
    QVariantAnimation* const old = _fade;
    _fade = nullptr;
    // The replaced fade must not run its completion, as this would change the label or start a
    // fade-in in the middle of the new fade. Disconnecting before stop() makes sure of that even
    // if the old animation is just at its end.
    QObject::disconnect(old, &QVariantAnimation::finished, nullptr, nullptr);
    old->stop();
  }
  // Each direction takes half of the transition time, so fading out and in again takes the whole
  // of it.
  _fade = typesetBarAnimateOpacity(this, _opacity, to, halfTransitionTime(), std::move(completion));
}

void ZDOSXTypesetBarTypesetKindView::fadeOut() {
  _fadingOut = true;
  ++_fadeOutCount;
  QPointer<ZDOSXTypesetBarTypesetKindView> self(this);
  animateOpacity(0.0, [self] {
    if (!self) return;
    // Cleared before the fade-in starts, so that a status arriving from now on begins its own
    // fade-out and is not merely stored.
    self->_fadingOut = false;
    self->fadeInForCurrentStatus();
  });
}

void ZDOSXTypesetBarTypesetKindView::fadeInForCurrentStatus() {
  setupLabelForStatus(_status);
  animateOpacity(1.0, {});
}

// ---- Auxiliary runs ----

ZDOSXTypesetBarTypesetAuxRunsView::ZDOSXTypesetBarTypesetAuxRunsView(QString title, QString pluralTitle)
    : ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationHorizontal), _title(std::move(title)),
      _pluralTitle(std::move(pluralTitle)) {
  auto const& appearance = AppAppearance::defaultAppearance();
  setBorderComponents(hxc::EBorderComponents::None);
  _label = new ZDOSXLabel(hxc::Rect(0, 0, 10, 20));
  typesetBarStyleLabel(_label, appearance.normalFont(), appearance.mediumForegroundColour(), zd::ui::kAlignRight);
  _label->setText(_title);
  _countBadge = new ZDOSXLabel(hxc::Rect(0, 0, 10, 16));
  typesetBarStyleLabel(_countBadge, appearance.normalFont(), appearance.mediumForegroundColour(), zd::ui::kAlignLeft);
  // A placeholder until the first updateNumberOfRuns(), which either writes a count or switches
  // the badge's tile off.
  _countBadge->setText(QStringLiteral("-"));
  _labelWidth = typesetBarTextWidth(_label) + 2 * labelHorizontalPadding();
  _labelTile = std::make_shared<ZDOSXTile>(hxc::Size(_labelWidth, 20), ZDEdgeInsets{}, _label);
  // A tile without a payload serves as the gap between the label and the badge.
  auto padding = std::make_shared<ZDOSXTile>(hxc::Size(labelHorizontalPadding(), 20), ZDEdgeInsets{}, nullptr);
  _countBadgeTile = std::make_shared<ZDOSXTile>(hxc::Size(5, 16), ZDEdgeInsets{}, _countBadge);
  setHeadTiles({_labelTile, padding, _countBadgeTile});
  // As main tile, the label takes up the spare width of the row, and the badge keeps its measured
  // size.
  designateTileAsMainTile(_labelTile, _labelTile->size());
}

void ZDOSXTypesetBarTypesetAuxRunsView::updateNumberOfRuns(uint64_t runs) {
  // One run shows the singular title without a badge, and three runs show the plural title with
  // "x3". Zero also takes the plural without a badge, but the chain view switches the whole tile
  // off in that case.
  _label->setText(runs == 1 ? _title : _pluralTitle);
  _labelWidth = typesetBarTextWidth(_label) + 2 * labelHorizontalPadding();
  // The title may have changed between singular and plural, so its tile is measured again on each
  // update, before retile() places the row.
  typesetBarSetTileWidth(_labelTile, _labelWidth);
  bool const badge = runs > 1;
  _countBadgeTile->setActive(badge);
  if (badge) {
    _countBadge->setText(QStringLiteral("x%1").arg(runs));
    _countBadge->setToolTip(QStringLiteral("%1 %2 calls during the typeset").arg(runs).arg(_label->text()));
    typesetBarSetTileWidth(_countBadgeTile, typesetBarTextWidth(_countBadge) + 2 * labelHorizontalPadding());
  } else {
    _countBadge->setToolTip(QString());
  }
  retile();
}

// Adds the label, the badge while it is active, and the gap tile, which stays in the row even when
// the badge is off. The chain view reads this right after updateNumberOfRuns().
double ZDOSXTypesetBarTypesetAuxRunsView::requiredWidth() const {
  // The label's own width: the layout stretches the main tile to whatever span the view has.
  return _labelWidth + (_countBadgeTile->active() ? _countBadgeTile->size().width : 0) + labelHorizontalPadding();
}

// ---- Chain ----

ZDOSXTypesetBarTypesetChainsView::ZDOSXTypesetBarTypesetChainsView()
    : ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationHorizontal) {
  auto const& appearance = AppAppearance::defaultAppearance();
  setBorderComponents(hxc::EBorderComponents::None);
  _texEngineLabel = new ZDOSXLabel(hxc::Rect(0, 0, 10, 20));
  typesetBarStyleLabel(_texEngineLabel, appearance.normalFont(), appearance.heavyForegroundColour(), zd::ui::kAlignCentre);
  _texEngineLabel->setText(QStringLiteral("TEX"));
  _texEngineLabel->setAccessibleName(QStringLiteral("Typeset Chain"));
  _bibRunsView = new ZDOSXTypesetBarTypesetAuxRunsView(QStringLiteral("Bibliography"), QStringLiteral("Bibliographies"));
  _indexRunsView = new ZDOSXTypesetBarTypesetAuxRunsView(QStringLiteral("Index"), QStringLiteral("Indices"));
  // Makes a new view on each call, since a widget can have only one parent and the chain has two
  // separators. The captured reference is used only within this constructor.
  auto chevron = [&appearance] {
    auto* view = new ZDOSXImageView(hxc::Rect(0, 0, 8, 8));
    view->setBorderComponents(hxc::EBorderComponents::None);
    view->setImage(zdTypesetBarArtwork(zd::ArtworkManager::globalManager()->typesetBarTypesetterChainSeparator()));
    view->setTintColour(appearance.mediumForegroundColour());
    return view;
  };
  _texEngineLabelTile = std::make_shared<ZDOSXTile>(hxc::Size(10, 20), ZDEdgeInsets{}, _texEngineLabel);
  _separator1Tile = std::make_shared<ZDOSXTile>(hxc::Size(14, 20), ZDEdgeInsets{}, chevron(), ZDOSXTilePayloadPlacementCentre);
  _bibRunsViewTile = std::make_shared<ZDOSXTile>(hxc::Size(10, 20), ZDEdgeInsets{}, _bibRunsView);
  _separator2Tile = std::make_shared<ZDOSXTile>(hxc::Size(14, 20), ZDEdgeInsets{}, chevron(), ZDOSXTilePayloadPlacementCentre);
  _indexRunsViewTile = std::make_shared<ZDOSXTile>(hxc::Size(10, 20), ZDEdgeInsets{}, _indexRunsView);
  setHeadTiles({_texEngineLabelTile, _separator1Tile, _bibRunsViewTile, _separator2Tile, _indexRunsViewTile});
}

void ZDOSXTypesetBarTypesetChainsView::update(std::shared_ptr<zd::TypesetConfig> const& configuration) {
  // Without a configuration or its parameters the bar keeps showing what it had.
  if (!configuration || !configuration->params()) return;
  auto const params = configuration->params();
  if (configuration->interim()) {
    // The engine is not known until the document has been read: no route is named meanwhile.
    _texEngineLabel->setText(zdui::appkit::toQString(analysingTitle()));
    _texEngineLabel->setToolTip(QStringLiteral("Zendri is reading the document to choose how to typeset it"));
    typesetBarSetTileWidth(_texEngineLabelTile, typesetBarTextWidth(_texEngineLabel) + 2 * labelHorizontalPadding());
    // Runs from an earlier configuration are hidden too, and both chevrons with them, so that only
    // the engine label remains.
    _bibRunsViewTile->setActive(false);
    _indexRunsViewTile->setActive(false);
    _separator1Tile->setActive(false);
    _separator2Tile->setActive(false);
    retile();
    return;
  }
  // A build script replaces the whole chain: its name stands in the engine's place, and no
  // bibliography or index runs are shown.
  bool const script = params->buildScript().length() != 0;
  if (!script) {
    QString text = zdui::appkit::toQString(zd::shortFormatAndEngineDescription(params->format(), params->typesetEngine()));
    QString tip = zdui::appkit::toQString(zd::longFormatAndEngineDescription(params->format(), params->typesetEngine()));
    // Why the engine is not Zendri's own: the packages that need another, named on the bar itself
    // (the first one; the tooltip has them all) as in the configuration sheet.
    if (!configuration->needAnotherEngine().empty() && !zd::typesetEngineIsZendriTeXFamily(params->typesetEngine())) {
      QStringList names;
      for (auto const& name : configuration->needAnotherEngine()) {
        names << zdui::appkit::toQString(name);
      }
      // With one package the text gains " (for tikz)", with several " (for tikz, …)". The
      // two-argument form of arg() fills both places in one pass, so a percent sign in a package
      // name is not taken for a placeholder.
      text += QStringLiteral(" (for %1%2)").arg(names.front(), names.size() > 1 ? QStringLiteral(", \u2026") : QString());
      tip += QStringLiteral("\n") + zdui::appkit::toQString(hxc::sprintF(zd::GLM()->notForTheBuiltInEngine(),
                                                                      hxc::String(names.join(QStringLiteral(", ")).toStdString())));
    }
    _texEngineLabel->setText(text);
    _texEngineLabel->setToolTip(tip);
  } else {
    QString const name = zdui::appkit::toQString(params->effectiveBuildScript());
    _texEngineLabel->setText(name);
    _texEngineLabel->setToolTip(name);
  }
  typesetBarSetTileWidth(_texEngineLabelTile, typesetBarTextWidth(_texEngineLabel) + 2 * labelHorizontalPadding());
  if (!script) {
    auto const bibliographies = params->bibliographyRuns().size();
    _bibRunsViewTile->setActive(bibliographies > 0);
    // Must come before the width is read in the next statement, because requiredWidth() returns
    // what this call measured. It also runs for a count of zero, which resets the badge of a
    // hidden view.
    _bibRunsView->updateNumberOfRuns(bibliographies);
    typesetBarSetTileWidth(_bibRunsViewTile, _bibRunsView->requiredWidth());
    auto const indices = params->indexerRuns().size();
    _indexRunsViewTile->setActive(indices > 0);
    _indexRunsView->updateNumberOfRuns(indices);
    typesetBarSetTileWidth(_indexRunsViewTile, _indexRunsView->requiredWidth());
  } else {
    _bibRunsViewTile->setActive(false);
    _indexRunsViewTile->setActive(false);
  }
  // The first chevron follows the engine whenever anything comes after it; the second stands only
  // between two visible run views. With indices alone the row is engine, first chevron, indices.
  _separator1Tile->setActive(_bibRunsViewTile->active() || _indexRunsViewTile->active());
  _separator2Tile->setActive(_bibRunsViewTile->active() && _indexRunsViewTile->active());
  retile();
}

// Inactive tiles take no part in the sum. An engine label of 80, bibliographies of 90, indices of
// 60 and two chevrons of 14 make 80 + 14 + 90 + 14 + 60 = 258.
double ZDOSXTypesetBarTypesetChainsView::requiredWidth() const {
  double width = _texEngineLabelTile->size().width;
  if (_separator1Tile->active()) width += _separator1Tile->size().width;
  if (_bibRunsViewTile->active()) width += _bibRunsView->requiredWidth();
  if (_separator2Tile->active()) width += _separator2Tile->size().width;
  if (_indexRunsViewTile->active()) width += _indexRunsView->requiredWidth();
  return width;
}

// ---- Error status ----

ZDOSXClickableLabel* ZDOSXTypesetBarErrorStatusView::makeCountLabel(zd::ui::ColourPtr const& colour, QString const& accessibilityTitle) {
  auto* label = new ZDOSXClickableLabel(hxc::Rect(0, 0, 10, 10));
  auto const font = AppAppearance::defaultAppearance().normalFont();
  // Without a normal font there is nothing to make bold, and the null font is passed on as it is.
  typesetBarStyleLabel(label, font ? font->boldVersion() : font, colour, zd::ui::kAlignCentre);
  label->setText(QStringLiteral("-"));
  label->setAccessibleName(accessibilityTitle);
  QPointer<ZDOSXTypesetBarErrorStatusView> self(this);
  label->setClickHandler([self](QMouseEvent*) {
    if (self && self->_jumpCallback) {
      // The callback is copied before the call, so it stays alive even if it replaces the stored
      // one or destroys this view.
      JumpCallback const callback = self->_jumpCallback;
      callback();
    }
  });
  return label;
}

ZDOSXTypesetBarErrorStatusView::ZDOSXTypesetBarErrorStatusView()
    : ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationHorizontal) {
  setBorderComponents(hxc::EBorderComponents::None);
  _errorsLabel = makeCountLabel(zd::ZDColour::redColour(), QStringLiteral("Typeset Errors Count"));
  _warningsLabel = makeCountLabel(zd::ZDColour::amberColour(), QStringLiteral("Typeset Warnings Count"));
  _errorsLabelTile = std::make_shared<ZDOSXTile>(hxc::Size(10, 20), ZDEdgeInsets{}, _errorsLabel);
  _warningsLabelTile = std::make_shared<ZDOSXTile>(hxc::Size(10, 20), ZDEdgeInsets{}, _warningsLabel);
  _errorGroupSubSeparator = std::make_shared<ZDOSXTypesetBarSeparator>(8);
  // The two counts and their separator form a row of their own inside a single tile, so the outer
  // row can swap the whole group against the tick by switching two tiles.
  _failedTypesetView = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationHorizontal);
  _failedTypesetView->setBorderComponents(hxc::EBorderComponents::None);
  _failedTypesetView->setHeadTiles({_errorsLabelTile, _errorGroupSubSeparator, _warningsLabelTile});
  _failedTypesetTile = std::make_shared<ZDOSXTile>(hxc::Size(10, 20), ZDEdgeInsets{}, _failedTypesetView);
  _tickIconView = new ZDOSXTickIconView();
  _tickIconView->setToolTip(QStringLiteral("Typeset Successful"));
  _tickIconView->setAccessibleName(QStringLiteral("Typeset Successful"));
  _cleanTypesetTile =
      std::make_shared<ZDOSXTile>(hxc::Size(noErrorGroupTileWidth(), 20), ZDEdgeInsets{}, _tickIconView, ZDOSXTilePayloadPlacementCentre);
  setHeadTiles({_failedTypesetTile, _cleanTypesetTile});
  // With no counts yet, the view starts on the tick's side.
  _failedTypesetTile->setActive(false);
  retile();
}

void ZDOSXTypesetBarErrorStatusView::updateErrorCount(uint64_t errors, uint64_t warnings) {
  // Repeated counts change nothing, so the tick is not drawn again for each report of the same
  // result.
  if (errors == _errorCount && warnings == _warningCount) return;
  _errorCount = errors;
  _warningCount = warnings;
  // Counts that arrive during a run are only stored; setTypesetRunning(false) shows the last ones.
  if (_running) return; // shown when the run ends
  // The tick is animated only on the way from errors or warnings to none. Going from 2 errors to 0
  // animates it, while 0 to 2 shows the counts.
  showCounts(errors == 0 && warnings == 0 && !_wasClean);
}

void ZDOSXTypesetBarErrorStatusView::setTypesetRunning(bool running) {
  if (running == _running) return;
  _running = running;
  _tickIconView->setRunning(running);
  if (running) {
    _tickIconView->setToolTip(QStringLiteral("Typesetting..."));
    _tickIconView->setAccessibleName(QStringLiteral("Typesetting"));
    // The tick's tile shows the progress of the run, so it is switched on and the counts off,
    // whatever the last result was.
    _cleanTypesetTile->setActive(true);
    _failedTypesetTile->setActive(false);
    _wasClean = false; // the tick that comes back is drawn afresh
    retile();
    return;
  }
  _tickIconView->setToolTip(QStringLiteral("Typeset Successful"));
  _tickIconView->setAccessibleName(QStringLiteral("Typeset Successful"));
  // Shows what was stored during the run. A clean result animates the tick even if the result
  // before the run was clean too.
  showCounts(_errorCount == 0 && _warningCount == 0);
}

void ZDOSXTypesetBarErrorStatusView::showCounts(bool animateTick) {
  uint64_t const errors = _errorCount;
  uint64_t const warnings = _warningCount;
  bool const clean = errors == 0 && warnings == 0;
  // The caller decides on the animation, but it never starts while there are errors or warnings.
  if (clean && animateTick) {
    ++_tickAnimationsStarted;
    _tickIconView->animateTicking();
  }
  _wasClean = clean;
  _cleanTypesetTile->setActive(clean);
  _failedTypesetTile->setActive(!clean);
  // A clean result needs no measuring: the count labels keep their old texts while their group is
  // hidden and are rewritten before it is shown again.
  if (!_failedTypesetTile->active()) {
    retile();
    return;
  }
  double width = 0;
  // Fills one count label and adds its tile to the group's width, or hides the tile when the count
  // is zero. With 3 errors and no warnings the group is just as wide as the errors tile; with both
  // present, the two tiles and the separator add up.
  auto showCount = [&width](ZDOSXTilePtr const& tile, ZDOSXClickableLabel* label, uint64_t count, char const* tooltip) {
    tile->setActive(count != 0);
    label->setText(QString::number(count));
    label->setToolTip(QString::fromLatin1(tooltip).arg(count));
    if (tile->active()) {
      typesetBarSetTileWidth(tile, typesetBarTextWidth(label) + 2 * labelHorizontalPadding());
      width += tile->size().width;
    }
  };
  showCount(_errorsLabelTile, _errorsLabel, errors, "%1 errors found in the last typeset");
  showCount(_warningsLabelTile, _warningsLabel, warnings, "%1 warnings found in the last typeset");
  _errorGroupSubSeparator->setActive(errors != 0 && warnings != 0);
  if (_errorGroupSubSeparator->active()) width += ZDOSXTypesetBarSeparator::requiredWidth();
  typesetBarSetTileWidth(_failedTypesetTile, width);
  // Both rows need a new layout: the inner one because its tiles changed, the outer one because
  // the group has a new width and may have just replaced the tick.
  _failedTypesetView->retile();
  retile();
}

// showCounts() and setTypesetRunning() switch the two tiles as a pair, so one of them is expected
// to be active and gives the width. Any other state is reported on the error stream; the counts
// win if both are on, and 10 stands in if neither is.
double ZDOSXTypesetBarErrorStatusView::requiredWidth() const {
  bool const failed = _failedTypesetTile->active();
  bool const clean = _cleanTypesetTile->active();
  if (failed && clean) hxc::cerr << "[TypesetBar] Both failed and clean tiles are active.\n";
  if (!failed && !clean) hxc::cerr << "[TypesetBar] Both failed and clean tiles are in-active.\n";
  if (failed) return _failedTypesetTile->size().width;
  if (clean) return _cleanTypesetTile->size().width;
  return 10;
}

// ---- Settings button ----

ZDOSXTypesetBarRevealView::ZDOSXTypesetBarRevealView(hxc::Rect const& frame) : ZDOSXView(frame) {
  setBorderComponents(hxc::EBorderComponents::None);
  auto* artwork = zd::ArtworkManager::globalManager();
  QImage const arrow = zdTypesetBarArtwork(artwork->downRevealArrow());
  // Pixels divided by the device ratio give the logical size, with the ratio held at 1 or more: an
  // arrow 16 pixels wide at ratio 2 takes up 8.
  double const arrowWidth = arrow.width() / std::max(1.0, arrow.devicePixelRatio());
  double const arrowHeight = arrow.height() / std::max(1.0, arrow.devicePixelRatio());
  _button = new QToolButton(this);
  _button->setGeometry(0, 0, static_cast<int>(std::lround(frame.size.width)), static_cast<int>(std::lround(frame.size.height)));
  _button->setToolTip(QStringLiteral("Tweak typeset settings..."));
  auto const foreground = AppAppearance::defaultAppearance().heavyForegroundColour();
  _button->setIcon(QIcon(QPixmap::fromImage(zd::ui::imageRecolouredWithColour(zdTypesetBarArtwork(artwork->typesetBarSettings()), foreground))));
  zdosx::applyStylingForContentType(_button, 1, false);
  // Puts the arrow against the right edge: in a frame 30 wide, an arrow 8 wide and 5 high starts
  // at x = 22 and y = 5. The flexible left margin set below keeps it at that edge when the view is
  // resized.
  _imageView = new ZDOSXImageView(hxc::Rect(frame.size.width - arrowWidth, arrowHeight, arrowWidth, arrowHeight));
  _imageView->setBorderComponents(hxc::EBorderComponents::None);
  _imageView->setImage(zd::ui::imageBlendedWithColour(arrow, AppAppearance::defaultAppearance().primaryForegroundColour(), 1));
  _imageView->setAutoresizingMask(zdui::appkit::kViewMinXMargin | zdui::appkit::kViewMaxYMargin);
  // The arrow lies over the button, so mouse events have to pass through it for a click there to
  // reach the button.
  _imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
  addSubview(_imageView);
  _arrowOpacity = new QGraphicsOpacityEffect(_imageView);
  _arrowOpacity->setOpacity(kAlphaOff);
  _imageView->setGraphicsEffect(_arrowOpacity);
  setRespondToMouseOver(true);
  QString const title = zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->typesetConfiguration());
  setAccessibleName(title);
  _button->setAccessibleName(title);
}

void ZDOSXTypesetBarRevealView::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  // The button is placed by hand after each change of size, as in the constructor; the arrow
  // follows by its autoresizing mask.
  _button->setGeometry(0, 0, static_cast<int>(std::lround(bounds().size.width)), static_cast<int>(std::lround(bounds().size.height)));
}

void ZDOSXTypesetBarRevealView::mouseOccupancyChanged() {
  // Moving the mouse in and out quickly interrupts the running fade, and the next one goes on from
  // the opacity reached. These fades carry no completion, so stopping the old one is enough,
  // without the disconnect that the kind badge needs.
  if (_fade) {
    QVariantAnimation* const old = _fade;
    _fade = nullptr;
    old->stop();
  }
  _fade = typesetBarAnimateOpacity(this, _arrowOpacity, mouseIsInside() ? kAlphaHovered : kAlphaOff,
                                   AppAppearance::defaultAppearance().animationDuration(), {});
}

// ---- Backdrop ----

namespace {

// What assistive software sees of a backdrop button: nothing (an invisible element without a role).
class ZDDeadButtonAccessible : public QAccessibleWidget {
public:
  explicit ZDDeadButtonAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
  [[nodiscard]] QAccessible::State state() const override {
    // Starts from the state Qt works out for the widget and overrides two flags, so the others
    // still reflect the real button.
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = true;
    state.focusable = false;
    return state;
  }
};

QAccessibleInterface* zdDeadButtonAccessibleFactory(QString const& /*className*/, QObject* object) {
  // Qt offers objects of other classes to this factory as well; null leaves those to the other
  // factories. The cast tests the object itself and so does not depend on the class name passed
  // in.
  if (auto* button = dynamic_cast<ZDOSXDeadButton*>(object)) return new ZDDeadButtonAccessible(button);
  return nullptr;
}

} // namespace

ZDOSXDeadButton::ZDOSXDeadButton(QWidget* parent) : QToolButton(parent) {
  static std::once_flag installed;
  // The factory serves the whole process, so the first button installs it and later ones skip the
  // step. It has to be in place before Qt is first asked for a button's accessible interface.
  std::call_once(installed, [] { QAccessible::installFactory(zdDeadButtonAccessibleFactory); });
  // Mouse events go to whatever lies behind, and the focus policy keeps the keyboard away, so the
  // button is there only to be drawn.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

// Asks Qt for the interface that assistive software would get and does not return a fixed answer,
// so it also shows whether the factory took effect. With the interface above, the invisible flag
// makes the result false. The const_cast is needed because the query takes a non-const object.
bool ZDOSXDeadButton::isAccessibilityElement() const {
  QAccessibleInterface* const face = QAccessible::queryAccessibleInterface(const_cast<ZDOSXDeadButton*>(this));
  return face != nullptr && !face->state().invisible && face->role() != QAccessible::NoRole;
}
