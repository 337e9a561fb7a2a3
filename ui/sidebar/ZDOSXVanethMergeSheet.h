// ZDOSXVanethMergeSheet: the sheet on which the user settles a merge conflict of live
// collaboration. It shows theirs diffed against ours in one editable text (passages only in
// ours on blue, only in theirs on turquoise), in the editor's font at 11 points, and offers Reset,
// Ours, Theirs, Merge and, when the merge may be cancelled, Cancel. Escape cancels only such a
// merge.
//
// The text read back (finalString) is exactly what the sheet shows: no-break spaces stay, and
// the texts' line ends (LF or CR LF) come back as they went in; an unedited text (the diff,
// ours or theirs) comes back character for character.
//
// ZDOSXVanethDocumentMerger: the collaboration core's merger for one project window. It shows
// one sheet per merge, answers each merge exactly once (a newer merge ends a sheet still up as
// cancelled) and holds the window weakly: with the window gone a merge is answered as cancelled.
//
// Threads: the main thread.
#pragma once

#include <QFont>
#include <QPointer>
#include <memory>
#include <optional>

#include "collab/DocumentSyncController.h"
#include "platform/appkit/Sheet.h"

class QTextEdit;
class QPushButton;

class ZDOSXVanethMergeSheet : public zdui::appkit::Sheet {
public:
  using MergePtr = std::shared_ptr<zdc::DocumentMerger::Merge>;

  explicit ZDOSXVanethMergeSheet(MergePtr merge);

  [[nodiscard]] static constexpr double requiredHeightMinusCustomControls() { return 89; }
  [[nodiscard]] MergePtr const& merge() const { return _merge; }
  [[nodiscard]] QTextEdit* textView() const { return _textView; }
  [[nodiscard]] QPushButton* cancelButton() const { return _cancelButton; }
  [[nodiscard]] QPushButton* mergeButton() const { return _mergeButton; }
  [[nodiscard]] QPushButton* oursButton() const { return _oursButton; }
  [[nodiscard]] QPushButton* theirsButton() const { return _theirsButton; }
  [[nodiscard]] QPushButton* resetButton() const { return _resetButton; }

  // The font of the merge text: the editor font setting's, at 11 points.
  [[nodiscard]] static QFont textFont();
  // The text as shown, in the texts' own line ends.
  [[nodiscard]] hxc::String finalString() const;
  // The diff's passages as (kind, text): 1 common, 2 ours only, 3 theirs only.
  [[nodiscard]] std::vector<std::pair<int32_t, hxc::String>> const& diffSegments() const { return _segments; }

  void mergeButtonPressed() { closeSheetAsDone(); }
  void cancelButtonPressed();
  void resetButtonPressed();
  void selectOursButtonPressed();
  void selectTheirsButtonPressed();

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void startMerge();
  // Replaces the shown text with passages of the given kinds.
  void showSegments(std::vector<std::pair<int32_t, hxc::String>> const& segments);

  MergePtr _merge;
  QTextEdit* _textView;
  QPushButton* _cancelButton;
  QPushButton* _mergeButton;
  QPushButton* _resetButton;
  QPushButton* _oursButton;
  QPushButton* _theirsButton;
  std::vector<std::pair<int32_t, hxc::String>> _segments;
  // The exact text shown while the user has not edited it.
  std::optional<hxc::String> _unedited;
  bool _settingText = false;
  bool _crlf = false;
};

class ZDOSXVanethDocumentMerger : public zdc::DocumentMerger {
public:
  using MergePtr = std::shared_ptr<zdc::DocumentMerger::Merge>;
  explicit ZDOSXVanethDocumentMerger(QWidget* window) : _window(window) {}
  ~ZDOSXVanethDocumentMerger() override;
  void presentMerge(MergePtr const& merge) override;
  [[nodiscard]] ZDOSXVanethMergeSheet* currentSheet() const { return _sheet; }

private:
  QPointer<QWidget> _window;
  QPointer<ZDOSXVanethMergeSheet> _sheet;
};
